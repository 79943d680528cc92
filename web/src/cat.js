// The cat: its place on the ground, its pose and the tween toward the next one,
// its gait and its one airborne move, the living details of every frame, and
// the behaviour that decides what it does next, run by a small scheduler of
// cancellable routines.
//
// Units: positions along the ground and speeds in screen pixels (the page's CSS
// pixels) unless said otherwise; heights above the ground, poses and skeletons in
// rig units; times in world-clock seconds.

import { metrics, lerpPose, body, solve, shapeOf, blendTail, blendKnees } from './rig.js';
import { POSES, route, isLow } from './poses.js';
import { clamp, drawCat, makeGround, settleCat } from './draw.js';
import { drawCatSprites, prepareLook, settleCatSprites } from './sprites.js';

/**
 * Raised inside a routine whose behaviour has been replaced; the scheduler
 * swallows it.
 * Distinct from every error and every other value.
 * @type {symbol}
 */
export const CANCEL = Symbol('cancel');

// Offered beside this module's other helpers (rand, pick, ease) to those who
// take them from here.
export { clamp };

let random = Math.random;

/**
 * Replaces the uniform source of every random draw in this module (behaviour
 * choices and blink intervals). The page never calls it and keeps Math.random;
 * tests pass a scripted or seeded source.
 * @param {() => number} source  returns numbers uniform in [0, 1)
 * @returns {() => number}  the source it replaced
 */
export function setRandom(source) {
  const previous = random;
  random = source;
  return previous;
}

/**
 * A uniform number in [a, b).
 * @param {number} a
 * @param {number} b
 * @returns {number}
 */
export function rand(a, b) {
  return a + random() * (b - a);
}

/**
 * One element of a list, every position equally likely (a value listed twice is
 * twice as likely).
 * @template T
 * @param {T[]} list  not empty
 * @returns {T}
 */
export function pick(list) {
  return list[Math.floor(random() * list.length)];
}

/**
 * Quadratic ease-in-out on [0, 1]: 0 at 0, 0.5 at 0.5, 1 at 1.
 * @param {number} t  progress, 0 to 1
 * @returns {number}  eased progress, 0 to 1
 */
export function ease(t) {
  return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) ** 2 / 2;
}

// Lying pose to change to when a resting cat shifts; a name listed twice is
// twice as likely.
const NEXT_LYING = {
  lie: ['belly'],
  belly: ['loaf', 'loaf', 'lie', 'sleep'],
  loaf: ['belly', 'lie', 'sleep'],
  sleep: ['loaf', 'belly'],
};

// Step cycles. A foot in stance travels A backwards while the body travels A
// forwards, so at full weight a planted foot keeps its place on the ground.
const GAITS = {
  walk: {
    speed: 24, sf: 0.62, A: 0.8, bob: 0.6, tail: 0.3,
    offsets: { hn: 0, fn: 0.25, hf: 0.5, ff: 0.75 },
  },
  trot: {
    speed: 62, sf: 0.45, A: 1.0, bob: 1.4, tail: 0.15,
    offsets: { hn: 0, ff: 0.04, fn: 0.5, hf: 0.54 },
  },
};
const LEGS = ['hn', 'fn', 'hf', 'ff'];
const SWING_LIFT = { fn: 0.26, ff: 0.26, hn: 0.2, hf: 0.2 };

const GRAVITY = 260; // rig units per second squared, for the pounce

// Most the drawing's rise onto the ground line may change from one frame to the next, screen
// pixels: a change of pose that tucks the paws away or puts them down changes what reaches
// lowest at once, which must not make the cat jump.
const GLIDE = 0.8;

// A wait or a tween is over once the time it has left is at most this many
// seconds. Frame steps are not exact binary fractions: at 60 frames a second
// three steps leave 0.05 − 3/60 = 7e-18 s of a 0.05 s wait, which a test for
// ≤ 0 would count as one more frame (a 40 s walk time-out of 0.05 s polls would
// then come after 53 s). The margin is far above such rounding and far below
// any frame step, so a wait still ends at the first frame that has, in exact
// arithmetic, spent its time.
const SPENT = 1e-9;

// Least time in which a change of pose takes the tail from one shape to the other, seconds: at
// this pace a tail that crosses from behind the cat to before it moves some 11 px a frame at 30
// frames a second and size 110, whatever the change's own time.
const TAIL_TIME = 0.5;

/**
 * @typedef {object} Bowl  A food bowl on the ground.
 * @property {number} x  screen pixels
 * @property {number} food  share of a full bowl left, 1 down to 0
 * @property {boolean} done  set once the cat has finished with it
 * @property {number} born  world time it was put down, s
 *
 * @typedef {object} World  The page's shared world record (screen pixels, seconds).
 * @property {number} width  window width
 * @property {number} height  window height
 * @property {number} groundY  y of the ground line
 * @property {number} now  world clock
 * @property {{x: number, y: number}|null} mouse  pointer position
 * @property {{x: number, y: number}|null} toy  the wand's toy
 * @property {number} toyMoved  world time the toy last moved
 * @property {boolean} petting  the pointer strokes the cat's head
 * @property {{until: number}|null} caught  the cat holds the toy until this world time
 * @property {boolean} [shapes]  always draw with shapes
 * @property {Record<string, object>} [parts]  loaded part sets by hair length
 *
 * @typedef {object} Timer  One pending wait of a routine.
 * @property {number} t  seconds still to run
 * @property {() => void} res  releases the waiting routine (it resumes in afterFrame)
 */

