// Draws the program's icon, a cat head, and writes the icon set the packaging block names:
// 32x32.png, 128x128.png, 128x128@2x.png, icon.icns and icon.ico (the ICO also carries the small
// sizes the desktop shows, as uncompressed 32-bit images the host reads without a PNG decoder).
// Node's standard library only. Run: node host/icons/make-icons.mjs

import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const OUT = dirname(fileURLToPath(import.meta.url));

const COLORS = {
  line: [58, 40, 30, 255],
  fur: [242, 165, 65, 255],
  stripe: [214, 124, 38, 255],
  innerEar: [247, 170, 180, 255],
  eye: [40, 34, 30, 255],
  glint: [255, 255, 255, 255],
  nose: [226, 110, 130, 255],
};

// Shapes in a unit square, y down. Each returns whether a point is inside; `grow` widens it
// (used for the outline, which must stay about a pixel wide at 16 px).
const ellipse = (cx, cy, rx, ry) => (x, y, grow = 0) =>
  ((x - cx) / (rx + grow)) ** 2 + ((y - cy) / (ry + grow)) ** 2 <= 1;

function segDist(px, py, ax, ay, bx, by) {
  const dx = bx - ax, dy = by - ay;
  const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
  return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

const triangle = (a, b, c) => (x, y, grow = 0) => {
  const side = (p, q) => (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
  const s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
  const inside = (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
  if (inside) return true;
  if (grow <= 0) return false;
  return Math.min(segDist(x, y, ...a, ...b), segDist(x, y, ...b, ...c), segDist(x, y, ...c, ...a)) <= grow;
};

const stroke = (points, width) => (x, y) => {
  for (let i = 0; i + 1 < points.length; i++) {
    if (segDist(x, y, ...points[i], ...points[i + 1]) <= width / 2) return true;
  }
  return false;
};

const union = (...shapes) => (x, y, grow = 0) => shapes.some((s) => s(x, y, grow));
const clip = (shape, within) => (x, y) => shape(x, y) && within(x, y);

function catHead(size) {
  const px = 1 / size;
  const outline = Math.max(1.15 * px, 0.038);
  const head = ellipse(0.5, 0.6, 0.4, 0.335);
  const earL = triangle([0.12, 0.5], [0.17, 0.07], [0.47, 0.3]);
  const earR = triangle([0.88, 0.5], [0.83, 0.07], [0.53, 0.3]);
  const silhouette = union(head, earL, earR);
  const innerL = triangle([0.2, 0.4], [0.215, 0.16], [0.39, 0.3]);
  const innerR = triangle([0.8, 0.4], [0.785, 0.16], [0.61, 0.3]);
  const eyeR = size <= 16 ? 0.085 : 0.075;
  const eyes = union(ellipse(0.34, 0.58, eyeR, eyeR * 1.2), ellipse(0.66, 0.58, eyeR, eyeR * 1.2));
  const glints = union(ellipse(0.36, 0.55, eyeR * 0.35, eyeR * 0.35),
    ellipse(0.68, 0.55, eyeR * 0.35, eyeR * 0.35));
  const nose = triangle([0.455, 0.7], [0.545, 0.7], [0.5, 0.755]);
  const mouthW = Math.max(0.03, 0.9 * px);
  const mouth = stroke([[0.42, 0.8], [0.46, 0.825], [0.5, 0.79], [0.54, 0.825], [0.58, 0.8]], mouthW);
  const stripeW = Math.max(0.05, 1.2 * px);
  const stripes = clip(union(
    stroke([[0.5, 0.3], [0.5, 0.42]], stripeW),
    stroke([[0.4, 0.31], [0.43, 0.41]], stripeW),
    stroke([[0.6, 0.31], [0.57, 0.41]], stripeW),
  ), head);

  // Painted bottom to top; the first layer containing a sample gives its colour, from the top.
  const layers = [
    [(x, y) => silhouette(x, y, outline), COLORS.line],
    [silhouette, COLORS.fur],
    [innerL, COLORS.innerEar],
    [innerR, COLORS.innerEar],
    ...(size >= 32 ? [[stripes, COLORS.stripe]] : []),
    [eyes, COLORS.eye],
    ...(size >= 24 ? [[glints, COLORS.glint]] : []),
    [nose, COLORS.nose],
    ...(size >= 32 ? [[mouth, COLORS.line]] : []),
  ];
  return (x, y) => {
    for (let i = layers.length - 1; i >= 0; i--) if (layers[i][0](x, y)) return layers[i][1];
    return null;
  };
}

// RGBA pixels (straight alpha), 8 x 8 samples per pixel.
function render(size) {
  const paint = catHead(size);
  const n = 8;
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const c = paint((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
          if (!c) continue;
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const o = (py * size + px) * 4;
      if (a > 0) {
        rgba[o] = Math.round(r / a); rgba[o + 1] = Math.round(g / a); rgba[o + 2] = Math.round(b / a);
        rgba[o + 3] = Math.round((255 * a) / (n * n));
      }
    }
  }
  return rgba;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function png(size, rgba) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4); len.writeUInt32BE(data.length);
    const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4); crc.writeUInt32BE(crc32(td));
    return Buffer.concat([len, td, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0); ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8; ihdr[9] = 6; // 8-bit RGBA
  const raw = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rgba.copy(raw, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An ICO entry as a 32-bit DIB: BGRA rows bottom up, then the 1-bit AND mask (all zero: the alpha
// channel decides).
function dib(size, rgba) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0); header.writeInt32LE(size, 4); header.writeInt32LE(size * 2, 8);
  header.writeUInt16LE(1, 12); header.writeUInt16LE(32, 14);
  const maskRow = Math.ceil(size / 32) * 4;
  header.writeUInt32LE(size * size * 4 + maskRow * size, 20);
  const pixels = Buffer.alloc(size * size * 4);
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const s = (y * size + x) * 4, d = ((size - 1 - y) * size + x) * 4;
      pixels[d] = rgba[s + 2]; pixels[d + 1] = rgba[s + 1]; pixels[d + 2] = rgba[s]; pixels[d + 3] = rgba[s + 3];
    }
  }
  return Buffer.concat([header, pixels, Buffer.alloc(maskRow * size)]);
}

function ico(images) {
  const dir = Buffer.alloc(6 + 16 * images.length);
  dir.writeUInt16LE(0, 0); dir.writeUInt16LE(1, 2); dir.writeUInt16LE(images.length, 4);
  let offset = dir.length;
  images.forEach(({ size, data }, i) => {
    const e = 6 + 16 * i;
    dir[e] = size >= 256 ? 0 : size; dir[e + 1] = size >= 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4); dir.writeUInt16LE(32, e + 6);
    dir.writeUInt32LE(data.length, e + 8); dir.writeUInt32LE(offset, e + 12);
    offset += data.length;
  });
  return Buffer.concat([dir, ...images.map((i) => i.data)]);
}

