// The cat object and its scheduling: construction, looks, starting and cancelling
// behaviours, waits, polls, pose routes, turning and walking to a target.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Cat, CANCEL, rand, pick, ease, clamp } from '../../web/src/cat.js';
import { POSES } from '../../web/src/poses.js';
import {
  LOOK, makeWorld, frame, run, scripted, seeded, useRandom, scriptedCat, holdPose,
  idleForever, tweenLog, assertPose,
} from './cat-sim.mjs';

const DT = 1 / 60;

describe('module helpers', () => {
  test('ease, clamp', () => {
    for (const [t, v] of [[0, 0], [0.25, 0.125], [0.5, 0.5], [0.75, 0.875], [1, 1]]) {
      assert.ok(Math.abs(ease(t) - v) < 1e-12, `ease(${t})`);
    }
    for (const [args, v] of [[[5, 0, 10], 5], [[-1, 0, 10], 0], [[11, 0, 10], 10], [[5, 10, 0], 10]]) {
      assert.equal(clamp(...args), v, `clamp(${args})`);
    }
  });

  test('rand and pick draw from the module source', (t) => {
    useRandom(t, scripted([0, 0.5, 0.999, 0, 0.4999, 0.5, 0.9999]));
    assert.equal(rand(2, 4), 2);
    assert.equal(rand(2, 4), 3);
    assert.ok(rand(2, 4) < 4);
    assert.deepEqual([0, 1, 2, 3].map(() => pick(['a', 'b'])), ['a', 'a', 'b', 'b']);
  });

  test('integer draws: floor(rand(5, 10)) is 5 to 9, each about a fifth', (t) => {
    useRandom(t, seeded(7));
    const counts = new Map();
    for (let i = 0; i < 20000; i++) {
      const n = Math.floor(rand(5, 10));
      counts.set(n, (counts.get(n) ?? 0) + 1);
    }
    assert.deepEqual([...counts.keys()].sort(), [5, 6, 7, 8, 9]);
    for (const c of counts.values()) assert.ok(Math.abs(c / 20000 - 0.2) < 0.02);
  });
});

describe('a new cat', () => {
  test('stands in the middle, faces right, in the loaf, idling, first tween under way', (t) => {
    // Idle's first pass from the loaf: change position (r 0.2), to the belly (first of three).
    useRandom(t, scripted([0.2, 0]));
    const world = makeWorld({ width: 1000 });
    const cat = new Cat(world, LOOK);
    assert.equal(cat.x, 500);
    assert.equal(cat.facing, 1);
    assert.equal(cat.flip, 1);
    assert.equal(cat.token, 1);
    assert.equal(cat.mode, 'idle');
    assert.deepEqual(cat.P, POSES.loaf(cat.m));
    assert.deepEqual(cat.tw.from, POSES.loaf(cat.m));
    assert.deepEqual(cat.tw.to, POSES.belly(cat.m));
    assert.equal(cat.tw.t, 0);
    assert.equal(cat.tw.dur, 0.95 / 0.8);
    assert.equal(cat.poseName, 'belly', 'the name changes when the tween starts');
    assert.equal(cat.timers.length, 1);
    assert.deepEqual(cat.gait, { phase: 0, w: 0, kind: 'walk', target: null, stopDist: 4 });
    assert.deepEqual([cat.air, cat.vy, cat.vx, cat.nextBlink], [0, 0, 0, 2]);
    assert.deepEqual(cat.st, {
      t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0,
      tongue: false, air: 0, wiggle: 0, chew: 0, swipe: 0,
    });
    assert.equal(cat.rig, undefined);
    assert.equal(cat.drawP, undefined);
    assert.equal(world.width, 1000, 'the world is kept, not copied');
    assert.equal(cat.world, world);
  });

  test('scale and metrics follow the look', () => {
    for (const [size, S] of [
      [0, 110 / 60], [undefined, 110 / 60], [110, 110 / 60], [60, 1], [220, 220 / 60],
      // not a number: a stored or typed value must not make the cat vanish
      ['abc', 110 / 60], [NaN, 110 / 60], [null, 110 / 60], ['150', 150 / 60],
      // nor values that cannot become a number, or only by a detour
      [{ toString: 1 }, 110 / 60], [[90], 110 / 60], [true, 110 / 60],
    ]) {
      const cat = scriptedCat(makeWorld(), { ...LOOK, size }, idleForever);
      assert.equal(cat.S, S, `size ${typeof size} ${JSON.stringify(size)}`);
    }
    const look = { ...LOOK, legs: 'short' };
    const cat = scriptedCat(makeWorld(), look, idleForever);
    look.legs = 'normal';
    assert.equal(cat.look.legs, 'short', 'the cat keeps its own copy');
    assert.equal(cat.m.L, 17);
  });

  test('setLook in the middle of a route snaps to the step and the route goes on', () => {
    const world = makeWorld();
    const done = [];
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      holdPose(c, 'stand');
      yield* c.goPose('sleep', tok); // sit 0.75, loaf 0.75, sleep 0.95
      done.push(world.now);
      yield* c.wait(1e9, tok);
    });
    run(cat, 0.3);
    cat.setLook({ ...LOOK, legs: 'short' });
    assert.equal(cat.tw, null);
    assert.deepEqual(cat.P, POSES.sit(cat.m), 'the step target, for the new legs');
    const log = tweenLog(cat);
    run(cat, 3, DT, { each: () => log.step() });
    assert.deepEqual(log.log.map((s) => s.name), ['loaf', 'sleep']);
    assert.ok(Math.abs(log.log[0].at - 0.75) < DT + 1e-9, 'the step still waited its full time');
    assert.equal(done.length, 1);
    assertPose(cat.P, POSES.sleep(cat.m));
  });
});

