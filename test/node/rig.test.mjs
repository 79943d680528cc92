import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { metrics, KEYS, lerpPose, body, ik, solve, blendTail, blendKnees } from '../../web/src/rig.js';
import { POSES } from '../../web/src/poses.js';

// Worked figures are given to two decimals (the solver cases to three).
function near(actual, expected, tol = 0.006, what = '') {
  assert.ok(Number.isFinite(actual), `${what} is not finite: ${actual}`);
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not ${expected} ± ${tol}`);
}

function nearPoint(p, [x, y], tol = 0.006, what = 'point') {
  near(p.x, x, tol, `${what}.x`);
  near(p.y, y, tol, `${what}.y`);
}

const dist = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

const LONG = metrics({ legs: 'normal', hair: 'long' });
const SHORT_SHORT = metrics({ legs: 'short', hair: 'short' });

describe('metrics', () => {
  const cases = [
    ['default look', { legs: 'normal', hair: 'long' }, { legU: 16, legL: 15, L: 31, long: true, tailLift: 7 }],
    ['short legs', { legs: 'short', hair: 'long' }, { legU: 9, legL: 8, L: 17, long: true, tailLift: 7 }],
    ['short hair', { legs: 'normal', hair: 'short' }, { legU: 16, legL: 15, L: 31, long: false, tailLift: 4.5 }],
    ['empty look', {}, { legU: 16, legL: 15, L: 31, long: false, tailLift: 4.5 }],
    ['unknown values', { legs: 'SHORT', hair: '__proto__' }, { legU: 16, legL: 15, L: 31, long: false, tailLift: 4.5 }],
    ['prototype names', { legs: 'constructor', hair: 'toString' }, { legU: 16, legL: 15, L: 31, long: false, tailLift: 4.5 }],
  ];
  for (const [name, look, want] of cases) {
    test(name, () => {
      assert.deepEqual(metrics(look), { bodyLen: 46, R: 14, headR: 16, ...want });
    });
  }

  test('reads nothing but legs and hair', () => {
    const a = metrics({ legs: 'short', hair: 'long', coat: 'black', size: 220, face: 'flat' });
    assert.deepEqual(a, metrics({ legs: 'short', hair: 'long' }));
  });

  test('fields come in the documented order', () => {
    assert.deepEqual(Object.keys(metrics({})), ['bodyLen', 'R', 'headR', 'legU', 'legL', 'L', 'long', 'tailLift']);
  });
});

describe('lerpPose', () => {
  const a = POSES.stand(LONG);
  const b = POSES.loaf(LONG);

  test('ends give the two poses and frame fields are dropped', () => {
    const fa = { ...a, _t: 3.5, _tailWave: 0.12 };
    const fb = { ...b, _t: 9, _tailWave: 0.06, extra: 1 };
    const p0 = lerpPose(fa, fb, 0);
    const p1 = lerpPose(fa, fb, 1);
    for (const p of [p0, p1, lerpPose(fa, fb, 0.5)]) assert.deepEqual(Object.keys(p), [...KEYS]);
    for (const k of KEYS) {
      near(p0[k], a[k], 1e-12, `${k} at 0`);
      near(p1[k], b[k], 1e-12, `${k} at 1`);
    }
  });

  test('blends every key linearly and does not clamp t', () => {
    for (const t of [0.25, 0.5, -0.5, 1.5]) {
      const p = lerpPose(a, b, t);
      for (const k of KEYS) near(p[k], a[k] + (b[k] - a[k]) * t, 1e-12, `${k} at ${t}`);
    }
  });

  test('returns a new record and leaves its inputs alone', () => {
    const before = structuredClone(a);
    const p = lerpPose(a, a, 0);
    assert.notEqual(p, a);
    p.cx = 99;
    assert.deepEqual(a, before);
  });
});

describe('body', () => {
  test('level pose with centre (0, -30)', () => {
    const B = body({ cx: 0, cy: -30, ba: 0 }, LONG);
    nearPoint(B.f, [1, 0], 1e-12, 'f');
    nearPoint(B.n, [0, 1], 1e-12, 'n');
    nearPoint(B.S, [23, -30], 1e-12, 'S');
    nearPoint(B.H, [-23, -30], 1e-12, 'H');
    nearPoint(B.rootF, [20, -19.5], 1e-12, 'rootF');
    nearPoint(B.rootH, [-21, -21.6], 1e-12, 'rootH');
  });

  test('a raised body turns its frame counter-clockwise on screen', () => {
    const ba = 0.5;
    const B = body({ cx: 5, cy: -20, ba }, LONG);
    // Chest up: the shoulder is above (smaller y than) the hip.
    assert.ok(B.S.y < B.H.y);
    near(dist(B.S, B.H), 46, 1e-9, 'shoulder to hip');
    near(B.f.x * B.n.x + B.f.y * B.n.y, 0, 1e-12, 'f·n');
    // n is f turned a quarter clockwise on screen: (x, y) -> (-y, x).
    nearPoint(B.n, [-B.f.y, B.f.x], 1e-12, 'n');
    nearPoint({ x: (B.S.x + B.H.x) / 2, y: (B.S.y + B.H.y) / 2 }, [5, -20], 1e-12, 'centre');
  });

  test('reads only cx, cy and ba', () => {
    const bare = body({ cx: 1, cy: -20, ba: 0.3 }, LONG);
    assert.deepEqual(body({ ...POSES.stand(LONG), cx: 1, cy: -20, ba: 0.3 }, LONG), bare);
  });
});

describe('ik', () => {
  const O = { x: 0, y: 0 };
  const cases = [
    ['within reach, bend +1 points the joint back', { x: 0, y: 20 }, 1, [0, 20], [-11.83, 10.775]],
    ['within reach, bend -1 points the joint forward', { x: 0, y: 20 }, -1, [0, 20], [11.83, 10.775]],
    ['out of reach stops short on the same line', { x: 0, y: 40 }, 1, [0, 30.969], [-0.69, 15.99]],
    ['too close keeps the foot, joint as if further out', { x: 0.5, y: 0 }, 1, [0.5, 0], [15.85, 2.17]],
  ];
  for (const [name, target, bend, foot, joint] of cases) {
    test(name, () => {
      const leg = ik(O, target, 16, 15, bend);
      nearPoint(leg.root, [0, 0], 0, 'root');
      nearPoint(leg.foot, foot, 0.0006, 'foot');
      nearPoint(leg.joint, joint, 0.006, 'joint');
    });
  }

  test('a target on the root gives finite joints measured from forward', () => {
    const leg = ik({ x: 3, y: -4 }, { x: 3, y: -4 }, 16, 15, 1);
    nearPoint(leg.foot, [3, -4], 0, 'foot');
    near(dist(leg.joint, leg.root), 16, 1e-9, 'upper bone');
    // atan2(0, 0) = 0: the joint opens clockwise from the forward direction.
    assert.ok(leg.joint.x > 3 && leg.joint.y > -4);
  });

  test('bones keep their lengths over a sweep of targets', () => {
    const root = { x: 2, y: -30 };
    for (const [a, b] of [[16, 15], [9, 8]]) {
      for (let r = 0; r <= 1.4 * (a + b); r += 1.7) {
        for (let k = 0; k < 12; k++) {
          const th = (k / 12) * 2 * Math.PI;
          const target = { x: root.x + r * Math.cos(th), y: root.y + r * Math.sin(th) };
          for (const bend of [1, -1]) {
            const leg = ik(root, target, a, b, bend);
            const what = `a ${a} r ${r.toFixed(1)} th ${th.toFixed(2)} bend ${bend}`;
            near(dist(leg.joint, root), a, 1e-9, `${what} upper`);
            if (r > 0.999 * (a + b)) {
              near(dist(leg.foot, root), 0.999 * (a + b), 1e-9, `${what} clamp`);
              // pulled back along the line toward the target
              near(Math.atan2(leg.foot.y - root.y, leg.foot.x - root.x), Math.atan2(target.y - root.y, target.x - root.x), 1e-9, `${what} direction`);
            } else {
              nearPoint(leg.foot, [target.x, target.y], 1e-9, `${what} foot`);
            }
            if (r >= Math.abs(a - b) + 0.01) near(dist(leg.joint, leg.foot), b, 1e-6, `${what} lower`);
          }
        }
      }
    }
  });

  test('returns fresh points', () => {
    const root = { x: 1, y: 1 };
    const leg = ik(root, { x: 1, y: 20 }, 16, 15, 1);
    assert.notEqual(leg.root, root);
    leg.root.x = 50;
    assert.equal(root.x, 1);
  });
});

describe('solve', () => {
  test('standing cat with normal legs and long hair', () => {
    const rig = solve(POSES.stand(LONG), LONG);
    assert.deepEqual(Object.keys(rig), ['B', 'legs', 'n0', 'head', 'tail']);
    assert.deepEqual(Object.keys(rig.legs), ['hf', 'ff', 'hn', 'fn']);
    nearPoint(rig.B.rootF, [20, -28.47], 0.006, 'rootF');
    nearPoint(rig.B.rootH, [-21, -30.57], 0.006, 'rootH');
    nearPoint(rig.n0, [26, -45.27], 0.006, 'n0');
    nearPoint(rig.head, [33.26, -53.53], 0.006, 'head');
    nearPoint(rig.legs.fn.joint, [14.41, -13.48], 0.006, 'front near joint');
    nearPoint(rig.legs.hn.joint, [-18.43, -14.78], 0.006, 'hind near joint');
    // All four feet reach the ground exactly.
    for (const k of ['hf', 'ff', 'hn', 'fn']) near(rig.legs[k].foot.y, 0, 1e-9, `${k} foot`);
    // Elbows bend back, knees forward.
    assert.ok(rig.legs.fn.joint.x < rig.B.rootF.x);
    assert.ok(rig.legs.hn.joint.x > rig.B.rootH.x);
    assert.equal(rig.tail.length, 10);
    nearPoint(rig.tail[0], [-32.80, -41.97], 0.006, 'tail root');
    nearPoint(rig.tail[9], [-30.80, -75.60], 0.006, 'tail tip');
    for (const p of rig.tail) assert.ok(p.y < -7, `tail point ${p.y} touches the lift line`);
  });

  test('short legs cannot reach the stand\'s hind targets', () => {
    const rig = solve(POSES.stand(SHORT_SHORT), SHORT_SHORT);
    nearPoint(rig.legs.hn.foot, [-21.00, -0.29], 0.006, 'hind near foot');
    nearPoint(rig.legs.hf.foot, [-18.09, -0.54], 0.006, 'hind far foot');
    near(rig.legs.fn.foot.y, 0, 1e-9, 'front near foot');
  });

  test('loaf tail lies flat on the lift line', () => {
    for (const [m, first, lift, seg] of [[LONG, 3, 7, 4.2], [metrics({ hair: 'short' }), 4, 4.5, 4.4]]) {
      const tail = solve(POSES.loaf(m), m).tail;
      assert.ok(tail[first - 1].y < -lift, 'the point before the flat run is still above the line');
      for (let i = first; i < 10; i++) {
        near(tail[i].y, -lift, 1e-12, `tail[${i}].y`);
        near(tail[i - 1].x - tail[i].x, seg, 1e-9, `step to tail[${i}]`);
      }
    }
  });

  test('sitting tail, normal legs and long hair: wraps forward and curls up in front', () => {
    const rig = solve(POSES.sit(LONG), LONG);
    const { tail } = rig;
    // The first segment meets the lift line almost straight down, slightly forward.
    near(tail[1].y, -7, 1e-12, 'tail[1].y');
    near(tail[1].x - tail[0].x, 4.2, 1e-9, 'first segment runs forward');
    for (let i = 1; i < 10; i++) assert.ok(tail[i].x > tail[i - 1].x, `tail[${i}] runs forward`);
    nearPoint(tail[9], [13.82, -21.04], 0.006, 'tip');
    assert.ok(tail[9].x > rig.B.H.x, 'tip ends in front of the hips');
  });

  test('sitting tail, short legs and short hair: lies flat behind', () => {
    const { tail } = solve(POSES.sit(SHORT_SHORT), SHORT_SHORT);
    assert.ok(tail[1].y < -4.5, 'first segment stays above the line');
    assert.ok(tail[1].x < tail[0].x, 'heading backward');
    for (let i = 2; i < 10; i++) {
      near(tail[i].y, -4.5, 1e-12, `tail[${i}].y`);
      near(tail[i - 1].x - tail[i].x, 4.4, 1e-9, `step to tail[${i}]`);
    }
  });

  test('a tail meeting the lift line lies along it: forward when curled more than 0.2, else the way it headed', () => {
    // The loaf's tail heads back and down when it reaches the line, so only a curl above 0.2
    // turns it forward; a forward tail then keeps curling up in front of the rump.
    const cases = [
      // hair, tailCurl, flattened segment runs forward
      ['long', 0.08, false],
      ['long', 0.2, false],
      ['long', 0.2 + 1e-7, true],
      ['long', 0.5, true],
      ['short', 0.2, false],
      ['short', 0.2 + 1e-7, true],
    ];
    for (const [hair, tailCurl, forward] of cases) {
      const m = metrics({ hair });
      const { tail } = solve({ ...POSES.loaf(m), tailCurl }, m);
      const what = `${hair} hair, curl ${tailCurl}`;
      const k = tail.findIndex((q, i) => i > 0 && q.y === -m.tailLift);
      assert.ok(k > 0, `${what}: never meets the line`);
      const seg = m.long ? 4.2 : 4.4;
      near(tail[k].x - tail[k - 1].x, forward ? seg : -seg, 1e-9, `${what}: flattened step`);
      if (forward) assert.ok(tail[9].y < -m.tailLift - 5, `${what}: tip curls up`);
      else for (const q of tail.slice(k)) near(q.y, -m.tailLift, 0, `${what}: stays flat`);
    }
  });

  test('the tail wave runs from the root toward the tip, 0.5 rad a segment at 2.2 rad/s', () => {
    const p = POSES.stand(LONG);
    const w = 0.12;
    // The turn a segment takes from the one before (mathematical angle).
    const turns = (tail) => {
      const dir = tail.slice(1).map((q, i) => Math.atan2(-(q.y - tail[i].y), q.x - tail[i].x));
      return dir.map((a, i) => (i === 0 ? 0 : Math.atan2(Math.sin(a - dir[i - 1]), Math.cos(a - dir[i - 1]))));
    };
    const still = turns(solve(p, LONG).tail);
    const extra = (t) => turns(solve({ ...p, _t: t, _tailWave: w }, LONG).tail).map((a, i) => a - still[i]);
    const lag = 0.5 / 2.2;
    for (const t of [0, 0.7, 3.1]) {
      const now = extra(t);
      const later = extra(t + lag);
      // What segment i − 1 does now, segment i does a lag later, scaled up by i / (i − 1).
      for (let i = 2; i < 9; i++) near(later[i] / i, now[i - 1] / (i - 1), 1e-9, `segment ${i} at t ${t}`);
    }
    // At its crest the wave turns the last segment by w × 8 / 9.
    near(extra((Math.PI / 2 + 0.5 * 8) / 2.2)[8], (w * 8) / 9, 1e-9, 'crest');
  });

  test('tail wave: none without frame fields or with amplitude 0; root segment never moves', () => {
    const p = POSES.stand(LONG);
    const still = solve(p, LONG).tail;
    assert.deepEqual(solve({ ...p, _t: 7.3, _tailWave: 0 }, LONG).tail, still);
    assert.deepEqual(solve({ ...p, _t: 7.3 }, LONG).tail, still);
    for (const [t, w] of [[0, 0.06], [1.3, 0.12], [42, 0.025]]) {
      const waved = solve({ ...p, _t: t, _tailWave: w }, LONG).tail;
      assert.deepEqual(waved.slice(0, 2), still.slice(0, 2), `first segment at t ${t}`);
      assert.ok(Math.abs(waved[9].x - still[9].x) + Math.abs(waved[9].y - still[9].y) > 1e-3, `tip waves at t ${t}`);
    }
  });

  test('the wave moves with the clock', () => {
    const p = { ...POSES.stand(LONG), _tailWave: 0.12 };
    const a = solve({ ...p, _t: 0 }, LONG).tail[9];
    const b = solve({ ...p, _t: 1 }, LONG).tail[9];
    assert.ok(dist(a, b) > 0.1);
  });

  test('legs are not kept above the ground: the far joints of a side-lying cat dip below', () => {
    const rig = solve(POSES.lie(LONG), LONG);
    assert.ok(rig.legs.ff.joint.y > 4, `front far joint at ${rig.legs.ff.joint.y}`);
    assert.ok(rig.legs.hf.joint.y > 4, `hind far joint at ${rig.legs.hf.joint.y}`);
  });

  test('every named pose solves to finite points for all four skeletons', () => {
    for (const legs of ['normal', 'short']) {
      for (const hair of ['long', 'short']) {
        const m = metrics({ legs, hair });
        for (const name of Object.keys(POSES)) {
          const rig = solve(POSES[name](m), m);
          const pts = [rig.n0, rig.head, ...rig.tail, ...Object.values(rig.B),
            ...Object.values(rig.legs).flatMap((l) => [l.root, l.joint, l.foot])];
          for (const q of pts) assert.ok(Number.isFinite(q.x) && Number.isFinite(q.y), `${legs}/${hair}/${name}`);
          // The root hangs from the hips wherever they are; the rule holds from the first new point on.
          for (const q of rig.tail.slice(1)) assert.ok(q.y <= -m.tailLift + 1e-12, `${legs}/${hair}/${name} tail below lift`);
        }
      }
    }
  });
});

describe('a change of pose, between two shapes', () => {
  // A tail of ten points from `root`, each segment 4.2 along `angle` (rad, rig coordinates).
  const tail = (root, angle) => Array.from({ length: 10 }, (_, i) => ({ x: root.x + 4.2 * i * Math.cos(angle), y: root.y + 4.2 * i * Math.sin(angle) }));
  const lying = (root, dir) => [root, ...Array.from({ length: 9 }, (_, i) => ({ x: root.x + dir * 4.2 * (i + 1), y: -7 }))];

  test('the tail: from the drawn one to the goal, hung from the frame\'s root, never under the lift line', () => {
    const back = lying({ x: -20, y: -7 }, -1);
    const front = lying({ x: -10, y: -7 }, 1);
    const up = tail({ x: -30, y: -40 }, -2);
    // [what, frame's root, from, to, u, the points wanted]
    const cases = [
      ['the start is the drawn tail', { x: -30, y: -40 }, up, back, 0, up],
      ['the end is the goal', { x: -20, y: -7 }, up, back, 1, back],
      ['halfway between two lying tails, on the lift line', { x: -15, y: -7 }, back, front, 0.5,
        back.map((q, i) => ({ x: (q.x + front[i].x) / 2, y: -7 }))],
      // The body 3 lower than the slide puts its root: the root follows, the rest no lower than −7.
      ['a root below the slide', { x: -15, y: -4 }, back, front, 0.5,
        [{ x: -15, y: -4 }, ...back.slice(1).map((q, i) => ({ x: (q.x + front[i + 1].x) / 2, y: -7 }))]],
      // The root 9 ahead of where the slide puts it: shared out along the tail, none at the tip.
      ['a root off the slide', { x: -21, y: -40 }, up, up, 0.3, up.map((q, i) => ({ x: q.x + 9 * (1 - i / 9), y: q.y }))],
    ];
    for (const [what, root, from, to, u, want] of cases) {
      const got = blendTail(root, from, to, u, LONG);
      assert.equal(got.length, 10, what);
      got.forEach((q, i) => nearPoint(q, [want[i].x, want[i].y], 1e-9, `${what}, point ${i}`));
    }
  });

  test('the upper leg bones: the shorter way round, and never the other way once under way', () => {
    const chain = (angle, foot = { x: 5, y: 20 }) => ({
      root: { x: 0, y: 0 }, joint: { x: 16 * Math.cos(angle), y: 16 * Math.sin(angle) }, foot,
    });
    const legs = (angle, foot) => ({ hf: chain(angle, foot), ff: chain(angle, foot), hn: chain(angle, foot), fn: chain(angle, foot) });
    const knees = (angle) => ({ hf: angle, ff: angle, hn: angle, fn: angle });
    // [what, from angle, goal angle, goals of the frame before, k, joint angle wanted]
    const cases = [
      ['the start is the drawn bone', -0.87, 2.5, null, 0, -0.87],
      ['the end is the goal', -0.87, 2.5, null, 1, 2.5 - 2 * Math.PI],
      // From up and ahead to down and behind: over the top (through −π/2), not under the ground.
      ['halfway, the shorter way', -0.87, 2.5, null, 0.5, (-0.87 + 2.5 - 2 * Math.PI) / 2],
      ['a goal that has crossed ±π since the frame before', 0, -3.08, knees(3.0), 0.5, (2 * Math.PI - 3.08) / 2],
      ['the same goal in a change\'s first frame', 0, -3.08, null, 0.5, -3.08 / 2],
    ];
    for (const [what, a, b, goals, k, want] of cases) {
      const got = blendKnees(legs(0.3, { x: 1, y: 2 }), knees(a), legs(b), k, LONG, goals);
      for (const name of ['hf', 'ff', 'hn', 'fn']) {
        const L = got.legs[name];
        nearPoint(L.joint, [16 * Math.cos(want), 16 * Math.sin(want)], 1e-9, `${what}: ${name} joint`);
        // The feet stay where the frame's pose puts them.
        nearPoint(L.foot, [1, 2], 0, `${what}: ${name} foot`);
      }
    }
  });
});
