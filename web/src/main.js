// The page shell: the one world record, the full-window canvas and its ground line, the frame
// loop, the user's input (pointer, keys, buttons), the wand on its rope and the food bowl, the
// looks panel with its stored look, the page modes (desktop, shapes, gallery) and the bridge to
// the desktop host.
//
// Everything that touches the document, the address or the storage happens in `start`, which
// runs only when this module is the page's own script. Imported anywhere else (the Node tests,
// the art tools) the module only lends its parts: the look tables and their parsing, the rope,
// the bowl's placement, the petting rule and the gallery.
//
// Lengths are screen pixels (the page's CSS pixels, from the window's top left, y down) unless
// said to be rig units; times are world-clock seconds, which advance only with frames.

import { Cat } from './cat.js';
import { backEarSlide, clamp, drawBowl, drawWand } from './draw.js';
import { POSES } from './poses.js';
import { tailInFront } from './rig.js';
import { loadParts } from './sprites.js';

// ------------------------------------------------------------------------------------ look

/** Local-storage entry that holds the look between runs. */
export const STORE_KEY = 'mirelo.look';

/** The default look, in the order in which a look record is built and stored. */
export const DEFAULT_LOOK = Object.freeze({
  coat: 'white', pattern: 'solid', hair: 'long', ears: 'fold', legs: 'normal', face: 'normal',
  eyeL: 'amber', eyeR: 'amber', size: 110, mode: 'taskbar',
});

const EYE_OPTS = [['amber', '호박'], ['copper', '구리'], ['green', '초록'], ['blue', '파랑'], ['yellow', '노랑']];

/** The panel's lists: field → [value, label] pairs, rows in this order. */
export const OPTS = Object.freeze({
  coat: [['white', '흰색'], ['cream', '크림'], ['gray', '회색'], ['cheese', '치즈'], ['black', '검정']],
  pattern: [['solid', '단색'], ['tabby', '줄무늬'], ['tuxedo', '턱시도'], ['patches', '흰 바탕 얼룩']],
  hair: [['long', '장모'], ['short', '단모']],
  ears: [['fold', '접힌 귀'], ['up', '선 귀']],
  legs: [['normal', '보통 다리'], ['short', '숏다리']],
  face: [['normal', '보통 얼굴'], ['flat', '납작 얼굴']],
  eyeL: EYE_OPTS,
  eyeR: EYE_OPTS,
});

/** Row labels of the panel's lists. */
export const LABEL = Object.freeze({
  coat: '털색', pattern: '무늬', hair: '털', ears: '귀', legs: '다리', face: '얼굴', eyeL: '왼눈', eyeR: '오른눈',
});

/** The sizes the panel's slider gives, px per 60 rig units. */
const SIZE_MIN = 60;
const SIZE_MAX = 220;

// What a look carries along of fields it does not know, at most: it writes them back at every
// change, into a storage of a few megabytes. About this many characters of JSON in all, nested
// no deeper than this.
const CARRY_CHARS = 4096;
const CARRY_DEPTH = 32;

/**
 * About how many characters a parsed JSON value comes to when written back (escapes aside), or
 * Infinity when that is more than `budget` or the value is nested deeper than CARRY_DEPTH. It
 * stops as soon as either is passed, so that a huge or deeply nested value costs no more than a
 * small one: a value nested 100,000 deep takes a web view seconds to fail to become text.
 * @param {unknown} value  parsed from JSON
 * @param {number} budget  characters
 * @returns {number}  characters, or Infinity
 */
function carriedSize(value, budget) {
  let size = 0;
  const stack = [[value, 1]];
  while (stack.length > 0) {
    const [v, depth] = stack.pop();
    if (depth > CARRY_DEPTH) return Infinity;
    if (typeof v === 'string') {
      size += v.length + 2;
    } else if (v === null || typeof v !== 'object') {
      size += String(v).length;
    } else if (Array.isArray(v)) {
      size += 2;
      for (let i = 0; i < v.length && size <= budget; i++) {
        size += 1;
        stack.push([v[i], depth + 1]);
      }
    } else {
      size += 2;
      for (const key in v) {
        if (size > budget) break;
        size += key.length + 4;
        stack.push([v[key], depth + 1]);
      }
    }
    if (size > budget) return Infinity;
  }
  return size;
}

/**
 * The default look with a stored one laid over it; stored fields the default lacks are kept
 * behind the ten. The storage may have been damaged or edited by hand, and a value that cannot
 * become text stops the panel and the cat: a field of the panel's lists keeps only a value its
 * list offers, `mode` only a string, and the size only a number, 110 when it is 0, then brought
 * into the slider's range. Further fields are kept, taken in their stored order, as long as
 * those kept come to no more than about 4,096 characters of JSON in all; one that would pass
 * that, or is nested deeper than 32, is let go: the look writes them back at every change.
 * @param {string|null} text  the stored entry; null or empty when there is none
 * @returns {object}  a new look record
 */