describe('starting and cancelling', () => {
  test('two starts in a row: only the last routine lives', () => {
    const log = [];
    let n = 0;
    const cat = scriptedCat(makeWorld(), LOOK, function* (c, tok) {
      const me = ++n;
      log.push(`${me} begins`);
      yield* c.wait(0.1, tok);
      log.push(`${me} goes on`);
      yield* c.wait(1e9, tok);
    });
    cat.start('idle');
    cat.start('idle');
    assert.equal(cat.token, 3);
    assert.equal(cat.timers.length, 1, 'only the live routine waits');
    run(cat, 1);
    assert.deepEqual(log, ['1 begins', '2 begins', '3 begins', '3 goes on']);
  });

  test('a released wait resumes after the frame, never inside update', () => {
    const log = [];
    class Probe extends Cat {
      update(dt) {
        this.inUpdate = true;
        try { super.update(dt); } finally { this.inUpdate = false; }
      }
    }
    const world = makeWorld();
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      yield* c.wait(0.04, tok);
      log.push({ inUpdate: c.inUpdate, t: c.st.t });
      c.setPose('stand', 0.5);
      yield* c.wait(1e9, tok);
    }, Probe);
    assert.ok(Math.abs(cat.timers[0].t - 0.04) < 1e-12);
    cat.update(DT);
    assert.ok(Math.abs(cat.timers[0].t - (0.04 - DT)) < 1e-12, 'counted down in the first update');
    cat.afterFrame();
    cat.update(DT);
    cat.afterFrame();
    cat.update(DT); // 0.05 s: runs out here
    assert.equal(cat.timers.length, 0, 'released in the update');
    assert.deepEqual(log, [], 'but not resumed yet');
    cat.afterFrame();
    assert.equal(log.length, 1);
    assert.equal(log[0].inUpdate, false);
    assert.equal(cat.tw.t, 0, 'what the routine set counts from the next update');
    cat.update(DT);
    assert.ok(Math.abs(cat.tw.t - DT) < 1e-12);
  });

  test('a routine that starts another before its first wait leaves the new mode in place', () => {
    // Play with no toy gives up at once and starts idle from inside start("play").
    let idles = 0;
    const cat = scriptedCat(makeWorld(), LOOK, function* (c, tok) {
      idles += 1;
      yield* c.wait(1e9, tok);
    });
    holdPose(cat, 'stand');
    cat.start('play');
    assert.equal(cat.mode, 'idle');
    assert.equal(idles, 2);
    assert.equal(cat.token, 3);
    assert.equal(cat.timers.length, 1);
  });

  test('cancellation is silent; any other error goes to the console and ends the routine', (t) => {
    const errors = t.mock.method(console, 'error', () => {});
    let runs = 0;
    const world = makeWorld();
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      runs += 1;
      if (runs === 2) throw new Error('boom');
      if (runs === 3) c.setPose('dance', 1); // no such pose
      yield* c.wait(0.5, tok);
      if (runs === 4) throw new Error('late');
      yield* c.wait(1e9, tok);
    });
    cat.start('idle'); // 2: fails before its first wait
    cat.start('idle'); // 3: fails in setPose
    cat.start('idle'); // 4: fails after its first wait
    run(cat, 1);
    cat.start('idle'); // 5: cancels nothing, waits for ever
    run(cat, 1);
    const logged = errors.mock.calls.map((c) => c.arguments.find((a) => a instanceof Error));
    assert.deepEqual(logged.map((e) => e?.constructor.name), ['Error', 'TypeError', 'Error']);
    assert.equal(logged[0].message, 'boom');
    assert.equal(logged[2].message, 'late');
    assert.ok(errors.mock.calls.every((c) => !c.arguments.includes(CANCEL)));
    assert.equal(cat.mode, 'idle');
  });

  test('start during a tween: the tween runs on to its target, the routine stops', () => {
    const log = [];
    let n = 0;
    const world = makeWorld();
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      if (++n === 1) {
        holdPose(c, 'sit');
        yield* c.pose('stand', 1, tok);
        log.push('after the tween');
      }
      yield* c.wait(1e9, tok);
    });
    run(cat, 0.5);
    cat.start('idle');
    assert.ok(cat.tw, 'the tween is still there');
    run(cat, 0.6);
    assert.equal(cat.tw, null);
    assertPose(cat.P, POSES.stand(cat.m));
    assert.deepEqual(log, []);
  });

  test('start during a walk: the cat stops at once and its legs settle', () => {
    const world = makeWorld();
    let n = 0;
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      if (++n === 1) {
        holdPose(c, 'stand');
        yield* c.walkTo(1000, tok);
      }
      yield* c.wait(1e9, tok);
    });
    run(cat, 2);
    assert.equal(cat.gait.w, 1);
    cat.start('idle');
    assert.equal(cat.gait.target, null);
    const x = cat.x;
    const w = [];
    run(cat, 0.3, DT, { each: (c) => w.push(c.gait.w) });
    assert.equal(cat.x, x, 'not one more pixel');
    assert.ok(w.slice(0, 11).every((v, i) => i === 0 || v < w[i - 1]), 'the weight fades');
    assert.equal(w.at(-1), 0);
    const phase = cat.gait.phase;
    run(cat, 0.2);
    assert.equal(cat.gait.phase, phase, 'the legs stop cycling once the weight is gone');
  });

  // The play routine brought to the given step against a still, low toy 50 units ahead.
  function playing(t, step) {
    useRandom(t, () => 0.5);
    const world = makeWorld({ toy: { x: 650, y: 742 }, toyMoved: 0 });
    const cat = new Cat(world, LOOK);
    holdPose(cat, 'stand');
    cat.start('play');
    run(cat, 5, DT, { stop: step });
    return { world, cat };
  }

  test('start during a pounce flight: the cat still lands and catches nothing', (t) => {
    const { world, cat } = playing(t, (c) => c.air > 3);
    const vx = cat.vx;
    assert.ok(vx > 0);
    cat.start('idle');
    const log = tweenLog(cat);
    run(cat, 2, DT, { each: () => log.step() });
    assert.equal(cat.air, 0);
    assert.equal(cat.vy, 0);
    assert.equal(cat.vx, vx, 'no routine clears vx any more');
    assert.equal(world.caught, null);
    assert.equal(log.log[0].name, 'sit', 'idle after a pounce sits first');
    assert.equal(log.log[0].dur, 0.75);
  });

  test('start lowers every raised step flag, and the old step never ends', (t) => {
    // Wiggle: the launch that would follow never happens.
    let { cat } = playing(t, (c) => c.st.wiggle === 1);
    cat.start('idle');
    assert.equal(cat.st.wiggle, 0);
    run(cat, 3);
    assert.equal(cat.st.wiggle, 0);
    assert.equal(cat.vx, 0, 'no launch');

    // Swipe: a toy close by and 50 units up.
    const world = makeWorld({ toy: { x: 630, y: 702 }, toyMoved: 0 });
    cat = scriptedCat(world, LOOK, idleForever);
    holdPose(cat, 'stand');
    cat.start('play');
    run(cat, 3, DT, { stop: (c) => c.st.swipe === 1 });
    assert.equal(cat.st.swipe, 1);
    cat.start('idle');
    assert.equal(cat.st.swipe, 0);

    // Chewing and the tongue.
    const bowl = { x: 631, food: 1, done: false, born: 0 };
    cat = scriptedCat(makeWorld(), LOOK, idleForever);
    holdPose(cat, 'stand');
    cat.start('feed', bowl);
    run(cat, 10, DT, { stop: (c) => c.st.chew === 1 && bowl.food < 0.9 });
    cat.start('feed', { ...bowl, food: 1 });
    assert.equal(cat.st.chew, 0);
    const left = bowl.food;
    run(cat, 30, DT, { stop: (c) => c.st.tongue });
    assert.equal(cat.st.tongue, true);
    assert.equal(bowl.food, left, 'the first bowl is eaten no more');
    cat.start('idle');
    assert.equal(cat.st.tongue, false);
  });
});