/**
 * Runs one cancellable behaviour routine at a time, counted in world-clock time.
 *
 * A routine is a generator that suspends only inside `wait` (every pose step,
 * route step, poll and timed pause goes through it); each wait is a timer in
 * `timers` that `countDown` runs down, once per frame. A timer that runs out is
 * only marked as released there; the routine itself resumes in `afterFrame`,
 * which the frame loop calls once the frame has been updated and drawn. So
 * nothing a routine sets can change under a running update or between update
 * and drawing, and it takes effect from the next frame.
 *
 * Cancelling bumps `token` and releases every pending wait; the old routine
 * resumes, meets its stale token at the check that ends every wait and stops by
 * raising CANCEL, which is dropped silently.
 */
class Scheduler {
  /** @type {Timer[]} pending waits, in the order they began */
  timers = [];
  /** Number of the live routine. */
  token = 0;
  // Routines whose wait was released and that resume in afterFrame, in order.
  #released = [];

  /**
   * Cancels the live routine: bumps the token and releases every pending wait.
   * @returns {number}  the new live token
   */
  cancel() {
    this.token += 1;
    for (const timer of this.timers) timer.res();
    this.timers = [];
    return this.token;
  }

  /**
   * Runs a routine at once, up to its first wait or to its end.
   * @param {Generator} routine
   */
  launch(routine) {
    this.#run(routine);
  }

  /**
   * Counts every pending wait down by one frame step and releases those that
   * ran out; they resume in `afterFrame`.
   * @param {number} dt  seconds, ≥ 0
   */
  countDown(dt) {
    // Compacted in place: releasing only queues the routine for afterFrame and never
    // touches this list, so no copy of it is needed while it is walked.
    const timers = this.timers;
    let kept = 0;
    for (const timer of timers) {
      timer.t -= dt;
      if (timer.t <= SPENT) timer.res();
      else timers[kept++] = timer;
    }
    timers.length = kept;
  }

  /**
   * Resumes the routines whose waits ran out in this frame's update. The frame
   * loop calls it once per frame, after the cat has been updated and drawn and
   * before the next frame; whatever the resumed routines set takes effect from the
   * next `update` on. Without this call the cat's behaviour stands still.
   */
  afterFrame() {
    const queue = this.#released;
    while (queue.length) this.#run(queue.shift());
  }

  // Runs a routine up to its next wait, or to its end. The wait hands out its
  // timer, which learns here how to put this routine back in line.
  #run(routine) {
    let step;
    try {
      step = routine.next();
    } catch (err) {
      if (err !== CANCEL) console.error('cat: behaviour stopped by an error', err);
      return;
    }
    if (!step.done) step.value.res = () => this.#released.push(routine);
  }

  /**
   * Stops a cancelled routine.
   * @param {number} tok  the routine's token
   * @throws {CANCEL} when `tok` is not the live token
   */
  check(tok) {
    if (tok !== this.token) throw CANCEL;
  }

  /**
   * Waits `sec` seconds of world clock (whole frames, at least `sec`); then
   * checks the token. Use with yield*.
   * @param {number} sec  seconds
   * @param {number} tok  the routine's token
   */
  *wait(sec, tok) {
    const timer = { t: sec, res: null };
    this.timers.push(timer);
    yield timer;
    this.check(tok);
  }

  /**
   * Polls `fn` every 0.05 s until it holds, or silently gives up once the poll
   * count passes `max` seconds. Returns at once, with no check, when `fn` holds
   * at the outset. Use with yield*.
   * @param {() => boolean} fn  predicate
   * @param {number} tok  the routine's token
   * @param {number} [max]  seconds of polls before giving up
   */
  *until(fn, tok, max = 60) {
    let count = 0;
    while (!fn()) {
      yield* this.wait(0.05, tok);
      count += 0.05;
      if (count > max) return;
    }
  }
}

/**
 * The cat. Made in the middle of the window, facing right, in the loaf pose, and
 * already idling. The frame loop calls `update(dt)`, then `draw(ctx)`, then
 * `afterFrame()` once per frame.
 */