export function parseLook(text) {
  const look = { ...DEFAULT_LOOK };
  let stored;
  try {
    stored = JSON.parse(text || '{}');
  } catch (err) {
    // The page never writes such a thing: start afresh rather than die; the next change in the
    // panel overwrites it.
    console.error('look: stored look ignored', err);
    return look;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return look;
  let room = CARRY_CHARS;
  for (const [key, value] of Object.entries(stored)) {
    let keep;
    if (Object.hasOwn(OPTS, key)) keep = typeof value === 'string' && OPTS[key].some(([v]) => v === value);
    else if (key === 'size') keep = typeof value === 'number' && value !== 0 && !Number.isNaN(value);
    else if (key === 'mode') keep = typeof value === 'string';
    else {
      // Its name, quoted, and a colon and a comma.
      const size = key.length + 4 + carriedSize(value, room - key.length - 4);
      keep = size <= room;
      if (keep) room -= size;
    }
    // defineProperty, so that a stored "__proto__" stays a plain field and is written back.
    if (keep) Object.defineProperty(look, key, { value, enumerable: true, writable: true, configurable: true });
  }
  // At 1e308 or 1e-300 the cat would vanish, at -110 it would stand on its head.
  look.size = clamp(look.size, SIZE_MIN, SIZE_MAX);
  return look;
}

// ------------------------------------------------------------------------ wand, rope, bowl

/** Points of the rope: point 0 is pinned at the stick's tip, the last one is the toy. */
export const ROPE_POINTS = 14;
/** Rest length of each rope segment, px. */
const SEG = 9;
/** The rope's fixed end, relative to the pointer, px. */
const TIP_DX = -70;
const TIP_DY = -60;
const DAMPING = 0.985;
/** Gravity on the rope, px/s². */
const GRAVITY = 900;
const FLOOR_FRICTION = 0.3;
const PASSES = 8;
/** Petting radius around the head, rig units. */
const PET_RADIUS = 22;
/** Petting lapses this long after the last pointer movement, s. */
export const PET_LAPSE = 0.3;

/**
 * A new rope, every point at the window's origin.
 * @returns {{x: number, y: number, px: number, py: number}[]}
 */
export function makeRope() {
  return Array.from({ length: ROPE_POINTS }, () => ({ x: 0, y: 0, px: 0, py: 0 }));
}

/**
 * Gathers every point of the rope, at rest, in the wand's tip above the hand.
 * @param {ReturnType<typeof makeRope>} rope
 * @param {{x: number, y: number}} hand  the pointer, px
 */
export function gatherRope(rope, hand) {
  const x = hand.x + TIP_DX;
  const y = hand.y + TIP_DY;
  for (const p of rope) Object.assign(p, { x, y, px: x, py: y });
}

/**
 * One Verlet step of the rope hanging from the wand's tip.
 * @param {ReturnType<typeof makeRope>} rope  changed in place
 * @param {{x: number, y: number}} hand  the pointer, px
 * @param {number} dt  seconds
 * @param {number} groundY  the ground line, px; the rope lies 2 px above it
 * @param {{x: number, y: number}|null} held  where the cat's mouth holds the toy, or null
 */
export function stepRope(rope, hand, dt, groundY, held) {
  rope[0].x = hand.x + TIP_DX;
  rope[0].y = hand.y + TIP_DY;
  const floor = groundY - 2;
  for (let i = 1; i < ROPE_POINTS; i++) {
    const p = rope[i];
    const vx = (p.x - p.px) * DAMPING;
    const vy = (p.y - p.py) * DAMPING;
    p.px = p.x;
    p.py = p.y;
    p.x += vx;
    p.y += vy + GRAVITY * dt * dt;
    if (p.y > floor) {
      p.y = floor;
      p.x -= FLOOR_FRICTION * vx;
    }
  }
  if (held) {
    // In the cat's mouth; the passes below pull it part of the way back toward the rope.
    rope[ROPE_POINTS - 1].x = held.x;
    rope[ROPE_POINTS - 1].y = held.y;
  }
  for (let pass = 0; pass < PASSES; pass++) {
    for (let i = 1; i < ROPE_POINTS; i++) {
      const a = rope[i - 1];
      const b = rope[i];
      const dx = b.x - a.x;
      const dy = b.y - a.y;
      const d = Math.hypot(dx, dy) || 1;
      const k = (d - SEG) / d;
      if (i === 1) {
        // The pinned tip never moves: the first segment is set right by its free end alone.
        b.x -= dx * k;
        b.y -= dy * k;
      } else {
        a.x += (dx * k) / 2;
        a.y += (dy * k) / 2;
        b.x -= (dx * k) / 2;
        b.y -= (dy * k) / 2;
      }
    }
  }
}

/**
 * Per-frame wand step: the rope follows the pointer (its end held in the cat's mouth while the
 * toy is caught), the toy takes the rope's end, and a moving toy calls the cat to play.
 * @param {object} world  the page's world record; `mouse` is set
 * @param {ReturnType<typeof makeRope>} rope
 * @param {Cat} cat
 * @param {number} dt  seconds
 */
export function stepWand(world, rope, cat, dt) {
  const caught = world.caught;
  let held = null;
  if (caught && world.now < caught.until) {
    const h = cat.headWorld();
    held = { x: h.x + cat.facing * 8 * cat.S, y: h.y + 6 * cat.S };
  }
  stepRope(rope, world.mouse, dt, world.groundY, held);
  const end = rope[ROPE_POINTS - 1];
  if (world.toy && Math.hypot(end.x - world.toy.x, end.y - world.toy.y) > 1.5) world.toyMoved = world.now;
  world.toy = { x: end.x, y: end.y };
  if (cat.mode !== 'play' && cat.mode !== 'feed' && world.now - world.toyMoved < 0.5) cat.start('play');
}

/**
 * Where a new bowl goes: 150 to 400 px to one side of the cat, kept 80 px inside the window.
 * @param {number} catX  the cat's ground point, px
 * @param {number} width  the window's width, px
 * @param {() => number} [random]  uniform in [0, 1); drawn twice, the side first
 * @returns {number}  the bowl's x, px
 */
export function placeBowl(catX, width, random = Math.random) {
  const side = random() < 0.5 ? -1 : 1;
  const distance = 150 + 250 * random();
  return Math.max(80, Math.min(width - 80, catX + side * distance));
}

/** The page's keys, by the letter typed and by the physical key. */
const KEYS = new Map([['KeyW', 'w'], ['KeyF', 'f']]);
/** One letter of the scripts that an input method types: Korean, Chinese and Japanese. */
const IME_LETTER = /^[\p{Script=Hangul}\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Bopomofo}]$/u;

/**
 * The page's key a key-down stands for: "w" (the wand) or "f" (feed), else null. The letter
 * decides, case-sensitively. An input method that turns the letters into its own (a Korean
 * one reads "ㅈ" and "ㄹ", or "Process" while it composes) hides them: then the physical W
 * and F keys decide, unshifted as the plain letters are.
 * @param {{key: string, code: string, shiftKey: boolean, isComposing?: boolean}} e  the key-down event
 * @returns {'w'|'f'|null}
 */
export function keyCommand({ key, code, shiftKey, isComposing = false }) {
  if (key === 'w' || key === 'f') return key;
  // Any other character is the layout's own letter ("W", AZERTY's "z", the "ƒ" of Option+F, the
  // "å" of AltGr+W): its letter has spoken. Only a key an input method holds hides the letter.
  const hidden = isComposing || key === 'Process' || key === 'Unidentified' || IME_LETTER.test(key);
  if (!hidden || shiftKey) return null;
  return KEYS.get(code) ?? null;
}

/**
 * Whether a pointer movement strokes the cat: within 22 rig units of its head, with the wand
 * away; the first movement never does, since a pointer that merely arrives over the head is no
 * stroke.
 * @param {{x: number, y: number}|null} previous  the pointer before this movement
 * @param {{x: number, y: number}} point  the pointer now, px
 * @param {{x: number, y: number}} head  the cat's head, px
 * @param {number} S  the cat's scale, px per rig unit
 * @param {boolean} wandOn
 * @returns {boolean}
 */
export function isPetting(previous, point, head, S, wandOn) {
  return !wandOn && previous !== null && Math.hypot(point.x - head.x, point.y - head.y) < PET_RADIUS * S;
}

// ----------------------------------------------------------------------------- redrawing

/**
 * A box on the screen, px: from (x0, y0) to (x1, y1), the ends beyond what it holds.
 * @typedef {{x0: number, y0: number, x1: number, y1: number}} Box
 */

/**
 * What one frame draws, in the order it is drawn: the imitation taskbar (`strip`, its fill, in
 * the browser only), the bowl, the cat, the wand (`hand` and `rope` in px, `s` its scale).
 * @typedef {{world: object, cat: Cat, bowl: {x: number, food: number}|null,
 *   wand: {hand: {x: number, y: number}, rope: {x: number, y: number}[], s: number}|null,
 *   strip: string|null}} Scene
 */

/** The smallest box holding both; either may be null (nothing). */
export function unionBox(a, b) {
  if (!a) return b;
  if (!b) return a;
  return { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) };
}

/** The box of points, each widened by `pad` px; null for none. */
function pointsBox(points, pad) {
  if (points.length === 0) return null;
  const xs = points.map((q) => q.x);
  const ys = points.map((q) => q.y);
  return { x0: Math.min(...xs) - pad, y0: Math.min(...ys) - pad, x1: Math.max(...xs) + pad, y1: Math.max(...ys) + pad };
}

