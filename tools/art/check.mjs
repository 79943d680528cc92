#!/usr/bin/env node
// Holds the committed part images and anchors.json to the rules the page relies on: format,
// stored size, box of alpha above 24, margins, trimmed size, pink only where it belongs, no eyes
// painted on the heads, every anchor on its feature, and each piece the right way round.
// Plain Node, no dependencies (the painting library is not installed where this runs).
//   node tools/art/check.mjs [dir]     checks web/assets/parts (or dir); exits 1 when any rule is broken
import { readFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodePng } from './lib/png.mjs';
import { PIECES, ANCHORS, MAXPX, ALPHA_EDGE, MARGIN } from './lib/table.mjs';

/** The page's pink test: such a pixel keeps its colour when the piece is tinted. */
export const isPink = (r, g, b) => r - g > 28 && r - b > 18;

/** Box of the pixels whose alpha is above 24, or null. */
export function alphaBox({ width: W, height: H, data }) {
  let x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if (data[(y * W + x) * 4 + 3] > ALPHA_EDGE) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  return x1 < 0 ? null : { x0, y0, x1, y1, w: x1 - x0 + 1, h: y1 - y0 + 1 };
}

/** Size of the trimmed image the page makes from a box: longer side at most 320, halves up. */
export function trimmedSize(w, h) {
  const s = Math.min(1, MAXPX / Math.max(w, h));
  return [Math.floor(w * s + 0.5), Math.floor(h * s + 0.5)];
}

// The page's trim resamples the box; averaging areas in premultiplied colour stands in for the
// browser's filter, close enough to tell whether mixing neighbours can make a pixel pink.
function resampled(img, box) {
  const [tw, th] = trimmedSize(box.w, box.h), W = img.width, d = img.data;
  const sx = box.w / tw, sy = box.h / th, out = new Uint8Array(tw * th * 4);
  for (let ty = 0; ty < th; ty++) {
    for (let tx = 0; tx < tw; tx++) {
      const ax = box.x0 + tx * sx, bx = ax + sx, ay = box.y0 + ty * sy, by = ay + sy;
      let r = 0, g = 0, b = 0, a = 0, area = 0;
      for (let y = Math.floor(ay); y < Math.ceil(by); y++) {
        const wy = Math.min(by, y + 1) - Math.max(ay, y);
        for (let x = Math.floor(ax); x < Math.ceil(bx); x++) {
          const w = wy * (Math.min(bx, x + 1) - Math.max(ax, x)), i = (y * W + x) * 4, al = d[i + 3] / 255;
          r += w * d[i] * al;
          g += w * d[i + 1] * al;
          b += w * d[i + 2] * al;
          a += w * al;
          area += w;
        }
      }
      const o = (ty * tw + tx) * 4;
      if (a > 0) out.set([Math.round(r / a), Math.round(g / a), Math.round(b / a)], o);
      out[o + 3] = Math.round(255 * a / area);
    }
  }
  return { width: tw, height: th, data: out };
}

function pinkList({ data }) {
  const list = [];
  for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 0 && isPink(data[i], data[i + 1], data[i + 2])) list.push(i / 4);
  return list;
}

// Faint pixels that the browser's premultiplied storage could turn pink: every rounding of the
// premultiplied value and back, the same rule for all three channels of a pixel.
const ROUNDINGS = [Math.floor, Math.round, Math.ceil];
function pinkAfterRoundTrip({ data }) {
  let n = 0;
  for (let i = 0; i < data.length; i += 4) {
    const a = data[i + 3];
    if (a === 0 || a === 255 || isPink(data[i], data[i + 1], data[i + 2])) continue;
    let risky = false;
    for (const pre of ROUNDINGS) {
      for (const back of ROUNDINGS) {
        const [r, g, b] = [data[i], data[i + 1], data[i + 2]].map((c) => Math.min(255, back(pre(c * a / 255) * 255 / a)));
        if (isPink(r, g, b)) risky = true;
      }
    }
    if (risky) n++;
  }
  return n;
}

const kind = (name) => (name.startsWith('head') ? 'head' : name.startsWith('ear') ? 'ear'
  : name.startsWith('leg') ? (name.endsWith('upper') ? 'upper' : 'lower') : name);

// Anchor points that must lie on the figure itself (alpha 128 or more); the soles and the tail
// tip lie off their pieces on purpose.
const ON_FIGURE = {
  head: ['earNear', 'earFar', 'eyeNear', 'eyeFar', 'noseTip', 'neck'], ear: ['attach'],
  body: ['hindHip', 'frontHip', 'neck', 'tailRoot'], upper: ['upperJoint', 'lowerJoint'], lower: ['upperJoint'],
  tail: ['root'], haunch: ['attach'], 'paw-tucked': ['attach'], ruff: ['neck'],
};
const PINK_MIN = 250;        // a nose or an inner ear, big enough to survive trimming
const NOSE_REACH = 0.09;     // every pink pixel of a head lies this close to noseTip (fraction of box width)
const EYE_LIGHTNESS = 180;   // the fur where the page draws an eye is at least this light: no painted eye

