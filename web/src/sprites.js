// The cat drawn from illustrated pieces: loading and trimming the part images of one hair
// length, colouring them for the look's coat and pattern, and bending them along the skeleton.
//
// The art is white fur with its own light and shade; a coat colour is multiplied into it pixel
// by pixel, once per piece, look and side, and the result is kept in the part set for every
// later frame. Eyes, the open mouth or tongue, the shadow and the purr heart are drawn as shapes.
//
// Lengths are rig units unless stated as image pixels; anchor points are [u, v] fractions of a
// trimmed image's width and height from its top-left corner. Nothing touches the DOM at import,
// so the pure helpers load in Node too.
//
// Three parts, each using only what the one before it gives: loading and trimming gives the part
// set (`loadParts`) and `surface`; tinting gives the coloured pieces (`tint`, `legEnd`, the
// colour rule `coatAt`) and readies a look (`prepareLook`), keeping them in the set's `tinted`
// cache, which nothing else touches; placing and drawing gives `drawCatSprites` and
// `settleCatSprites`, and to tinting only `measurePiece`, the measures it takes of a piece before
// its first drawing.

import {
  backEarSlide, clipToGround, depthOf, drawnFeet, drawPurrHeart, drawShadow, iris, keptPlace, measuredPlace, settle,
} from './draw.js';
import { tailInFront } from './rig.js';

/** Pieces that every hair length has in its own directory, in loading order. */
export const PARTS = Object.freeze([
  'body', 'haunch', 'leg-front-upper', 'leg-front-lower', 'leg-hind-upper', 'leg-hind-lower',
  'paw-tucked', 'tail',
]);

/** Pieces in `common/`, shared by both hair lengths (each set holds its own copies). */
export const COMMON = Object.freeze(['head-normal', 'head-flat', 'ear-up', 'ear-fold']);

/** Longest side, in image pixels, of a trimmed image. */
export const MAXPX = 320;

/** A pixel is part of the figure only above this alpha; fainter fringes are margin. */
const VISIBLE = 24;

/**
 * @typedef {[number, number]} Anchor  [u, v] fractions of a trimmed image's width and height.
 * @typedef {[number, number, number]} RGB  red, green, blue, 0 to 255 (may be fractional).
 * @typedef {object} PartSet  The pieces of one hair length.
 * @property {string} hair  "long" or "short"
 * @property {{[name: string]: HTMLCanvasElement}} imgs  part name → trimmed image
 * @property {{[name: string]: {[point: string]: Anchor}}} anchors  part name → anchor entry
 *   (an object without prototype: look entries up with Object.hasOwn)
 * @property {Map<string, HTMLCanvasElement>} tinted  tint key → tinted copy; grows, never emptied
 */

// ---------------------------------------------------------------------------------------------
// Loading and trimming: the part set's images and anchors

/** A fresh canvas whose pixels are read back often, so the browser keeps it in main memory. */
function surface(w, h) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  c.getContext('2d', { willReadFrequently: true });
  return c;
}

/**
 * Decodes the image at a page path.
 * @param {string} src
 * @returns {Promise<HTMLImageElement>} fails with an Error whose message is `src`
 */
export function loadImg(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(src));
    img.src = src;
  });
}

/**
 * Cuts a decoded image down to the box of its pixels with alpha above 24 and shrinks that box,
 * never enlarging it, until its longer side is at most MAXPX image pixels.
 * Pixels inside the box keep their alpha, faint ones included.
 * @param {HTMLImageElement | HTMLCanvasElement} img
 * @returns {HTMLCanvasElement} the trimmed image
 * @throws {Error} when no pixel has alpha above 24 (there is no box to keep)
 */
export function trim(img) {
  // An image element reports its decoded size as natural size; a canvas has only width and height.
  const W = img.naturalWidth || img.width, H = img.naturalHeight || img.height;
  const scratch = surface(W, H);
  const sc = scratch.getContext('2d');
  sc.drawImage(img, 0, 0);
  const d = sc.getImageData(0, 0, W, H).data;
  let x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (let y = 0; y < H; y++) {
    for (let x = 0, i = y * W * 4 + 3; x < W; x++, i += 4) {
      if (d[i] <= VISIBLE) continue;
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      y1 = y;
    }
  }
  if (x1 < 0) throw new Error(`no visible pixel (no alpha above ${VISIBLE})`);
  const w = x1 - x0 + 1, h = y1 - y0 + 1;
  const s = Math.min(1, MAXPX / Math.max(w, h));
  const out = surface(Math.floor(w * s + 0.5), Math.floor(h * s + 0.5));
  const oc = out.getContext('2d');
  oc.imageSmoothingEnabled = true;
  oc.imageSmoothingQuality = 'high';
  oc.drawImage(img, x0, y0, w, h, 0, 0, out.width, out.height);
  return out;
}

/**
 * Loads the pieces of one hair length: its eight PARTS, the four COMMON pieces and, for long
 * hair, the ruff; then the entries of the anchor table that belong to it.
 * The first image that cannot be fetched or decoded fails the set with its path as the message;
 * an image without a visible pixel fails it with a message that starts with its path. The anchor
 * table's status is not examined: any body that parses as JSON is the table.
 * @param {string} base  directory of the parts relative to the page ("assets/parts")
 * @param {string} hair  "long" or "short"
 * @returns {Promise<PartSet>}
 */
export async function loadParts(base, hair) {
  const jobs = [
    ...PARTS.map((name) => [name, `${base}/${hair}/${name}.png`]),
    ...COMMON.map((name) => [name, `${base}/common/${name}.png`]),
  ];
  if (hair === 'long') jobs.push(['ruff', `${base}/long/ruff.png`]);

  const imgs = {};
  await Promise.all(jobs.map(async ([name, src]) => {
    const img = await loadImg(src);
    try {
      imgs[name] = trim(img);
    } catch (e) {
      throw new Error(`${src}: ${e.message}`);
    }
  }));

  const table = await (await fetch(`${base}/anchors.json`)).json();
  // Keys come from a file: without a prototype, "long/__proto__" is just another entry.
  const anchors = Object.create(null);
  for (const key of Object.keys(table)) {
    const cut = key.indexOf('/');
    if (cut < 0) continue;
    const dir = key.slice(0, cut);
    if (dir === 'common' || dir === hair) anchors[key.slice(cut + 1)] = table[key];
  }
  return { hair, imgs, anchors, tinted: new Map() };
}

// ---------------------------------------------------------------------------------------------
// Coat tinting: coloured copies of the set's images, kept in its cache

const rgb = (r, g, b) => Object.freeze([r, g, b]);