/** Every point ({x, y}) of a solved skeleton, at any depth. */
function rigPoints(node, out = []) {
  if (Array.isArray(node)) {
    for (const item of node) rigPoints(item, out);
  } else if (node && typeof node === 'object') {
    if (Number.isFinite(node.x) && Number.isFinite(node.y)) out.push(node);
    for (const [key, value] of Object.entries(node)) {
      // The body's axis and normal are unit directions, not places.
      if (key !== 'f' && key !== 'n' && value && typeof value === 'object') rigPoints(value, out);
    }
  }
  return out;
}

/**
 * Where the cat's last updated frame is drawn: its skeleton's points, lifted by its height in
 * the air, and its shadow on the ground, widened by three head radii for fur, ears, tail tuft
 * and purr heart (either renderer). Null before its first update.
 * @param {Cat} cat
 * @returns {Box|null}  px
 */
export function catBox(cat) {
  if (!cat.rig) return null;
  const m = cat.m;
  const air = cat.st.air;
  const rigBox = pointsBox(rigPoints(cat.rig).map((q) => ({ x: q.x, y: q.y - air })), 3 * m.headR);
  const cx = cat.drawP?.cx ?? 0;
  const shadow = pointsBox([{ x: cx - 0.7 * m.bodyLen, y: 0 }, { x: cx + 0.7 * m.bodyLen, y: 0 }], 3 * m.headR);
  const r = unionBox(rigBox, shadow);
  const ax = cat.x + r.x0 * cat.S * cat.flip;
  const bx = cat.x + r.x1 * cat.S * cat.flip;
  const g = cat.world.groundY;
  return { x0: Math.min(ax, bx), y0: g + r.y0 * cat.S, x1: Math.max(ax, bx), y1: g + r.y1 * cat.S };
}

/** The bowl's scale for a cat: px per bowl unit. */
export const bowlScale = (cat) => cat.S * 1.1;

/**
 * Where a bowl standing at `x` on the ground line `y` is drawn, scale `s`: 26 units wide with
 * its kibble 12 units high, and room for the outline.
 * @returns {Box}  px
 */
export function bowlBox(x, y, s) {
  return { x0: x - 15 * s, y0: y - 14 * s, x1: x + 15 * s, y1: y + 2 * s };
}

/**
 * Where the wand is drawn: the stick from the hand, the rope, and the toy at the rope's end
 * (feathers 19 units long at scale `s`, turned any way).
 * @returns {Box}  px
 */
export function wandBox(hand, rope, s) {
  const line = pointsBox([hand, ...rope], 2 * s + 2);
  const toy = pointsBox([rope[rope.length - 1]], 21 * s + 2);
  return unionBox(line, toy);
}

/**
 * Everything a scene draws that moves: the cat, the bowl and the wand (the taskbar strip stays
 * where it is).
 * @param {Scene} scene
 * @returns {Box|null}  px
 */
export function sceneBox({ world, cat, bowl, wand }) {
  let box = catBox(cat);
  if (bowl) box = unionBox(box, bowlBox(bowl.x, world.groundY, bowlScale(cat)));
  if (wand) box = unionBox(box, wandBox(wand.hand, wand.rope, wand.s));
  return box;
}

/**
 * A box in canvas pixels: grown out to whole device pixels (so that clearing and clipping to it
 * leave no half-covered edge) and cut to the canvas; null when nothing of it is on the canvas.
 * @param {Box} box  px
 * @param {number} dpr  device pixels per px
 * @param {number} width  the canvas's width, device pixels
 * @param {number} height  the canvas's height, device pixels
 * @returns {{x: number, y: number, width: number, height: number}|null}  device pixels
 */
export function deviceRect(box, dpr, width, height) {
  const x0 = Math.max(0, Math.floor(box.x0 * dpr));
  const y0 = Math.max(0, Math.floor(box.y0 * dpr));
  const x1 = Math.min(width, Math.ceil(box.x1 * dpr));
  const y1 = Math.min(height, Math.ceil(box.y1 * dpr));
  return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
}

/**
 * Draws what moves in a scene over what the canvas holds: the bowl, the cat and the wand, in
 * that order. The context's transform maps px to the canvas.
 * @param {CanvasRenderingContext2D} ctx
 * @param {Scene} scene
 */
export function drawMoving(ctx, { world, cat, bowl, wand }) {
  if (bowl) drawBowl(ctx, bowl.x, world.groundY, bowlScale(cat), bowl.food);
  cat.draw(ctx);
  if (wand) drawWand(ctx, wand.hand, wand.rope, wand.s);
}

/**
 * Paints one frame of a scene: the taskbar strip, then what moves. Only the part of the canvas
 * where this frame or the last one (`last`, what this function returned then) draws anything
 * that moves is cleared and drawn again, which leaves the same pixels as clearing and drawing
 * the whole canvas: the web view then repaints and composites only that part. The whole canvas
 * is drawn when `last` is null, or the canvas or its ground line changed since.
 *
 * Only the strip is clipped to that part (it spans the window); what moves lies inside it by
 * its bounds and is drawn unclipped, since a clip can shift a drawing's edge pixels by one step.
 *
 * `touch` are further parts of the canvas painted again as they are (the strip there, and what
 * moves drawn over them all): WebKitGTK's web view composites only the parts of the page its
 * canvas damaged, and shows a change of the document over the canvas (the looks panel) only
 * where the canvas under it is painted too.
 * @param {CanvasRenderingContext2D} ctx  its transform maps px to the canvas
 * @param {Scene} scene
 * @param {{box: Box|null, groundY: number, width: number, height: number}|null} last
 * @param {{x: number, y: number, width: number, height: number}[]} [touch]  device pixels
 * @returns {{box: Box|null, groundY: number, width: number, height: number,
 *   rects: {x: number, y: number, width: number, height: number}[]}}  for the next frame;
 *   `rects` are the parts of the canvas this frame painted, in device pixels
 */
export function paintScene(ctx, scene, last, touch = []) {
  const { width, height } = ctx.canvas;
  const { world, strip } = scene;
  const box = sceneBox(scene);
  const base = ctx.getTransform();
  const whole = !last || last.width !== width || last.height !== height || last.groundY !== world.groundY;
  const changed = unionBox(last?.box ?? null, box);
  const rects = whole ? [{ x: 0, y: 0, width, height }]
    : [changed && deviceRect(changed, base.a, width, height), ...touch].filter(Boolean);
  for (const rect of rects) {
    ctx.save();
    try {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(rect.x, rect.y, rect.width, rect.height);
      if (strip) {
        ctx.beginPath();
        ctx.rect(rect.x, rect.y, rect.width, rect.height);
        ctx.clip();
        ctx.setTransform(base);
        ctx.fillStyle = strip;
        ctx.fillRect(0, world.groundY, world.width, world.height - world.groundY);
      }
    } finally {
      ctx.restore();
    }
  }
  // Everything that moves lies in the first part, cleared with the others before it is drawn.
  if (rects.length > 0) drawMoving(ctx, scene);
  return { box, groundY: world.groundY, width, height, rects };
}

// ------------------------------------------------------------------ drawing what shows

/** A drawing moved by less than this on the canvas, in device pixels, looks the same. */
export const SHOWS = 0.5;

// How far (rig units) from its centre of turning each turning or stretching thing of the cat
// reaches in either renderer, so that a turn or a stretch becomes the distance its far edge moves:
// the head with its ears and ruff, the body with its fur, an ear, the body's height with a
// breath (a cat resting on its body rises and sinks with it too, since the drawing stands on its
// lowest edge), an eye's lids, a pupil's width, a gaze, an open mouth.
// How far the wand's toy reaches from the rope's end, px at scale 1: its feathers' tips.
const TOY_REACH = 19;

