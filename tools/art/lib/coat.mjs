// The page's coat tinting, repeated here so the preview shows pieces the way the page will
// colour them before the page's own drawing exists (and without a browser).
import { createCanvas } from './paint.mjs';

export const COAT = {
  white: { base: [255, 252, 247], stripe: [236, 226, 212] },
  cream: { base: [250, 226, 194], stripe: [236, 198, 150] },
  gray: { base: [178, 183, 192], stripe: [138, 143, 154] },
  cheese: { base: [246, 186, 122], stripe: [226, 140, 70] },
  black: { base: [86, 82, 92], stripe: [70, 66, 76] },
};
const WHITE = [255, 252, 247], CREAM_PATCH = [244, 214, 172];
const stripeAt = (t, n, w = 0.32) => (t * n) % 1 < w;
const blob = (u, v, cx, cy, rx, ry) => ((u - cx) / rx) ** 2 + ((v - cy) / ry) ** 2 < 1;
const mix = (a, b, t) => a.map((x, i) => x + (b[i] - x) * t);
export const isPink = (r, g, b) => r - g > 28 && r - b > 18;

export function coatAt(part, u, v, look) {
  const c = COAT[look.coat] ?? COAT.white;
  const head = part.startsWith('head');
  let col = look.pattern === 'patches' ? WHITE : c.base;
  if (look.pattern === 'tabby') {
    const wav = 0.02 * Math.sin(9 * v);
    if (part === 'body' && v < 0.7 && stripeAt(u + wav, 7)) col = c.stripe;
    if (part === 'tail' && stripeAt(u, 6, 0.38)) col = c.stripe;
    if (part === 'haunch' && v < 0.6 && stripeAt(u + 0.3 * v, 4)) col = c.stripe;
    if (part.startsWith('leg') && stripeAt(v, 4, 0.28) && v < 0.8) col = c.stripe;
    if (head && v < 0.32 && u > 0.35 && u < 0.75 && stripeAt(u, 9, 0.4)) col = c.stripe;
    if ((part === 'body' && v > 0.72) || (head && v > 0.62 && u > 0.55)) col = mix(c.base, WHITE, 0.55);
  } else if (look.pattern === 'tuxedo') {
    if (part === 'body' && (blob(u, v, 0.95, 0.75, 0.32, 0.55) || v > 0.82)) col = WHITE;
    if (part.endsWith('lower') || part === 'paw-tucked') col = WHITE;
    if (head && (blob(u, v, 0.86, 0.78, 0.36, 0.34) || blob(u, v, 0.8, 0.42, 0.06, 0.3))) col = WHITE;
    if (part === 'ruff' && v > 0.25) col = WHITE;
  } else if (look.pattern === 'patches') {
    if (part === 'body' && (blob(u, v, 0.3, 0.18, 0.4, 0.5) || blob(u, v, 0.72, 0.12, 0.22, 0.35))) col = c.base;
    if (part === 'body' && blob(u, v, 0.12, 0.35, 0.12, 0.2)) col = CREAM_PATCH;
    if (part === 'tail') col = c.base;
    if (part === 'haunch' && v < 0.45) col = c.base;
    if (head && (blob(u, v, 0.32, 0.2, 0.45, 0.42) || blob(u, v, 0.78, 0.05, 0.25, 0.2))) col = c.base;
    if (head && blob(u, v, 0.55, 0.1, 0.06, 0.25)) col = CREAM_PATCH;
    if (part.startsWith('ear')) col = c.base;
  }
  return col;
}

/** A tinted copy of a trimmed piece (a canvas), darkened for the far side. */
export function tint(src, part, look, far) {
  const W = src.width, H = src.height, out = createCanvas(W, H), c = out.getContext('2d');
  c.drawImage(src, 0, 0);
  const img = c.getImageData(0, 0, W, H), d = img.data, shade = far ? 0.86 : 1;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 4;
      if (!d[i + 3]) continue;
      if (isPink(d[i], d[i + 1], d[i + 2])) {
        for (let k = 0; k < 3; k++) d[i + k] = Math.round(d[i + k] * shade);
        continue;
      }
      const col = coatAt(part, x / W, y / H, look);
      for (let k = 0; k < 3; k++) d[i + k] = Math.round(d[i + k] * col[k] / 255 * shade);
    }
  }
  c.putImageData(img, 0, 0);
  return out;
}

/** The trimmed image of a decoded piece: its box of alpha above 24, shrunk to 320 px at most. */
export function trim(img) {
  const W = img.width, H = img.height, scratch = createCanvas(W, H), sc = scratch.getContext('2d');
  sc.drawImage(img, 0, 0);
  const d = sc.getImageData(0, 0, W, H).data;
  let x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if (d[(y * W + x) * 4 + 3] > 24) {
        x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
      }
    }
  }
  const w = x1 - x0 + 1, h = y1 - y0 + 1, s = Math.min(1, 320 / Math.max(w, h));
  const out = createCanvas(Math.floor(w * s + 0.5), Math.floor(h * s + 0.5)), oc = out.getContext('2d');
  oc.imageSmoothingEnabled = true;
  oc.imageSmoothingQuality = 'high';
  oc.drawImage(scratch, x0, y0, w, h, 0, 0, out.width, out.height);
  return out;
}
