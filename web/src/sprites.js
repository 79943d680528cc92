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

import { clipToGround, drawnFeet, drawPurrHeart, drawShadow, iris, settle } from './draw.js';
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
// Loading and trimming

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
// Coat tinting

const rgb = (r, g, b) => Object.freeze([r, g, b]);

/** Coat colours of the image parts (their own values; the vector drawing has others). */
const COAT = Object.freeze({
  white: { base: rgb(255, 252, 247), stripe: rgb(236, 226, 212) },
  cream: { base: rgb(250, 226, 194), stripe: rgb(236, 198, 150) },
  gray: { base: rgb(178, 183, 192), stripe: rgb(138, 143, 154) },
  cheese: { base: rgb(246, 186, 122), stripe: rgb(226, 140, 70) },
  black: { base: rgb(86, 82, 92), stripe: rgb(70, 66, 76) },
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
          if (v > 0.62 && u > 0.55) return light;
          return v < 0.32 && u > 0.35 && u < 0.75 && stripeAt(u, 9, 0.4) ? stripe : base;
        };
      }
      return () => base;
    }
    case 'tuxedo': {
      if (part === 'body') return (u, v) => (blob(u, v, 0.95, 0.75, 0.32, 0.55) || v > 0.82 ? WHITE : base);
      if (part.endsWith('lower') || part === 'paw-tucked') return () => WHITE;
      if (head) {
        return (u, v) => (blob(u, v, 0.86, 0.78, 0.36, 0.34) || blob(u, v, 0.8, 0.42, 0.06, 0.3)
          ? WHITE : base);
      }
      if (part === 'ruff') return (u, v) => (v > 0.25 ? WHITE : base);
      return () => base;
    }
    case 'patches': {
      if (part === 'body') {
        return (u, v) => {
          if (blob(u, v, 0.12, 0.35, 0.12, 0.2)) return CREAM_PATCH;
          return blob(u, v, 0.3, 0.18, 0.4, 0.5) || blob(u, v, 0.72, 0.12, 0.22, 0.35) ? base : WHITE;
        };
      }
      if (part === 'tail' || part.startsWith('ear')) return () => base;
      if (part === 'haunch') return (u, v) => (v < 0.45 ? base : WHITE);
      if (head) {
        return (u, v) => {
          if (blob(u, v, 0.55, 0.1, 0.06, 0.25)) return CREAM_PATCH;
          return blob(u, v, 0.32, 0.2, 0.45, 0.42) || blob(u, v, 0.78, 0.05, 0.25, 0.2) ? base : WHITE;
        };
      }
      return () => WHITE;
    }
    default:
      return () => base;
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

/**
 * Colours the RGBA pixels of one piece in place (not premultiplied, row order, W × H): the
 * coat is multiplied into every pixel with alpha above 0 except pink ones (nose, insides of the
 * ears), which keep their colour; the far side is darkened by 0.86 throughout. Alpha is kept.
 * `data` is a Uint8ClampedArray, whose stores round to the nearest integer with halves to even
 * and clamp to 0 to 255: exactly the rounding the tinted channels need.
 * @param {Uint8ClampedArray} data @param {number} W @param {number} H
 * @param {string} name  part name @param {{coat: string, pattern: string}} look
 * @param {boolean} far
 */
