// The cat's changes of pose, stepped frame by frame at 30 frames a second and size 110: no
// point of the skeleton jumps, and the pose reached is drawn as it is when held.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { POSES, route } from '../../web/src/poses.js';
import { solve } from '../../web/src/rig.js';
import { Cat } from '../../web/src/cat.js';
import { makeWorld, frame, useRandom, scriptedCat, holdPose, idleForever } from './cat-sim.mjs';

const DT = 1 / 30;
const SIZE = 110;
// Most a point may move from one frame to the next, screen pixels.
const STEP = 15;
const LOOKS = ['normal', 'short'].flatMap((legs) => ['long', 'short'].map((hair) => ({ legs, hair })));
const NAMES = Object.keys(POSES);

// Every point of a skeleton, named.
function points(rig) {
  const out = [['n0', rig.n0], ['head', rig.head]];
  for (const [name, L] of Object.entries(rig.legs)) out.push([`${name} joint`, L.joint], [`${name} foot`, L.foot]);
  rig.tail.forEach((q, i) => out.push([`tail ${i}`, q]));
  return out;
}

// The changes of pose the cat makes: each step of the routes to the goals its routines ask for,
// at the speeds they ask for them, and the steps its routines take straight.
function changes() {
  const steps = new Map();
  const add = (from, to, dur) => steps.set(`${from} → ${to} in ${dur.toFixed(3)} s`, [[to, dur]]);
  const goals = { stand: [1, 1.3, 1.6], sit: [1], loaf: [1, 0.8], belly: [1, 0.8], lie: [1, 0.8], sleep: [1, 0.8] };
  for (const [goal, speeds] of Object.entries(goals)) {
    for (const speed of speeds) {
      for (const start of NAMES) {
        let from = start;
        for (const to of route(start, goal)) {
          add(from, to, (to === 'sit' || from === 'sit' ? 0.75 : 0.95) / speed);
          from = to;
        }
      }
    }
  }
  const straight = [
    ['sit', 'groom', 0.5], ['groom', 'sit', 0.5], ['stand', 'stretch', 0.9], ['stretch', 'stand', 0.8],
    ['stand', 'eat', 0.6], ['stand', 'sit', 0.35], ['crouch', 'sit', 0.35], ['stand', 'sit', 0.4],
    ['crouch', 'sit', 0.4], ['stand', 'crouch', 0.35], ['sit', 'crouch', 0.35],
  ];
  for (const [from, to, dur] of straight) add(from, to, dur);
  const table = [...steps].map(([name, [[to, dur]]]) => ({ name, from: name.split(' ')[0], legs: [[to, dur, Infinity]] }));
  // Changes cut short by another: the second starts from wherever the first had got to.
  table.push(
    { name: 'sit → loaf, cut halfway by sit', from: 'sit', legs: [['loaf', 0.75, 0.375], ['sit', 0.75, Infinity]] },
    { name: 'stand → sit, cut early by stand', from: 'stand', legs: [['sit', 0.75, 0.2], ['stand', 0.75 / 1.6, Infinity]] },
    { name: 'sit → groom, cut late by sit', from: 'sit', legs: [['groom', 0.5, 0.4], ['sit', 0.5, Infinity]] },
    { name: 'belly → lie, cut halfway by belly', from: 'belly', legs: [['lie', 0.95, 0.5], ['belly', 0.95 / 1.6, Infinity]] },
  );
  return table;
}

// Holds `change.from`, then runs its tweens, each for its time before the next begins; then
// frames until the pose has settled. Returns the largest move of any point between two frames
// (screen pixels, with the point's name) and the cat.
function step(t, look, change) {
  useRandom(t, () => 0.5);
  const cat = scriptedCat(makeWorld(), { legs: look.legs, hair: look.hair, size: SIZE }, idleForever);
  holdPose(cat, change.from);
  cat.nextBlink = Infinity;
  frame(cat, DT);
  let last = points(cat.rig);
  let worst = { px: 0, at: '' };
  const measure = () => {
    const now = points(cat.rig);
    now.forEach(([name, q], i) => {
      const px = Math.hypot(q.x - last[i][1].x, q.y - last[i][1].y) * cat.S;
      if (px > worst.px) worst = { px, at: `${name} at ${cat.world.now.toFixed(3)} s` };
    });
    last = now;
  };
  for (const [to, dur, cut] of change.legs) {
    cat.setPose(to, dur);
    for (let spent = 0; spent < cut && (cat.tw || cat.trail); spent += DT) {
      frame(cat, DT);
      measure();
    }
  }
  frame(cat, DT);
  measure();
  return { worst, cat };
}

describe('changes of pose', () => {
  const table = changes();
  for (const look of LOOKS) {
    test(`no point jumps, and the pose reached is drawn as held: ${look.legs} legs, ${look.hair} hair`, (t) => {
      const jumps = [];
      for (const change of table) {
        const { worst, cat } = step(t, look, change);
        if (worst.px > STEP) jumps.push(`${change.name}: ${worst.px.toFixed(1)} px (${worst.at})`);
        assert.equal(cat.tw, null, change.name);
        assert.deepEqual(cat.rig, solve(cat.drawP, cat.m), `${change.name}: drawn as held`);
      }
      assert.deepEqual(jumps, [], `points move more than ${STEP} px in a frame`);
    });
  }

  test('a pose held from outside, as the gallery holds one, is drawn as held at once', (t) => {
    // [frame step, s: the gallery's frozen cats are updated with 0]
    for (const dt of [0, DT]) {
      for (const name of NAMES) {
        useRandom(t, () => 0.5);
        // A new cat is already on its way to its first pose.
        const cat = new Cat(makeWorld(), { size: SIZE });
        frame(cat, DT);
        assert.ok(cat.tw, 'a change under way');
        cat.token = -1;
        cat.timers = [];
        holdPose(cat, name);
        cat.update(dt);
        assert.deepEqual(cat.rig, solve(cat.drawP, cat.m), `${name} after a step of ${dt} s`);
      }
    }
  });

  test('the grooming paw rises with the pose and comes down with it', (t) => {
    const mouth = (cat) => Math.hypot(cat.rig.legs.fn.foot.x - cat.rig.head.x - 4, cat.rig.legs.fn.foot.y - cat.rig.head.y - 9);
    for (const [from, to, reached] of [['sit', 'groom', true], ['groom', 'sit', false]]) {
      useRandom(t, () => 0.5);
      const cat = scriptedCat(makeWorld(), { size: SIZE }, idleForever);
      holdPose(cat, from);
      frame(cat, DT);
      cat.setPose(to, 0.5);
      const gaps = [];
      while (cat.tw) {
        frame(cat, DT);
        gaps.push(mouth(cat));
      }
      // From a paw on the ground 30 or more units below the chin, a little nearer every frame.
      const order = reached ? gaps : [...gaps].reverse();
      assert.ok(order[0] > 30, `${from} → ${to}: starts far from the mouth`);
      assert.ok(order.at(-1) < 2, `${from} → ${to}: ends at the mouth (within its rub)`);
      assert.ok(order.every((g, i) => i === 0 || g < order[i - 1] + 1.5), `${from} → ${to}: ${gaps.map((g) => g.toFixed(1))}`);
    }
  });
});