const REACH = Object.freeze({
  head: 28, body: 40, ear: 12, earSlide: 18, breath: 30, lids: 4, pupil: 2.2, gaze: 1.1, mouth: 3.2,
});

/**
 * What a scene shows, cheaply, for telling whether a frame would look different from another
 * without drawing either: `at`, places and extents on the canvas in device pixels (every point
 * of the cat's skeleton as drawn, and for every turn, opening and stretch how far it carries the
 * drawing's edge; the bowl, the hand, the rope and the way the toy is turned), and `keys`, what shows in steps (the
 * renderer, the look and its size, the eyes shut, the mouth open, the tongue, the ear twitch,
 * the purr heart, tucked paws and folded haunch, the tail in front, the bowl and its kibble, the
 * wand). The purr heart's fading is counted in colour steps of its alpha.
 * @param {Scene} scene  after the frame's update
 * @param {number} dpr  device pixels per px
 * @returns {{at: number[], keys: unknown[]}|null}  null before the cat's first update (no view
 *   is like any other)
 */
export function sceneView({ world, cat, bowl, wand }, dpr) {
  const { rig, drawP: p, st, m, ground } = cat;
  if (!rig || !p) return null;
  const k = cat.S * dpr;
  const kx = k * cat.flip;
  const x0 = cat.x * dpr;
  const y0 = world.groundY * dpr;
  const at = [];
  for (const q of rigPoints(rig)) at.push(x0 + q.x * kx, y0 + (q.y - st.air) * k);
  // The drawing's stand: its rise onto the ground line, which glides through a change of pose,
  // and the head, raised on its neck where it would reach below the line.
  at.push(ground.rest * k, x0 + ground.head.x * kx, y0 + ground.head.y * k);
  const open = clamp(p.eye * st.blink, 0, 1);
  at.push(
    x0 + p.cx * kx, 0.72 * m.bodyLen * (1 - Math.min(0.6, st.air / 60)) * k,
    (p.tilt + 0.25 * p.ba) * REACH.head * k, p.ba * REACH.body * k,
    0.6 * p.ear * REACH.ear * k, backEarSlide(p) * REACH.earSlide * k,
    st.breathe * REACH.breath * k, open * REACH.lids * k, clamp(p.pupil, 0.12, 1) * REACH.pupil * k,
    st.look.x * REACH.gaze * k, st.look.y * REACH.gaze * k, p.mouth * REACH.mouth * k,
  );
  const purring = st.purr > 0;
  // The heart rises 8 units and starts again; its alpha is 0.7 of the purr.
  if (purring) at.push(((6 * st.t) % 8) * k, 0.7 * 255 * st.purr);
  const worn = cat.shows();
  const keys = [
    worn.set, worn.look, cat.S, dpr, open < 0.22, p.mouth > 0.12, st.tongue, st.earTwitch, purring,
    p.tuck > 0.5, p.haunch > 0.5, tailInFront(rig, p), bowl !== null, wand !== null,
  ];
  if (bowl) {
    at.push(bowl.x * dpr);
    keys.push(bowl.food > 0 ? Math.ceil(7 * bowl.food) : 0);
  }
  if (wand) {
    at.push(wand.hand.x * dpr, wand.hand.y * dpr, 20 * wand.s * dpr);
    for (const q of wand.rope) at.push(q.x * dpr, q.y * dpr);
    // The toy is turned by the rope's last segment, which can swing while both its ends move by
    // less than half a pixel: where the tips of its feathers go counts as well.
    const end = wand.rope.at(-1);
    const before = wand.rope.at(-2);
    const turn = Math.atan2(end.y - before.y, end.x - before.x);
    at.push(Math.cos(turn) * TOY_REACH * wand.s * dpr, Math.sin(turn) * TOY_REACH * wand.s * dpr);
  }
  return { at, keys };
}

/**
 * Whether two views of a scene (sceneView) look the same: every key the same and nothing moved
 * by half a device pixel. No view is like any other.
 * @param {ReturnType<typeof sceneView>} a
 * @param {ReturnType<typeof sceneView>} b
 * @returns {boolean}
 */
export function looksAlike(a, b) {
  if (!a || !b || a.at.length !== b.at.length || a.keys.length !== b.keys.length) return false;
  for (let i = 0; i < a.keys.length; i++) if (a.keys[i] !== b.keys[i]) return false;
  for (let i = 0; i < a.at.length; i++) if (!(Math.abs(a.at[i] - b.at[i]) < SHOWS)) return false;
  return true;
}

// --------------------------------------------------------------------------------- gallery

/** Preset looks of the gallery, laid over the default look (never over the stored one). */
export const PRESETS = Object.freeze([
  {},
  { coat: 'gray', pattern: 'patches', face: 'flat', ears: 'up', eyeL: 'copper', eyeR: 'copper' },
  { coat: 'black', pattern: 'tuxedo', hair: 'short', ears: 'up', eyeL: 'green', eyeR: 'green' },
  { coat: 'cheese', pattern: 'tabby', hair: 'short', legs: 'short', ears: 'up' },
  { coat: 'white', hair: 'long', eyeL: 'blue', eyeR: 'yellow', legs: 'short' },
].map(Object.freeze));

/** The gallery's poses when the address names none. */
export const GALLERY_POSES = Object.freeze(['stand', 'sit', 'loaf', 'belly', 'lie', 'sleep', 'crouch', 'stretch', 'eat', 'groom']);

/**
 * One cell of the gallery's grid: a frozen cat for a look and a pose, or none.
 * @typedef {{r: number, c: number, name: string, world: object, cat: Cat|null}} Cell
 * @typedef {{cells: Cell[], rows: number, cols: number}} Gallery
 */

/**
 * The gallery's grid, row by row, as the address asks for it.
 * @param {URLSearchParams} params  `looks` (preset indexes), `poses` (names), `gs` (size)
 * @param {object} world  the page's world record, which every cell reads through live
 * @returns {Gallery}
 */
export function buildGallery(params, world) {
  const looks = params.has('looks')
    ? params.get('looks').split(',').map((piece) => {
      const i = Number(piece);
      return PRESETS[Number.isInteger(i) && i >= 0 && i < PRESETS.length ? i : 0];
    })
    : PRESETS;
  const named = params.get('poses');
  const poses = named ? named.split(',') : GALLERY_POSES;
  const gs = params.get('gs');
  const size = gs ? Number(gs) : 70;
  /** @type {Cell[]} */
  const cells = [];
  looks.forEach((preset, r) => {
    poses.forEach((name, c) => {
      // Reads every field of the page's world live, but holds its own ground line.
      const cellWorld = Object.create(world);
      cellWorld.groundY = 0;
      let cellCat = null;
      // A name that is no pose keeps its column and label but shows no cat.
      if (Object.hasOwn(POSES, name)) {
        cellCat = new Cat(cellWorld, { ...DEFAULT_LOOK, ...preset, size });
        // Frozen: no routine step may run again, and the pose is held exactly.
        cellCat.token = -1;
        cellCat.timers = [];
        cellCat.P = POSES[name](cellCat.m);
        cellCat.poseName = name;
        cellCat.tw = null;
      }
      cells.push({ r, c, name, world: cellWorld, cat: cellCat });
    });
  });
  return { cells, rows: looks.length, cols: poses.length };
}

