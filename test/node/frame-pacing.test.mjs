// The frame loop's pacing on a clock of the test's own: which frames it asks for (the display's
// or a timer's), which of them it runs, the world step each one takes, and that no fault in a
// frame ends the loop.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { CALM_INTERVAL, dresser, frameLoop } from '../../web/src/main.js';

/** A 60 Hz display's frame interval, ms. */
const VSYNC = 1000 / 60;

/**
 * A clock and frame source driven by hand, and a loop on it. `lively` (or what it returns) is
 * read at every frame; `steps` records each run frame's [dt, stamp]; `fail` makes the next run
 * frame throw.
 */
function rig({ lively = false, hidden = false } = {}) {
  const s = {
    t: 0, lively, hidden, fail: false, steps: [], recovered: 0, display: [], timers: new Map(), id: 0,
  };
  const clock = {
    now: () => s.t,
    frame: (run) => { s.display.push(run); },
    after: (run, ms) => {
      s.timers.set(++s.id, { run, at: s.t + ms, ms });
      return s.id;
    },
    cancel: (timer) => { s.timers.delete(timer); },
    hidden: () => s.hidden,
  };
  const loop = frameLoop(clock, {
    lively: () => (typeof s.lively === 'function' ? s.lively() : s.lively),
    step: (dt, now) => {
      s.steps.push([dt, now]);
      if (s.fail) {
        s.fail = false;
        throw new Error('injected frame fault');
      }
    },
    recover: () => { s.recovered++; },
  });
  /** What the loop waits on now: 'display', 'timer' or both. */
  s.waiting = () => [s.display.length ? 'display' : null, s.timers.size ? 'timer' : null].filter(Boolean).join('+');
  /** The display's next frame at `stamp` (the clock is there too), for whatever asked for it. */
  s.vsync = (stamp) => {
    s.t = stamp;
    const runs = s.display.splice(0);
    for (const run of runs) run(stamp);
  };
  /** The waiting timer fires at its time. */
  s.fire = () => {
    const [[id, timer]] = s.timers;
    s.timers.delete(id);
    s.t = timer.at;
    timer.run();
  };
  return { s, loop };
}

const near = (a, b) => Math.abs(a - b) < 1e-9;