describe('waits and polls', () => {
  test('until gives up once its count passes max, after more than max / 0.05 polls', () => {
    // 0.05 + 0.05 is exactly 0.1: a count that reaches max has not passed it.
    for (const [max, polls] of [[0.1, 3], [3, 61], [40, 801], [60, 1201]]) {
      let calls = 0;
      let doneAt = null;
      const world = makeWorld();
      const cat = scriptedCat(world, LOOK, function* (c, tok) {
        yield* c.until(() => { calls += 1; return false; }, tok, max);
        doneAt = world.now;
        yield* c.wait(1e9, tok);
      });
      run(cat, max + 1, 0.05, { stop: () => doneAt !== null });
      assert.equal(calls, polls, `max ${max}`);
      assert.ok(doneAt >= max, `gave up at ${doneAt}`);
    }
  });

  test('until with a predicate that holds at once neither waits nor checks', () => {
    let after = null;
    const cat = scriptedCat(makeWorld(), LOOK, function* (c, tok) {
      yield* c.until(() => true, tok + 99); // a stale token is not checked here
      after = c.timers.length;
      yield* c.wait(1e9, tok);
    });
    assert.equal(after, 0);
    assert.equal(cat.timers.length, 1);
  });

  test('a wait lasts whole frames, at least its time; dt 0 releases only a spent wait', () => {
    // [frame step, frames before the 0.1 s wait runs out]
    for (const [dt, frames] of [[0.04, 3], [0.05, 2], [0.05 - 1e-6, 3]]) {
      const log = [];
      const world = makeWorld();
      const cat = scriptedCat(world, LOOK, function* (c, tok) {
        yield* c.wait(0.1, tok);
        log.push(world.now);
        yield* c.wait(0, tok);
        log.push(world.now);
        yield* c.wait(1e9, tok);
      });
      for (let i = 0; i < frames - 1; i++) frame(cat, dt);
      frame(cat, 0);
      assert.deepEqual(log, [], `${dt} s steps: 2e-6 s short is not yet spent`);
      frame(cat, dt);
      assert.equal(log.length, 1, `${dt} s steps`);
      frame(cat, 0);
      assert.equal(log.length, 2, 'a zero wait runs out in a zero step');
    }
  });

  test('at 60 frames a second a pose step takes the frames its time fills, and ends on its pose', () => {
    // Sums of 1/60 miss these times by rounding only: 0.05 s is 3 frames, not 4.
    const cases = [[0.05, 3], [0.2, 12], [0.22, 14], [0.25, 15], [0.4, 24], [0.5, 30], [0.75, 45], [0.95 / 1.3, 44]];
    for (const [sec, frames] of cases) {
      let seen = null;
      let n = 0;
      const cat = scriptedCat(makeWorld(), LOOK, function* (c, tok) {
        holdPose(c, 'sit');
        yield* c.pose('stand', sec, tok);
        seen = { n, tw: c.tw, P: c.P };
        yield* c.wait(1e9, tok);
      });
      while (seen === null && n < 100) { n += 1; frame(cat, DT); }
      assert.equal(seen?.n, frames, `${sec} s`);
      assert.equal(seen.tw, null, `${sec} s: the tween ended in the same frame`);
      assertPose(seen.P, POSES.stand(cat.m), `${sec} s`);
    }
  });
});