/**
 * Checks one piece.
 * @param {{key: string, stored: number[], box: number[], trimmed: number[]}} row its row of the table
 * @param {Uint8Array} png the file's bytes
 * @param {object|undefined} anchors its entry of anchors.json
 * @returns {string[]} what is wrong, empty when nothing is
 */
export function checkPiece(row, png, anchors) {
  const faults = [];
  const name = row.key.split('/')[1], k = kind(name);
  let img;
  try {
    img = decodePng(png);
  } catch (e) {
    return [`cannot be read: ${e.message}`];
  }
  if (img.depth !== 8 || img.colorType !== 6) faults.push(`not 8-bit RGBA (bit depth ${img.depth}, colour type ${img.colorType})`);
  if (img.interlace !== 0) faults.push('interlaced');
  if (!img.data) return faults;
  const { width: W, height: H, data } = img;
  if (W !== row.stored[0] || H !== row.stored[1]) faults.push(`stored ${W}×${H}, should be ${row.stored.join('×')}`);
  const box = alphaBox(img);
  if (!box) return [...faults, 'no pixel with alpha above 24'];
  if (box.w !== row.box[0] || box.h !== row.box[1]) faults.push(`box of alpha above 24 is ${box.w}×${box.h}, should be ${row.box.join('×')}`);
  const margins = { left: box.x0, top: box.y0, right: W - 1 - box.x1, bottom: H - 1 - box.y1 };
  for (const [side, m] of Object.entries(margins)) {
    if (m < MARGIN[0] || m > MARGIN[1]) faults.push(`${side} margin ${m} px, should be ${MARGIN[0]} to ${MARGIN[1]}`);
  }
  const [tw, th] = trimmedSize(box.w, box.h);
  if (tw !== row.trimmed[0] || th !== row.trimmed[1]) faults.push(`trims to ${tw}×${th}, should be ${row.trimmed.join('×')}`);

  // where a fraction (u, v) of the box lies, and what is there
  const px = ([u, v]) => [box.x0 + u * box.w, box.y0 + v * box.h];
  const alphaAt = ([x, y]) => {
    const ix = Math.floor(x), iy = Math.floor(y);
    return ix < 0 || iy < 0 || ix >= W || iy >= H ? 0 : data[(iy * W + ix) * 4 + 3];
  };

  const pink = pinkList(img);
  const pinkAllowed = k === 'head' || k === 'ear';
  if (!pinkAllowed) {
    if (pink.length) faults.push(`${pink.length} pixels pass the pink test (this piece may have none)`);
    const mixed = pinkList(resampled(img, box)).length;
    if (mixed) faults.push(`${mixed} pixels pass the pink test once trimmed`);
    const faint = pinkAfterRoundTrip(img);
    if (faint) faults.push(`${faint} faint pixels can turn pink in the browser's premultiplied storage`);
  } else {
    if (pink.length < PINK_MIN) faults.push(`only ${pink.length} pink pixels (a ${k === 'head' ? 'nose' : 'inner ear'} needs ${PINK_MIN})`);
    if (pinkList(resampled(img, box)).length < PINK_MIN / 3) faults.push('too little pink is left once trimmed');
  }

  if (!anchors) return [...faults, 'no entry in anchors.json'];
  for (const point of ON_FIGURE[k] ?? []) {
    if (!anchors[point]) faults.push(`anchor ${point} is missing`);
    else if (alphaAt(px(anchors[point])) < 128) faults.push(`anchor ${point} [${anchors[point]}] lies off the figure`);
  }

  const centroid = (list) => {
    let sx = 0, sy = 0;
    for (const p of list) { sx += p % W; sy += Math.floor(p / W); }
    return [sx / list.length, sy / list.length];
  };
  if (k === 'head' && anchors.noseTip && anchors.eyeNear && anchors.eyeFar && pink.length) {
    // the nose is the only pink, it ends at noseTip, and it is at the front of a face that looks right
    const [nx, ny] = px(anchors.noseTip), reach = NOSE_REACH * box.w;
    let stray = 0, nearest = Infinity;
    for (const p of pink) {
      const d = Math.hypot((p % W) - nx, Math.floor(p / W) - ny);
      if (d > reach) stray++;
      nearest = Math.min(nearest, d);
    }
    if (stray) faults.push(`${stray} pink pixels lie away from the nose`);
    if (nearest > 6) faults.push(`noseTip is ${nearest.toFixed(0)} px from the nose`);
    if (!(anchors.noseTip[0] > anchors.eyeNear[0] && anchors.eyeFar[0] > anchors.eyeNear[0])) faults.push('the face does not look right');
    // the eyes are drawn by the page: the art has light fur, not an eye, where they go
    const en = anchors.eyeNear, ef = anchors.eyeFar;
    for (const [label, [u, v], f] of [['near', en, 1], ['far', [en[0] + 0.8 * (ef[0] - en[0]), ef[1]], 0.5]]) {
      const [cx, cy] = px([u, v]), rw = 0.072 * box.w * f, rh = 0.082 * box.w;
      let sum = 0, n = 0;
      for (let y = Math.ceil(cy - rh); y <= cy + rh; y++) {
        for (let x = Math.ceil(cx - rw); x <= cx + rw; x++) {
          if (((x - cx) / rw) ** 2 + ((y - cy) / rh) ** 2 >= 1) continue;
          const i = (y * W + x) * 4;
          sum += (data[i] + data[i + 1] + data[i + 2]) / 3 * data[i + 3] / 255;
          n++;
        }
      }
      if (n && sum / n < EYE_LIGHTNESS) faults.push(`something dark is painted where the ${label} eye goes`);
    }
  }
  if (k === 'ear' && anchors.attach && pink.length) {
    // the pink inside rises from the base: its middle stands clear of the bottom tenth
    const [, cy] = centroid(pink);
    if ((cy - box.y0) / box.h > 0.9) faults.push('the pink lies at the bottom: the ear is upside down');
    if (anchors.attach[1] < 0.9) faults.push('attach is not at the base of the ear');
  }
  // widest run of figure (alpha above 24) across a band of rows or columns, as a fraction of the box
  const extent = (axis, from, to) => {
    let lo = Infinity, hi = -Infinity;
    const [a0, a1] = axis === 'row' ? [box.y0 + from * box.h, box.y0 + to * box.h] : [box.x0 + from * box.w, box.x0 + to * box.w];
    for (let a = Math.floor(a0); a < a1; a++) {
      const [n, at] = axis === 'row' ? [W, (b) => (a * W + b) * 4 + 3] : [H, (b) => (b * W + a) * 4 + 3];
      for (let b = 0; b < n; b++) if (data[at(b)] > ALPHA_EDGE) { lo = Math.min(lo, b); hi = Math.max(hi, b); }
    }
    return axis === 'row' ? [(lo - box.x0) / box.w, (hi - box.x0) / box.w] : [(lo - box.y0) / box.h, (hi - box.y0) / box.h];
  };
  if (k === 'lower') {
    const shank = extent('row', 0.4, 0.6), paw = extent('row', 0.88, 1);
    if (!(paw[1] > shank[1] + 0.08)) faults.push('the paw does not point forward (right) at the bottom');
  }
  if (k === 'tail') {
    const [t0, t1] = extent('col', 0.4, 0.6), [p0, p1] = extent('col', 0.97, 1);
    if (!(p1 - p0 < 0.8 * (t1 - t0))) faults.push('the tail does not narrow to its tip at the right');
  }
  return faults;
}