/** Coat colours of the image parts (their own values; the vector drawing has others). */
const COAT = Object.freeze({
  white: { base: rgb(255, 252, 247), stripe: rgb(236, 226, 212) },
  cream: { base: rgb(250, 226, 194), stripe: rgb(236, 198, 150) },
  gray: { base: rgb(178, 183, 192), stripe: rgb(138, 143, 154) },
  cheese: { base: rgb(246, 186, 122), stripe: rgb(226, 140, 70) },
  // Deep enough that the lit white fur of the art comes out as the vector drawing's black.
  black: { base: rgb(54, 51, 60), stripe: rgb(42, 39, 48) },
});
const WHITE = rgb(255, 252, 247);
const CREAM_PATCH = rgb(244, 214, 172);
const FAR_SHADE = 0.86;

/**
 * Whether t falls on one of n stripes per unit, each w wide. The remainder keeps the sign of
 * t · n, so a negative t · n always lies on a stripe.
 * @param {number} t @param {number} n @param {number} [w=0.32]
 */
export function stripeAt(t, n, w = 0.32) {
  return (t * n) % 1 < w;
}

/** Whether (u, v) lies strictly inside the ellipse of centre (cx, cy) and half-axes rx, ry. */
export function blob(u, v, cx, cy, rx, ry) {
  const a = (u - cx) / rx, b = (v - cy) / ry;
  return a * a + b * b < 1;
}

/**
 * The colour a moved toward b by the fraction t, channels kept fractional.
 * @param {RGB} a @param {RGB} b @param {number} t @returns {RGB}
 */
export function mix(a, b, t) {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}

// The tabby's light muzzle: the head's lower front beyond u 0.55 and v 0.62, its inner corner
// rounded with a radius of MUZZLE_ROUND.
const MUZZLE_ROUND = 0.06;
function muzzle(u, v) {
  if (!(v > 0.62 && u > 0.55)) return false;
  const cu = 0.55 + MUZZLE_ROUND, cv = 0.62 + MUZZLE_ROUND;
  if (u >= cu || v >= cv) return true;
  return (u - cu) ** 2 + (v - cv) ** 2 < MUZZLE_ROUND ** 2;
}

/** A painter of one colour everywhere; tinting with it needs no field of colours. */
function even(colour) {
  const paint = () => colour;
  paint.even = colour;
  return paint;
}

/**
 * The coat of one piece and look as a function of the place (u, v) on the piece. The part's
 * rules are chosen once here so that tinting a whole piece does not repeat them per pixel.
 * Every rule of the pattern that matches sets the colour; the last match decides.
 */
function painter(part, look) {
  const c = Object.hasOwn(COAT, look.coat) ? COAT[look.coat] : COAT.white;
  const { base, stripe } = c;
  const head = part.startsWith('head');
  switch (look.pattern) {
    case 'tabby': {
      const light = mix(base, WHITE, 0.55);
      if (part === 'body') {
        return (u, v) => {
          if (v > 0.72) return light;
          return v < 0.7 && stripeAt(u + 0.02 * Math.sin(9 * v), 7) ? stripe : base;
        };
      }
      if (part === 'tail') return (u) => (stripeAt(u, 6, 0.38) ? stripe : base);
      if (part === 'haunch') return (u, v) => (v < 0.6 && stripeAt(u + 0.3 * v, 4) ? stripe : base);
      if (part.startsWith('leg')) return (u, v) => (stripeAt(v, 4, 0.28) && v < 0.8 ? stripe : base);
      if (head) {
        return (u, v) => {
          if (muzzle(u, v)) return light;
          return v < 0.32 && u > 0.35 && u < 0.75 && stripeAt(u, 9, 0.4) ? stripe : base;
        };
      }
      return even(base);
    }
    case 'tuxedo': {
      if (part === 'body') return (u, v) => (blob(u, v, 0.95, 0.75, 0.32, 0.55) || v > 0.82 ? WHITE : base);
      if (part.endsWith('lower') || part === 'paw-tucked') return even(WHITE);
      if (head) {
        return (u, v) => (blob(u, v, 0.86, 0.78, 0.36, 0.34) || blob(u, v, 0.8, 0.42, 0.06, 0.3)
          ? WHITE : base);
      }
      if (part === 'ruff') return (u, v) => (v > 0.25 ? WHITE : base);
      return even(base);
    }
    case 'patches': {
      if (part === 'body') {
        return (u, v) => {
          if (blob(u, v, 0.12, 0.35, 0.12, 0.2)) return CREAM_PATCH;
          return blob(u, v, 0.3, 0.18, 0.4, 0.5) || blob(u, v, 0.72, 0.12, 0.22, 0.35) ? base : WHITE;
        };
      }
      if (part === 'tail' || part.startsWith('ear')) return even(base);
      if (part === 'haunch') return (u, v) => (v < 0.45 ? base : WHITE);
      if (head) {
        return (u, v) => {
          if (blob(u, v, 0.55, 0.1, 0.06, 0.25)) return CREAM_PATCH;
          return blob(u, v, 0.32, 0.2, 0.45, 0.42) || blob(u, v, 0.78, 0.05, 0.25, 0.2) ? base : WHITE;
        };
      }
      return even(WHITE);
    }
    default:
      return even(base);
  }
}

/**
 * The coat colour at the place (u, v) of a piece, u and v being fractions of its width and
 * height from its top-left corner. A coat outside the table is coloured as "white"; a pattern
 * outside "tabby", "tuxedo" and "patches" gives the coat's base everywhere.
 * @param {string} part @param {number} u @param {number} v
 * @param {{coat: string, pattern: string}} look
 * @returns {RGB}
 */
export function coatAt(part, u, v, look) {
  return painter(part, look)(u, v);
}

/** How far (image pixels of a trimmed piece) a coat's colours blend into each other at a boundary. */
export const SOFT = 3;

// How many rows (or columns) of a piece a step of its tinting works through; tinting a piece
// step by step lets the work be spread over frames.
const STEP_LINES = 24;

// The coat of every pixel (at its top-left corner) into a W × H field of RGB, a few rows a step.
function* coatField(f, W, H, paint) {
  for (let y = 0, i = 0; y < H; y++) {
    const v = y / H;
    for (let x = 0; x < W; x++, i += 3) {
      const c = paint(x / W, v);
      f[i] = c[0];
      f[i + 1] = c[1];
      f[i + 2] = c[2];
    }
    if (y % STEP_LINES === STEP_LINES - 1) yield;
  }
}

