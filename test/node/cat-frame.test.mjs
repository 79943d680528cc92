// The per-frame animation of a cat (gait, flight, living details), its head
// position and its hit box, driven frame by frame with a world of the tests' own.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { POSES } from '../../web/src/poses.js';
import { lerpPose } from '../../web/src/rig.js';
import { ease } from '../../web/src/cat.js';
import {
  LOOK, makeWorld, frame, run, scripted, useRandom, scriptedCat, holdPose, idleForever, pulses,
  assertPose,
} from './cat-sim.mjs';

const DT = 1 / 60;
const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} vs ${b}`);

// A cat that stands still with nothing on its mind; tests steer it through its fields.
function standing(t, { look = LOOK, world = makeWorld(), pose = 'stand' } = {}) {
  useRandom(t, () => 0.5);
  const cat = scriptedCat(world, look, idleForever);
  holdPose(cat, pose);
  return cat;
}

const LEG_NAMES = ['hn', 'fn', 'hf', 'ff'];

describe('gait', () => {
  test('the weight rises to 1 in 0.25 s and falls back in 0.2 s; the legs run down with it', (t) => {
    const cat = standing(t);
    cat.gait.target = () => 1100;
    const w = [];
    run(cat, 0.25, DT, { each: (c) => w.push(c.gait.w) });
    near(w[0], 4 * DT, 1e-12, 'first frame');
    assert.ok(w.at(-2) < 1 && Math.abs(w.at(-1) - 1) < 1e-9, 'full after 0.25 s');
    run(cat, 1);
    cat.gait.target = null;
    const phases = [];
    w.length = 0;
    let raised = true;
    run(cat, 0.25, DT, {
      each: (c) => {
        w.push(c.gait.w);
        phases.push(c.gait.phase);
        raised &&= Math.abs(c.drawP.tailA - c.P.tailA - 0.3 * c.gait.w) < 1e-12;
      },
    });
    assert.ok(raised, 'the tail comes down with the weight');
    const zeroAt = w.findIndex((v) => v === 0);
    near((zeroAt + 1) * DT, 0.2, DT + 1e-9, 'weight gone');
    const steps = phases.slice(1, zeroAt + 1).map((p, i) => (p - phases[i] + 1) % 1);
    assert.ok(steps.every((s, i) => i === 0 || s < steps[i - 1]), 'the cycle slows as the weight falls');
    assert.equal(phases.at(-1), phases[zeroAt], 'and stops with it');
    assertPose(
      Object.fromEntries(Object.entries(cat.drawP).filter(([k]) => /^[fh][nf][xy]$/.test(k))),
      Object.fromEntries(Object.entries(cat.P).filter(([k]) => /^[fh][nf][xy]$/.test(k))),
      'feet back at the pose',
    );
  });

  // Walks at full weight for a while and returns per-frame samples.
  function walking(t, { kind, look = LOOK, seconds = 6 }) {
    const cat = standing(t, { look, world: makeWorld({ width: 4000 }) });
    cat.x = 200;
    cat.gait.kind = kind;
    cat.gait.target = () => 3900;
    run(cat, 0.5);
    const samples = [];
    run(cat, seconds, DT, {
      each: (c) => samples.push({
        x: c.x, phase: c.gait.phase, P: c.drawP, rig: c.rig, cy: c.drawP.cy - c.P.cy,
      }),
    });
    return { cat, samples };
  }

  const GAITS = [
    { kind: 'walk', speed: 24, sf: 0.62, A: 0.8, bob: 0.6, tail: 0.3, order: ['hn', 'fn', 'hf', 'ff'] },
    { kind: 'trot', speed: 62, sf: 0.45, A: 1.0, bob: 1.4, tail: 0.15, order: ['hn', 'ff', 'fn', 'hf'] },
  ];

  for (const g of GAITS) {
    for (const legs of ['normal', 'short']) {
      test(`${g.kind}, ${legs} legs: speed, cycle length, planted feet, lift, bob`, (t) => {
        const look = { ...LOOK, legs };
        const { cat, samples } = walking(t, { kind: g.kind, look });
        const L = cat.m.L;
        const speed = g.speed * (L < 20 ? 0.75 : 1);
        // Every moving frame also creeps 0.001 px, so that a weightless start still moves.
        near((samples.at(-1).x - samples[0].x) / ((samples.length - 1) * DT), speed + 0.001 / DT, 1e-6,
          'speed, px/s at S 1');
        // One cycle covers A / sf of ground.
        let travelled = 0;
        let cycled = 0;
        for (let i = 1; i < samples.length; i++) {
          travelled += samples[i].x - samples[i - 1].x;
          cycled += (samples[i].phase - samples[i - 1].phase + 1) % 1;
        }
        near(travelled / cycled, (g.A * L) / g.sf, 0.005 * (g.A * L) / g.sf, 'ground per cycle');
        // A foot in stance stays put on the ground: its target in world terms does not move.
        let reached = 0;
        for (const leg of LEG_NAMES) {
          let runStart = null;
          for (const s of samples) {
            const worldX = s.x + s.P[leg + 'x'];
            const planted = s.P[leg + 'y'] === 0;
            if (planted && runStart === null) runStart = worldX;
            if (planted) near(worldX, runStart, 0.1, `${leg} planted (but for the 0.001 px creep)`);
            if (!planted) runStart = null;
            if (planted) {
              // The stand's leg roots are 28.5 (front) and 30.6 (hind) above the ground
              // on legs that reach 30.97, and a stance sweeps the foot A / 2 either side
              // of its standing place: toward the ends of a stance (for a hind foot, more
              // than 5 units from its root's vertical) the target is out of reach and the
              // solver stops the foot short of it, a heel lift and a slip of up to about
              // 3.7 units (the far hind foot of a trot). Short legs fall short of their
              // standing hind targets even at rest. Within reach, the foot is on its target.
              const { root, foot } = s.rig.legs[leg];
              const off = Math.hypot(foot.x - s.P[leg + 'x'], foot.y - s.P[leg + 'y']);
              const far = Math.hypot(s.P[leg + 'x'] - root.x, s.P[leg + 'y'] - root.y) > 0.999 * L;
              if (far) assert.ok(off < 4, `${leg} solved foot ${off.toFixed(2)} from its planted target`);
              else { assert.ok(off < 1e-9, `${leg} within reach: on its target`); reached += 1; }
            }
          }
        }
        assert.ok(reached > samples.length / 4, `${reached} planted samples within reach`);
        const lift = (leg) => -Math.min(...samples.map((s) => s.P[leg + 'y']));
        for (const leg of LEG_NAMES) {
          const want = (leg[0] === 'f' ? 0.26 : 0.2) * L;
          near(lift(leg), want, want * 0.01, `${leg} swing lift`);
        }
        const share = samples.filter((s) => s.P.hny === 0).length / samples.length;
        near(share, g.sf, 0.03, 'stance share');
        // Each foot runs from A / 2 ahead of its place to A / 2 behind it and back.
        for (const leg of LEG_NAMES) {
          const offs = samples.map((s) => s.P[leg + 'x'] - cat.P[leg + 'x']);
          near(Math.max(...offs), (g.A * L) / 2, 0.01 * L, `${leg} reaches forward`);
          near(Math.min(...offs), -(g.A * L) / 2, 0.01 * L, `${leg} reaches back`);
        }
        const bobs = samples.map((s) => s.cy);
        near(Math.max(...bobs), g.bob, 0.01, 'bob up');
        near(Math.min(...bobs), -g.bob, 0.01, 'bob down');
        assert.ok(samples.every((s) => Math.abs(s.P.neck - cat.P.neck + 0.02 * s.cy) < 1e-12),
          'the neck rises as the body dips');
        near(samples[0].P.tailA - cat.P.tailA, g.tail, 1e-12, 'tail raised');
        // Lift-off order: each leg leaves the ground at its offset in the cycle.
        const liftOff = {};
        for (const leg of LEG_NAMES) {
          const i = samples.findIndex((s, k) => k > 0 && s.P[leg + 'y'] < 0 && samples[k - 1].P[leg + 'y'] === 0);
          liftOff[leg] = (g.sf - samples[i].phase + 1) % 1; // its phase offset
        }
        const offsets = g.order.map((leg) => liftOff[leg]);
        const rel = offsets.map((o) => (o - offsets[0] + 1.0005) % 1);
        const want = g.kind === 'walk' ? [0, 0.25, 0.5, 0.75] : [0, 0.04, 0.5, 0.54];
        rel.forEach((r, i) => near(r, want[i] + 0.0005, 0.02, `${g.order[i]} offset`));
      });
    }
  }

  test('a target less than 30 S behind is backed up to; a farther one turns the cat', (t) => {
    for (const [behind, turns] of [[20, false], [29, false], [31, true], [200, true]]) {
      const cat = standing(t, { look: { ...LOOK, size: 120 } }); // S = 2
      const target = 600 - behind * 2;
      cat.gait.target = () => target;
      frame(cat, DT);
      assert.equal(cat.facing, turns ? -1 : 1, `${behind} S behind`);
      assert.ok(cat.flip > 0, 'the drawing turns over the next frames');
      run(cat, 20, DT, { stop: (c) => c.gait.target === null });
      near(cat.x, target, 4, 'arrives');
      assert.ok(cat.flip === cat.facing || Math.abs(cat.flip - cat.facing) < 1e-6);
    }
  });

  test('walking stays in the band [30 S, width − 30 S], and walks back into it', (t) => {
    const cases = [
      // [start x, target, end]
      [600, 5000, 1200 - 60], [600, -100, 60], [1250, 900, 900], [1250, 1250, 1140], [30, 0, 60],
    ];
    for (const [x, target, end] of cases) {
      const cat = standing(t, { look: { ...LOOK, size: 120 } });
      cat.x = x;
      cat.gait.target = () => target;
      const xs = [];
      run(cat, 60, DT, { stop: (c) => c.gait.target === null, each: (c) => xs.push(c.x) });
      near(cat.x, end, 4, `from ${x} toward ${target}`);
      if (x >= 60 && x <= 1140) assert.ok(xs.every((v) => v >= 60 - 1e-9 && v <= 1140 + 1e-9));
    }
  });

  test('arriving: cleared in the same frame, the weight still rises; never passes the target', (t) => {
    const cat = standing(t);
    cat.gait.target = () => 603;
    frame(cat, DT);
    assert.equal(cat.gait.target, null);
    assert.equal(cat.x, 600);
    near(cat.gait.w, 4 * DT, 1e-12, 'weight');
    // A fast trot onto a near target stops on it.
    cat.gait.kind = 'trot';
    cat.gait.w = 1;
    cat.gait.stopDist = 0.5;
    cat.gait.target = () => 601;
    const xs = [];
    run(cat, 1, 0.05, { each: (c) => xs.push(c.x), stop: (c) => c.gait.target === null });
    assert.ok(xs.every((v) => v <= 601 + 1e-9), 'never past');
  });
});

describe('flight', () => {
  for (const [fps, frames, secs] of [[60, 43, 0.72], [20, 14, 0.70]]) {
    test(`a pounce at ${fps} fps lands after about ${secs} s`, (t) => {
      const cat = standing(t);
      cat.air = 0.01;
      cat.vy = 95;
      cat.vx = 30;
      let n = 0;
      let peak = 0;
      run(cat, 2, 1 / fps, {
        each: (c) => { n += 1; peak = Math.max(peak, c.st.air); },
        stop: (c) => c.air === 0,
      });
      assert.equal(n, frames);
      near(n / fps, secs, 0.01, 'flight time');
      if (fps === 60) near(peak, 16.6, 0.05, 'peak');
      assert.equal(cat.vy, 0);
      assert.equal(cat.vx, 30, 'left for the routine');
      near(cat.x, 600 + 30 * n / fps, 1e-9, 'drifted by vx');
      frame(cat, 1 / fps);
      assert.equal(cat.x, 600 + 30 * n / fps, 'no drift on the ground');
    });
  }

  test('airborne, the cat is held 20 px inside the window', (t) => {
    for (const vx of [3000, -3000]) {
      const cat = standing(t);
      cat.air = 0.01;
      cat.vy = 95;
      cat.vx = vx;
      run(cat, 2, DT, { stop: (c) => c.air === 0 });
      assert.equal(cat.x, vx > 0 ? 1180 : 20);
    }
  });
});

describe('living details', () => {
  test('a turn eases the drawing toward the facing by min(1, 14 dt) a frame', (t) => {
    for (const [dt, k] of [[1 / 60, 14 / 60], [0.05, 0.7], [0.1, 1], [0, 0]]) {
      const cat = standing(t);
      cat.facing = -1;
      frame(cat, dt);
      near(cat.flip, 1 - 2 * k, 1e-12, `step ${dt}`);
    }
    const cat = standing(t);
    cat.facing = -1;
    const flips = [];
    run(cat, 0.5, 0.05, { each: (c) => flips.push(c.flip) });
    assert.ok(flips.slice(0, 3).every((f) => f > -1), 'even at the frame cap a turn spreads over several frames');
    near(flips.at(-1), -1, 1e-4, 'turned');
  });

  test('the tween eases P from its start to the named pose, and ends on time', (t) => {
    const cat = standing(t, { pose: 'sit' });
    const from = { ...cat.P };
    cat.setPose('stand', 0.5);
    run(cat, 0.2);
    assertPose(cat.P, lerpPose(from, POSES.stand(cat.m), ease(12 * DT / 0.5)), 'mid-tween');
    cat.P = { ...cat.P, eye: 0 };
    frame(cat, DT);
    assert.ok(cat.P.eye > 0.9, 'a change to P during a tween does not last');
    run(cat, 0.3);
    assert.equal(cat.tw, null);
  });

  test('blinks: first after 2 s, shut about 0.12 s, then every rand(2.5, 6) s', (t) => {
    const cat = standing(t);
    useRandom(t, scripted([0, 0.999]));
    const samples = [];
    run(cat, 12, DT, { each: (c) => samples.push({ at: c.world.now, on: c.st.blink === 0 }) });
    const blinks = pulses(samples);
    near(blinks[0].at, 2, DT + 1e-9, 'first blink');
    for (const b of blinks) near(b.until - b.at, 0.12, DT + 1e-9, 'shut');
    near(blinks[1].at - blinks[0].until, 2.5, 2 * DT, 'next after 2.5 s');
    near(blinks[2].at - blinks[1].until, 2.5 + 3.5 * 0.999, 2 * DT, 'next after almost 6 s');
  });

  test('ear twitch windows', (t) => {
    const cat = standing(t);
    for (const [clock, on] of [[0, true], [0.17, true], [0.18, false], [7.29, false], [7.31, true],
      [7.47, true], [7.49, false], [14.61, true], [14.79, false], [100, false]]) {
      cat.st.t = clock;
      cat.update(0);
      assert.equal(cat.st.earTwitch, on, `clock ${clock}`);
    }
  });

  test('breathing follows the pose name: 3.6 s asleep, 2.8 s otherwise', (t) => {
    for (const [pose, period] of [['stand', 2.8], ['sleep', 3.6], ['loaf', 2.8]]) {
      const cat = standing(t, { pose });
      cat.st.t = 0.7;
      cat.update(0);
      near(cat.st.breathe, 0.035 * Math.sin((2 * Math.PI * 0.7) / period), 1e-12, pose);
    }
  });

  test('every frame pose carries the clock and the tail wave; P never does', (t) => {
    for (const [pose, mode, wave] of [['stand', 'idle', 0.06], ['sit', 'feed', 0.06],
      ['loaf', 'idle', 0.025], ['sleep', 'idle', 0.025], ['lie', 'play', 0.12], ['stand', 'play', 0.12]]) {
      const cat = standing(t, { pose });
      cat.mode = mode;
      run(cat, 0.5);
      assert.equal(cat.drawP._t, cat.st.t);
      assert.equal(cat.drawP._tailWave, wave, `${pose} while ${mode}`);
      assert.ok(!('_t' in cat.P) && !('_tailWave' in cat.P));
      if (mode === 'play') assert.ok(cat.drawP.pupil >= 0.95, 'pupils wide in play');
      else assert.equal(cat.drawP.pupil, cat.P.pupil);
    }
  });

  test('wiggle and chew move the body, the tail, the head and the mouth', (t) => {
    const cat = standing(t, { pose: 'crouch' });
    cat.st.wiggle = 1;
    const sway = { cx: [], ba: [], tailCurl: [] };
    run(cat, 2, DT, { each: (c) => { for (const k in sway) sway[k].push(c.drawP[k] - c.P[k]); } });
    for (const [k, amp] of [['cx', 0.6], ['ba', 0.02], ['tailCurl', 0.05]]) {
      near(Math.max(...sway[k]), amp, amp / 50, `${k} sway`);
      near(Math.min(...sway[k]), -amp, amp / 50, `${k} sway`);
    }
    cat.st.wiggle = 0;
    cat.st.chew = 1;
    const mouths = [];
    const tilts = [];
    run(cat, 1, DT, { each: (c) => { mouths.push(c.drawP.mouth); tilts.push(c.drawP.tilt - c.P.tilt); } });
    near(Math.min(...mouths), 0.15, 1e-9, 'mouth');
    near(Math.max(...mouths), 0.3, 0.005, 'mouth');
    near(Math.max(...tilts), 0.06, 0.002, 'head nods');
    near(Math.min(...tilts), -0.06, 0.002, 'head nods');
  });

  test('a swipe without a toy reaches 20 forward and 12 up from the shoulder', (t) => {
    const cat = standing(t, { pose: 'sit' });
    cat.st.swipe = 1;
    frame(cat, DT);
    const rF = cat.rig.B.rootF;
    near(cat.drawP.fnx, rF.x + 20, 1e-9, 'x');
    near(cat.drawP.fny, rF.y - 12, 1e-9, 'y');
    near(cat.rig.legs.fn.foot.x, rF.x + 20, 1e-9, 'the paw is there');
  });
});

describe('gaze', () => {
  test('skips the first update, then follows a point within 600 px', (t) => {
    const cat = standing(t);
    cat.world.mouse = { x: 800, y: 500 };
    frame(cat, DT);
    assert.deepEqual(cat.st.look, { x: 0, y: 0 }, 'no skeleton before the first update');
    frame(cat, DT);
    assert.ok(cat.st.look.x > 0, 'the second one uses the first skeleton');
    const h = cat.headWorld();
    cat.world.mouse = { x: h.x + 300, y: h.y - 400 };
    run(cat, 3);
    near(cat.st.look.x, 0.6, 1e-6, 'look x');
    near(cat.st.look.y, -0.8 * 0.8, 1e-6, 'look y');
    cat.world.mouse = { x: h.x + 360, y: h.y - 480 }; // exactly 600 px: too far
    run(cat, 3);
    near(cat.st.look.x, 0, 1e-6, 'back to the middle');
    near(cat.st.look.y, 0, 1e-6, 'back to the middle');
    cat.world.mouse = { ...h };
    run(cat, 1);
    near(Math.hypot(cat.st.look.x, cat.st.look.y), 0, 1e-6, 'a point at the head');
  });

  test('in the middle of a turn the x distance is squeezed with the drawing', (t) => {
    const cat = standing(t);
    frame(cat, DT);
    const h = cat.headWorld();
    cat.world.mouse = { x: h.x + 700, y: h.y }; // beyond 600 px while the cat faces it
    cat.facing = -1;
    cat.flip = 0.2;
    cat.update(0.001);
    assert.ok(cat.flip > 0.1 && cat.flip < 0.2);
    assert.ok(cat.st.look.x > 0, 'near, and ahead on the drawing\'s side');
  });

  test('facing left, the gaze is mirrored', (t) => {
    const cat = standing(t);
    cat.facing = -1;
    cat.flip = -1;
    frame(cat, DT);
    const h = cat.headWorld();
    cat.world.mouse = { x: h.x - 300, y: h.y };
    run(cat, 3);
    near(cat.st.look.x, 1, 1e-6, 'a point to the left is ahead');
  });

  test('looks at the toy only while playing', (t) => {
    const cat = standing(t);
    frame(cat, DT);
    const h = cat.headWorld();
    cat.world.mouse = { x: h.x + 100, y: h.y };
    cat.world.toy = { x: h.x, y: h.y - 100 };
    run(cat, 3);
    near(cat.st.look.x, 1, 1e-6, 'idle: the pointer');
    cat.mode = 'play';
    run(cat, 3);
    near(cat.st.look.y, -0.8, 1e-6, 'playing: the toy');
  });

  test('the head turns toward a near point only while still and awake', (t) => {
    const cases = [
      // [pose, point from the head, walking, tilt added]
      ['stand', [0, -100], false, 0.125], ['stand', [0, 100], false, -0.1],
      ['stand', [100, 0], false, 0], ['stand', [0, -700], false, 0],
      ['stand', [0, -100], true, 0], ['sleep', [0, -100], false, 0], ['loaf', [0, -100], false, 0.125],
    ];
    for (const [pose, [dx, dy], walking, tilt] of cases) {
      const cat = standing(t, { pose });
      frame(cat, DT);
      const h = cat.headWorld();
      cat.world.mouse = { x: h.x + dx, y: h.y + dy };
      if (walking) { cat.gait.w = 0.2; cat.gait.target = () => 600; cat.gait.stopDist = 1e9; }
      cat.update(DT);
      near(cat.drawP.tilt - cat.P.tilt, tilt, 1e-9, `${pose} ${dx},${dy}${walking ? ' walking' : ''}`);
    }
  });
});

describe('purr', () => {
  test('petting raises it to 1 in 0.5 s; it falls to 0 in 1 s', (t) => {
    const cat = standing(t);
    cat.world.petting = true;
    const p = [];
    run(cat, 0.6, DT, { each: (c) => p.push(c.st.purr) });
    near((p.findIndex((v) => v === 1) + 1) * DT, 0.5, DT + 1e-9, 'rise');
    cat.world.petting = false;
    p.length = 0;
    run(cat, 1.1, DT, { each: (c) => p.push(c.st.purr) });
    near((p.findIndex((v) => v === 0) + 1) * DT, 1, DT + 1e-9, 'fall');
  });

  test('above 0.2 it shuts the eyes, lifts the head and lays the ears a little', (t) => {
    for (const purr of [0.19, 0.5, 1]) {
      const cat = standing(t);
      cat.world.petting = true;
      cat.st.purr = purr - 2 * DT;
      cat.update(DT);
      const p = cat.drawP;
      const P = cat.P;
      if (purr <= 0.2) {
        assert.deepEqual([p.eye, p.tilt, p.ear], [P.eye, P.tilt, P.ear], `purr ${purr}`);
      } else {
        assert.ok(p.eye <= 0.15 + 0.8 * (1 - purr) + 1e-9, `purr ${purr}: eyes`);
        near(p.tilt - P.tilt, 0.12 * purr, 0.008 * purr + 1e-9, `purr ${purr}: head`);
        assert.equal(p.ear, 0.1);
      }
    }
  });
});

test('dt 0 changes nothing that counts time, yet rebuilds the frame', (t) => {
  const cat = standing(t);
  cat.world.mouse = { x: 700, y: 500 };
  cat.world.petting = true;
  cat.setPose('sit', 1);
  cat.gait.target = () => 900;
  run(cat, 0.3);
  cat.air = 5;
  cat.vy = 20;
  cat.vx = 10;
  cat.timers.push({ t: 0.5, res: () => assert.fail('released') });
  frame(cat, DT);
  const keep = (c) => JSON.parse(JSON.stringify({
    t: c.st.t, timers: c.timers.map((x) => x.t), tw: c.tw.t, flip: c.flip, w: c.gait.w,
    phase: c.gait.phase, air: c.air, vy: c.vy, breathe: c.st.breathe, blink: c.nextBlink,
    look: c.st.look, purr: c.st.purr, P: c.P,
  }));
  const before = keep(cat);
  const x = cat.x;
  const drawP = cat.drawP;
  cat.facing = -1;
  cat.update(0);
  assert.deepEqual(keep(cat), before);
  near(cat.x, x + 0.001, 1e-9, 'creeps by 0.001 px toward the target');
  assert.notEqual(cat.drawP, drawP, 'the frame pose is built again');
  assertPose(cat.drawP, drawP, 'and comes out the same');
  cat.timers.length = 0;
});

describe('head position and hit box', () => {
  test('headWorld: the ground point before the first update, then the head where it is drawn, with turn and height', (t) => {
    const cat = standing(t, { look: { ...LOOK, size: 120 } });
    assert.deepEqual(cat.headWorld(), { x: 600, y: 752 });
    frame(cat, DT);
    // The update settles the drawing's stand: a standing cat is raised until its paws, which
    // reach below its foot points, stand on the ground line.
    const h = cat.ground.head;
    const rest = cat.ground.rest;
    assert.ok(rest > 1, `raised by ${rest}`);
    assert.deepEqual(cat.headWorld(), { x: 600 + h.x * 2, y: 752 + (h.y - rest) * 2 });
    cat.flip = 0;
    cat.st.air = 10;
    assert.deepEqual(cat.headWorld(), { x: 600, y: 752 + (h.y - 10) * 2 });
    cat.flip = -1;
    assert.equal(cat.headWorld().x, 600 - h.x * 2);
  });

  test('hit box: strict edges, 4 px below the ground, rising with the cat', (t) => {
    for (const [legs, L] of [['normal', 31], ['short', 17]]) {
      const cat = standing(t, { look: { ...LOOK, size: 120, legs } }); // S = 2
      const top = 752 - (L + 50) * 2;
      const cases = [
        [600, 700, true], [510, 700, false], [510.01, 700, true], [690, 700, false], [689.99, 700, true],
        [600, top, false], [600, top + 0.01, true], [600, 755.99, true], [600, 756, false],
      ];
      for (const [x, y, hit] of cases) assert.equal(cat.hit(x, y), hit, `${legs} legs: ${x},${y}`);
      cat.st.air = 16;
      assert.equal(cat.hit(600, top - 30), true, 'in the air the box reaches higher');
      assert.equal(cat.hit(600, 755.99), true, 'and keeps its bottom');
      cat.facing = -1;
      cat.poseName = 'lie';
      assert.equal(cat.hit(689.99, 700), true, 'pose and facing do not matter');
    }
  });
});
