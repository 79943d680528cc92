// Helpers the pieces share: seeded randomness and noise, outlines, distance fields, and the
// fitting loop that makes each figure's box of visible pixels exactly the size the table asks.
import { createCanvas } from '@napi-rs/canvas';
import { ALPHA_EDGE } from './table.mjs';

export { createCanvas };

/** A seeded generator of numbers in [0, 1): every run paints the same pixels. */
export function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x9e3779b9) >>> 0;
    let t = s ^ (s >>> 16);
    t = Math.imul(t, 0x21f0aaad);
    t ^= t >>> 15;
    t = Math.imul(t, 0x735a2d97);
    t ^= t >>> 15;
    return (t >>> 0) / 4294967296;
  };
}

function hash(ix, iy, seed) {
  let h = Math.imul(ix, 0x27d4eb2d) ^ Math.imul(iy, 0x165667b1) ^ Math.imul(seed, 0x9e3779b1);
  h = Math.imul(h ^ (h >>> 15), 0x85ebca6b);
  h = Math.imul(h ^ (h >>> 13), 0xc2b2ae35);
  return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

/** Smooth value noise in [0, 1] on a lattice `cell` units apart. */
export function noise(x, y, cell, seed) {
  const fx = x / cell, fy = y / cell;
  const ix = Math.floor(fx), iy = Math.floor(fy);
  let tx = fx - ix, ty = fy - iy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
  const c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
  return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}

export const clamp = (x, lo, hi) => Math.max(lo, Math.min(hi, x));
export const lerp = (a, b, t) => a + (b - a) * t;
export const smoothstep = (a, b, x) => {
  const t = clamp((x - a) / (b - a), 0, 1);
  return t * t * (3 - 2 * t);
};
/** A soft round hill: amp at (cx, cy), falling to 0 at the ellipse of half-axes rx, ry. */
export function hill(x, y, cx, cy, rx, ry, amp = 1) {
  const q = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2;
  return q >= 1 ? 0 : amp * (1 - q) * (1 - q);
}
/** Distance from (x, y) to the segment a–b, and where along it (0..1) the nearest point lies. */
export function segDist(x, y, a, b) {
  const dx = b[0] - a[0], dy = b[1] - a[1];
  const t = clamp(((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy || 1), 0, 1);
  return [Math.hypot(a[0] + t * dx - x, a[1] + t * dy - y), t];
}

/** A closed Catmull-Rom curve through the points, as a polygon of `per` points per span. */
export function closedCurve(pts, per = 20) {
  const n = pts.length, out = [];
  for (let i = 0; i < n; i++) {
    const p0 = pts[(i + n - 1) % n], p1 = pts[i], p2 = pts[(i + 1) % n], p3 = pts[(i + 2) % n];
    for (let k = 0; k < per; k++) {
      const t = k / per, t2 = t * t, t3 = t2 * t;
      const f = (a, b, c, d) => 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
      out.push([f(p0[0], p1[0], p2[0], p3[0]), f(p0[1], p1[1], p2[1], p3[1])]);
    }
  }
  return out;
}

/** An open Catmull-Rom curve through the points (ends repeated). */
export function openCurve(pts, per = 20) {
  const n = pts.length, out = [];
  for (let i = 0; i < n - 1; i++) {
    const p0 = pts[Math.max(0, i - 1)], p1 = pts[i], p2 = pts[i + 1], p3 = pts[Math.min(n - 1, i + 2)];
    for (let k = 0; k < per; k++) {
      const t = k / per, t2 = t * t, t3 = t2 * t;
      const f = (a, b, c, d) => 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
      out.push([f(p0[0], p1[0], p2[0], p3[0]), f(p0[1], p1[1], p2[1], p3[1])]);
    }
  }
  out.push(pts[n - 1]);
  return out;
}

/** Signed area of a polygon: positive when it runs clockwise on screen (y down). */
function area(poly) {
  let s = 0;
  for (let i = 0; i < poly.length; i++) {
    const [x0, y0] = poly[i], [x1, y1] = poly[(i + 1) % poly.length];
    s += x0 * y1 - x1 * y0;
  }
  return s / 2;
}

/**
 * Points `step` apart along a closed polygon, each with its outward unit normal and its
 * place along the outline (0..1).
 */
export function alongOutline(poly, step) {
  const dir = area(poly) > 0 ? 1 : -1;
  const lens = [];
  let total = 0;
  for (let i = 0; i < poly.length; i++) {
    const a = poly[i], b = poly[(i + 1) % poly.length];
    const l = Math.hypot(b[0] - a[0], b[1] - a[1]);
    lens.push(l);
    total += l;
  }
  const out = [];
  let i = 0, start = 0;
  for (let s = 0; s < total; s += step) {
    while (start + lens[i] < s) start += lens[i++];
    const a = poly[i], b = poly[(i + 1) % poly.length], l = lens[i] || 1;
    const t = (s - start) / l, tx = (b[0] - a[0]) / l, ty = (b[1] - a[1]) / l;
    out.push({ x: a[0] + t * (b[0] - a[0]), y: a[1] + t * (b[1] - a[1]), nx: ty * dir, ny: -tx * dir, at: s / total });
  }
  return out;
}

export function tracePath(ctx, poly, close = true) {
  ctx.beginPath();
  ctx.moveTo(poly[0][0], poly[0][1]);
  for (let i = 1; i < poly.length; i++) ctx.lineTo(poly[i][0], poly[i][1]);
  if (close) ctx.closePath();
}

// Squared distances along one line to the nearest zero of f (f holds 0 or a large number),
// by the lower envelope of parabolas.
function envelope(f, n, d, v, z) {
  let k = 0;
  v[0] = 0;
  z[0] = -Infinity;
  z[1] = Infinity;
  for (let q = 1; q < n; q++) {
    let s = ((f[q] + q * q) - (f[v[k]] + v[k] * v[k])) / (2 * q - 2 * v[k]);
    while (s <= z[k]) {
      k--;
      s = ((f[q] + q * q) - (f[v[k]] + v[k] * v[k])) / (2 * q - 2 * v[k]);
    }
    k++;
    v[k] = q;
    z[k] = s;
    z[k + 1] = Infinity;
  }
  k = 0;
  for (let q = 0; q < n; q++) {
    while (z[k + 1] < q) k++;
    d[q] = (q - v[k]) ** 2 + f[v[k]];
  }
}

function distanceTo(isSeed, W, H) {
  const BIG = 1e10, g = new Float64Array(W * H), n = Math.max(W, H);
  const f = new Float64Array(n), d = new Float64Array(n), v = new Int32Array(n), z = new Float64Array(n + 1);
  for (let i = 0; i < W * H; i++) g[i] = isSeed[i] ? 0 : BIG;
  for (let x = 0; x < W; x++) {
    for (let y = 0; y < H; y++) f[y] = g[y * W + x];
    envelope(f, H, d, v, z);
    for (let y = 0; y < H; y++) g[y * W + x] = d[y];
  }
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) f[x] = g[y * W + x];
    envelope(f, W, d, v, z);
    for (let x = 0; x < W; x++) g[y * W + x] = d[x];
  }
  return g;
}