export class Cat extends Scheduler {
  /**
   * @param {World} world  the shared world record; kept, never replaced
   * @param {object} look  look record; the cat keeps its own copy
   */
  constructor(world, look) {
    super();
    this.world = world;
    /** The stand on the ground of the drawing, settled in each update; drawing only reads it. */
    this.ground = makeGround();
    this.setLook(look);
    /** Ground point, screen pixels from the window's left edge. */
    this.x = world.width * 0.5;
    /** 1 facing right (toward growing x), −1 facing left. */
    this.facing = 1;
    /** Drawn turn factor, easing toward `facing` (−1 to 1). */
    this.flip = 1;
    /** Named pose the cat is in or tweening toward. */
    this.poseName = 'loaf';
    /** Current pose record (rig units, radians). */
    this.P = POSES.loaf(this.m);
    /** Running tween {from, to, t, dur} (seconds), or null. */
    this.tw = null;
    /**
     * Walking state: `phase` 0 to 1, `w` gait weight 0 to 1, `kind` "walk" or
     * "trot", `target` a function giving the target x in screen pixels (or null),
     * `stopDist` arrival distance in screen pixels.
     */
    this.gait = { phase: 0, w: 0, kind: 'walk', target: null, stopDist: 4 };
    /** Height above the ground line, rig units. */
    this.air = 0;
    /** Vertical speed, rig units per second, upward positive. */
    this.vy = 0;
    /** Horizontal speed of a pounce, screen pixels per second. */
    this.vx = 0;
    /** Animation state read by the renderers, plus the routines' step flags. */
    this.st = {
      t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0,
      tongue: false, air: 0, wiggle: 0, chew: 0, swipe: 0,
    };
    /** What the drawings show, once the page's frame loop asks (see wear). */
    this.worn = null;
    /** The behaviour now running: "idle", "play" or "feed". */
    this.mode = 'idle';
    /** Seconds until the next blink. */
    this.nextBlink = 2;
    /** How far the last frame raised the grooming paw to the mouth, 0 to 1. */
    this.paw = 0;
    /**
     * The tail's part of the last change of pose, or null: `from` (Shape.tail), `t` and `dur`
     * (s), and `tween`, the tween it belongs to while that runs.
     */
    this.trail = null;
    this.start('idle');
  }

  /**
   * Takes a copy of a look, recomputes the metrics and the scale, and snaps the
   * pose to the current named pose (dropping any tween). The running routine is
   * not told: its pending wait runs its full time.
   * @param {object} look  look record (`size` in screen pixels per 60 rig units)
   */
  setLook(look) {
    this.look = { ...look };
    this.m = metrics(this.look);
    // A typed size may be text; anything else but a number is no size (and turning some values
    // into one throws). A cat of NaN pixels would vanish.
    const size = typeof this.look.size === 'string' ? Number(this.look.size) : this.look.size;
    /** Screen pixels per rig unit. */
    this.S = (typeof size === 'number' && Number.isFinite(size) && size !== 0 ? size : 110) / 60;
    if (this.poseName) {
      this.P = POSES[this.poseName](this.m);
      this.tw = null;
      this.trail = null;
    }
  }

  // ---------------------------------------------------------------- behaviour

  /**
   * Cancels the running behaviour and starts another. The new routine runs at
   * once, up to its first wait, before this returns.
   * @param {string} mode  "idle", "play" or "feed" (anything else idles)
   * @param {Bowl} [arg]  the bowl, for "feed"
   */
  start(mode, arg) {
    const tok = this.cancel();
    this.gait.target = null;
    const st = this.st;
    st.tongue = false;
    st.chew = 0;
    st.wiggle = 0;
    st.swipe = 0;
    this.mode = mode;
    if (mode === 'play') this.launch(this.play(tok));
    else if (mode === 'feed') this.launch(this.feed(tok, arg));
    else this.launch(this.idle(tok));
  }

  // ------------------------------------------------------------------ motion

  /**
   * Starts a tween of `dur` seconds to a named pose; `poseName` changes at once.
   * @param {string} name  pose name
   * @param {number} dur  seconds, above 0
   */
  setPose(name, dur) {
    this.#tweenTo(POSES[name](this.m), dur);
    this.poseName = name;
  }