// One pass of a running mean of 2r + 1 samples along rows (step 1) or columns (step W), edges
// repeated; two passes each way make a soft ramp with no kink in the middle. A line of one colour
// all along is left as it is (its mean is that colour).
function* boxBlur(f, W, H, r, alongRows) {
  const n = alongRows ? W : H, lines = alongRows ? H : W;
  const stride = (alongRows ? 1 : W) * 3;
  // The line with r samples more at either end, the end samples repeated; the mean at i sums
  // pad[i .. i + 2r].
  const pad = new Float64Array((n + 2 * r + 1) * 3), k2 = 1 / (2 * r + 1);
  for (let k = 0; k < lines; k++) {
    if (k % STEP_LINES === STEP_LINES - 1) yield;
    const o = (alongRows ? k * W : k) * 3;
    const c0 = f[o], c1 = f[o + 1], c2 = f[o + 2];
    let even = true;
    for (let i = 0, s = o, d = r * 3; i < n; i++, s += stride, d += 3) {
      const a = f[s], b = f[s + 1], c = f[s + 2];
      pad[d] = a;
      pad[d + 1] = b;
      pad[d + 2] = c;
      if (even && (a !== c0 || b !== c1 || c !== c2)) even = false;
    }
    if (even) continue;
    const last = (n - 1 + r) * 3;
    for (let j = 0; j < r; j++) {
      for (let c = 0; c < 3; c++) {
        pad[j * 3 + c] = pad[r * 3 + c];
        pad[last + (j + 1) * 3 + c] = pad[last + c];
      }
    }
    pad.fill(0, (n + 2 * r) * 3);
    for (let c = 0; c < 3; c++) {
      let sum = 0;
      for (let j = 0; j <= 2 * r; j++) sum += pad[j * 3 + c];
      for (let i = 0, s = o + c; i < n; i++, s += stride) {
        f[s] = sum * k2;
        sum += pad[(i + 2 * r + 1) * 3 + c] - pad[i * 3 + c];
      }
    }
  }
}

/**
 * Colours the RGBA pixels of one piece in place (not premultiplied, row order, W × H): the
 * coat is multiplied into every pixel with alpha above 0 except pink ones (nose, insides of the
 * ears), which keep their colour; the far side is darkened by 0.86 throughout. Alpha is kept.
 * With `soft` above 0 the coat's colours blend across each boundary of the pattern's regions
 * over about 2 · soft + 1 pixels each way, so that edges read as fur; 0 keeps every boundary a
 * pixel step, each pixel coloured by the rule at its top-left corner.
 * `data` is a Uint8ClampedArray, whose stores round to the nearest integer with halves to even
 * and clamp to 0 to 255: exactly the rounding the tinted channels need.
 * @param {Uint8ClampedArray} data @param {number} W @param {number} H
 * @param {string} name  part name @param {{coat: string, pattern: string}} look
 * @param {boolean} far @param {number} [soft=0]  image pixels
 */
export function tintPixels(data, W, H, name, look, far, soft = 0) {
  for (const step of tintSteps(data, W, H, name, look, far, soft)) void step;
}

// The last field of coat colours made (see coatOf), by what it was made from.
let lastField = null;

// The coat of every pixel of a W × H piece, blended over `soft` pixels, a few rows a step. It
// depends on the piece's name and size and the look's coat and pattern only, not on its pixels
// or side: the far side of a piece, made right after the near one, takes the same field.
function* coatOf(name, look, W, H, paint, soft) {
  const key = `${name}|${look.coat}|${look.pattern}|${W}|${H}|${soft}`;
  if (lastField?.key === key) return lastField.field;
  const field = new Float64Array(W * H * 3);
  yield* coatField(field, W, H, paint);
  if (soft > 0) {
    for (const rows of [true, false, true, false]) yield* boxBlur(field, W, H, soft, rows);
  }
  lastField = { key, field };
  return field;
}

// tintPixels, a few rows or columns a step.
function* tintSteps(data, W, H, name, look, far, soft) {
  const shade = far ? FAR_SHADE : 1;
  const paint = painter(name, look);
  // One colour all over blends into nothing: every pixel takes it, as from a field of it.
  const even = paint.even;
  const field = even ? null : yield* coatOf(name, look, W, H, paint, soft);
  for (let p = 0, i = 0; p < W * H; p++, i += 4) {
    if (p % (W * STEP_LINES) === W * STEP_LINES - 1) yield;
    if (data[i + 3] === 0) continue;
    const r = data[i], g = data[i + 1], b = data[i + 2];
    if (r - g > 28 && r - b > 18) {
      if (far) {
        data[i] = r * shade;
        data[i + 1] = g * shade;
        data[i + 2] = b * shade;
      }
      continue;
    }
    if (even) {
      data[i] = r * even[0] / 255 * shade;
      data[i + 1] = g * even[1] / 255 * shade;
      data[i + 2] = b * even[2] / 255 * shade;
      continue;
    }
    const c = p * 3;
    data[i] = r * field[c] / 255 * shade;
    data[i + 1] = g * field[c + 1] / 255 * shade;
    data[i + 2] = b * field[c + 2] / 255 * shade;
  }
}

const pixels = new WeakMap();

/** The RGBA pixels of a part image, read once: every look tints them afresh. */
function pixelsOf(img) {
  let d = pixels.get(img);
  if (!d) {
    d = img.getContext('2d').getImageData(0, 0, img.width, img.height).data;
    pixels.set(img, d);
  }
  return d;
}

/** The key of a tinted piece in its set's cache. */
function tintKey(name, look, far) {
  return `${name}|${look.coat}|${look.pattern}|${far ? 1 : 0}`;
}

/**
 * The piece `name` of a part set coloured for the look's coat and pattern, darkened for the
 * far side. Made on first use and kept in the set's cache: the same piece, look and side give
 * the very same surface afterwards.
 * @param {PartSet} parts @param {string} name  a part of `parts.imgs`
 * @param {{coat: string, pattern: string}} look @param {boolean} far
 * @returns {HTMLCanvasElement}
 */
export function tint(parts, name, look, far) {
  const hit = parts.tinted.get(tintKey(name, look, far));
  if (hit) return hit;
  const job = tinting(parts, name, look, far);
  for (let step = job.next(); ; step = job.next()) if (step.done) return step.value;
}

// tint, a few rows or columns of the piece a step; returns the tinted piece, kept in the cache.
function* tinting(parts, name, look, far) {
  const src = parts.imgs[name];
  const W = src.width, H = src.height;
  const px = new ImageData(new Uint8ClampedArray(pixelsOf(src)), W, H);
  yield* tintSteps(px.data, W, H, name, look, far, SOFT);
  const out = surface(W, H);
  out.getContext('2d').putImageData(px, 0, 0);
  parts.tinted.set(tintKey(name, look, far), out);
  return out;
}

// Rows of a lower leg piece: the paw starts at PAW_TOP; a paw set flat on the ground is drawn
// from there down, the shank above it down to SHANK_END, each fading out over FADE where the
// other takes over, so the ankle shows no cut.
const PAW_TOP = 0.7;
const SHANK_END = 0.84;
const FADE = 0.08;