describe('the frame loop', () => {
  test('takes each frame\'s time since the last one run as its world step, capped at 0.05 s and never negative', () => {
    // [what, stamps of the display frames after the loop began at 1000 ms, the steps run, s]
    const cases = [
      ['60 Hz frames', [1000 + VSYNC, 1000 + 2 * VSYNC], [VSYNC / 1000, VSYNC / 1000]],
      ['a pause of 10 s', [1010, 11010], [0.01, 0.05]],
      ['a first frame stamped before the loop asked for it', [990, 1000 + VSYNC], [0, (1000 + VSYNC - 990) / 1000]],
    ];
    for (const [what, stamps, want] of cases) {
      const { s, loop } = rig({ lively: true });
      s.t = 1000;
      loop.begin();
      for (const stamp of stamps) s.vsync(stamp);
      assert.equal(s.steps.length, want.length, what);
      s.steps.forEach(([dt, now], i) => {
        assert.ok(near(dt, want[i]), `${what}: step ${i} is ${dt}, not ${want[i]}`);
        assert.equal(now, stamps[i], what);
      });
    }
  });

  test('runs every display frame while lively, and waits on a timer at the calm pace while calm', () => {
    const { s, loop } = rig({ lively: true });
    loop.begin();
    assert.equal(s.waiting(), 'display');
    for (let i = 1; i <= 3; i++) {
      s.vsync(i * VSYNC);
      assert.equal(s.waiting(), 'display', `lively frame ${i}`);
    }
    assert.equal(s.steps.length, 3);

    s.lively = false;
    s.vsync(4 * VSYNC);
    assert.equal(s.steps.length, 3, 'a calm frame one display frame after the last is not run');
    assert.equal(s.waiting(), 'timer', 'no display frame is asked for while calm');
    assert.equal([...s.timers.values()][0].ms, CALM_INTERVAL);
    for (let i = 1; i <= 3; i++) {
      s.fire();
      assert.equal(s.waiting(), 'timer', `calm frame ${i}`);
    }
    assert.equal(s.steps.length, 6);
    assert.ok(near(s.steps[3][0], (VSYNC + CALM_INTERVAL) / 1000), 'the first calm frame takes the frame not run too');
    for (const [dt] of s.steps.slice(4)) assert.ok(near(dt, CALM_INTERVAL / 1000), `calm step ${dt}`);

    s.lively = true;
    s.fire();
    assert.equal(s.waiting(), 'display', 'a scene that became lively is back on the display\'s frames');
  });

  test('a hidden calm page keeps to the display\'s frames and runs every other one at 60 Hz', () => {
    const { s, loop } = rig({ hidden: true });
    loop.begin();
    // The first frame runs: the loop starts woken.
    for (let i = 1; i <= 9; i++) {
      s.vsync(i * VSYNC);
      assert.equal(s.waiting(), 'display', `frame ${i}`);
    }
    assert.deepEqual(s.steps.map(([, now]) => Math.round(now / VSYNC)), [1, 3, 5, 7, 9]);
    // A frame not run leaves the world as it is: the next one run takes the whole step.
    for (const [dt] of s.steps.slice(1)) assert.ok(near(dt, (2 * VSYNC) / 1000), `step ${dt}`);
  });

  test('a wake during a calm wait ends the timer and runs the next display frame, calm or not', () => {
    const { s, loop } = rig();
    loop.begin();
    s.vsync(VSYNC);
    s.vsync(2 * VSYNC);
    assert.equal(s.steps.length, 1);
    assert.equal(s.waiting(), 'timer');
    s.t = 2 * VSYNC + 5;
    loop.wake();
    assert.equal(s.waiting(), 'display', 'the timer is cancelled for a display frame');
    s.vsync(3 * VSYNC);
    assert.equal(s.steps.length, 2, 'the woken frame runs though it comes early');
    assert.ok(near(s.steps[1][0], (2 * VSYNC) / 1000));
    s.vsync(4 * VSYNC);
    assert.equal(s.steps.length, 2);
    assert.equal(s.waiting(), 'timer', 'and the loop is calm again after it');

    // A wake while the display's frames run asks for nothing more: one frame comes.
    s.lively = true;
    s.fire();
    loop.wake();
    assert.equal(s.display.length, 1);
  });

  test('goes on after a frame that throws: the fault is logged, the page recovers, the next frame runs', (t) => {
    const logged = t.mock.method(console, 'error', () => {});
    const { s, loop } = rig({ lively: true });
    loop.begin();
    s.fail = true;
    s.vsync(VSYNC);
    assert.equal(s.recovered, 1);
    assert.equal(logged.mock.calls.length, 1);
    assert.match(String(logged.mock.calls[0].arguments[1]), /injected frame fault/);
    assert.equal(s.waiting(), 'display');
    s.vsync(2 * VSYNC);
    assert.equal(s.steps.length, 2);
    assert.equal(s.recovered, 1, 'a sound frame needs no recovery');
  });

  test('a fault in telling whether the scene is lively still asks for the next frame, a display frame', () => {
    const { s, loop } = rig();
    loop.begin();
    s.vsync(VSYNC);
    s.vsync(2 * VSYNC);
    s.fire();
    assert.equal(s.steps.length, 2);
    assert.equal(s.waiting(), 'timer');
    s.lively = () => { throw new Error('lively failed'); };
    assert.throws(() => s.fire(), /lively failed/);
    assert.equal(s.steps.length, 2, 'that frame is not run');
    assert.equal(s.waiting(), 'display');
    s.lively = false;
    s.vsync(s.t + VSYNC);
    assert.equal(s.steps.length, 3, 'and the loop goes on');
  });
});

describe('a new look coloured between frames', () => {
  /** A cat whose look takes `slices` calls of wear (or throws at the first), and a task queue. */
  function dressing({ slices = 3, fault = false } = {}) {
    const s = { tasks: [], wears: [], worn: 0 };
    const cat = {
      wear(budget) {
        s.wears.push(budget);
        if (fault) throw new Error('injected colouring fault');
        return s.wears.length >= slices;
      },
    };
    s.dress = dresser(cat, (run) => s.tasks.push(run), () => s.worn++);
    s.runAll = () => {
      for (let i = 0; i < 100 && s.tasks.length > 0; i++) s.tasks.shift()();
    };
    return s;
  }

  test('one slice a task, one task waiting at a time, however often colouring is asked for; worn told once', () => {
    for (const slices of [1, 3, 12]) {
      const s = dressing({ slices });
      s.dress();
      s.dress();
      assert.equal(s.tasks.length, 1, 'asked twice, one task');
      s.tasks.shift()();
      // Asked again (a set arriving, another change) while the next slice waits.
      if (s.tasks.length > 0) {
        s.dress();
        assert.equal(s.tasks.length, 1, 'asked while a slice waits, still one task');
      }
      s.runAll();
      assert.equal(s.wears.length, slices, `${slices} slices`);
      assert.ok(s.wears.every((budget) => budget > 0 && budget <= 16), `budgets ${s.wears}`);
      assert.equal(s.worn, 1);
      assert.equal(s.tasks.length, 0, 'nothing left once worn');
    }
  });

  test('a fault in colouring is logged and ends the slices', (t) => {
    const logged = t.mock.method(console, 'error', () => {});
    const s = dressing({ fault: true });
    s.dress();
    s.runAll();
    assert.equal(s.wears.length, 1);
    assert.equal(s.worn, 1, 'the next frame shows whatever can be drawn');
    assert.equal(s.tasks.length, 0);
    assert.equal(logged.mock.callCount(), 1);
  });
});