/** Distance in pixels to the edge of a coverage mask: positive inside, negative outside. */
export function signedDistance(mask, W, H) {
  const inside = new Uint8Array(W * H), outside = new Uint8Array(W * H);
  for (let i = 0; i < W * H; i++) (mask[i * 4 + 3] >= 128 ? inside : outside)[i] = 1;
  const toInside = distanceTo(inside, W, H), toOutside = distanceTo(outside, W, H);
  const sd = new Float32Array(W * H);
  for (let i = 0; i < W * H; i++) sd[i] = inside[i] ? Math.sqrt(toOutside[i]) - 0.5 : 0.5 - Math.sqrt(toInside[i]);
  return sd;
}

/** Box of the pixels whose alpha is above 24, or null when there is none. */
export function alphaBox(rgba, W, H) {
  let x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if (rgba[(y * W + x) * 4 + 3] > ALPHA_EDGE) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  return x1 < 0 ? null : { x0, y0, x1, y1, w: x1 - x0 + 1, h: y1 - y0 + 1 };
}

/**
 * Paints a piece so that its box of alpha above 24 has exactly the table's size and place.
 *
 * Design units are pixels of the wanted box (T maps them into the stored image). A piece places
 * its features with at(u, v), the point at the fraction (u, v) of the box, so they land on their
 * anchors; it draws its silhouette through frame(u, v), the same fractions of a box set in from
 * the wanted one by the fur that grows past the silhouette. The loop moves the four sides of that
 * frame until the tips of the fur overshoot the wanted box by a pixel or few on every side; those
 * faint tips beyond it are then brought down to alpha 24, where they count as margin.
 *
 * @param {{key: string, stored: number[], box: number[], overhang?: number, render: Function}} piece
 * @returns {{rgba: Uint8ClampedArray, inset: number[], passes: number}}
 */
export function paintFitted(piece, log = () => {}) {
  const [W, H] = piece.stored, [BW, BH] = piece.box;
  const left = Math.floor((W - BW) / 2), top = Math.floor((H - BH) / 2);
  const want = { x0: left, y0: top, x1: left + BW - 1, y1: top + BH - 1 };
  const T = { sx: 1, sy: 1, ox: left, oy: top };
  const at = (u, v) => [u * BW, v * BH];
  const over = 3; // aim a little past the wanted box on every side
  let inset = [0, 0, 0, 0].map(() => piece.overhang ?? 12); // left, top, right, bottom
  for (let pass = 1; pass <= 20; pass++) {
    const [l, t, r, b] = inset;
    const frame = (u, v) => [l + u * (BW - l - r), t + v * (BH - t - b)];
    const canvas = createCanvas(W, H), ctx = canvas.getContext('2d');
    ctx.setTransform(1, 0, 0, 1, T.ox, T.oy);
    piece.render(ctx, T, at, frame);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const rgba = ctx.getImageData(0, 0, W, H).data;
    const got = alphaBox(rgba, W, H);
    if (!got) throw new Error(`${piece.key}: nothing painted`);
    const spill = [want.x0 - got.x0, want.y0 - got.y0, got.x1 - want.x1, got.y1 - want.y1];
    log(`pass ${pass}: inset ${inset.map((x) => x.toFixed(1)).join(' ')}, spill ${spill.join(' ')}`);
    if (spill.every((s) => s >= 0 && s <= 7)) {
      for (let y = 0; y < H; y++) {
        for (let x = 0; x < W; x++) {
          const i = (y * W + x) * 4 + 3;
          if ((x < want.x0 || x > want.x1 || y < want.y0 || y > want.y1) && rgba[i] > ALPHA_EDGE) rgba[i] = ALPHA_EDGE;
        }
      }
      const c = alphaBox(rgba, W, H);
      if (c.x0 === want.x0 && c.y0 === want.y0 && c.x1 === want.x1 && c.y1 === want.y1) return { rgba, inset, passes: pass };
      log(`  clipped box ${c.w}x${c.h} at ${c.x0},${c.y0} misses`);
    }
    // a side that spills too far moves in, one that falls short moves out
    inset = inset.map((x, i) => x + (spill[i] - over) * (pass > 3 ? 0.6 : 1));
  }
  throw new Error(`${piece.key}: the box did not settle`);
}