/**
 * One end of a lower leg piece, cut out of its tinted copy with a soft edge: "paw" keeps the
 * rows from PAW_TOP down, "shank" those down to SHANK_END. Same size as the piece, so its
 * anchors still hold; kept in the set's cache beside the tinted piece.
 * @param {PartSet} parts @param {string} name  a lower leg piece
 * @param {{coat: string, pattern: string}} look @param {boolean} far @param {'paw'|'shank'} end
 * @returns {HTMLCanvasElement}
 */
function legEnd(parts, name, look, far, end) {
  const src = tint(parts, name, look, far);
  const key = `${tintKey(name, look, far)}|${end}`;
  const hit = parts.tinted.get(key);
  if (hit) return hit;
  const W = src.width, H = src.height;
  const px = src.getContext('2d').getImageData(0, 0, W, H);
  const d = px.data;
  for (let y = 0; y < H; y++) {
    const v = y / H;
    const keep = end === 'paw' ? Math.min(1, Math.max(0, (v - PAW_TOP) / FADE))
      : Math.min(1, Math.max(0, (SHANK_END - v) / FADE));
    if (keep === 1) continue;
    for (let i = y * W * 4 + 3, e = i + W * 4; i < e; i += 4) d[i] *= keep;
  }
  const out = surface(W, H);
  out.getContext('2d').putImageData(px, 0, 0);
  parts.tinted.set(key, out);
  return out;
}

/** Looks whose every piece is made, by the tint cache they are kept in. */
const readyLooks = new WeakMap();

/**
 * The surfaces a look may draw from a part set, each as [cache key, maker]: every piece tinted
 * for its coat and pattern (legs and ears on both sides), the ends of the lower legs.
 */
function lookSurfaces(parts, look) {
  const out = [];
  const piece = (name, far) => out.push([tintKey(name, look, far), () => tinting(parts, name, look, far)]);
  const ear = look.ears === 'fold' ? 'ear-fold' : 'ear-up';
  piece(look.face === 'flat' ? 'head-flat' : 'head-normal', false);
  piece(ear, false);
  piece(ear, true);
  for (const name of ['body', 'tail', 'haunch', 'paw-tucked']) piece(name, false);
  if (parts.hair === 'long') piece('ruff', false);
  // Near and far side one after the other, so that the far one takes the near one's coat.
  for (const name of ['leg-front-upper', 'leg-hind-upper']) {
    piece(name, false);
    piece(name, true);
  }
  for (const name of ['leg-front-lower', 'leg-hind-lower']) {
    for (const far of [false, true]) {
      piece(name, far);
      for (const end of ['paw', 'shank']) {
        // The cut is one step of its own, after the piece it is cut from.
        out.push([`${tintKey(name, look, far)}|${end}`, function* cut() {
          yield;
          return legEnd(parts, name, look, far, end);
        }]);
      }
    }
  }
  return out;
}

/** The surface a set is making now, by its tint cache: {key, job}. */
const making = new WeakMap();

/**
 * Works, for about `budget` ms (one step at least), at the surfaces of a look that its set does
 * not hold yet, a few rows of a piece a step, and takes the measures the drawing takes of each
 * once it is made; the rest waits for the next call. Colouring a whole look at once takes longer
 * than a frame may; made a little each frame, the look can be worn once all of it is there.
 * @param {PartSet} parts @param {object} look  the look record (kept by identity once ready)
 * @param {number} budget  ms
 * @returns {boolean}  whether every surface was there before this call
 */
export function prepareLook(parts, look, budget) {
  let ready = readyLooks.get(parts.tinted);
  if (ready?.has(look)) return true;
  const end = performance.now() + budget;
  let worked = false;
  for (const [key, make] of lookSurfaces(parts, look)) {
    if (parts.tinted.has(key)) continue;
    const now = making.get(parts.tinted);
    const job = now?.key === key ? now.job : make();
    making.set(parts.tinted, { key, job });
    for (;;) {
      if (worked && performance.now() >= end) return false;
      const step = job.next();
      worked = true;
      if (step.done) {
        // Measured now rather than in the drawing that first shows the piece.
        measurePiece(step.value);
        break;
      }
    }
  }
  making.delete(parts.tinted);
  if (worked) return false;
  if (!ready) readyLooks.set(parts.tinted, (ready = new WeakSet()));
  ready.add(look);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Placing the pieces along the skeleton and drawing the cat: reads the set's anchors and draws
// the pieces tinting gives

const TAU = Math.PI * 2;
const SLICES = 40;
/**
 * A tail slice whose stretch turns by more than BEND / thickness radians per unit of length (a
 * bend of radius under two thirds of the thickness) is cut to its own wedge.
 */
const BEND = 1.5;
/** How high, in tail thicknesses, the middle of a tail lying on the ground is. */
const TAIL_REST = 0.47;
/** Drawn widths of the leg pieces, whatever the shape of their images. */
const LW = Object.freeze({ fu: 9.5, fl: 8, hu: 12, hl: 8.5 });
const NO_POINTS = Object.freeze(Object.create(null));

/** The anchor entry of a part, or an entry without points. */
function entryOf(parts, name) {
  return Object.hasOwn(parts.anchors, name) ? parts.anchors[name] : NO_POINTS;
}

/** A point of an anchor entry, or the fallback when the entry lacks it. */
function point(entry, name, fallback) {
  return Object.hasOwn(entry, name) ? entry[name] : fallback;
}

/**
 * Stretches a piece between two points: its anchor A0 lands on a, and its row at A1's v lands
 * on b; the piece is `width` wide whatever its image's shape (A1's u is not used).
 * @param {CanvasRenderingContext2D} ctx @param {CanvasImageSource & {width: number, height: number}} img
 * @param {Anchor} A0 @param {Anchor} A1
 * @param {{x: number, y: number}} a @param {{x: number, y: number}} b  rig units
 * @param {number} width  rig units
 */
export function seg(ctx, img, A0, A1, a, b, width) {
  const dx = b.x - a.x, dy = b.y - a.y;
  // The floor keeps a degenerate pair of anchors from giving an endless piece.
  const H = Math.hypot(dx, dy) / Math.max(0.05, A1[1] - A0[1]);
  const W = width;
  const m = ctx.getTransform();
  ctx.translate(a.x, a.y);
  ctx.rotate(Math.atan2(dy, dx) - Math.PI / 2);
  ctx.drawImage(img, -A0[0] * W, -A0[1] * H, W, H);
  ctx.setTransform(m);
}

/**
 * Smooths a chain of points by k passes of corner cutting: each pass keeps both ends and puts
 * two points at a quarter and three quarters of every segment, doubling the number of points.
 * @param {{x: number, y: number}[]} pts @param {number} k
 * @returns {{x: number, y: number}[]} a new array
 */
export function chaikin(pts, k) {
  let p = pts.slice();
  for (let pass = 0; pass < k; pass++) {
    const q = [p[0]];
    for (let i = 0; i + 1 < p.length; i++) {
      const a = p[i], b = p[i + 1];
      q.push({ x: 0.75 * a.x + 0.25 * b.x, y: 0.75 * a.y + 0.25 * b.y },
        { x: 0.25 * a.x + 0.75 * b.x, y: 0.25 * a.y + 0.75 * b.y });
    }
    q.push(p[p.length - 1]);
    p = q;
  }
  return p;
}

/**
 * Bends a horizontal piece along a chain of points, left edge at the first point: the piece and
 * the smoothed chain are cut into 40 slices of equal width and length, and each slice is drawn
 * 20 % longer than its stretch so that neighbours overlap without seams. The image's whole
 * height is squeezed to `thick`.
 * @param {CanvasRenderingContext2D} ctx @param {CanvasImageSource & {width: number, height: number}} img
 * @param {{x: number, y: number}[]} pts  rig units @param {number} thick  rig units
 */
export function strip(ctx, img, pts, thick) {
  const p = chaikin(pts, 3);
  const L = [0];
  for (let i = 1; i < p.length; i++) L.push(L[i - 1] + Math.hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y));
  const total = L[L.length - 1];
  // The point at length s along the chain, and the direction of its segment.
  let i = 1;
  const along = (s) => {
    while (i < p.length - 1 && L[i] < s) i++;
    while (i > 1 && L[i - 1] > s) i--;
    const a = p[i - 1], b = p[i];
    const t = (s - L[i - 1]) / (L[i] - L[i - 1] || 1);
    return { x: a.x + t * (b.x - a.x), y: a.y + t * (b.y - a.y), a: Math.atan2(b.y - a.y, b.x - a.x) };
  };
  const sw = img.width / SLICES;
  const m = ctx.getTransform();
  for (let k = 0; k < SLICES; k++) {
    const s0 = (k / SLICES) * total, s1 = ((k + 1) / SLICES) * total;
    const q0 = along(s0), q1 = along(s1), c = along((s0 + s1) / 2);
    // Where the chain turns faster than the slices' overlap can follow, slices drawn straight
    // would part on the outer side of the bend into a fan of spikes and fold over each other on
    // the inner side: there each slice is drawn long enough to span its outer edge, and cut to
    // its own wedge between the crosswise lines at both ends of its stretch.
    const turn = Math.atan2(Math.sin(q1.a - q0.a), Math.cos(q1.a - q0.a));
    const tight = Math.abs(turn) * thick > BEND * (s1 - s0);
    const w = 1.2 * (s1 - s0) + (tight ? Math.abs(turn) * thick : 0);
    ctx.setTransform(m);
    if (tight) {
      ctx.save();
      wedge(ctx, q0, q1, turn, thick, 0.3 * (s1 - s0));
      ctx.clip();
    }
    ctx.translate(c.x, c.y);
    ctx.rotate(c.a);
    ctx.drawImage(img, k * sw, 0, sw, img.height, -w / 2, -thick / 2, w, thick);
    if (tight) ctx.restore();
  }
  ctx.setTransform(m);
}