/**
 * Places the gallery's cats in the window below `top`: each on its cell's ground line, 0.82 of
 * the way down the cell, in the middle of its column.
 * @param {Gallery} gallery
 * @param {number} width  px
 * @param {number} height  px
 * @param {number} [top]  where the grid begins, px: below the page's button bar, which stands
 *   over the grid's top left and would hide the first pose names
 * @returns {{cw: number, ch: number}}  the cell size, px
 */
export function placeGallery(gallery, width, height, top = 0) {
  const cw = width / gallery.cols;
  const ch = (height - top) / gallery.rows;
  for (const cell of gallery.cells) {
    cell.world.groundY = top + ch * (cell.r + 0.82);
    if (cell.cat) cell.cat.x = cw * (cell.c + 0.5);
  }
  return { cw, ch };
}

/**
 * Draws the gallery's grid in place of the normal scene, the pose names over the first row.
 * @param {CanvasRenderingContext2D} ctx
 * @param {Gallery} gallery
 * @param {number} width  px
 * @param {number} height  px
 * @param {number} top  where the grid begins, px
 */
function drawGallery(ctx, gallery, width, height, top) {
  ctx.clearRect(0, 0, width, height);
  const { cw } = placeGallery(gallery, width, height, top);
  for (const cell of gallery.cells) {
    if (cell.cat) {
      cell.cat.update(0);
      cell.cat.draw(ctx);
    }
    if (cell.r === 0) {
      ctx.fillStyle = '#334';
      ctx.fillText(cell.name, cw * cell.c + 6, top + 14);
    }
  }
}

// ------------------------------------------------------------------------ frame pacing

/**
 * While nothing moves fast, frames are run at most this often, ms: a resting cat's breathing,
 * tail and blinks look the same at 30 frames a second and cost half as much to draw and show.
 */
export const CALM_INTERVAL = 1000 / 30;
/** Leeway for the display's frame timing, ms: at 60 Hz every other frame still runs. */
const FRAME_LEEWAY = 6;

/**
 * Whether the scene moves fast enough to be run in every frame the browser offers: the cat
 * walking or in the air, the wand in hand, or the pointer moved within the petting lapse (gaze
 * and petting answer it).
 * @param {{gait: {w: number, target: unknown}, air: number}} cat
 * @param {boolean} wandInHand  the wand is out and the pointer holds it (the wand out before the
 *   pointer has been anywhere is not drawn and does not move)
 * @param {number} sincePointer  world seconds since the pointer last moved
 */
export function isLively(cat, wandInHand, sincePointer) {
  return cat.gait.w > 0 || cat.gait.target !== null || cat.air > 0 || wandInHand || sincePointer < PET_LAPSE;
}

/**
 * Whether the frame stamped `now` is run, `last` being the stamp of the last frame run (ms);
 * a frame not run leaves the world as it is, and the next one run takes the whole step.
 */
export function frameDue(now, last, lively) {
  return lively || now - last >= CALM_INTERVAL - FRAME_LEEWAY;
}

/**
 * What the page tells a host that repaints only what changed (WebKitGTK's, through its "damage"
 * message handler): the parts of the window that changed, in the canvas's device pixels (the part
 * of the canvas this frame painted, the looks panel while it may change over it), with the
 * canvas's size in device pixels so that the host can scale them to its window; the whole canvas
 * when the document around it may have changed elsewhere too (`quiet` false); null when nothing
 * changed.
 * @param {({x: number, y: number, width: number, height: number}|null)[]} rects  null: none
 * @param {number} width  the canvas's width, device pixels
 * @param {number} height  the canvas's height, device pixels
 * @param {boolean} quiet  nothing but these parts changed since the last frame
 * @returns {number[]|null}  [x, y, width, height, canvas width, canvas height, then x, y, width,
 *   height of each further part]
 */
export function damageHint(rects, width, height, quiet) {
  if (!quiet) return [0, 0, width, height, width, height];
  const [first, ...more] = rects.filter(Boolean);
  if (!first) return null;
  return [first.x, first.y, first.width, first.height, width, height, ...more.flatMap((r) => [r.x, r.y, r.width, r.height])];
}

// ----------------------------------------------------------------------------- the page

/**
 * Time one slice of colouring the part images of a new look takes, ms (one step at least): the
 * slices follow each other between frames, each leaving the page free for a frame or an input.
 */
const LOOK_SLICE = 10;
/**
 * How long after a change around the canvas every frame is drawn and shown whole, and after the
 * looks panel closes the host is still told of its part, ms: the web view may show such a change
 * a frame or two after the canvas.
 */
const RESTYLE_SETTLE = 300;
/** How far the looks panel's shadow reaches beyond its box, px. */
const PANEL_SHADOW = 12;
/**
 * Windows too short for the looks panel to stand above the cat in the desktop mode: there the
 * page's style sets it at the bottom, beside the cat, 12 px from the side.
 */
const SHORT_WINDOW = '(max-height: 560px)';
const PANEL_MARGIN = 12;

/**
 * The side of the window the looks panel stands on beside the cat: where it stands, until the
 * cat comes under it; then the side away from the cat's middle, so that it does not change
 * sides again until the cat has crossed the window's middle.
 * @param {'left'|'right'} side  where it stands now
 * @param {Box} cat  px
 * @param {number} width  the panel's width with its margin to the window's side, px
 * @param {number} windowWidth  px
 * @returns {'left'|'right'}
 */
export function panelSide(side, cat, width, windowWidth) {
  const [a, b] = side === 'left' ? [0, width] : [windowWidth - width, windowWidth];
  if (!(cat.x0 < b && cat.x1 > a)) return side;
  return (cat.x0 + cat.x1) / 2 < windowWidth / 2 ? 'right' : 'left';
}
/** Longest world step of one frame, s: slow or paused frames slow the world, never jump it. */
const MAX_STEP = 0.05;
const STRIP = 'rgba(30,32,40,.88)';

/**
 * What the frame loop reads time from and asks its frames of: `now` the clock (ms), `frame` a
 * display frame (its callback gets the frame's time stamp, ms), `after` a timer (ms) and
 * `cancel` its end, `hidden` whether the page is out of sight.
 * @typedef {{now: () => number, frame: (run: (now: number) => void) => void,
 *   after: (run: () => void, ms: number) => unknown, cancel: (timer: unknown) => void,
 *   hidden: () => boolean}} FrameClock
 */

/**
 * The frame loop: runs `step` for each frame it lets through (see frameDue) with that frame's
 * world step, at most MAX_STEP s, and asks for the next frame before it runs one, so that a
 * fault in a frame cannot end the loop; such a fault is logged and `recover` called.
 *
 * A lively frame comes from the display. A calm one comes from a timer rather than from the
 * display: every frame the browser makes, even one that draws nothing, has the web view's
 * compositor and the host wake for it, and while the cat rests those wake-ups cost more than
 * the frames drawn. A hidden page keeps to the display's frames, which the browser holds back.
 * @param {FrameClock} clock
 * @param {{lively: () => boolean, step: (dt: number, now: number) => void, recover: () => void}} page
 *   `lively` tells whether the scene moves fast (see isLively); `step` runs one frame (dt in s,
 *   `now` the frame's stamp in ms)
 * @returns {{begin: () => void, wake: () => void}}  `begin` asks for the first frame; `wake`
 *   shows something the user did or the window went through in the next display frame
 */
