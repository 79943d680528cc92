#!/usr/bin/env node
// Sheets for judging the art by eye, made without a browser:
//   node preview.mjs pieces [out.png]   every piece trimmed, with its anchors, and tinted in several coats
//   node preview.mjs cats [out.png] [scale]  the five gallery looks in all eleven poses, drawn from parts
// Trimming, tinting and placing the parts along the skeleton are the page's own code
// (web/src/sprites.js, rig.js, poses.js), run here on @napi-rs/canvas surfaces.
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { PIECES, ANCHORS } from './lib/table.mjs';
import { COMMON, PARTS, drawCatSprites, tint, trim } from '../../web/src/sprites.js';
import { metrics, solve } from '../../web/src/rig.js';
import { POSES } from '../../web/src/poses.js';
import { DEFAULT_LOOK, PRESETS } from '../../web/src/main.js';

// The page's drawing makes its scratch canvases through the document; here there is none.
globalThis.document = { createElement: () => createCanvas(1, 1) };

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const parts = join(root, 'web', 'assets', 'parts');
const [mode = 'pieces', outArg, scaleArg] = process.argv.slice(2);
const out = outArg ?? join(root, 'build', 'shots', `art-${mode}.png`);
mkdirSync(dirname(out), { recursive: true });

const loadTrimmed = async (key) => trim(await loadImage(readFileSync(join(parts, `${key}.png`))));

const LOOKS = [
  { coat: 'white', pattern: 'solid' }, { coat: 'gray', pattern: 'tabby' }, { coat: 'cheese', pattern: 'solid' },
  { coat: 'black', pattern: 'tuxedo' }, { coat: 'cream', pattern: 'patches' }, { coat: 'gray', pattern: 'patches' },
];

async function piecesSheet() {
  const cell = 190, pad = 14, cols = LOOKS.length + 1;
  const sheet = createCanvas(cols * cell, PIECES.length * cell);
  const ctx = sheet.getContext('2d');
  ctx.fillStyle = '#8a8f96';
  ctx.fillRect(0, 0, sheet.width, sheet.height);
  for (const [r, { key }] of PIECES.entries()) {
    const img = await loadTrimmed(key), name = key.split('/')[1];
    const s = (cell - 2 * pad) / Math.max(img.width, img.height), w = img.width * s, h = img.height * s;
    const x0 = pad + (cell - 2 * pad - w) / 2, y0 = r * cell + pad + (cell - 2 * pad - h) / 2;
    ctx.fillStyle = '#3a3d44';
    ctx.fillRect(0, r * cell, cell, cell);
    ctx.drawImage(img, x0, y0, w, h);
    ctx.strokeStyle = 'rgba(255,255,0,0.5)';
    ctx.strokeRect(x0, y0, w, h);
    for (const [pt, [u, v]] of Object.entries(ANCHORS[key] ?? {})) {
      ctx.fillStyle = pt.startsWith('eye') ? '#0cf' : pt.startsWith('ear') ? '#f0f' : '#f33';
      ctx.beginPath();
      ctx.arc(x0 + u * w, y0 + v * h, 3.5, 0, 7);
      ctx.fill();
    }
    ctx.fillStyle = '#fff';
    ctx.font = '12px sans-serif';
    ctx.fillText(key, 4, r * cell + 12);
    // The last column is the far side, as the page darkens it.
    const set = { imgs: { [name]: img }, tinted: new Map() };
    LOOKS.forEach((look, c) => {
      ctx.drawImage(tint(set, name, look, c === LOOKS.length - 1), (c + 1) * cell + x0, y0, w, h);
    });
  }
  return sheet;
}

// ---- the cats sheet ---------------------------------------------------------------------

/** The part set the page's loadParts makes, read from the files. */
async function loadSet(hair) {
  const names = [...PARTS.map((n) => [n, `${hair}/${n}`]), ...COMMON.map((n) => [n, `common/${n}`])];
  if (hair === 'long') names.push(['ruff', 'long/ruff']);
  const imgs = {};
  for (const [name, key] of names) imgs[name] = await loadTrimmed(key);
  const table = JSON.parse(readFileSync(join(parts, 'anchors.json'), 'utf8'));
  const anchors = Object.create(null);
  for (const [key, entry] of Object.entries(table)) {
    const [dir, name] = key.split('/');
    if (dir === 'common' || dir === hair) anchors[name] = entry;
  }
  return { hair, imgs, anchors, tinted: new Map() };
}

/** A cat standing still with open eyes, as the gallery draws it. */
const STILL = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };

const POSE_NAMES = Object.keys(POSES);

async function catsSheet(zoom) {
  const sets = { long: await loadSet('long'), short: await loadSet('short') };
  // cells of 150 × 100 rig units with the ground 18 above the foot and the cat left of centre,
  // as on the page's sheet test: the tail reaches further back than the head forward
  const S = 110 / 60 * zoom, cw = Math.round(150 * S), ch = Math.round(100 * S);
  const sheet = createCanvas(POSE_NAMES.length * cw, PRESETS.length * ch + 20);
  const ctx = sheet.getContext('2d');
  const bg = ctx.createLinearGradient(0, 0, 0, sheet.height);
  bg.addColorStop(0, '#c9d3de');
  bg.addColorStop(1, '#9aa7b6');
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, sheet.width, sheet.height);
  ctx.fillStyle = '#334';
  ctx.font = `${12 * zoom}px sans-serif`;
  POSE_NAMES.forEach((n, c) => ctx.fillText(n, c * cw + 6, 14 * zoom));
  PRESETS.forEach((preset, r) => {
    const look = { ...DEFAULT_LOOK, ...preset };
    const m = metrics(look);
    POSE_NAMES.forEach((name, c) => {
      const p = POSES[name](m), rig = solve(p, m);
      ctx.save();
      ctx.translate(c * cw + 84 * S, 20 + r * ch + 82 * S);
      ctx.scale(S, S);
      drawCatSprites(ctx, rig, p, m, look, STILL, sets[look.hair]);
      ctx.restore();
    });
  });
  return sheet;
}

const sheet = mode === 'cats' ? await catsSheet(Number(scaleArg ?? 1)) : await piecesSheet();
writeFileSync(out, sheet.toBuffer('image/png'));
console.log(`wrote ${out} (${sheet.width} × ${sheet.height})`);