/**
 * The path of one tail slice's wedge: from the crosswise line at q0 to the one at q1, reaching
 * `thick` to either side (more than the piece's half thickness), each end moved `lap` outward so
 * that neighbours overlap without a seam. Where the two lines cross within that reach on the
 * inner side of the bend, the wedge ends at the crossing there.
 */
function wedge(ctx, q0, q1, turn, thick, lap) {
  const side = (q, sign, r) => {
    const nx = -Math.sin(q.a) * sign, ny = Math.cos(q.a) * sign;
    return { x: q.x + nx * r, y: q.y + ny * r };
  };
  const e0 = { x: q0.x - Math.cos(q0.a) * lap, y: q0.y - Math.sin(q0.a) * lap, a: q0.a };
  const e1 = { x: q1.x + Math.cos(q1.a) * lap, y: q1.y + Math.sin(q1.a) * lap, a: q1.a };
  // The inner side: toward which the chain turns (positive turn bends toward +normal).
  const inner = turn > 0 ? 1 : -1;
  const cross = crossing(e0, e1);
  const reach = cross ? Math.hypot(cross.x - e0.x, cross.y - e0.y) : Infinity;
  const pts = [side(e0, -inner, thick), side(e1, -inner, thick)];
  if (reach < thick) pts.push(cross);
  else pts.push(side(e1, inner, thick), side(e0, inner, thick));
  ctx.beginPath();
  ctx.moveTo(pts[0].x, pts[0].y);
  for (const q of pts.slice(1)) ctx.lineTo(q.x, q.y);
  ctx.closePath();
}

/** Where the crosswise lines through two points of a chain meet, or null when they are parallel. */
function crossing(q0, q1) {
  const n0x = -Math.sin(q0.a), n0y = Math.cos(q0.a), n1x = -Math.sin(q1.a), n1y = Math.cos(q1.a);
  const det = n0x * -n1y - n0y * -n1x;
  if (Math.abs(det) < 1e-9) return null;
  const dx = q1.x - q0.x, dy = q1.y - q0.y;
  const t = (dx * -n1y - dy * -n1x) / det;
  return { x: q0.x + t * n0x, y: q0.y + t * n0y };
}

/**
 * Draws a piece centred on (cx, cy), w wide (its height follows the image), turned by ang.
 * @param {CanvasRenderingContext2D} ctx @param {CanvasImageSource & {width: number, height: number}} img
 * @param {number} cx @param {number} cy @param {number} w  rig units @param {number} [ang=0]  rad
 */
export function place(ctx, img, cx, cy, w, ang = 0) {
  const h = (w * img.height) / img.width;
  const m = ctx.getTransform();
  ctx.translate(cx, cy);
  ctx.rotate(ang);
  ctx.drawImage(img, -w / 2, -h / 2, w, h);
  ctx.setTransform(m);
}

/**
 * The line of a closed eye at (u, v) on the head: the usual warm brown, or on a dark coat a pale
 * line, since brown on black fur does not show.
 */
function lidColour(look, u, v) {
  const [r, g, b] = coatAt('head', u, v, look);
  return 0.3 * r + 0.59 * g + 0.11 * b < 110 ? 'rgba(214,204,196,.9)' : 'rgba(110,80,70,.85)';
}

/**
 * Draws both eyes of a head in the head image's own frame (origin at its top-left corner,
 * W × H): the far eye narrow and pulled back toward the near one, which gives the three-quarter
 * face. The far eye takes `eyeL` and the near eye `eyeR`; an unknown colour name is "amber".
 * @param {CanvasRenderingContext2D} ctx @param {{eyeL: string, eyeR: string}} look
 * @param {{eye: number, pupil: number}} p @param {{blink: number, look: {x: number, y: number}}} st
 * @param {{[point: string]: Anchor}} ah  the head's anchor entry
 * @param {number} W @param {number} H  drawn size of the head image
 */