export function frameLoop(clock, { lively, step, recover }) {
  /** Something the user did or the window went through shows in the next frame, calm or not. */
  let woken = true;
  /** The timer the next frame waits on while calm; null while it comes from the display. */
  let calmTimer = null;
  /** The stamp of the last frame run, ms. */
  let last = 0;

  function ask(busy) {
    if (busy || clock.hidden()) {
      clock.frame(frame);
    } else {
      calmTimer = clock.after(() => {
        calmTimer = null;
        frame(clock.now());
      }, CALM_INTERVAL);
    }
  }

  function frame(now) {
    let busy = true;
    try {
      busy = woken || lively();
    } finally {
      // Asked before this frame runs, so that a fault in it cannot end the loop.
      ask(busy);
    }
    if (!frameDue(now, last, busy)) return;
    woken = false;
    // A frame's time stamp is when the browser began that frame, which for the first frame can
    // lie before the moment the page asked for it: such a step counts as none, so the clock
    // never runs back.
    const dt = Math.max(0, Math.min(MAX_STEP, (now - last) / 1000));
    last = now;
    try {
      step(dt, now);
    } catch (err) {
      console.error('frame', err);
      recover();
    }
  }

  return {
    begin() {
      last = clock.now();
      clock.frame(frame);
    },
    wake() {
      woken = true;
      if (calmTimer === null) return;
      clock.cancel(calmTimer);
      calmTimer = null;
      clock.frame(frame);
    },
  };
}

/** The browser's clock and frames, for frameLoop. */
const BROWSER_CLOCK = Object.freeze({
  now: () => performance.now(),
  frame: (run) => requestAnimationFrame(run),
  after: (run, ms) => setTimeout(run, ms),
  cancel: (timer) => clearTimeout(timer),
  hidden: () => document.hidden,
});

/**
 * The world record shared with the cat (and, read through, with the gallery's cats).
 * `shapes` and `parts` are added once the cat exists.
 */
function makeWorld() {
  return {
    width: 0,
    height: 0,
    groundY: 0,
    now: 0,
    mouse: null,
    toy: null,
    toyMoved: -99,
    petting: false,
    caught: null,
    bars: { taskbar: 48 },
  };
}

/**
 * The look the page starts with: the stored one, or the default when storage refuses, as for an
 * entry that cannot be read.
 * @param {() => string|null} read  the stored entry
 */
function readLook(read) {
  try {
    return parseLook(read());
  } catch (err) {
    console.error('look: stored look ignored', err);
    return parseLook(null);
  }
}

/**
 * Stores the look. When it does not fit with the fields it carries along that the page does not
 * know, it lets them go, from the look as well, and is stored with its own fields alone, so that
 * the change is kept; when storage refuses even that, the cat still wears it for this run.
 * @param {{setItem: (key: string, value: string) => void}} storage  the page's local storage
 * @param {object} look  the look record; loses its unknown fields when they do not fit
 */
export function storeLook(storage, look) {
  const unknown = Object.keys(look).filter((key) => !Object.hasOwn(DEFAULT_LOOK, key));
  try {
    storage.setItem(STORE_KEY, JSON.stringify(look));
    return;
  } catch (err) {
    if (unknown.length === 0) {
      console.error('look: not stored', err);
      return;
    }
    console.error('look: stored without the fields the page does not know', err);
  }
  for (const key of unknown) delete look[key];
  try {
    storage.setItem(STORE_KEY, JSON.stringify(look));
  } catch (err) {
    console.error('look: not stored', err);
  }
}

/**
 * The page's cat in the look, or in the default look when that one cannot be worn: no look may
 * leave the page without its cat, its listeners and its frames.
 * @returns {{cat: Cat, look: object}}  the look the cat wears
 */
function firstCat(world, look) {
  try {
    return { cat: new Cat(world, look), look };
  } catch (err) {
    console.error('look: not worn', err);
    const plain = parseLook(null);
    return { cat: new Cat(world, plain), look: plain };
  }
}

/**
 * Starts loading the part images of both hair lengths; each set is the world's once it is in.
 * @param {object} world @param {() => void} arrived  told after each set is in
 */
function loadPartSets(world, arrived) {
  // Keyed by hair length, which may come from storage: no prototype, so "constructor" finds nothing.
  world.parts = Object.create(null);
  for (const hair of ['long', 'short']) {
    loadParts('assets/parts', hair).then(
      (set) => {
        world.parts[hair] = set;
        arrived();
      },
      (err) => console.error('parts', err),
    );
  }
}

/**
 * Sizes the canvas to the window at the screen's pixel density; drawing stays in CSS pixels.
 * Setting the buffer size also clears it and resets the context, transform and saved states
 * included.
 */
function fitCanvas(canvas, ctx, world) {
  const dpr = devicePixelRatio || 1;
  world.width = innerWidth;
  world.height = innerHeight;
  canvas.width = Math.round(world.width * dpr);
  canvas.height = Math.round(world.height * dpr);
  canvas.style.width = `${world.width}px`;
  canvas.style.height = `${world.height}px`;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
}

/**
 * The ground line, px: the window's bottom edge inside the host (whose window ends on the
 * taskbar), else the top of the imitation taskbar, whether or not that strip is drawn.
 */
function groundLine(world, hosted) {
  return hosted ? world.height : world.height - world.bars.taskbar;
}

/**
 * What is on the canvas and what the host is told of it. A frame is drawn, and said to the host
 * (WebKitGTK's "damage" handler, present only inside the Linux host, which then repaints just
 * what each frame changed), only when it would look different from what the canvas shows.
 *
 * The Linux host's web view composites, and its window repaints, only what the canvas says
 * changed, and would miss a change around the canvas: for RESTYLE_SETTLE ms after one the canvas
 * is drawn whole, which shows the document with it. Under a part of the document that changes
 * often (the looks panel, whose lists and slider change under the user's hand) only that part of
 * the canvas is painted again instead.
 * @param {HTMLCanvasElement} canvas
 * @param {CanvasRenderingContext2D} ctx
 * @param {{postMessage: (hint: number[]) => void}|null} damage
 * @param {() => number} now  the clock, ms
 */
function makePicture(canvas, ctx, damage, now) {
  /** What the last frame drawn drew (paintScene's record); null draws the next one whole. */
  let painted = null;
  /** What the last frame drawn shows (sceneView). */
  let shown = null;
  /** When the document around the canvas (a class, the panel) last changed, ms. */
  let restyledAt = now();
  return {
    /** The canvas was cleared or drawn over: the next frame is drawn whole. */
    reset() {
      painted = null;
    },
    /**
     * The document around the canvas changes: said at once, since the host may show that change
     * in a frame with no run of ours (a calm one skipped), and in the frames of RESTYLE_SETTLE
     * after it, since the web view may show it a frame or two after the canvas.
     */
    restyle() {
      restyledAt = now();
      damage?.postMessage(damageHint([], canvas.width, canvas.height, false));
    },
    /**
     * Shows a frame's scene. @param {Scene} scene @param {number} stamp  the frame's, ms
     * @param {{rects: {x: number, y: number, width: number, height: number}[], now: boolean}} touch
     *   parts of the canvas under a part of the document that may change (the looks panel),
     *   device pixels, painted again with the frame so that the change shows (see paintScene) and
     *   told with it; `now`: the frame is drawn for them, whether or not it looks different
     */
    show(scene, stamp, touch) {
      const quiet = !(stamp - restyledAt < RESTYLE_SETTLE);
      if (!quiet) painted = null;
      const view = sceneView(scene, ctx.getTransform().a);
      if (painted === null || touch.now || !looksAlike(view, shown)) {
        painted = paintScene(ctx, scene, painted, touch.rects);
        shown = view;
        const hint = damage && damageHint(painted.rects, canvas.width, canvas.height, quiet);
        if (hint) damage.postMessage(hint);
      }
    },
  };
}

