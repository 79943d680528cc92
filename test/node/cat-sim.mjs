// Shared fixtures for the cat tests: a world record of the tests' own, a frame
// stepper in the frame loop's order (update, then the resumption of released
// routines; nothing is drawn in Node), controlled random sources, and recorders.
import assert from 'node:assert/strict';
import { Cat, setRandom } from '../../web/src/cat.js';
import { DEFAULT_LOOK } from '../../web/src/main.js';
import { POSES } from '../../web/src/poses.js';

/** The default look at size 60, so that one rig unit is one screen pixel. */
export const LOOK = Object.freeze({ ...DEFAULT_LOOK, size: 60 });

/** A world record as the page makes it, 1200 × 800 with the ground 48 px up. */
export function makeWorld(over = {}) {
  return {
    width: 1200, height: 800, groundY: 752, now: 0, mouse: null, toy: null, toyMoved: -99,
    petting: false, caught: null, bars: { taskbar: 48 }, shapes: false, parts: {}, ...over,
  };
}

/** One frame as the frame loop runs it: clock, update, (drawing), after-frame. */
export function frame(cat, dt) {
  cat.world.now += dt;
  cat.update(dt);
  cat.afterFrame();
}

/**
 * Runs frames of dt until `seconds` have passed or `stop(cat)` holds after a frame.
 * Calls `each(cat)` after every frame. Returns the number of frames run.
 */
export function run(cat, seconds, dt = 1 / 60, { stop, each } = {}) {
  const n = Math.round(seconds / dt);
  for (let i = 1; i <= n; i++) {
    frame(cat, dt);
    if (each) each(cat);
    if (stop && stop(cat)) return i;
  }
  return n;
}

/** Seeded uniform source in [0, 1) (mulberry32). */
export function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A source that hands out `values` in order, then `then()` (0.5 by default). */
export function scripted(values, then = () => 0.5) {
  const queue = [...values];
  const source = () => (queue.length ? queue.shift() : then());
  source.left = () => queue.length;
  return source;
}

/** Sets the cat module's random source for the rest of the test (Math.random again after it). */
export function useRandom(t, source) {
  setRandom(source);
  t.after(() => setRandom(Math.random));
  return source;
}

/**
 * A cat whose idle behaviour is `script(cat, tok)` (a generator function), so a
 * test can drive the primitives through the cat's own scheduling. Starting
 * "idle" again runs the script again.
 */
export function scriptedCat(world, look, script, Base = Cat) {
  class Scripted extends Base {
    *idle(tok) { yield* script(this, tok); }
  }
  return new Scripted(world, look);
}

/** Asserts two pose records hold the same keys and numbers (to rounding). */
export function assertPose(actual, expected, message = 'pose') {
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort(), message);
  for (const k of Object.keys(expected)) {
    assert.ok(Math.abs(actual[k] - expected[k]) < 1e-9, `${message}: ${k} ${actual[k]} ≠ ${expected[k]}`);
  }
}

/** Holds the cat in a named pose, the way the gallery does. */
export function holdPose(cat, name) {
  cat.P = POSES[name](cat.m);
  cat.poseName = name;
  cat.tw = null;
}

/** A routine that does nothing for a very long time. */
export function* idleForever(cat, tok) {
  yield* cat.wait(1e9, tok);
}

/**
 * Records the start of every tween: the world time of the frame after which it
 * was set, the named pose and the duration. Call `step()` after every frame.
 */
export function tweenLog(cat) {
  const log = [];
  let last = cat.tw;
  if (last) log.push({ at: cat.world.now, name: cat.poseName, dur: last.dur, to: last.to });
  return {
    log,
    step() {
      if (cat.tw && cat.tw !== last) {
        log.push({ at: cat.world.now, name: cat.poseName, dur: cat.tw.dur, to: cat.tw.to });
      }
      last = cat.tw;
    },
  };
}

/** Times (world clock) at which a boolean-ish probe rises, and how long each rise lasts. */
export function pulses(samples) {
  const out = [];
  let cur = null;
  for (const { at, on } of samples) {
    if (on && !cur) cur = { at, until: at };
    if (on && cur) cur.until = at;
    if (!on && cur) { cur.until = at; out.push(cur); cur = null; }
  }
  if (cur) out.push(cur);
  return out;
}