export function eyes(ctx, look, p, st, ah, W, H) {
  const open = Math.min(1, Math.max(0, p.eye * st.blink));
  const dil = Math.min(1, Math.max(0.12, p.pupil));
  const en = point(ah, 'eyeNear', [0.6, 0.38]);
  const ef = point(ah, 'eyeFar', [0.88, 0.37]);
  const rh = 0.082 * W;
  const both = [
    [(en[0] + 0.8 * (ef[0] - en[0])) * W, ef[1] * H, 0.5, look.eyeL],
    [en[0] * W, en[1] * H, 1, look.eyeR],
  ];
  for (const [x, y, factor, name] of both) {
    const rw = 0.072 * W * factor;
    if (open < 0.22) {
      ctx.strokeStyle = lidColour(look, x / W, y / H);
      ctx.lineWidth = 0.018 * W;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.arc(x, y - 0.2 * rh, rw, 0.3, Math.PI - 0.3);
      ctx.stroke();
      continue;
    }
    const lx = st.look.x * 0.3 * rw, ly = st.look.y * 0.25 * rh;
    ctx.save();
    ctx.beginPath();
    ctx.ellipse(x, y, rw, rh * open, 0, 0, TAU);
    ctx.clip();
    ctx.fillStyle = iris(name);
    ctx.fillRect(x - rw, y - rh, 2 * rw, 2 * rh);
    ctx.fillStyle = 'rgba(0,0,0,.12)';
    ctx.fillRect(x - rw, y - rh, 2 * rw, 0.7 * rh);
    ctx.fillStyle = '#2a1d1d';
    ctx.beginPath();
    ctx.ellipse(x + lx, y + ly, rw * (0.22 + 0.55 * dil), 0.9 * rh, 0, 0, TAU);
    ctx.fill();
    ctx.fillStyle = '#fff';
    ctx.beginPath();
    ctx.arc(x + lx + 0.3 * rw, y + ly - 0.35 * rh, 0.28 * rw, 0, TAU);
    ctx.fill();
    ctx.restore();
  }
}

// The row of a lower leg piece where a shank coming down to a paw set flat on the ground ends
// (see legEnd).
const ANKLE = 0.78;
// A lower leg tilted further than this from upright puts its paw down flat instead of turning it.
const FLAT_TILT = 0.6;
// How near the ground (rig units above it) a foot must be for its paw to be put down flat.
const FLAT_REACH = 3.5;

// Alpha from which a pixel counts as part of the figure where it meets the ground.
const FIRM_ALPHA = 128;
const bottoms = new WeakMap();

/**
 * Takes the measures the drawing takes of a made surface, so that the drawing that first shows it
 * finds them taken.
 * @param {HTMLCanvasElement} img
 */
function measurePiece(img) {
  bottomsOf(img);
  depthOf((g) => g.drawImage(img, 0, 0));
}

/** Per column of an image, the bottom edge of its firm pixels (image rows), -1 for none. */
function bottomsOf(img) {
  let b = bottoms.get(img);
  if (b) return b;
  const W = img.width, H = img.height;
  const d = img.getContext('2d').getImageData(0, 0, W, H).data;
  b = new Int32Array(W).fill(-1);
  for (let y = 0, i = 3; y < H; y++) {
    for (let x = 0; x < W; x++, i += 4) if (d[i] >= FIRM_ALPHA) b[x] = y + 1;
  }
  bottoms.set(img, b);
  return b;
}

/**
 * How low (rig y, down positive) the firm pixels of an image reach when it is drawn into the
 * rectangle (rx, ry, rw, rh) of a frame moved to (ox, oy) and turned by ang.
 */
function lowest(img, ox, oy, ang, rx, ry, rw, rh) {
  const b = bottomsOf(img), sin = Math.sin(ang), cos = Math.cos(ang);
  const kx = rw / img.width, ky = rh / img.height;
  let low = -Infinity;
  for (let x = 0; x < b.length; x++) {
    if (b[x] < 0) continue;
    const y = oy + (rx + (x + 0.5) * kx) * sin + (ry + b[x] * ky) * cos;
    if (y > low) low = y;
  }
  return low;
}

// Height above the ground over which a piece that would sink below it is pressed together.
const PRESS = 12;

/**
 * Draws a piece (draw(ctx) in the rig frame) whose firm pixels reach down to `low`: as it is
 * when that is above the ground; otherwise its part lower than PRESS above the ground is pressed
 * together until it rests on the ground, as a body lying or sitting on the floor flattens, and
 * the part above is left as it is.
 */
function onGround(ctx, low, draw) {
  if (!(low > 0)) {
    draw(ctx);
    return;
  }
  const k = PRESS / (PRESS + low);
  ctx.save();
  ctx.beginPath();
  ctx.rect(-1e3, -PRESS, 2e3, 1e3);
  ctx.clip();
  ctx.translate(0, -PRESS);
  ctx.scale(1, k);
  ctx.translate(0, PRESS);
  draw(ctx);
  ctx.restore();
  // The upper part reaches a little over the line so the two meet without a seam.
  ctx.save();
  ctx.beginPath();
  ctx.rect(-1e3, -1e3, 2e3, 1e3 - PRESS + 0.5);
  ctx.clip();
  draw(ctx);
  ctx.restore();
}

/** A point moved up until a limb w wide running along dir reaches no lower than the ground. */
function aboveGround(pt, dir, w) {
  const len = Math.hypot(dir.x, dir.y) || 1;
  const low = -(w / 2) * Math.abs(dir.x / len);
  return pt.y > low ? { x: pt.x, y: low } : pt;
}

/**
 * Where the paw of a lower leg piece lies flat on the ground with its upright axis at x: the
 * piece's rectangle at the size it has on a leg standing upright at its natural length, its
 * lowest firm pixels on the ground, and the ankle on its axis, where a shank coming down to it
 * ends.
 */
function pawPlace(parts, name, paw, x, m, width) {
  const el = entryOf(parts, name);
  const top = point(el, 'upperJoint', [0.5, 0.1]), sole = point(el, 'sole', [0.6, 1]);
  const H = (m.legL + 0.8) / Math.max(0.05, sole[1] - top[1]);
  // The lowest firm row of the paw stands on the ground.
  const y0 = -(Math.max(...bottomsOf(paw)) / paw.height) * H;
  return { top, x0: x - top[0] * width, y0, H, ankle: { x, y: y0 + ANKLE * H } };
}

/**
 * A lower leg piece lying flat on the ground at x; with `from` (the knee or elbow), its shank
 * stretched from there to the ankle, under the paw's soft top.
 */
function flatPaw(ctx, parts, name, look, far, from, x, m, width) {
  const paw = legEnd(parts, name, look, far, 'paw');
  const at = pawPlace(parts, name, paw, x, m, width);
  if (from) {
    const dir = { x: at.ankle.x - from.x, y: at.ankle.y - from.y };
    seg(ctx, legEnd(parts, name, look, far, 'shank'), at.top, [at.top[0], ANKLE],
      aboveGround(from, dir, width), aboveGround(at.ankle, dir, width), width);
  }
  ctx.drawImage(paw, at.x0, at.y0, width, at.H);
}