/** Checks anchors.json: the 21 entries, in order, with exactly the table's points and values. */
export function checkAnchors(table) {
  const faults = [];
  if (!table || typeof table !== 'object' || Array.isArray(table)) return ['anchors.json is not one JSON object'];
  const want = Object.keys(ANCHORS), got = Object.keys(table);
  if (got.join() !== want.join()) faults.push(`entries ${got.length ? got.join(', ') : 'none'}; should be the ${want.length} entries in order`);
  for (const key of want) {
    if (!table[key]) continue;
    if (JSON.stringify(table[key]) !== JSON.stringify(ANCHORS[key])) faults.push(`${key}: ${JSON.stringify(table[key])}, should be ${JSON.stringify(ANCHORS[key])}`);
  }
  return faults;
}

function main() {
  const parts = process.argv[2] ?? join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'assets', 'parts');
  let passed = 0, failed = 0;
  const report = (what, faults) => {
    console.log(`${faults.length ? 'FAIL' : 'ok  '} ${what}`);
    for (const f of faults) console.log(`     ${f}`);
    faults.length ? failed++ : passed++;
  };
  let table;
  try {
    table = JSON.parse(readFileSync(join(parts, 'anchors.json'), 'utf8'));
    report('anchors.json', checkAnchors(table));
  } catch (e) {
    report('anchors.json', [e.message]);
    table = {};
  }
  for (const row of PIECES) {
    const file = join(parts, `${row.key}.png`);
    report(`${row.key}.png`, existsSync(file) ? checkPiece(row, readFileSync(file), table[row.key]) : ['missing']);
  }
  console.log(`part images: ${passed} passed, ${failed} failed`);
  process.exitCode = failed ? 1 : 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