function icns(entries) {
  const parts = entries.map(([type, data]) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii'); head.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([head, data]);
  });
  const body = Buffer.concat(parts);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii'); head.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([head, body]);
}

const pngs = new Map();
for (const size of [16, 24, 32, 48, 64, 128, 256, 512]) pngs.set(size, { size, rgba: render(size) });
const pngOf = (size) => png(size, pngs.get(size).rgba);

writeFileSync(join(OUT, '32x32.png'), pngOf(32));
writeFileSync(join(OUT, '128x128.png'), pngOf(128));
writeFileSync(join(OUT, '128x128@2x.png'), pngOf(256));
writeFileSync(join(OUT, 'icon.ico'), ico([
  ...[16, 24, 32, 48, 64].map((size) => ({ size, data: dib(size, pngs.get(size).rgba) })),
  { size: 256, data: pngOf(256) },
]));
writeFileSync(join(OUT, 'icon.icns'), icns([
  ['icp4', pngOf(16)], ['icp5', pngOf(32)], ['icp6', pngOf(64)], ['ic07', pngOf(128)],
  ['ic08', pngOf(256)], ['ic09', pngOf(512)], ['ic11', pngOf(32)], ['ic12', pngOf(64)],
  ['ic13', pngOf(256)], ['ic14', pngOf(512)],
]));