/**
 * One leg of the rig, both pieces tinted for its side; nothing while the paws are tucked. A
 * paw on the ground lies flat on it whatever the angle of its leg, and no joint sinks below it.
 */
function leg(ctx, parts, L, far, front, p, look, m) {
  if (p.tuck > 0.5) return;
  const lo = front ? 'leg-front-lower' : 'leg-hind-lower';
  const wl = front ? LW.fl : LW.hl;
  if (!front && p.haunch > 0.5) {
    // Folded under the haunch: the thigh is the haunch, and of the rest only the paw shows,
    // lying flat on the ground just ahead of the foot point.
    flatPaw(ctx, parts, lo, look, far, null, L.foot.x + 2, m, wl);
    return;
  }
  const up = front ? 'leg-front-upper' : 'leg-hind-upper';
  const wu = front ? LW.fu : LW.hu;
  const eu = entryOf(parts, up), el = entryOf(parts, lo);
  const dx = L.foot.x - L.joint.x, dy = L.foot.y - L.joint.y;
  const flat = L.foot.y > -FLAT_REACH && Math.abs(Math.atan2(dx, dy)) > FLAT_TILT;
  // A knee or elbow the rig puts under the ground is raised onto it, and the upper piece with
  // it until none of it is below the line.
  const U0 = point(eu, 'upperJoint', [0.5, 0.1]), U1 = point(eu, 'lowerJoint', [0.5, 0.9]);
  const uimg = tint(parts, up, look, far);
  let root = L.root, joint = aboveGround(L.joint, { x: L.joint.x - L.root.x, y: L.joint.y - L.root.y }, wu);
  const len = Math.hypot(joint.x - root.x, joint.y - root.y), HU = len / Math.max(0.05, U1[1] - U0[1]);
  const sunk = lowest(uimg, root.x, root.y, Math.atan2(joint.y - root.y, joint.x - root.x) - Math.PI / 2,
    -U0[0] * wu, -U0[1] * HU, wu, HU);
  // Raised by no more than its width: a piece reaching deeper than that is stretched far past
  // its joint by its anchors, and lifting it would tear the leg off the body.
  if (sunk > 0 && sunk < wu) {
    root = { x: root.x, y: root.y - sunk };
    joint = { x: joint.x, y: joint.y - sunk };
  }
  seg(ctx, uimg, U0, U1, root, joint, wu);
  if (flat) {
    flatPaw(ctx, parts, lo, look, far, joint, L.foot.x, m, wl);
    return;
  }
  // The sole reaches a little below the foot point so the paw sits on the ground line; a paw
  // turned with its leg is raised until no corner of it is under the line.
  const img = tint(parts, lo, look, far), A0 = point(el, 'upperJoint', [0.5, 0.1]), A1 = point(el, 'sole', [0.6, 1]);
  const foot = { x: L.foot.x, y: L.foot.y + 0.8 };
  const H = Math.hypot(foot.x - joint.x, foot.y - joint.y) / Math.max(0.05, A1[1] - A0[1]);
  const ang = Math.atan2(foot.y - joint.y, foot.x - joint.x) - Math.PI / 2;
  const sink = lowest(img, joint.x, joint.y, ang, -A0[0] * wl, -A0[1] * H, wl, H);
  if (sink > 0) foot.y -= sink;
  seg(ctx, img, A0, A1, joint, foot, wl);
}

/** The body between the leg roots, turned with the body axis; breathing stretches its height. */
function bodyPiece(ctx, parts, B, look, breathe) {
  const ang = Math.atan2(B.f.y, B.f.x);
  const ab = entryOf(parts, 'body');
  const hind = point(ab, 'hindHip', [0.23, 0.6]), front = point(ab, 'frontHip', [0.92, 0.6]);
  const img = tint(parts, 'body', look, false);
  const bw = Math.hypot(B.rootF.x - B.rootH.x, B.rootF.y - B.rootH.y) / (front[0] - hind[0]);
  const bh = ((bw * img.height) / img.width) * (1 + breathe);
  onGround(ctx, lowest(img, B.rootH.x, B.rootH.y, ang, -hind[0] * bw, -hind[1] * bh, bw, bh), (g) => {
    const m = g.getTransform();
    g.translate(B.rootH.x, B.rootH.y);
    g.rotate(ang);
    g.drawImage(img, -hind[0] * bw, -hind[1] * bh, bw, bh);
    g.setTransform(m);
  });
}

/** A piece placed by its centre (as `place` does), pressed together where it would sink into the ground. */
function placeOnGround(ctx, img, cx, cy, w, ang = 0) {
  const h = (w * img.height) / img.width;
  onGround(ctx, lowest(img, cx, cy, ang, -w / 2, -h / 2, w, h), (g) => place(g, img, cx, cy, w, ang));
}

/** A piece placed by its centre (as `place` does), raised where it would sink into the ground. */
function placeAbove(ctx, img, cx, cy, w, ang = 0) {
  const h = (w * img.height) / img.width;
  place(ctx, img, cx, cy - Math.max(0, lowest(img, cx, cy, ang, -w / 2, -h / 2, w, h)), w, ang);
}

/** An ear whose base (its `attach` point ea) sits on the head's ear point `at`. */
function ear(ctx, img, at, ea, hw, hh, w, rot) {
  const h = (w * img.height) / img.width;
  const m = ctx.getTransform();
  ctx.translate((at[0] - 0.5) * hw, (at[1] - 0.5) * hh);
  ctx.rotate(rot);
  ctx.drawImage(img, -ea[0] * w, -ea[1] * h, w, h);
  ctx.setTransform(m);
}

/**
 * Where the near ear, at the back of the three-quarter head, sits: its anchor, or for a head
 * tilted far back a point moved from it toward the far ear, so that it stays on top of the head.
 */
function nearEarAt(ah, p) {
  const near = point(ah, 'earNear', [0.3, 0.27]), far = point(ah, 'earFar', [0.78, 0.26]);
  const t = backEarSlide(p);
  return [near[0] + t * (far[0] - near[0]), near[1] + t * (far[1] - near[1])];
}