/**
 * The user's play with the cat: the wand on its rope, the food bowl, the pointer's strokes and
 * presses. `wake` is told of everything that shows at once; `showWand` puts the wand's marks in
 * the document.
 * @param {object} world @param {Cat} cat
 * @param {{wake: () => void, showWand: (on: boolean) => void}} hooks
 */
function makePlay(world, cat, { wake, showWand }) {
  const rope = makeRope();
  let wandOn = false;
  /** @type {{x: number, food: number, done: boolean, born: number}|null} */
  let bowl = null;
  let lastMove = -Infinity;

  /** The wand is drawn and moves only once the pointer has been somewhere to hold it. */
  const wandInHand = () => wandOn && world.mouse !== null;

  /** Puts the wand out (true) or away (false). */
  function setWand(on) {
    wandOn = on;
    wake();
    showWand(on);
    // The rope comes out at rest, gathered in the tip.
    if (on && world.mouse) gatherRope(rope, world.mouse);
    if (!on) {
      world.toy = null;
      if (cat.mode === 'play') cat.start('idle');
    }
  }

  return {
    wandInHand,
    /** World seconds since the pointer last moved. */
    sincePointer: () => world.now - lastMove,
    toggleWand: () => setWand(!wandOn),
    /** Puts a full bowl down to one side of the cat and sends the cat to eat. */
    feed() {
      bowl = { x: placeBowl(cat.x, world.width), food: 1, done: false, born: world.now };
      cat.start('feed', bowl);
      wake();
    },
    /** The pointer moved to (x, y), px. */
    pointerMove(x, y) {
      const previous = world.mouse;
      world.mouse = { x, y };
      lastMove = world.now;
      wake();
      world.petting = isPetting(previous, world.mouse, cat.headWorld(), cat.S, wandOn);
    },
    /** A press on the canvas at (x, y), px: one on the cat sets its purr. */
    press(x, y) {
      if (!wandOn && cat.hit(x, y)) cat.st.purr = 1;
    },
    /** The play's step in a frame, before the cat's update. */
    step(dt) {
      if (wandInHand()) stepWand(world, rope, cat, dt);
      if (world.now - lastMove > PET_LAPSE) world.petting = false;
    },
    /** The bowl and the wand as a scene draws them. */
    scene: () => ({ bowl, wand: wandInHand() ? { hand: world.mouse, rope, s: Math.max(0.8, cat.S * 0.6) } : null }),
    /** The play's step after a frame is drawn: a finished bowl is still drawn in the frame that drops it. */
    afterFrame() {
      if (bowl && bowl.done && world.now - bowl.born > 3) bowl = null;
    },
  };
}

/** Wires the pointer, the keys and the buttons to the play. */
function wireInput(canvas, play) {
  addEventListener('pointermove', (e) => play.pointerMove(e.clientX, e.clientY));
  addEventListener('pointerdown', (e) => {
    if (e.target === canvas) play.press(e.clientX, e.clientY);
  });
  addEventListener('keydown', (e) => {
    const key = keyCommand(e);
    if (key === 'w') play.toggleWand();
    else if (key === 'f') play.feed();
  });
  document.getElementById('feed').addEventListener('click', () => play.feed());
  document.getElementById('wand').addEventListener('click', () => play.toggleWand());
}

/**
 * Fills the looks panel's lists from the look and wires them and the size slider: every change
 * is made to the look and handed to `apply`.
 * @param {HTMLElement} panel
 * @param {object} look  changed in place
 * @param {() => void} apply
 */
function buildPanel(panel, look, apply) {
  const opts = panel.querySelector('.opts');
  for (const [field, options] of Object.entries(OPTS)) {
    const row = document.createElement('label');
    const text = document.createElement('span');
    text.textContent = LABEL[field];
    const list = document.createElement('select');
    list.name = field;
    for (const [value, label] of options) list.add(new Option(label, value));
    // A stored value outside the list leaves it with no option selected.
    list.value = look[field];
    list.addEventListener('change', () => {
      look[field] = list.value;
      apply();
    });
    row.append(text, list);
    opts.append(row);
  }
  const slider = panel.querySelector('input[name="size"]');
  slider.value = look.size;
  slider.addEventListener('input', () => {
    look.size = Number(slider.value);
    apply();
  });
}

/**
 * The looks panel opened and closed, where it stands beside the cat, and the parts of the canvas
 * under it to paint again while it changes (see paintScene).
 * @param {HTMLElement} panel
 * @param {() => number} dpr  device pixels per px
 * @param {{width: number, height: number}} canvas  its size, device pixels
 * @param {() => number} now  the clock, ms
 * @param {() => boolean} beside  whether it stands beside the cat rather than above it
 */
function makeLooksPanel(panel, dpr, canvas, now, beside) {
  /** Where it stood before it closed or moved, device pixels, until when that is painted again. */
  let left = [];
  /** Until when the part under it is painted again, ms: a moment after it last changed. */
  let changedUntil = -Infinity;
  const isOpen = () => panel.classList.contains('open');
  /** Its part of the canvas, its shadow included, device pixels. */
  function part() {
    const r = panel.getBoundingClientRect();
    const box = { x0: r.left - PANEL_SHADOW, y0: r.top - PANEL_SHADOW, x1: r.right + PANEL_SHADOW, y1: r.bottom + PANEL_SHADOW };
    return deviceRect(box, dpr(), canvas.width, canvas.height);
  }
  function leave() {
    const rect = part();
    if (rect) left.push({ rect, until: now() + RESTYLE_SETTLE });
  }
  /** It changed, or may show a change: the web view may show it a frame or two late. */
  function changed() {
    changedUntil = now() + RESTYLE_SETTLE;
  }
  return {
    isOpen,
    changed,
    /**
     * The parts of the canvas to paint again with the next frame drawn, device pixels, and
     * whether that frame is to be drawn for them (`now`). The web view may paint the panel's
     * change late, after the frames that followed it (on a busy machine its painting lags), so
     * the part under the open panel is painted with every frame drawn; only for a moment after
     * a change does it bring a frame of its own.
     * @returns {{rects: {x: number, y: number, width: number, height: number}[], now: boolean}}
     */
    touch() {
      const t = now();
      left = left.filter((l) => t < l.until);
      const rects = left.map((l) => l.rect);
      if (isOpen()) rects.push(part());
      return { rects: rects.filter(Boolean), now: left.length > 0 || (isOpen() && t < changedUntil) };
    },
    /** Opens (true) or closes it. */
    show(open) {
      if (!open && isOpen()) leave();
      panel.classList.toggle('open', open);
      changed();
    },
    /**
     * Keeps the open panel off the cat where it stands beside it (see panelSide), though never
     * while the user holds one of its controls (a slider dragged away from the pointer).
     * @param {() => Box|null} catBox  where the cat is drawn, px (asked only when needed)
     */
    place(catBox) {
      if (!isOpen() || !beside() || panel.matches(':active')) return;
      const cat = catBox();
      if (!cat) return;
      const side = panel.classList.contains('right') ? 'right' : 'left';
      const next = panelSide(side, cat, panel.getBoundingClientRect().width + PANEL_MARGIN, innerWidth);
      if (next === side) return;
      leave();
      panel.classList.toggle('right', next === 'right');
      changed();
    },
  };
}