  // A tween of `dur` seconds from the current pose to the pose record `to`. It runs from what
  // the last frame drew: the shape of its skeleton (see shapeOf) and where its grooming paw was.
  #tweenTo(to, dur) {
    const shape = shapeOf(this.rig ?? solve(this.P, this.m));
    this.tw = { from: { ...this.P }, to, t: 0, dur, k: 0, shape, goals: null, paw: this.paw };
    this.trail = { from: shape.tail, t: 0, dur: Math.max(dur, TAIL_TIME), tween: this.tw };
  }

  /**
   * Tweens to a named pose and waits until it is reached. Use with yield*.
   * @param {string} name  pose name
   * @param {number} dur  seconds
   * @param {number} tok  the routine's token
   */
  *pose(name, dur, tok) {
    this.setPose(name, dur);
    yield* this.wait(dur, tok);
  }

  /**
   * Reaches a named pose through its route: 0.75 s for a step into or out of
   * "sit", 0.95 s for any other, divided by `speed`. Use with yield*.
   * @param {string} name  goal pose name
   * @param {number} tok  the routine's token
   * @param {number} [speed]  speed factor
   */
  *goPose(name, tok, speed = 1) {
    for (const step of route(this.poseName, name)) {
      const dur = (step === 'sit' || this.poseName === 'sit' ? 0.75 : 0.95) / speed;
      yield* this.pose(step, dur, tok);
    }
  }

  /**
   * Turns to face `dir`, taking 0.28 s when it really turns. Use with yield*.
   * @param {number} dir  1 right, −1 left
   * @param {number} tok  the routine's token
   */
  *face(dir, tok) {
    if (dir === this.facing) return;
    this.facing = dir;
    yield* this.wait(0.28, tok);
  }

  /**
   * Stands up if needed, turns and walks to a target; ends on arrival, or after
   * 40 s of polls with the walk still going (the cat walks on while the caller
   * carries on). Use with yield*.
   * @param {number|(() => number)} xFn  target x in screen pixels, or a function
   *   giving it (evaluated every frame, so a moving target is followed)
   * @param {number} tok  the routine's token
   * @param {string} [kind]  "walk" or "trot"
   * @param {number} [stopDist]  arrival distance, screen pixels
   */
  *walkTo(xFn, tok, kind = 'walk', stopDist = 4) {
    const target = typeof xFn === 'function' ? xFn : () => xFn;
    if (this.poseName !== 'stand') yield* this.goPose('stand', tok);
    const d0 = target() - this.x;
    if (Math.abs(d0) < stopDist) return;
    yield* this.face(Math.sign(d0), tok);
    this.gait.kind = kind;
    this.gait.target = target;
    this.gait.stopDist = stopDist;
    yield* this.until(() => this.gait.target === null, tok, 40);
  }

  // ---------------------------------------------------------------- routines

  /**
   * Everyday life, for ever: rests, shifts, gets up, stretches, wanders, sits,
   * grooms and lies down again. Use with yield*.
   * @param {number} tok  the routine's token
   */
  *idle(tok) {
    if (this.poseName === 'pounce' || this.poseName === 'crouch' || this.poseName === 'eat') {
      yield* this.goPose('sit', tok);
    }
    for (;;) {
      const r = random();
      if (isLow(this.poseName)) {
        if (r < 0.55) {
          const next = pick(NEXT_LYING[this.poseName]);
          yield* this.goPose(next, tok, 0.8);
          yield* this.rest(tok, next === 'sleep' ? rand(25, 60) : rand(12, 35));
        } else {
          yield* this.goPose('stand', tok);
          if (random() < 0.7) yield* this.stretch(tok);
          yield* this.wander(tok);
        }
      } else if (r < 0.35) {
        yield* this.wander(tok);
      } else if (r < 0.55) {
        yield* this.goPose('sit', tok);
        yield* this.groom(tok);
      } else if (r < 0.7) {
        yield* this.goPose('sit', tok);
        yield* this.wait(rand(4, 10), tok);
      } else {
        const n = pick(['lie', 'belly', 'loaf', 'loaf']);
        yield* this.goPose(n, tok);
        yield* this.rest(tok, rand(15, 40));
      }
    }
  }

  /**
   * Lies still for at least `sec` seconds in slices of 3 to 7 s, yawning now and
   * then (yawns come on top). Use with yield*.
   * @param {number} tok  the routine's token
   * @param {number} sec  seconds
   */
  *rest(tok, sec) {
    let elapsed = 0;
    while (elapsed < sec) {
      const d = rand(3, 7);
      yield* this.wait(d, tok);
      elapsed += d;
      if (random() < 0.18) yield* this.yawn(tok);
    }
  }

  /**
   * Opens the mouth wide and shuts the eyes in whatever pose the cat is in, then
   * returns to that named pose: 1.9 s. Use with yield*.
   * @param {number} tok  the routine's token
   */
  *yawn(tok) {
    const p0 = this.P;
    this.#tweenTo({ ...p0, mouth: 1, eye: 0, neck: p0.neck + 0.25 }, 0.6);
    yield* this.wait(1.3, tok);
    this.setPose(this.poseName, 0.6);
    yield* this.wait(0.6, tok);
  }

  /**
   * The front stretch, straight from standing and back: 3.1 s. Use with yield*.
   * @param {number} tok  the routine's token
   */
  *stretch(tok) {
    yield* this.pose('stretch', 0.9, tok);
    yield* this.wait(1.4, tok);
    yield* this.pose('stand', 0.8, tok);
  }

  /**
   * Walks (now and then trots) to a spot up to 0.4 window widths away, kept
   * 60 rig units inside the edges; then half of the time sits a while. Use with yield*.
   * @param {number} tok  the routine's token
   */
  *wander(tok) {
    const W = this.world.width;
    const mg = 60 * this.S;
    let tx = clamp(this.x + rand(-1, 1) * 0.4 * W, mg, W - mg);
    if (Math.abs(tx - this.x) < 80) tx = clamp(this.x + 200 * (random() < 0.5 ? -1 : 1), mg, W - mg);
    yield* this.walkTo(tx, tok, random() < 0.12 ? 'trot' : 'walk');
    if (random() < 0.5) {
      yield* this.goPose('sit', tok);
      yield* this.wait(rand(2, 6), tok);
    }
  }

  /**
   * Licks the raised front paw 5 to 9 times, then sits: 1.0 + 0.5 s per lick.
   * Use with yield*.
   * @param {number} tok  the routine's token
   */
  *groom(tok) {
    yield* this.pose('groom', 0.5, tok);
    yield* this.#licks(Math.floor(rand(5, 10)), 0.22, 0.28, tok);
    yield* this.pose('sit', 0.5, tok);
  }

  // n licks: the tongue out for `out` seconds, then in for `pause` seconds.
  *#licks(n, out, pause, tok) {
    for (let i = 0; i < n; i++) {
      this.st.tongue = true;
      yield* this.wait(out, tok);
      this.st.tongue = false;
      yield* this.wait(pause, tok);
    }
  }

  /**
   * Walks to the bowl, eats it empty (0.03 of a full bowl every 0.25 s), sits,
   * licks its lips, grooms, marks the bowl done and goes back to idling.
   * Use with yield*.
   * @param {number} tok  the routine's token
   * @param {Bowl} bowl  the bowl this routine eats from
   */
  *feed(tok, bowl) {
    yield* this.goPose('stand', tok, 1.3);
    const reach = 31 * this.S;
    const side = bowl.x >= this.x ? 1 : -1;
    const kind = Math.abs(bowl.x - this.x) > 500 ? 'trot' : 'walk';
    yield* this.walkTo(() => bowl.x - side * reach, tok, kind, 3);
    yield* this.face(side, tok);
    yield* this.pose('eat', 0.6, tok);
    this.st.chew = 1;
    while (bowl.food > 0) {
      yield* this.wait(0.25, tok);
      bowl.food = Math.max(0, bowl.food - 0.03);
    }
    this.st.chew = 0;
    yield* this.goPose('sit', tok);
    yield* this.#licks(4, 0.2, 0.25, tok);
    yield* this.groom(tok);
    bowl.done = true;
    this.start('idle');
  }

  /**
   * Chases the wand's toy: approaches it, pounces on it when it is low, swipes at
   * it when it is close, watches it otherwise; gives up when it is gone or has
   * been still for more than 5 s. Use with yield*.
   * @param {number} tok  the routine's token
   */
  *play(tok) {
    const w = this.world;
    this.P = { ...this.P, pupil: 1 };
    if (isLow(this.poseName)) yield* this.goPose('stand', tok, 1.6);
    for (;;) {
      const toy = w.toy;
      if (!toy || w.now - w.toyMoved > 5) {
        this.start('idle');
        return;
      }
      const dx = toy.x - this.x;
      const dist = Math.abs(dx) / this.S;
      const h = (w.groundY - toy.y) / this.S;
      const dir = dx === 0 ? this.facing : Math.sign(dx);
      if (dist > 75) {
        const target = () => (w.toy ? w.toy.x - Math.sign(w.toy.x - this.x) * 45 * this.S : this.x);
        yield* this.walkTo(target, tok, dist > 160 ? 'trot' : 'walk', 12 * this.S);
        continue;
      }
      yield* this.face(dir, tok);
      if (h < 40 && dist > 20) {
        yield* this.#pounce(tok, toy);
      } else if (h < 95 && dist < 45) {
        yield* this.pose('sit', 0.35, tok);
        const n = Math.floor(rand(1, 4));
        for (let i = 0; i < n; i++) {
          this.st.swipe = 1;
          yield* this.wait(0.22, tok);
          this.st.swipe = 0;
          yield* this.wait(rand(0.15, 0.4), tok);
        }
      } else {
        if (this.poseName !== 'sit') yield* this.pose('sit', 0.4, tok);
        yield* this.wait(0.3, tok);
      }
    }
  }

  // Crouch, wiggle, leap, land; then the catch test. The launch speed is worked
  // out for half a second of flight while gravity keeps the cat up for about
  // 0.72 s, so it lands well beyond the aim point: the catch test looks 30 rig
  // units ahead of the landing spot, and the catch range depends on this.
  *#pounce(tok, seen) {
    const w = this.world;
    yield* this.pose('crouch', 0.35, tok);
    this.st.wiggle = 1;
    yield* this.wait(rand(0.5, 1.3), tok);
    this.st.wiggle = 0;
    const aim = w.toy ? w.toy.x : seen.x;
    this.vx = (aim - this.x - this.facing * 22 * this.S) / 0.5;
    this.vy = 95;
    this.air = 0.01;
    this.setPose('pounce', 0.15);
    yield* this.until(() => this.air <= 0, tok, 3);
    this.vx = 0;
    yield* this.pose('crouch', 0.18, tok);
    const toy = w.toy;
    if (toy && Math.abs(toy.x - (this.x + this.facing * 30 * this.S)) < 30 * this.S
        && (w.groundY - toy.y) / this.S < 30) {
      w.caught = { until: w.now + 1.2 };
      this.st.purr = 0.6;
      yield* this.wait(1.2, tok);
      this.st.purr = 0;
    }
    yield* this.pose('sit', 0.4, tok);
  }

  // --------------------------------------------------------------- per frame

  /**
   * Advances the cat by one frame step, in the order the frame goes: counts the
   * waits down (releasing those that ran out, to resume in afterFrame), runs the
   * tween, the turn, the gait and the pounce flight, then lays this frame's
   * overlays over the pose, builds its pose `drawP` and skeleton `rig`, and settles
   * where the drawing stands on the ground (`ground`).
   * @param {number} dt  seconds, ≥ 0
   */
  update(dt) {
    this.st.t += dt;
    this.countDown(dt);
    this.#tween(dt);
    this.#turn(dt);
    this.#walk(dt);
    this.#fly(dt);

    const p = { ...this.P };
    // During a pose change, the pose it heads for as this frame would draw it once reached.
    const aim = this.tw && { ...this.tw.to };
    for (const q of aim ? [p, aim] : [p]) {
      this.#stride(q);
      this.#wiggle(q);
      this.#swipe(q);
    }
    this.#groomPaw(p, this.#pawRaise());
    if (aim) this.#groomPaw(aim, this.poseName === 'groom' ? 1 : 0);
    this.#chew(p);
    p._t = this.st.t;
    p._tailWave = this.mode === 'play' ? 0.12 : isLow(this.poseName) ? 0.025 : 0.06;
    this.#breathe();
    this.#blink(dt);
    this.st.earTwitch = this.st.t % 7.3 < 0.18;
    this.#gaze(p, dt);
    this.#purr(p, dt);
    if (this.mode === 'play') p.pupil = Math.max(p.pupil, 0.95);

    this.drawP = p;
    this.rig = solve(p, this.m);
    if (aim) {
      aim._t = p._t;
      aim._tailWave = p._tailWave;
    }
    this.#shape(aim && solve(aim, this.m));
    this.#settle();
  }

  // In a change of pose the knees and the tail go from the shape drawn when it began to that
  // of the pose it heads for (see blendKnees and blendTail), the tail at an even pace over at
  // least TAIL_TIME, so that one crossing from behind the cat to before it never whips round;
  // it may settle a little after the pose has. `goal` is the skeleton of the pose the running
  // tween heads for, as this frame would draw it.
  #shape(goal) {
    const tw = this.tw;
    let rig = this.rig;
    if (goal) {
      const knees = blendKnees(rig.legs, tw.shape.knees, goal.legs, tw.k, this.m, tw.goals);
      tw.goals = knees.goals;
      rig = { ...rig, legs: knees.legs };
    }
    const trail = this.trail;
    if (trail) {
      // A tween dropped before its time (a pose held from outside, as the gallery does) takes
      // the tail's part with it.
      if (trail.dur - trail.t <= SPENT || (trail.tween !== null && trail.tween !== tw)) {
        this.trail = null;
      } else {
        const to = (goal ?? rig).tail;
        rig = { ...rig, tail: blendTail(rig.tail[0], trail.from, to, trail.t / trail.dur, this.m) };
      }
    }
    this.rig = rig;
  }

  // The stand on the ground of this frame's drawing, in the look and part set it shows: the
  // figure is measured again only when the pose record, the look or the part set changes, and
  // within one look the rise glides through a change of pose.
  #settle() {
    const { look, set } = this.shows();
    const ground = this.ground;
    const same = ground.pose !== null && ground.pose[1] === look && ground.pose[2] === set;
    ground.pose = [this.P, look, set];
    ground.step = same ? GLIDE / this.S : Infinity;
    if (set) settleCatSprites(ground, this.rig, this.drawP, this.m, look, this.st, set);
    else settleCat(ground, this.rig, this.drawP, this.m, look, this.st);
  }

  // Whether the kept stand was settled for this frame drawn in this look and part set.
  #settled(look, set) {
    const pose = this.ground.pose;
    return pose !== null && pose[0] === this.P && pose[1] === look && pose[2] === set;
  }

  // The pose tween: eased from its start to its end over its duration.
  #tween(dt) {
    if (this.trail) this.trail.t += dt;
    const tw = this.tw;
    if (!tw) return;
    tw.t += dt;
    tw.k = ease(Math.min(1, tw.t / tw.dur));
    this.P = lerpPose(tw.from, tw.to, tw.k);
    // Counted out like a wait, so a pose step's tween and wait end in one frame.
    if (tw.dur - tw.t <= SPENT) {
      this.tw = null;
      // The tail's part may run on.
      if (this.trail?.tween === tw) this.trail.tween = null;
    }
  }

  // The drawn turn eases toward the facing.
  #turn(dt) {
    this.flip += (this.facing - this.flip) * Math.min(1, 14 * dt);
  }

  // The step cycle of the gait now set, and its speed (slower on short legs).
  #gait() {
    const gait = this.gait.kind === 'trot' ? GAITS.trot : GAITS.walk;
    return { gait, speed: gait.speed * (this.m.L < 20 ? 0.75 : 1) };
  }

  // Toward the walk target, if any, with the gait's weight rising as it goes
  // and falling once it stands; the step cycle turns with the distance walked.
  #walk(dt) {
    const g = this.gait;
    const S = this.S;
    const { gait, speed } = this.#gait();
    if (g.target) {
      const tx = clamp(g.target(), 30 * S, this.world.width - 30 * S);
      const d = tx - this.x;
      // A target just behind is backed up to; one farther behind turns the cat.
      if (Math.sign(d) !== this.facing && Math.abs(d) > 30 * S) this.facing = Math.sign(d);
      if (Math.abs(d) <= g.stopDist) g.target = null;
      else this.x += Math.sign(d) * Math.min(Math.abs(d), speed * S * dt * g.w + 0.001);
      g.w = Math.min(1, g.w + 4 * dt);
    } else {
      g.w = Math.max(0, g.w - 5 * dt);
    }
    const A = gait.A * this.m.L;
    if (g.w > 0) g.phase = (g.phase + speed * dt * g.w * gait.sf / A) % 1;
  }

  // The pounce's flight under gravity, kept inside the window, until it lands.
  #fly(dt) {
    if (this.air > 0) {
      this.vy -= GRAVITY * dt;
      this.air += this.vy * dt;
      this.x = clamp(this.x + this.vx * dt, 20, this.world.width - 20);
      if (this.air <= 0) {
        this.air = 0;
        this.vy = 0;
      }
    }
    this.st.air = this.air;
  }

  // Feet through the step cycle (stance backwards, swing lifted forwards), the
  // body's bob and the tail, all by the gait's weight.
  #stride(p) {
    const g = this.gait;
    if (!(g.w > 0)) return;
    const { gait } = this.#gait();
    const L = this.m.L;
    const A = gait.A * L;
    for (const leg of LEGS) {
      const ph = (g.phase + gait.offsets[leg]) % 1;
      let off;
      let lift = 0;
      if (ph < gait.sf) {
        off = A * (0.5 - ph / gait.sf);
      } else {
        const u = (ph - gait.sf) / (1 - gait.sf);
        off = A * (-0.5 + (1 - Math.cos(Math.PI * u)) / 2);
        lift = SWING_LIFT[leg] * L * Math.sin(Math.PI * u);
      }
      p[leg + 'x'] += off * g.w;
      p[leg + 'y'] -= lift * g.w;
    }
    const bob = Math.cos(4 * Math.PI * g.phase) * gait.bob;
    p.cy += bob * g.w;
    p.neck -= 0.02 * bob * g.w;
    p.tailA += gait.tail * g.w;
  }

  // The crouched wiggle before a pounce.
  #wiggle(p) {
    if (!this.st.wiggle) return;
    const t = this.st.t;
    const s = Math.sin(22 * t);
    p.ba += 0.02 * s;
    p.cx += 0.6 * s;
    p.tailCurl += 0.05 * Math.sin(9 * t);
  }

  // The near front paw reaches for the toy (or ahead and up without one), as far
  // as the leg reaches.
  #swipe(p) {
    if (!this.st.swipe) return;
    const w = this.world;
    const S = this.S;
    // The body frame is all of the skeleton the aim needs.
    const rF = body(p, this.m).rootF;
    const aim = w.toy
      ? { x: ((w.toy.x - this.x) / S) * this.facing, y: (w.toy.y - w.groundY) / S }
      : { x: rF.x + 20, y: rF.y - 12 };
    let dx = aim.x - rF.x;
    let dy = aim.y - rF.y;
    const d = Math.hypot(dx, dy);
    const reach = 0.98 * this.m.L;
    if (d > reach) {
      dx *= reach / d;
      dy *= reach / d;
    }
    p.fnx = rF.x + dx;
    p.fny = rF.y + dy;
  }

  // How far the licked paw is raised to the mouth: all the way while the groom pose holds, none
  // in any other; a pose change carries it from where the frame before it drew it.
  #pawRaise() {
    const held = this.poseName === 'groom' ? 1 : 0;
    const tw = this.tw;
    this.paw = tw ? tw.paw + (held - tw.paw) * tw.k : held;
    return this.paw;
  }

  // In the groom pose the licked paw stays under the chin, rubbed up and down.
  #groomPaw(p, raise) {
    if (raise === 0) return;
    const head = solve(p, this.m).head;
    const x = head.x + 4;
    const y = head.y + 9 + 1.5 * Math.sin(9 * this.st.t);
    if (raise === 1) {
      p.fnx = x;
      p.fny = y;
    } else {
      p.fnx += (x - p.fnx) * raise;
      p.fny += (y - p.fny) * raise;
    }
  }

  // Chewing at the bowl nods the head and works the mouth.
  #chew(p) {
    if (!this.st.chew) return;
    const t = this.st.t;
    p.tilt += 0.06 * Math.sin(14 * t);
    p.mouth = 0.15 + 0.15 * Math.max(0, Math.sin(14 * t));
  }

  // Slower breaths in sleep.
  #breathe() {
    const period = this.poseName === 'sleep' ? 3.6 : 2.8;
    this.st.breathe = 0.035 * Math.sin((2 * Math.PI * this.st.t) / period);
  }

  // Eyes shut for 0.12 s when the blink is due, then the next one 2.5 to 6 s on.
  #blink(dt) {
    const st = this.st;
    this.nextBlink -= dt;
    if (this.nextBlink < 0) {
      st.blink = 0;
      if (this.nextBlink < -0.12) {
        st.blink = 1;
        this.nextBlink = rand(2.5, 6);
      }
    }
  }

  // The eyes follow the toy while playing, else the pointer, when within 600 px
  // of the head (as last solved); a standing or slow cat with open eyes also
  // tilts its head toward it.
  #gaze(p, dt) {
    const w = this.world;
    const st = this.st;
    const point = w.toy && this.mode === 'play' ? w.toy : w.mouse;
    if (!point || !this.rig) return;
    const h = this.headWorld();
    const lx = (point.x - h.x) * this.flip;
    const ly = point.y - h.y;
    const d = Math.hypot(lx, ly) || 1;
    const near = d < 600 ? 1 : 0;
    const k = Math.min(1, 6 * dt);
    st.look.x += ((lx / d) * near - st.look.x) * k;
    st.look.y += ((ly / d) * 0.8 * near - st.look.y) * k;
    if (near && this.gait.w < 0.2 && p.eye > 0.3) p.tilt += 0.25 * clamp(-ly / d, -0.4, 0.5);
  }

  // The purr rises while petted and fades otherwise; a purring cat half closes
  // its eyes, leans its head and lifts its ears a little.
  #purr(p, dt) {
    const st = this.st;
    const t = st.t;
    st.purr = this.world.petting ? Math.min(1, st.purr + 2 * dt) : Math.max(0, st.purr - dt);
    if (st.purr > 0.2) {
      p.eye = Math.min(p.eye, 0.15 + 0.8 * (1 - st.purr));
      p.tilt += 0.12 * st.purr + 0.008 * st.purr * Math.sin(40 * t);
      p.ear = Math.max(p.ear, 0.1);
    }
  }

  // ---------------------------------------------------------- screen terms

  /**
   * Where the head is on the screen: where this frame's drawing puts it (raised
   * with the whole drawing onto the ground line, or on its neck above it), with
   * its height; the ground point before the first update.
   * @returns {{x: number, y: number}}  screen pixels
   */
  headWorld() {
    const g = this.world.groundY;
    if (!this.rig) return { x: this.x, y: g };
    const h = this.ground.head;
    const rise = Math.max(this.st.air, this.ground.rest);
    return { x: this.x + h.x * this.S * this.flip, y: g + (h.y - rise) * this.S };
  }

  /**
   * Whether a screen point lies on the cat: a box 90 rig units wide and L + 50
   * tall over the ground point, rising with the cat in a pounce, its bottom 4 px
   * below the ground line. Edges do not count.
   * @param {number} px  screen pixels
   * @param {number} py  screen pixels
   * @returns {boolean}
   */
  hit(px, py) {
    const g = this.world.groundY;
    const half = 45 * this.S;
    const top = g - (this.m.L + 50) * this.S - this.st.air * this.S;
    return this.x - half < px && px < this.x + half && top < py && py < g + 4;
  }

  /**
   * The part set the cat is drawn from: that of its hair length when it is
   * loaded and shapes are not asked for; null for shapes.
   * @returns {object|null}
   */
  partSet() {
    // Part sets are keyed by hair length, and the look may come from storage:
    // only an own entry counts, so "__proto__" or "constructor" draws with shapes.
    const sets = this.world.parts;
    return sets && !this.world.shapes && Object.hasOwn(sets, this.look.hair) ? sets[this.look.hair] : null;
  }

  /**
   * Readies the cat's look for drawing within about `budget` ms, a few part
   * images at a time, and settles what the drawings show: the cat's look once
   * every part image of it is coloured (at once when it is drawn with shapes or
   * coloured already), until then the look drawn before, so that a new look
   * never stalls a frame. The page calls it between frames until it is worn; a cat
   * never asked shows its own look and colours what it lacks in the drawing.
   * @param {number} budget  ms
   * @returns {boolean}  whether the drawings now show the cat's look from its part set
   */
  wear(budget) {
    const set = this.partSet();
    if (!this.worn || !set || prepareLook(set, this.look, budget)) this.worn = { look: this.look, set };
    return this.worn.look === this.look && this.worn.set === set;
  }

  /**
   * The look and part set (null: shapes) the drawings show (see wear).
   * @returns {{look: object, set: object|null}}
   */
  shows() {
    return this.worn ?? { look: this.look, set: this.partSet() };
  }

  /**
   * Draws the last updated frame at the cat's ground point, scaled and mirrored,
   * in the look it shows (see shows), from its part set or else from shapes.
   * @param {CanvasRenderingContext2D} ctx  context whose transform maps screen pixels
   */
  draw(ctx) {
    ctx.save();
    try {
      ctx.translate(this.x, this.world.groundY);
      ctx.scale(this.S * this.flip, this.S);
      const { look, set } = this.shows();
      // Drawn from the stand the last update settled, unless what is drawn changed since (a
      // look worn after it): then measured afresh, and kept by the next update.
      const kept = this.#settled(look, set) ? this.ground : null;
      if (set) drawCatSprites(ctx, this.rig, this.drawP, this.m, look, this.st, set, kept);
      else drawCat(ctx, this.rig, this.drawP, this.m, look, this.st, kept);
    } finally {
      ctx.restore();
    }
  }
}