/** Head, ruff and ears as one group about the head point hp, turned with the head; eyes and mouth in the head's frame. */
function headGroup(ctx, parts, hp, p, m, look, st) {
  const hname = look.face === 'flat' ? 'head-flat' : 'head-normal';
  const ah = entryOf(parts, hname);
  const himg = tint(parts, hname, look, false);
  const hw = 2.35 * m.headR, hh = (hw * himg.height) / himg.width;
  const m0 = ctx.getTransform();
  ctx.translate(hp.x, hp.y);
  ctx.rotate(-(p.tilt + 0.25 * p.ba));

  if (parts.hair === 'long') {
    // In the rig's frame, so that a ruff the head's turn swings under the ground rests on it.
    const ang = -(p.tilt + 0.25 * p.ba), x = -0.12 * hw, y = 0.32 * hh;
    const inHead = ctx.getTransform();
    ctx.setTransform(m0);
    placeOnGround(ctx, tint(parts, 'ruff', look, false), hp.x + x * Math.cos(ang) - y * Math.sin(ang),
      hp.y + x * Math.sin(ang) + y * Math.cos(ang), 1.05 * hw, ang);
    ctx.setTransform(inHead);
  }

  const fold = look.ears === 'fold';
  const ename = fold ? 'ear-fold' : 'ear-up';
  const earW = (fold ? 0.36 : 0.34) * hw;
  const earBack = 0.6 * Math.max(0, p.ear) + (st.earTwitch ? 0.2 : 0);
  const ea = point(entryOf(parts, ename), 'attach', [0.55, 0.96]);
  ear(ctx, tint(parts, ename, look, true), point(ah, 'earFar', [0.78, 0.26]), ea, hw, hh,
    0.85 * earW, (fold ? 0.25 : 0.3) + 0.5 * earBack);

  ctx.drawImage(himg, -hw / 2, -hh / 2, hw, hh);

  ctx.translate(-hw / 2, -hh / 2);
  eyes(ctx, look, p, st, ah, hw, hh);
  if (p.mouth > 0.12 || st.tongue) {
    const nt = point(ah, 'noseTip', [0.87, 0.62]);
    ctx.fillStyle = p.mouth > 0.12 ? '#9b4b55' : '#f2a3a8';
    ctx.beginPath();
    ctx.ellipse(nt[0] * hw - 0.02 * hw, nt[1] * hh + 0.09 * hh, 0.05 * hw, hh * (0.03 + 0.08 * p.mouth), 0, 0, TAU);
    ctx.fill();
  }
  ctx.translate(hw / 2, hh / 2);

  ear(ctx, tint(parts, ename, look, false), nearEarAt(ah, p), ea, hw, hh, earW, (fold ? -0.2 : -0.3) - earBack);
  ctx.setTransform(m0);
}

// The cat's pieces for one frame, as drawing functions in rig units: `figure` all but the head
// (breathing as `breathe` says), `head` the head group at a head point, `legs` the legs as the
// figure draws them.
function pieces(rig, p, m, look, st, parts) {
  const { B, legs } = rig;
  const front = tailInFront(rig, p);
  const thick = parts.hair === 'long' ? 17 : 10;
  // The rig lets a tail down to the ground as far as the thinner tail of the shapes; this one is
  // thicker and lies on the ground instead.
  const tailPts = rig.tail.map((q) => (q.y > -TAIL_REST * thick ? { x: q.x, y: -TAIL_REST * thick } : q));
  const tail = (g) => strip(g, tint(parts, 'tail', look, false), tailPts, thick);
  const farLegs = (g) => {
    leg(g, parts, legs.hf, true, false, p, look, m);
    leg(g, parts, legs.ff, true, true, p, look, m);
  };
  const figure = (g, breathe = st.breathe) => {
    if (!front) tail(g);
    farLegs(g);
    bodyPiece(g, parts, B, look, breathe);
    leg(g, parts, legs.hn, false, false, p, look, m);
    if (p.haunch > 0.5) {
      placeAbove(g, tint(parts, 'haunch', look, false), B.H.x + 4 * B.f.x,
        Math.min(B.H.y + 0.25 * m.R, -0.8 * m.R), 2.1 * m.R, Math.atan2(B.f.y, B.f.x) / 2);
    }
    if (p.tuck > 0.5) placeAbove(g, tint(parts, 'paw-tucked', look, false), B.rootF.x + 4, -3, 13);
    if (front) tail(g);
    leg(g, parts, legs.fn, false, true, p, look, m);
  };
  return {
    figure,
    head: (g, hp) => headGroup(g, parts, hp, p, m, look, st),
    legs: (g) => {
      farLegs(g);
      leg(g, parts, legs.hn, false, false, p, look, m);
      leg(g, parts, legs.fn, false, true, p, look, m);
    },
  };
}

// The pieces as the ground rule measures them, breathing as `breathe` says.
function spriteFigure(cat, rig, p, st, breathe) {
  return {
    body: (g) => cat.figure(g, breathe),
    head: cat.head,
    legs: cat.legs,
    feet: drawnFeet(rig, p),
    face: [p.tilt, p.ba, p.ear, p.mouth, st.earTwitch, st.tongue],
  };
}

/**
 * Draws one posed cat from the tinted pieces of a part set. Same call as `drawCat` plus the
 * part set: the canvas is already at the cat's ground point, scaled and mirrored, and this
 * draws in rig units. Changes nothing but the canvas and the set's tint cache, which grows. At
 * most 57 images (40 of them tail slices; 53 standing) and a few shapes per call.
 * @param {CanvasRenderingContext2D} ctx
 * @param {object} rig  solved skeleton @param {object} p  the frame's pose
 * @param {{bodyLen: number, R: number, headR: number}} m  metrics
 * @param {object} look @param {object} st  animation state @param {PartSet} parts
 * @param {import('./draw.js').Ground|null} [ground]  the stand on the ground that the cat's
 *   owner settled for this frame (see `settleCatSprites`); without it the figure is measured
 *   afresh
 */
export function drawCatSprites(ctx, rig, p, m, look, st, parts, ground = null) {
  drawShadow(ctx, p.cx, 0.72 * m.bodyLen, st.air, 'rgba(0,0,0,0.14)');
  const cat = pieces(rig, p, m, look, st, parts);
  const { rise, head: hp, flat } = ground ? keptPlace(ground, st.air)
    : measuredPlace(st.air, rig.head, spriteFigure(cat, rig, p, st, st.breathe));
  ctx.save();
  ctx.translate(0, -rise);
  if (flat) clipToGround(ctx, rise);
  cat.figure(ctx);
  cat.head(ctx, hp);
  if (st.purr > 0) drawPurrHeart(ctx, hp, st);
  ctx.restore();
}

/**
 * Moves the stand on the ground kept in `ground` on to this frame of a cat drawn from a part
 * set (see `settle` in draw.js): the owner's step before it draws the frame with
 * `drawCatSprites`. Same arguments as `drawCatSprites` but the canvas.
 * @param {import('./draw.js').Ground} ground  its `pose` and `step` set for this frame
 */
export function settleCatSprites(ground, rig, p, m, look, st, parts) {
  // A measure kept over many frames is taken at rest between two breaths.
  settle(ground, st.air, rig.head, spriteFigure(pieces(rig, p, m, look, st, parts), rig, p, st, 0));
}