/**
 * What the user does to the looks panel's controls that may change how they look: moving over
 * them, pressing, typing, choosing, scrolling.
 */
const PANEL_CHANGES = ['pointermove', 'pointerdown', 'pointerup', 'pointerout', 'focusin', 'focusout', 'keydown', 'input', 'change', 'scroll'];

/**
 * Colours the cat's look, in slices between frames, until it can be worn: each slice a task of its
 * own, so that frames and input come in between, and the frame after the last one shows the look.
 * @param {{wear: (budget: number) => boolean}} cat
 * @param {(run: () => void) => void} later  runs `run` as a task of its own, after what is queued
 * @param {() => void} worn  told once the look is worn
 * @returns {() => void}  starts colouring the cat's look; a call while a slice waits changes nothing
 */
export function dresser(cat, later, worn) {
  let waiting = false;
  return function dress() {
    if (waiting) return;
    waiting = true;
    later(() => {
      waiting = false;
      let done = true;
      try {
        done = cat.wear(LOOK_SLICE);
      } catch (err) {
        // The drawing meets the same fault and says so with every frame.
        console.error('look', err);
      }
      if (done) worn();
      else dress();
    });
  };
}

/**
 * The looks panel's lists worn and stored at every change, and the gear button that opens and
 * closes it.
 */
function wirePanel(panel, look, cat, { dress, wake, showPanel, isOpen }) {
  try {
    buildPanel(panel, look, () => {
      storeLook(localStorage, look);
      cat.setLook(look);
      dress();
      wake();
    });
  } catch (err) {
    // A panel short of rows still opens and closes; the host's events and the frames must be
    // wired whatever happened here.
    console.error('look: panel not built', err);
  }
  document.getElementById('gear').addEventListener('click', () => showPanel(!isOpen()));
}

/** Wires the host's events to the play and the panel, and the done button to click-through. */
function wireBridge(bridge, play, showPanel) {
  // A page starts with its panel closed, so the window must let every click through, whatever
  // was asked of it before this page. Asked before the page listens to "settings", so it never
  // overtakes a panel opened from the menu.
  bridge.invoke('set_interactive', { on: false }).catch((err) => console.error('set_interactive', err));
  bridge.listen('cursor', (payload) => {
    const x = payload?.x;
    const y = payload?.y;
    // The host always sends both numbers; anything else is no pointer position.
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y }));
  });
  bridge.listen('feed', () => play.feed());
  bridge.listen('wand', () => play.toggleWand());
  bridge.listen('settings', () => showPanel(true));
  document.getElementById('done').addEventListener('click', () => {
    showPanel(false);
    // Not awaited; a refusal (the window gone, say) is worth a line, not an uncaught error.
    bridge.invoke('set_interactive', { on: false }).catch((err) => console.error('set_interactive', err));
  });
}

/**
 * Starts the page: reads the address and the stored look, sizes the canvas, makes the cat,
 * loads the part images, wires the input, the panel and the host bridge, and runs the frames.
 */
export function start() {
  const params = new URLSearchParams(location.search);
  const desktop = params.has('desktop');
  // The host defines its bridge before any page script runs; in a plain browser there is none.
  const bridge = globalThis.shellBridge ?? null;

  const canvas = /** @type {HTMLCanvasElement} */ (document.getElementById('c'));
  const ctx = canvas.getContext('2d');
  const stored = readLook(() => localStorage.getItem(STORE_KEY));
  const world = makeWorld();
  const picture = makePicture(canvas, ctx, globalThis.webkit?.messageHandlers?.damage ?? null, BROWSER_CLOCK.now);
  const updateGround = () => { world.groundY = groundLine(world, bridge !== null); };

  // Its parts are read only from frames, which begin once everything below is in place.
  const loop = frameLoop(BROWSER_CLOCK, {
    lively: () => isLively(cat, play.wandInHand(), play.sincePointer()),
    step: tick,
    // A drawing may have stopped between its save and restore: start the next frame clean.
    recover: resize,
  });

  function resize() {
    fitCanvas(canvas, ctx, world);
    updateGround();
    picture.reset();
    loop.wake();
  }
  addEventListener('resize', resize);
  resize();

  const { cat, look } = firstCat(world, stored);
  globalThis.cat = cat;

  world.shapes = params.has('shapes');
  const gallery = params.has('gallery') ? buildGallery(params, world) : null;
  // The gallery's cats colour their looks as they draw; the page's own cat is not drawn there.
  const dress = gallery ? () => {} : dresser(cat, (run) => setTimeout(run, 0), loop.wake);
  loadPartSets(world, dress);
  dress();
  // The button bar's foot; 0 where it is hidden (the desktop mode).
  const buttonBar = document.getElementById('ui');

  const wandButton = document.getElementById('wand');
  const play = makePlay(world, cat, {
    wake: loop.wake,
    showWand(on) {
      picture.restyle();
      document.body.classList.toggle('wand', on);
      wandButton.classList.toggle('on', on);
    },
  });
  wireInput(canvas, play);

  const panel = document.getElementById('panel');
  const looks = makeLooksPanel(panel, () => ctx.getTransform().a, canvas, BROWSER_CLOCK.now,
    () => desktop && matchMedia(SHORT_WINDOW).matches);
  function showPanel(open) {
    looks.show(open);
    looks.place(() => catBox(cat));
    loop.wake();
  }
  for (const type of PANEL_CHANGES) {
    panel.addEventListener(type, () => {
      looks.changed();
      loop.wake();
    });
  }
  wirePanel(panel, look, cat, { dress, wake: loop.wake, showPanel, isOpen: looks.isOpen });
  if (desktop) document.body.classList.add('desktop');
  picture.restyle();

  if (bridge) wireBridge(bridge, play, showPanel);

  /** One frame of the world, in the fixed order of its steps. */
  function tick(dt, now) {
    world.now += dt;
    updateGround();
    play.step(dt);
    if (gallery) {
      drawGallery(ctx, gallery, world.width, world.height, Math.max(0, buttonBar.getBoundingClientRect().bottom));
      picture.reset();
      // The page's own cat is not updated here, but a behaviour started by a key or the host
      // still ends the routine it replaced.
      cat.afterFrame();
      return;
    }
    cat.update(dt);
    looks.place(() => catBox(cat));
    picture.show({ world, cat, ...play.scene(), strip: desktop ? null : STRIP }, now, looks.touch());
    play.afterFrame();
    // Routines whose waits ran out in this update go on now that the frame is drawn.
    cat.afterFrame();
  }

  loop.begin();
}

/** Whether this module is the page's own script rather than imported by something else. */
function isPageScript() {
  const script = globalThis.document?.querySelector?.('script[type="module"][src]');
  return script?.src === import.meta.url;
}

if (isPageScript()) start();