describe('pose routes', () => {
  // Each case: a pose to start from, a behaviour and its random draws (or a goal
  // that a routine asks for directly), and the expected steps (pose, seconds).
  const cases = [
    { title: 'stand to sleep', from: 'stand', go: 'sleep',
      steps: [['sit', 0.75], ['loaf', 0.75], ['sleep', 0.95]] },
    { title: 'stand to lie (idle lies down)', from: 'stand', mode: 'idle', draws: [0.8, 0],
      steps: [['sit', 0.75], ['belly', 0.75], ['lie', 0.95]] },
    { title: 'stand to loaf', from: 'stand', mode: 'idle', draws: [0.8, 0.5],
      steps: [['sit', 0.75], ['loaf', 0.75]] },
    { title: 'lie to stand (idle gets up)', from: 'lie', mode: 'idle', draws: [0.6, 0.9],
      steps: [['belly', 0.95], ['sit', 0.75], ['stand', 0.75]] },
    { title: 'loaf to stand', from: 'loaf', mode: 'idle', draws: [0.6, 0.9],
      steps: [['sit', 0.75], ['stand', 0.75]] },
    { title: 'loaf to lie at 0.8 (idle shifts)', from: 'loaf', mode: 'idle', draws: [0.1, 0.5],
      steps: [['belly', 0.95 / 0.8], ['lie', 0.95 / 0.8]] },
    { title: 'sit to sit still takes one step', from: 'sit', mode: 'idle', draws: [0.6],
      steps: [['sit', 0.75]] },
    { title: 'lie to stand at 1.6 (play)', from: 'lie', mode: 'play', draws: [],
      steps: [['belly', 0.95 / 1.6], ['sit', 0.75 / 1.6], ['stand', 0.75 / 1.6]] },
    { title: 'stand to stand at 1.3 (feed)', from: 'stand', mode: 'feed', draws: [],
      steps: [['stand', 0.95 / 1.3]] },
    { title: 'lie to stand at 1.3 (feed)', from: 'lie', mode: 'feed', draws: [],
      steps: [['belly', 0.95 / 1.3], ['sit', 0.75 / 1.3], ['stand', 0.75 / 1.3]] },
    { title: 'eat to sit (idle after eating)', from: 'eat', mode: 'idle', draws: [0.6],
      steps: [['sit', 0.75]] },
  ];
  for (const c of cases) {
    test(c.title, (t) => {
      const world = makeWorld({ toy: { x: 900, y: 500 }, toyMoved: 0 });
      const cat = c.go ? scriptedCat(world, LOOK, function* (k, tok) {
        yield* k.goPose(c.go, tok);
        yield* k.wait(1e9, tok);
      }) : new Cat(world, LOOK);
      useRandom(t, scripted(c.draws ?? []));
      holdPose(cat, c.from);
      const log = tweenLog(cat);
      const mode = c.mode ?? 'idle';
      cat.start(mode, mode === 'feed' ? { x: cat.x + 31, food: 0, done: false, born: 0 } : undefined);
      log.step();
      run(cat, 5, DT, { each: () => log.step() });
      const got = log.log.slice(0, c.steps.length);
      assert.deepEqual(got.map((s) => [s.name, s.dur]), c.steps);
      for (let i = 1; i < got.length; i++) {
        const gap = got[i].at - got[i - 1].at;
        assert.ok(gap >= got[i - 1].dur - 1e-9 && gap < got[i - 1].dur + DT + 1e-9,
          `step ${i} began ${gap} s after the one before`);
      }
    });
  }
});