export function tintPixels(data, W, H, name, look, far) {
  const shade = far ? FAR_SHADE : 1;
  const paint = painter(name, look);
  for (let y = 0, i = 0; y < H; y++) {
    const v = y / H;
    for (let x = 0; x < W; x++, i += 4) {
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
      const c = paint(x / W, v);
      data[i] = r * c[0] / 255 * shade;
      data[i + 1] = g * c[1] / 255 * shade;
      data[i + 2] = b * c[2] / 255 * shade;
    }
  }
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
  const key = `${name}|${look.coat}|${look.pattern}|${far ? 1 : 0}`;
  const hit = parts.tinted.get(key);
  if (hit) return hit;
  const src = parts.imgs[name];
  const W = src.width, H = src.height;
  const px = src.getContext('2d').getImageData(0, 0, W, H);
  tintPixels(px.data, W, H, name, look, far);
  const out = surface(W, H);
  out.getContext('2d').putImageData(px, 0, 0);
  parts.tinted.set(key, out);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Placing the pieces along the skeleton

const TAU = Math.PI * 2;
const SLICES = 40;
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
  const sw = img.width / SLICES;
  const m = ctx.getTransform();
  let i = 1;
  for (let k = 0; k < SLICES; k++) {
    const s0 = (k / SLICES) * total, s1 = ((k + 1) / SLICES) * total, s = (s0 + s1) / 2;
    while (i < p.length - 1 && L[i] < s) i++;
    const a = p[i - 1], b = p[i];
    const t = (s - L[i - 1]) / (L[i] - L[i - 1] || 1);
    const w = 1.2 * (s1 - s0);
    ctx.setTransform(m);
    ctx.translate(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    ctx.rotate(Math.atan2(b.y - a.y, b.x - a.x));
    ctx.drawImage(img, k * sw, 0, sw, img.height, -w / 2, -thick / 2, w, thick);
  }
  ctx.setTransform(m);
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
      ctx.strokeStyle = 'rgba(110,80,70,.85)';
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

/** One leg of the rig, both pieces tinted for its side; nothing while the paws are tucked. */
function leg(ctx, parts, L, far, front, p, look) {
  if (p.tuck > 0.5) return;
  if (!front && p.haunch > 0.5) {
    // Folded under the haunch: only the paw shows, pointing forward and a little down.
    place(ctx, tint(parts, 'leg-hind-lower', look, far), L.foot.x + 2, L.foot.y - 3, 9, -Math.PI / 2 + 0.15);
    return;
  }
  const up = front ? 'leg-front-upper' : 'leg-hind-upper';
  const lo = front ? 'leg-front-lower' : 'leg-hind-lower';
  const eu = entryOf(parts, up), el = entryOf(parts, lo);
  seg(ctx, tint(parts, up, look, far), point(eu, 'upperJoint', [0.5, 0.1]), point(eu, 'lowerJoint', [0.5, 0.9]),
    L.root, L.joint, front ? LW.fu : LW.hu);
  // The sole reaches a little below the foot point so the paw sits on the ground line.
  seg(ctx, tint(parts, lo, look, far), point(el, 'upperJoint', [0.5, 0.1]), point(el, 'sole', [0.6, 1]),
    L.joint, { x: L.foot.x, y: L.foot.y + 0.8 }, front ? LW.fl : LW.hl);
}

/** The body between the leg roots, turned with the body axis; breathing stretches its height. */
function bodyPiece(ctx, parts, B, look, breathe) {
  const ang = Math.atan2(B.f.y, B.f.x);
  const ab = entryOf(parts, 'body');
  const hind = point(ab, 'hindHip', [0.23, 0.6]), front = point(ab, 'frontHip', [0.92, 0.6]);
  const img = tint(parts, 'body', look, false);
  const bw = Math.hypot(B.rootF.x - B.rootH.x, B.rootF.y - B.rootH.y) / (front[0] - hind[0]);
  const bh = ((bw * img.height) / img.width) * (1 + breathe);
  const m = ctx.getTransform();
  ctx.translate(B.rootH.x, B.rootH.y);
  ctx.rotate(ang);
  ctx.drawImage(img, -hind[0] * bw, -hind[1] * bh, bw, bh);
  ctx.setTransform(m);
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

/** Head, ruff and ears as one group about the head point hp, turned with the head; eyes and mouth in the head's frame. */
function headGroup(ctx, parts, hp, p, m, look, st) {
  const hname = look.face === 'flat' ? 'head-flat' : 'head-normal';
  const ah = entryOf(parts, hname);
  const himg = tint(parts, hname, look, false);
  const hw = 2.35 * m.headR, hh = (hw * himg.height) / himg.width;
  const m0 = ctx.getTransform();
  ctx.translate(hp.x, hp.y);
  ctx.rotate(-(p.tilt + 0.25 * p.ba));

  if (parts.hair === 'long') place(ctx, tint(parts, 'ruff', look, false), -0.12 * hw, 0.32 * hh, 1.05 * hw);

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

  ear(ctx, tint(parts, ename, look, false), point(ah, 'earNear', [0.3, 0.27]), ea, hw, hh,
    earW, (fold ? -0.2 : -0.3) - earBack);
  ctx.setTransform(m0);
}

/**
 * Draws one posed cat from the tinted pieces of a part set. Same call as `drawCat` plus the
 * part set: the canvas is already at the cat's ground point, scaled and mirrored, and this
 * draws in rig units. Keeps no state; only the set's tint cache grows. At most 53 images
 * (40 of them tail slices) and a few shapes per call.
 * @param {CanvasRenderingContext2D} ctx
 * @param {object} rig  solved skeleton @param {object} p  the frame's pose
 * @param {{bodyLen: number, R: number, headR: number}} m  metrics
 * @param {object} look @param {object} st  animation state @param {PartSet} parts
 */
export function drawCatSprites(ctx, rig, p, m, look, st, parts) {
  const { B, legs } = rig;

  drawShadow(ctx, p.cx, 0.72 * m.bodyLen, st.air, 'rgba(0,0,0,0.14)');

  const front = tailInFront(rig, p);
  const tail = (g) => strip(g, tint(parts, 'tail', look, false), rig.tail, parts.hair === 'long' ? 17 : 10);
  const farLegs = (g) => {
    leg(g, parts, legs.hf, true, false, p, look);
    leg(g, parts, legs.ff, true, true, p, look);
  };
  const figure = (g) => {
    if (!front) tail(g);
    farLegs(g);
    bodyPiece(g, parts, B, look, st.breathe);
    leg(g, parts, legs.hn, false, false, p, look);
    if (p.haunch > 0.5) {
      place(g, tint(parts, 'haunch', look, false), B.H.x + 4 * B.f.x,
        Math.min(B.H.y + 0.25 * m.R, -0.8 * m.R), 2.1 * m.R, Math.atan2(B.f.y, B.f.x) / 2);
    }
    if (p.tuck > 0.5) place(g, tint(parts, 'paw-tucked', look, false), B.rootF.x + 4, -3, 13);
    if (front) tail(g);
    leg(g, parts, legs.fn, false, true, p, look);
  };
  const head = (g, hp) => headGroup(g, parts, hp, p, m, look, st);
  const { rise, head: hp, flat } = settle(st.air, rig.head, {
    body: figure,
    head,
    legs: (g) => {
      farLegs(g);
      leg(g, parts, legs.hn, false, false, p, look);
      leg(g, parts, legs.fn, false, true, p, look);
    },
    feet: drawnFeet(rig, p),
  });

  ctx.save();
  ctx.translate(0, -rise);
  if (flat) clipToGround(ctx, rise);
  figure(ctx);
  head(ctx, hp);
  if (st.purr > 0) drawPurrHeart(ctx, hp, st);
  ctx.restore();
}
