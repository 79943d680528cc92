// The behaviour routines, driven frame by frame through the cat's own scheduling
// against a world record of the tests' own and a controlled random source.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Cat } from '../../web/src/cat.js';
import { isLow } from '../../web/src/poses.js';
import {
  LOOK, makeWorld, run, scripted, seeded, useRandom, scriptedCat, holdPose, tweenLog, pulses,
} from './cat-sim.mjs';

const DT = 1 / 60;
const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} vs ${b}`);

// A cat whose called routines only leave a mark, so that idle's own choices show.
// Given a pose, the cat is held in it and the log starts empty.
function probeCat(world, log, from) {
  class Probe extends Cat {
    *goPose(name, tok, speed = 1) {
      log.push({ what: 'goPose', name, speed, from: this.poseName });
      yield* super.goPose(name, tok, speed);
    }
    *wander(tok) { log.push({ what: 'wander' }); yield* this.wait(0.05, tok); }
    *groom(tok) { log.push({ what: 'groom' }); yield* this.wait(0.05, tok); }
    *stretch(tok) { log.push({ what: 'stretch' }); yield* this.wait(0.05, tok); }
    *rest(tok, sec) { log.push({ what: 'rest', sec, pose: this.poseName }); yield* this.wait(0.05, tok); }
  }
  const cat = new Probe(world, LOOK);
  if (from) {
    holdPose(cat, from);
    log.length = 0;
  }
  return cat;
}

// Reads idle passes back out of a probe log.
function passes(log) {
  const out = [];
  for (let i = 0; i < log.length;) {
    const e = log[i];
    const next = log[i + 1];
    if (e.what === 'wander') { out.push({ kind: 'wander' }); i += 1; }
    else if (e.what === 'goPose' && e.speed === 0.8) {
      out.push({ kind: 'shift', from: e.from, to: e.name, rest: next?.sec }); i += 2;
    } else if (e.what === 'goPose' && e.name === 'stand') {
      const stretched = next?.what === 'stretch';
      out.push({ kind: 'getup', stretched }); i += stretched ? 3 : 2;
    } else if (e.what === 'goPose' && e.name === 'sit') {
      if (next?.what === 'groom') { out.push({ kind: 'groom' }); i += 2; }
      else { out.push({ kind: 'sit' }); i += 1; }
    } else if (e.what === 'goPose' && isLow(e.name)) {
      out.push({ kind: 'lie', to: e.name, rest: next?.sec }); i += 2;
    } else throw new Error(`unexpected ${JSON.stringify(e)}`);
  }
  return out;
}

describe('idle', () => {
  test('a cat left after a pounce, crouch or meal sits first; from other poses the pass begins at once', (t) => {
    useRandom(t, () => 0.1); // standing: wander; lying: shift
    const cases = [
      ['pounce', [['goPose', 'sit']]], ['crouch', [['goPose', 'sit']]], ['eat', [['goPose', 'sit']]],
      ['stand', [['wander']]], ['sit', [['wander']]], ['lie', [['goPose', 'belly']]],
    ];
    for (const [from, first] of cases) {
      const log = [];
      const cat = probeCat(makeWorld(), log, from);
      cat.start('idle');
      assert.deepEqual(log.map((e) => [e.what, e.name].filter(Boolean)), first, from);
      if (first[0][1] === 'sit') {
        assert.equal(cat.tw.dur, 0.75);
        run(cat, 0.8);
        assert.equal(log[1]?.what, 'wander', `${from}: the first pass follows the sit`);
      }
    }
  });

  test('each pass follows the table by the pose at its start and its draw r', (t) => {
    const cases = [
      ['loaf', 0.5499, { kind: 'shift' }], ['loaf', 0.55, { kind: 'getup' }],
      ['stand', 0.3499, { kind: 'wander' }], ['stand', 0.35, { kind: 'groom' }],
      ['sit', 0.5499, { kind: 'groom' }], ['stand', 0.55, { kind: 'sit' }],
      ['sit', 0.6999, { kind: 'sit' }], ['stand', 0.7, { kind: 'lie' }],
      ['groom', 0.99, { kind: 'lie' }],
    ];
    for (const [from, r, want] of cases) {
      const log = [];
      const cat = probeCat(makeWorld(), log, from);
      useRandom(t, scripted([r]));
      cat.start('idle');
      run(cat, 12);
      assert.equal(passes(log)[0].kind, want.kind, `${from} with r ${r}`);
    }
  });

  test('over many passes the chances match the table', (t) => {
    useRandom(t, seeded(2024));
    const log = [];
    const cat = probeCat(makeWorld(), log);
    run(cat, 12000, 0.05);
    const all = passes(log);
    const standing = all.filter((p) => ['wander', 'groom', 'sit', 'lie'].includes(p.kind));
    const lying = all.filter((p) => p.kind === 'shift' || p.kind === 'getup');
    assert.ok(standing.length > 1500 && lying.length > 800, `${standing.length} / ${lying.length} passes`);
    const share = (list, f) => list.filter(f).length / list.length;
    const within = (v, p, what) => assert.ok(Math.abs(v - p) < 0.04, `${what}: ${v.toFixed(3)} vs ${p}`);
    within(share(standing, (p) => p.kind === 'wander'), 0.35, 'wander');
    within(share(standing, (p) => p.kind === 'groom'), 0.2, 'groom');
    within(share(standing, (p) => p.kind === 'sit'), 0.15, 'sit');
    within(share(standing, (p) => p.kind === 'lie' && p.to === 'loaf'), 0.15, 'lie down in the loaf');
    within(share(standing, (p) => p.kind === 'lie' && p.to === 'lie'), 0.075, 'lie down on the side');
    within(share(standing, (p) => p.kind === 'lie' && p.to === 'belly'), 0.075, 'lie down on the belly');
    within(share(lying, (p) => p.kind === 'shift'), 0.55, 'shift');
    const getups = lying.filter((p) => p.kind === 'getup');
    within(share(getups, (p) => p.stretched), 0.7, 'stretch when getting up');
    const shifts = lying.filter((p) => p.kind === 'shift' && p.rest !== undefined);
    const from = (name) => shifts.filter((p) => p.from === name);
    assert.ok(from('lie').every((p) => p.to === 'belly'), 'from the side always to the belly');
    for (const [name, to, p] of [
      ['belly', 'loaf', 1 / 2], ['belly', 'lie', 1 / 4], ['belly', 'sleep', 1 / 4],
      ['loaf', 'belly', 1 / 3], ['loaf', 'lie', 1 / 3], ['loaf', 'sleep', 1 / 3],
      ['sleep', 'loaf', 1 / 2], ['sleep', 'belly', 1 / 2],
    ]) within(share(from(name), (s) => s.to === to), p, `${name} to ${to}`);
    // Rest lengths by what came before.
    for (const p of shifts) {
      const [lo, hi] = p.to === 'sleep' ? [25, 60] : [12, 35];
      assert.ok(p.rest >= lo && p.rest < hi, `rest ${p.rest} after shifting to ${p.to}`);
    }
    for (const p of standing.filter((s) => s.kind === 'lie')) assert.ok(p.rest >= 15 && p.rest < 40);
  });
});

describe('rest and yawn', () => {
  function resting(t, sec, draws) {
    useRandom(t, draws);
    const world = makeWorld();
    let doneAt = null;
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      holdPose(c, 'loaf');
      yield* c.rest(tok, sec);
      doneAt = world.now;
      yield* c.wait(1e9, tok);
    });
    cat.nextBlink = Infinity; // keep the blink's draws out of the script
    const log = tweenLog(cat);
    run(cat, sec + 60, DT, { each: () => log.step(), stop: () => doneAt !== null });
    return { cat, doneAt, yawns: log.log.filter((s) => s.to.mouth === 1) , log: log.log };
  }

  test('slices of 3 to 7 s until the time is up; a yawn adds 1.9 s', (t) => {
    // Slices of 4 s (then a yawn), 5 s, 3 s: the 12 s asked are met exactly, so no fourth
    // slice; the yawn comes on top.
    const { doneAt, yawns, log, cat } = resting(t, 12, scripted([0.25, 0.1, 0.5, 0.5, 0, 0.9]));
    near(doneAt, 13.9, 1e-6, 'rest ends');
    assert.equal(yawns.length, 1);
    near(yawns[0].at, 4, DT, 'the yawn begins after the first slice');
    assert.equal(yawns[0].dur, 0.6);
    assert.equal(log[1].name, 'loaf', 'the yawn does not rename the pose');
    near(log[1].at - yawns[0].at, 1.3, DT, 'mouth open 0.6 s, held 0.7 s');
    assert.equal(log[1].dur, 0.6);
    assert.equal(cat.poseName, 'loaf');
    const open = yawns[0].to;
    assert.equal(open.eye, 0);
    near(open.neck, log[1].to.neck + 0.25, 1e-9, 'the head goes back');
  });

  test('over many rests: at least the time asked, less than 7 s more, plus the yawns', (t) => {
    const source = seeded(99);
    for (let i = 0; i < 30; i++) {
      const sec = 12 + i;
      const { doneAt, yawns } = resting(t, sec, source);
      const lying = doneAt - 1.9 * yawns.length;
      assert.ok(lying >= sec - 1e-9 && lying < sec + 7 + (yawns.length + 2) * 2 * DT,
        `${sec} s asked: ${lying} s lying, ${yawns.length} yawns`);
    }
  });
});

describe('stretch, wander and groom', () => {
  test('getting up with a stretch: stand, stretch 0.9 s, hold 1.4 s, stand 0.8 s', (t) => {
    const world = makeWorld();
    const cat = new Cat(world, LOOK);
    useRandom(t, scripted([0.6, 0.5, 0.5, 0.5, 0.9]));
    holdPose(cat, 'loaf');
    cat.start('idle');
    const log = tweenLog(cat);
    run(cat, 6, DT, { each: () => log.step() });
    const steps = log.log.map((s) => [s.name, s.dur]);
    assert.deepEqual(steps.slice(0, 4), [['sit', 0.75], ['stand', 0.75], ['stretch', 0.9], ['stand', 0.8]]);
    near(log.log[3].at - log.log[2].at, 2.3, DT, 'stretch and hold');
  });

  test('wander targets', (t) => {
    // [cat x, window width, draws, expected target, kind]
    const cases = [
      [600, 1200, [0.75, 0.5], 840, 'walk'],
      [600, 1200, [0.25, 0.1], 360, 'trot'],
      [600, 1200, [0.5, 0.2, 0.5], 400, 'walk'], // too close: 200 px to the left
      [600, 1200, [0.5, 0.7, 0.5], 800, 'walk'], // too close: 200 px to the right
      [600, 1200, [0.5 + 70 / 960, 0.2, 0.5], 400, 'walk'], // 70 px is too close
      [200, 400, [0.75, 0.5], 280, 'walk'], // 80 px is not
      [1100, 1200, [0.99, 0.7, 0.5], 1140, 'walk'], // clamped to the margin, 40 px
      [90, 1200, [0.5, 0.2, 0.5], 60, 'walk'],
      [50, 100, [0.9, 0.9, 0.5], 60, 'walk'], // narrower than 120 S: the lower bound wins
    ];
    for (const [x, width, draws, tx, kind] of cases) {
      const world = makeWorld({ width });
      let seen = null;
      const cat = scriptedCat(world, LOOK, function* (c, tok) {
        holdPose(c, 'stand');
        c.x = x;
        yield* c.wander(tok);
      });
      useRandom(t, scripted(draws));
      cat.start('idle');
      run(cat, 1, DT, { each: (c) => { if (c.gait.target && !seen) seen = { tx: c.gait.target(), kind: c.gait.kind }; } });
      assert.ok(seen, `x ${x}: walks`);
      near(seen.tx, tx, 1e-9, `x ${x} target`);
      assert.equal(seen.kind, kind);
    }
  });

  test('wander within 4 px of a clamped target does not walk; half of the walks end in a sit', (t) => {
    const world = makeWorld({ width: 1200 });
    let done = null;
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      holdPose(c, 'stand');
      c.x = 62;
      yield* c.wander(tok); // every target clamps to 60
      done = world.now;
      yield* c.wait(1e9, tok);
    });
    done = null; // the constructor's run of the script may already have finished
    useRandom(t, scripted([0.5, 0.2, 0.5, 0.4, 0.5]));
    cat.start('idle');
    assert.equal(cat.gait.target, null);
    assert.equal(cat.poseName, 'sit', 'sits (chance 0.4 < 0.5)');
    run(cat, 10, DT, { stop: () => done !== null });
    near(done, 0.75 + 4, 2 * DT, 'sit, then 4 s');
    assert.equal(cat.x, 62);
  });

  test('groom: 5 to 9 licks, 1.0 + 0.5 s each, paw at the mouth once settled', (t) => {
    for (const [u, n] of [[0, 5], [0.5, 7], [0.999, 9]]) {
      const world = makeWorld();
      let done = null;
      const cat = scriptedCat(world, LOOK, function* (c, tok) {
        holdPose(c, 'sit');
        yield* c.groom(tok);
        done = world.now;
        yield* c.wait(1e9, tok);
      });
      cat.nextBlink = Infinity;
      useRandom(t, scripted([u]));
      cat.start('idle');
      const samples = [];
      let pawOk = true;
      let tweening = 0;
      run(cat, 8, DT, {
        each: (c) => {
          samples.push({ at: world.now, on: c.st.tongue });
          if (c.poseName === 'groom' && !c.tw) {
            const foot = c.rig.legs.fn.foot;
            pawOk &&= Math.hypot(foot.x - c.rig.head.x - 4, foot.y - c.rig.head.y - 9) < 2;
          } else if (c.poseName === 'groom') {
            tweening += 1;
            // Raised toward the mouth by the pose's progress, so it arrives with the pose.
            const mouth = c.rig.head.x + 4;
            near(c.drawP.fnx, c.P.fnx + (mouth - c.P.fnx) * c.tw.k, 1e-9, 'the paw rises as the pose settles');
          }
        },
        stop: () => done !== null,
      });
      assert.ok(tweening > 0);
      const licks = pulses(samples);
      assert.equal(licks.length, n, `u ${u}`);
      for (const l of licks) near(l.until - l.at, 0.22, DT, 'a lick');
      // At 60 frames a second a lick's 0.22 s and 0.28 s round up to 14 and 17 frames.
      near(done, 1 + (31 / 60) * n, 1e-6, 'groom length');
      assert.ok(pawOk, 'the near front paw is at the mouth');
      assert.equal(cat.poseName, 'sit');
    }
  });
});

describe('feed', () => {
  function feeding(t, { x = 600, bowlX, food = 1, width = 1200, pose = 'loaf', size = 60 }) {
    useRandom(t, () => 0.5);
    const world = makeWorld({ width });
    const cat = new Cat(world, { ...LOOK, size });
    holdPose(cat, pose);
    cat.x = x;
    const bowl = { x: bowlX, food, done: false, born: 0 };
    cat.start('feed', bowl);
    return { world, cat, bowl };
  }

  test('a full bowl end to end: walk, face, 34 bites, sit, four licks, groom, done, idle', (t) => {
    const { world, cat, bowl } = feeding(t, { bowlX: 800 });
    const log = tweenLog(cat);
    const bites = [];
    const tongue = [];
    let stopX = null;
    let food = bowl.food;
    let modeAt = null;
    run(cat, 40, DT, {
      each: (c) => {
        log.step();
        if (bowl.food !== food) { bites.push(world.now); food = bowl.food; }
        if (modeAt === null) tongue.push({ at: world.now, on: c.st.tongue });
        if (c.poseName === 'eat' && stopX === null) stopX = c.x;
        if (c.mode === 'idle' && modeAt === null) modeAt = world.now;
      },
    });
    const names = log.log.map((s) => s.name);
    assert.deepEqual(names.slice(0, 6), ['sit', 'stand', 'eat', 'sit', 'groom', 'sit']);
    near(log.log[0].dur, 0.75 / 1.3, 1e-12, 'stand up at 1.3');
    near(stopX, 800 - 31, 3, 'stops 31 units short of the bowl');
    assert.equal(bites.length, 34);
    for (let i = 1; i < bites.length; i++) near(bites[i] - bites[i - 1], 0.25, 1e-6, 'a bite');
    assert.equal(bowl.food, 0);
    const eatAt = log.log[2].at;
    near(bites[0] - eatAt, 0.85, 1e-6, 'first bite after the eat tween and one bite');
    near(bites.at(-1) - eatAt, 0.6 + 8.5, 1e-6, 'a full bowl takes 8.5 s');
    near(log.log[3].at - bites.at(-1), 0, DT, 'sits right after the last bite');
    const licks = pulses(tongue);
    assert.equal(licks.length, 4 + 7, 'four lip licks, then seven in grooming');
    for (const l of licks.slice(0, 4)) near(l.until - l.at, 0.2, 2 * DT, 'lip lick');
    assert.ok(licks[3].until <= log.log[4].at + 1e-9, 'the lip licks come before grooming');
    assert.equal(bowl.done, true);
    assert.ok(modeAt !== null && modeAt >= log.log[5].at + 0.5 - 1e-9, 'idle after the groom');
    assert.equal(cat.st.chew, 0);
  });

  test('the approach: walk or trot by distance, stop on the near side, face the bowl', (t) => {
    const cases = [
      { x: 600, bowlX: 1100, kind: 'walk', stop: 1100 - 31, facing: 1 }, // 500 px: not more than 500
      { x: 600, bowlX: 1101, kind: 'trot', stop: 1101 - 31, facing: 1 },
      { x: 1000, bowlX: 400, kind: 'trot', stop: 400 + 31, facing: -1 },
      { x: 800, bowlX: 400, kind: 'walk', stop: 400 + 31, facing: -1 },
      { x: 600, bowlX: 600, kind: 'walk', stop: 600 - 31, facing: 1 }, // at the cat's x: on its right
      { x: 600, bowlX: 632, kind: null, stop: 600, facing: 1 }, // within 3 px of the spot: no walk
      { x: 600, bowlX: 570, kind: null, stop: 601, facing: -1, width: 1200, startX: 601 },
    ];
    for (const c of cases) {
      const { cat } = feeding(t, { x: c.startX ?? c.x, bowlX: c.bowlX, food: 0, pose: 'stand' });
      let kind = null;
      let eatX = null;
      let eatFacing = null;
      run(cat, 40, DT, {
        each: (k) => {
          if (k.gait.target && !kind) kind = k.gait.kind;
          if (k.poseName === 'eat' && eatX === null) { eatX = k.x; eatFacing = k.facing; }
        },
        stop: () => eatX !== null,
      });
      assert.equal(kind, c.kind, `bowl at ${c.bowlX}`);
      near(eatX, c.stop, 3, `bowl at ${c.bowlX}: eating spot`);
      assert.equal(eatFacing, c.facing, `bowl at ${c.bowlX}: faces it`);
    }
  });

  test('an empty bowl: no bite, sits after the eat pose, still licks and grooms', (t) => {
    const { cat, bowl } = feeding(t, { bowlX: 631, food: 0, pose: 'stand' });
    const log = tweenLog(cat);
    const tongue = [];
    run(cat, 12, DT, {
      each: (c) => { log.step(); if (!bowl.done) tongue.push({ at: c.world.now, on: c.st.tongue }); },
    });
    const names = log.log.map((s) => s.name);
    assert.deepEqual(names.slice(0, 5), ['stand', 'eat', 'sit', 'groom', 'sit']);
    near(log.log[2].at - log.log[1].at, 0.6, DT, 'sits right after the eat pose');
    assert.equal(pulses(tongue).length, 11);
    assert.equal(bowl.food, 0);
    assert.equal(bowl.done, true);
  });

  test('a second bowl while eating: the first meal stops, the cat goes to the new bowl', (t) => {
    const { world, cat, bowl } = feeding(t, { bowlX: 700, pose: 'stand' });
    run(cat, 20, DT, { stop: () => bowl.food < 0.5 });
    assert.equal(cat.st.chew, 1);
    const second = { x: 300, food: 1, done: false, born: world.now };
    cat.start('feed', second);
    assert.equal(cat.st.chew, 0);
    assert.equal(cat.tw.dur, 0.95 / 1.3, 'stands up from eat in one step');
    assert.equal(cat.poseName, 'stand');
    const left = bowl.food;
    run(cat, 60, DT);
    assert.equal(bowl.food, left);
    assert.equal(bowl.done, false);
    assert.equal(second.done, true);
    assert.equal(second.food, 0);
  });
});

describe('play', () => {
  // A cat standing at 600 (one unit per pixel) and a toy that keeps "moving" where it is,
  // unless `still` is set.
  function playing(t, toy, { pose = 'stand', draws = () => 0.5, still = false, facing = 1 } = {}) {
    useRandom(t, () => 0.5);
    const world = makeWorld({ toy: toy && { ...toy }, toyMoved: 0 });
    const cat = new Cat(world, LOOK);
    holdPose(cat, pose);
    cat.facing = facing;
    cat.flip = facing;
    cat.nextBlink = Infinity;
    useRandom(t, typeof draws === 'function' ? draws : scripted(draws));
    cat.start('play');
    const sim = (seconds, opts = {}) => run(cat, seconds, DT, {
      ...opts,
      each: (c) => { if (!still) world.toyMoved = world.now; opts.each?.(c); },
    });
    return { world, cat, sim };
  }

  test('approach at a walk (75 to 160 units) or a trot, to 45 units short of the toy', (t) => {
    for (const [toyX, kind] of [[700, 'walk'], [760, 'walk'], [761, 'trot'], [200, 'trot'], [480, 'walk']]) {
      const { cat, sim } = playing(t, { x: toyX, y: 300 });
      let seen = null;
      sim(20, { each: (c) => { if (c.gait.target && !seen) seen = c.gait.kind; }, stop: (c) => c.poseName === 'sit' });
      assert.equal(seen, kind, `toy at ${toyX}`);
      // Arrives once within 12 units of the spot 45 short, coming from afar: one frame's
      // step (at most 62 / 60 units) inside that.
      const gap = Math.abs(toyX - cat.x);
      assert.ok(gap <= 45 + 12 && gap > 45 + 12 - 62 / 60, `toy at ${toyX}: stops ${gap} short`);
      assert.equal(cat.facing, Math.sign(toyX - 600));
    }
  });

  test('the pounce: crouch, wiggle, a 43-frame flight at 60 fps up to about 16.6 units', (t) => {
    const { cat, world, sim } = playing(t, { x: 650, y: 742 }, { draws: [0.5] });
    const track = [];
    let wiggleFrames = 0;
    sim(4, { each: (c) => { track.push([c.air, c.x]); if (c.st.wiggle) wiggleFrames += 1; } });
    // Samples are taken after each whole frame: the first with air > 0 shows the
    // lift-off that the routine set after its frame; the flight is the updates after it.
    const first = track.findIndex(([a]) => a > 0);
    const land = track.findIndex(([a], i) => i > first && a === 0);
    assert.equal(land - first, 43, 'flight frames, the landing one included');
    near(Math.max(...track.map(([a]) => a)), 16.6, 0.1, 'peak height');
    near(wiggleFrames / 60, 0.9, 2 / 60, 'wiggle for rand(0.5, 1.3)');
    for (let i = first + 1; i <= land; i++) assert.ok(track[i][1] > track[i - 1][1], 'moves on along the flight');
    const v = (650 - 600 - 22) / 0.5;
    near(track[land][1] - 600, (v * 43) / 60, 1e-6, 'covers 1.43 times the aimed distance');
    assert.equal(cat.vy, 0);
    assert.ok(world.caught, 'a toy 50 units ahead and 10 up is caught');
  });

  test('catch or miss by distance and height', (t) => {
    // [toy ahead in units, height in units, caught, pounced]
    const cases = [
      [21, 10, true, true], [50, 10, true, true], [70, 10, true, true], [72, 29, true, true],
      [74, 10, false, true], [50, 35, false, true], [50, 30, false, true],
    ];
    for (const [ahead, up, caught, pounced] of cases) {
      const { cat, world, sim } = playing(t, { x: 600 + ahead, y: 752 - up }, { still: true });
      let flew = false;
      let purr = 0;
      sim(3.5, { each: (c) => { flew ||= c.air > 0; purr = Math.max(purr, c.st.purr); } });
      assert.equal(flew, pounced, `${ahead} ahead, ${up} up: pounces`);
      assert.equal(Boolean(world.caught), caught, `${ahead} ahead, ${up} up: caught`);
      if (caught) assert.ok(Math.abs(purr - 0.6) < 0.05, 'purrs on a catch');
      assert.equal(cat.vx, 0);
    }
  });

  test('a catch holds the toy 1.2 s and purrs, then sits', (t) => {
    const { cat, world, sim } = playing(t, { x: 650, y: 742 });
    let caughtAt = null;
    const purr = [];
    const log = tweenLog(cat);
    sim(5, {
      each: (c) => {
        log.step();
        if (world.caught && caughtAt === null) caughtAt = world.now;
        if (caughtAt !== null) purr.push([world.now - caughtAt, c.st.purr, c.poseName]);
      },
      stop: () => caughtAt !== null && world.now > caughtAt + 1.7,
    });
    near(world.caught.until, caughtAt + 1.2, 1e-9, 'caught until');
    assert.equal(purr[0][1], 0.6, 'purrs at 0.6 on the catch');
    near(purr[1][1], 0.6 - DT, 1e-9, 'falling from the next update on');
    const sit = log.log.find((s) => s.at > caughtAt);
    assert.equal(sit.name, 'sit');
    near(sit.at - caughtAt, 1.2, 1e-6, 'holds the crouch 1.2 s, then sits');
    assert.equal(cat.st.purr, 0);
  });

  test('low and near: sits and swipes 1 to 3 times, the paw reaching for the toy', (t) => {
    // [draw for the count, swipes, toy ahead and up in units]: 15 ahead is too near to
    // pounce; 80 up is too high to pounce and out of the paw's reach.
    for (const [u, n, [ahead, up]] of [[0, 1, [15, 20]], [0.5, 2, [15, 20]], [0.99, 3, [15, 20]], [0.5, 2, [30, 80]]]) {
      const { cat, sim } = playing(t, { x: 600 + ahead, y: 752 - up }, { draws: [u, 0.5, 0.5, 0.5] });
      const log = tweenLog(cat);
      const samples = [];
      let reach = true;
      let swiping = false; // the flag as the update saw it
      let checked = 0;
      sim(3, {
        each: (c) => {
          log.step();
          samples.push({ at: c.world.now, on: c.st.swipe === 1 });
          if (swiping) {
            checked += 1;
            const rF = c.rig.B.rootF;
            const dx = c.drawP.fnx - rF.x;
            const dy = c.drawP.fny - rF.y;
            const ax = ahead - rF.x;
            const ay = -up - rF.y;
            const length = Math.min(Math.hypot(ax, ay), 0.98 * cat.m.L);
            reach &&= Math.abs(Math.hypot(dx, dy) - length) < 1e-9
              && Math.abs(Math.atan2(dy, dx) - Math.atan2(ay, ax)) < 1e-9;
          }
          swiping = c.st.swipe === 1;
        },
      });
      // Each pass sits (0.35 s, also when already sitting) before it swipes.
      const sits = log.log.filter((s) => s.name === 'sit');
      assert.ok(sits.length >= 2 && sits.every((s) => s.dur === 0.35));
      const swipes = pulses(samples).filter((s) => s.at < sits[1].at);
      assert.equal(swipes.length, n, `u ${u}, toy ${ahead} ahead and ${up} up`);
      assert.ok(checked > 0 && reach, 'the near paw points at the toy, as far as it reaches');
      assert.equal(cat.air, 0, 'no pounce');
    }
  });

  test('a toy above the cat (dx 0) keeps its facing; a high toy is watched from a sit', (t) => {
    const { cat, sim } = playing(t, { x: 600, y: 300 }, { facing: -1 });
    const log = tweenLog(cat);
    sim(3, { each: () => log.step() });
    assert.equal(cat.facing, -1);
    assert.equal(cat.air, 0);
    assert.deepEqual([...new Set(log.log.map((s) => s.name))], ['sit']);
    assert.equal(log.log[0].dur, 0.4);
    assert.equal(log.log.length, 1, 'stays in the sit, checking every 0.3 s');
  });

  test('gives up when the toy has been still for more than 5 s, or is gone', (t) => {
    let { cat, world, sim } = playing(t, { x: 600, y: 300 }, { still: true });
    let idleAt = null;
    sim(8, { each: (c) => { if (c.mode === 'idle' && idleAt === null) idleAt = world.now; } });
    assert.ok(idleAt > 5 && idleAt < 5.4, `idle at ${idleAt}`);

    ({ cat, world, sim } = playing(t, { x: 600, y: 300 }));
    sim(1);
    assert.equal(cat.mode, 'play');
    world.toy = null;
    idleAt = null;
    sim(1, { each: (c) => { if (c.mode === 'idle' && idleAt === null) idleAt = world.now; } });
    assert.ok(idleAt !== null && idleAt < 2.4, 'idle at the next pass');
  });

  test('the launch aims at the toy where it is after the wiggle, or where it was seen', (t) => {
    // [toy x after the wiggle began (null: gone), launch speed px/s]
    for (const [later, vx] of [[660, (660 - 600 - 22) / 0.5], [null, (650 - 600 - 22) / 0.5]]) {
      const { cat, world, sim } = playing(t, { x: 650, y: 742 });
      sim(2, { stop: (c) => c.st.wiggle === 1 });
      world.toy = later === null ? null : { x: later, y: 742 };
      sim(2, { stop: (c) => c.air > 0 });
      near(cat.vx, vx, 1e-9, `toy ${later === null ? 'gone' : 'moved'}`);
    }
  });

  test('from sitting the cat plays without standing up', (t) => {
    const { cat, sim } = playing(t, { x: 600, y: 300 }, { pose: 'sit' });
    const log = tweenLog(cat);
    sim(2, { each: () => log.step() });
    assert.deepEqual(log.log, [], 'watches from the sit it is in');
    assert.equal(cat.poseName, 'sit');
  });

  test('from lying: stands at 1.6; pupils wide at once and while playing', (t) => {
    const { cat, sim } = playing(t, { x: 900, y: 300 }, { pose: 'lie' });
    assert.equal(cat.P.pupil, 1);
    const log = tweenLog(cat);
    let pupils = Infinity;
    sim(3, { each: (c) => { log.step(); pupils = Math.min(pupils, c.drawP.pupil); } });
    assert.deepEqual(log.log.slice(0, 3).map((s) => s.name), ['belly', 'sit', 'stand']);
    assert.ok(pupils >= 0.95);
  });
});