describe('walking to a target', () => {
  function walker(world, body, from = 'stand') {
    const events = [];
    const cat = scriptedCat(world, LOOK, function* (c, tok) {
      holdPose(c, from);
      yield* body(c, tok, events);
      events.push(['done', world.now, c.x]);
      yield* c.wait(1e9, tok);
    });
    return { cat, events };
  }

  test('already there: no turn, no walk, no time; exactly the stop distance away: one poll', () => {
    for (const [target, stop] of [[602, 4], [597, 4], [603.9, 4]]) {
      const world = makeWorld();
      const { cat, events } = walker(world, (c, tok) => c.walkTo(target, tok, 'walk', stop));
      assert.deepEqual(events, [['done', 0, 600]], `target ${target}`);
      assert.equal(cat.facing, 1);
      assert.equal(cat.gait.target, null);
    }
    // The walk is set; the first update finds the cat arrived and walkTo sees it at its poll.
    const world = makeWorld();
    const { cat, events } = walker(world, (c, tok) => c.walkTo(604, tok, 'walk', 4));
    assert.deepEqual(events, []);
    assert.equal(typeof cat.gait.target, 'function');
    run(cat, 0.2, DT, { stop: () => events.length > 0 });
    assert.equal(events.length, 1);
    const [, at, x] = events[0];
    assert.ok(Math.abs(at - 0.05) < 1e-9 && x === 600, `done at ${at}, x ${x}`);
  });

  test('from a lying pose: the route to stand at speed 1, then the turn, then the walk', () => {
    const world = makeWorld();
    const { cat, events } = walker(world, (c, tok) => c.walkTo(300, tok), 'lie');
    const log = tweenLog(cat);
    const facingAt = [];
    run(cat, 30, DT, {
      each: (c) => { log.step(); facingAt.push([world.now, c.facing, c.x]); },
      stop: () => events.length > 0,
    });
    assert.deepEqual(log.log.map((s) => [s.name, s.dur]), [['belly', 0.95], ['sit', 0.75], ['stand', 0.75]]);
    const standAt = log.log[2].at;
    const turnAt = facingAt.find(([, f]) => f === -1)[0];
    assert.ok(turnAt >= standAt + 0.75 - 1e-9, 'turns only once standing');
    const movedAt = facingAt.find(([, , x]) => x !== 600)[0];
    assert.ok(movedAt >= turnAt + 0.28 - 1e-9, 'walks only after the turn');
    const [, , x] = events[0];
    assert.ok(Math.abs(x - 300) <= 4);
  });

  test('a walk longer than 40 s: walkTo returns and the cat walks on', () => {
    // A small cat (one unit per pixel) walks 24 px/s; 2000 px take about 83 s.
    const world = makeWorld({ width: 2400 });
    const { cat, events } = walker(world, function* (c, tok, ev) {
      c.x = 100;
      yield* c.walkTo(2100, tok);
      ev.push(['returned', world.now, c.x]);
      yield* c.pose('sit', 0.75, tok); // the caller's next step, while still walking
      ev.push(['sat', world.now, c.x]);
    });
    run(cat, 200, DT, { stop: () => cat.gait.target === null && events.length >= 3 });
    const [returned, sat, done] = events;
    assert.equal(returned[0], 'returned');
    // 801 polls of 0.05 s, three frames each at 60 frames a second.
    assert.ok(Math.abs(returned[1] - 40.05) < 1e-6, `returned at ${returned[1]}`);
    assert.ok(sat[2] > returned[2], 'still walking during the next step');
    assert.equal(done[0], 'done');
    assert.ok(Math.abs(cat.x - 2100) <= 4, 'arrives in the end');
    assert.equal(cat.gait.target, null);
  });

  test('the target is followed as it moves', () => {
    const world = makeWorld();
    let goal = 800;
    const { cat, events } = walker(world, (c, tok) => c.walkTo(() => goal, tok));
    run(cat, 2);
    goal = 900;
    run(cat, 30, DT, { stop: () => events.length > 0 });
    assert.ok(Math.abs(events[0][2] - 900) <= 4);
  });
});
