#!/usr/bin/env node
// Sheets for judging the art by eye, made without a browser:
//   node preview.mjs pieces [out.png]   every piece trimmed, with its anchors, and tinted in several coats
//   node preview.mjs cats [out.png] [scale]  the five gallery looks in all eleven poses, drawn from parts
// The cats sheet repeats the page's placing of parts along the skeleton (the skeleton and poses
// are the page's own modules), so a piece can be judged in place while the page is being built.
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createCanvas, loadImage } from '@napi-rs/canvas';
import { PIECES, ANCHORS } from './lib/table.mjs';
import { trim, tint } from './lib/coat.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const parts = join(root, 'web', 'assets', 'parts');
const [mode = 'pieces', outArg, scaleArg] = process.argv.slice(2);
const out = outArg ?? join(root, 'build', 'shots', `art-${mode}.png`);
mkdirSync(dirname(out), { recursive: true });

async function loadTrimmed() {
  const map = new Map();
  for (const { key } of PIECES) {
    const file = join(parts, `${key}.png`);
    if (existsSync(file)) map.set(key, trim(await loadImage(readFileSync(file))));
  }
  return map;
}

const LOOKS = [
  { coat: 'white', pattern: 'solid' }, { coat: 'gray', pattern: 'tabby' }, { coat: 'cheese', pattern: 'solid' },
  { coat: 'black', pattern: 'tuxedo' }, { coat: 'cream', pattern: 'patches' }, { coat: 'gray', pattern: 'patches' },
];

async function piecesSheet() {
  const imgs = await loadTrimmed();
  const cell = 190, pad = 14, cols = LOOKS.length + 1;
  const keys = [...imgs.keys()];
  const sheet = createCanvas(cols * cell, keys.length * cell);
  const ctx = sheet.getContext('2d');
  ctx.fillStyle = '#8a8f96';
  ctx.fillRect(0, 0, sheet.width, sheet.height);
  keys.forEach((key, r) => {
    const img = imgs.get(key), name = key.split('/')[1];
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
    LOOKS.forEach((look, c) => {
      const t = tint(img, name, look, c === LOOKS.length - 1);
      ctx.drawImage(t, (c + 1) * cell + x0, y0, w, h);
    });
  });
  return sheet;
}

// ---- the cats sheet: placing the parts along the skeleton -------------------------------

const LW = { fu: 9.5, fl: 8, hu: 12, hl: 8.5 };
const EYES = { amber: '#e8a33c', copper: '#c8702e', green: '#8dbb4c', blue: '#74aee0', yellow: '#e6cf4c' };

function seg(ctx, img, A0, A1, a, b, width) {
  const len = Math.hypot(b.x - a.x, b.y - a.y), H = len / Math.max(0.05, A1[1] - A0[1]);
  ctx.save();
  ctx.translate(a.x, a.y);
  ctx.rotate(Math.atan2(b.y - a.y, b.x - a.x) - Math.PI / 2);
  ctx.drawImage(img, -A0[0] * width, -A0[1] * H, width, H);
  ctx.restore();
}
function place(ctx, img, cx, cy, w, ang = 0) {
  const h = w * img.height / img.width;
  ctx.save();
  ctx.translate(cx, cy);
  ctx.rotate(ang);
  ctx.drawImage(img, -w / 2, -h / 2, w, h);
  ctx.restore();
}
function chaikin(pts, k) {
  for (let n = 0; n < k; n++) {
    const next = [pts[0]];
    for (let i = 0; i < pts.length - 1; i++) {
      const a = pts[i], b = pts[i + 1];
      next.push({ x: 0.75 * a.x + 0.25 * b.x, y: 0.75 * a.y + 0.25 * b.y }, { x: 0.25 * a.x + 0.75 * b.x, y: 0.25 * a.y + 0.75 * b.y });
    }
    next.push(pts[pts.length - 1]);
    pts = next;
  }
  return pts;
}
function strip(ctx, img, pts, thick) {
  const p = chaikin(pts, 3), L = [0];
  for (let i = 1; i < p.length; i++) L.push(L[i - 1] + Math.hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y));
  const total = L[L.length - 1], sw = img.width / 40;
  for (let k = 0; k < 40; k++) {
    const s0 = k / 40 * total, s1 = (k + 1) / 40 * total, s = (s0 + s1) / 2;
    let i = 1;
    while (i < p.length - 1 && L[i] < s) i++;
    const d = L[i] - L[i - 1], t = (s - L[i - 1]) / (d || 1);
    const x = p[i - 1].x + t * (p[i].x - p[i - 1].x), y = p[i - 1].y + t * (p[i].y - p[i - 1].y);
    const w = 1.2 * (s1 - s0);
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(Math.atan2(p[i].y - p[i - 1].y, p[i].x - p[i - 1].x));
    ctx.drawImage(img, k * sw, 0, sw, img.height, -w / 2, -thick / 2, w, thick);
    ctx.restore();
  }
}
function eyes(ctx, look, p, ah, W, H) {
  const open = Math.min(1, Math.max(0, p.eye)), dil = Math.min(1, Math.max(0.12, p.pupil));
  const en = ah.eyeNear ?? [0.6, 0.38], ef = ah.eyeFar ?? [0.88, 0.37];
  for (const [x, y, f, col] of [[(en[0] + 0.8 * (ef[0] - en[0])) * W, ef[1] * H, 0.5, EYES[look.eyeL]], [en[0] * W, en[1] * H, 1, EYES[look.eyeR]]]) {
    const rw = 0.072 * W * f, rh = 0.082 * W;
    if (open < 0.22) {
      ctx.strokeStyle = 'rgba(110,80,70,.85)';
      ctx.lineWidth = 0.018 * W;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.arc(x, y - 0.2 * rh, rw, 0.3, Math.PI - 0.3);
      ctx.stroke();
      continue;
    }
    ctx.save();
    ctx.beginPath();
    ctx.ellipse(x, y, rw, rh * open, 0, 0, Math.PI * 2);
    ctx.clip();
    ctx.fillStyle = col ?? EYES.amber;
    ctx.fillRect(x - rw, y - rh, 2 * rw, 2 * rh);
    ctx.fillStyle = 'rgba(0,0,0,.12)';
    ctx.fillRect(x - rw, y - rh, 2 * rw, 0.7 * rh);
    ctx.fillStyle = '#2a1d1d';
    ctx.beginPath();
    ctx.ellipse(x, y, rw * (0.22 + 0.55 * dil), 0.9 * rh, 0, 0, Math.PI * 2);
    ctx.fill();
    ctx.fillStyle = '#fff';
    ctx.beginPath();
    ctx.arc(x + 0.3 * rw, y - 0.35 * rh, 0.28 * rw, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();
  }
}

function drawCat(ctx, rig, p, m, look, set) {
  const cache = set.cache;
  const pieceOf = (name, far = false) => {
    const key = `${name}|${look.coat}|${look.pattern}|${far ? 1 : 0}`;
    if (!cache.has(key)) {
      const img = set.imgs.get(name);
      cache.set(key, img ? tint(img, name, look, far) : null);
    }
    return cache.get(key);
  };
  const anchor = (name) => set.anchors[name] ?? {};
  const B = rig.B;
  ctx.fillStyle = 'rgba(0,0,0,0.14)';
  ctx.beginPath();
  ctx.ellipse(p.cx, 0.5, 0.72 * m.bodyLen, 3.2, 0, 0, Math.PI * 2);
  ctx.fill();
  const thick = set.hair === 'long' ? 17 : 10;
  const tail = () => { const t = pieceOf('tail'); if (t) strip(ctx, t, rig.tail, thick); };
  const leg = (L, far, front) => {
    if (p.tuck > 0.5) return;
    if (!front && p.haunch > 0.5) {
      const img = pieceOf('leg-hind-lower', far);
      if (img) place(ctx, img, L.foot.x + 2, L.foot.y - 3, 9, -Math.PI / 2 + 0.15);
      return;
    }
    const up = front ? 'leg-front-upper' : 'leg-hind-upper', lo = front ? 'leg-front-lower' : 'leg-hind-lower';
    const au = anchor(up), al = anchor(lo);
    const iu = pieceOf(up, far), il = pieceOf(lo, far);
    if (iu) seg(ctx, iu, au.upperJoint ?? [0.5, 0.1], au.lowerJoint ?? [0.5, 0.9], L.root, L.joint, front ? LW.fu : LW.hu);
    if (il) seg(ctx, il, al.upperJoint ?? [0.5, 0.1], al.sole ?? [0.6, 1], L.joint, { x: L.foot.x, y: L.foot.y + 0.8 }, front ? LW.fl : LW.hl);
  };
  if (p.tailFront < 0.5) tail();
  leg(rig.legs.hf, true, false);
  leg(rig.legs.ff, true, true);
  const ang = Math.atan2(B.f.y, B.f.x);
  const ab = set.anchors.body ?? { hindHip: [0.23, 0.6], frontHip: [0.92, 0.6] };
  const bodyImg = pieceOf('body');
  if (bodyImg) {
    const span = Math.hypot(B.rootF.x - B.rootH.x, B.rootF.y - B.rootH.y);
    const bw = span / (ab.frontHip[0] - ab.hindHip[0]), bh = bw * bodyImg.height / bodyImg.width;
    ctx.save();
    ctx.translate(B.rootH.x, B.rootH.y);
    ctx.rotate(ang);
    ctx.drawImage(bodyImg, -ab.hindHip[0] * bw, -ab.hindHip[1] * bh, bw, bh);
    ctx.restore();
  }
  leg(rig.legs.hn, false, false);
  if (p.haunch > 0.5 && pieceOf('haunch')) place(ctx, pieceOf('haunch'), B.H.x + 4 * B.f.x, Math.min(B.H.y + 0.25 * m.R, -0.8 * m.R), 2.1 * m.R, ang / 2);
  if (p.tuck > 0.5 && pieceOf('paw-tucked')) place(ctx, pieceOf('paw-tucked'), B.rootF.x + 4, -3, 13);
  if (p.tailFront >= 0.5) tail();
  leg(rig.legs.fn, false, true);
  // the head group
  const headName = look.face === 'flat' ? 'head-flat' : 'head-normal', ah = anchor(headName);
  const headImg = pieceOf(headName);
  const hw = 2.35 * m.headR, hh = headImg ? hw * headImg.height / headImg.width : hw * 0.8;
  ctx.save();
  ctx.translate(rig.head.x, rig.head.y);
  ctx.rotate(-(p.tilt + 0.25 * p.ba));
  if (set.hair === 'long' && pieceOf('ruff')) place(ctx, pieceOf('ruff'), -0.12 * hw, 0.32 * hh, 1.05 * hw);
  const earName = look.ears === 'fold' ? 'ear-fold' : 'ear-up';
  const earW = (look.ears === 'fold' ? 0.36 : 0.34) * hw, earBack = 0.6 * Math.max(0, p.ear);
  const ea = anchor(earName).attach ?? [0.55, 0.96];
  const ear = (img, [u, v], w, rot) => {
    if (!img) return;
    const h = w * img.height / img.width;
    ctx.save();
    ctx.translate((u - 0.5) * hw, (v - 0.5) * hh);
    ctx.rotate(rot);
    ctx.drawImage(img, -ea[0] * w, -ea[1] * h, w, h);
    ctx.restore();
  };
  const fold = look.ears === 'fold';
  ear(pieceOf(earName, true), ah.earFar ?? [0.78, 0.26], 0.85 * earW, (fold ? 0.25 : 0.3) + 0.5 * earBack);
  if (headImg) ctx.drawImage(headImg, -hw / 2, -hh / 2, hw, hh);
  ctx.save();
  ctx.translate(-hw / 2, -hh / 2);
  eyes(ctx, look, p, ah, hw, hh);
  if (p.mouth > 0.12) {
    const nt = ah.noseTip ?? [0.87, 0.62];
    ctx.fillStyle = '#9b4b55';
    ctx.beginPath();
    ctx.ellipse(nt[0] * hw - 0.02 * hw, nt[1] * hh + 0.09 * hh, 0.05 * hw, hh * (0.03 + 0.08 * p.mouth), 0, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
  ear(pieceOf(earName), ah.earNear ?? [0.3, 0.27], earW, (fold ? -0.2 : -0.3) - earBack);
  ctx.restore();
}

const PRESETS = [
  {},
  { coat: 'gray', pattern: 'patches', face: 'flat', ears: 'up', eyeL: 'copper', eyeR: 'copper' },
  { coat: 'black', pattern: 'tuxedo', hair: 'short', ears: 'up', eyeL: 'green', eyeR: 'green' },
  { coat: 'cheese', pattern: 'tabby', hair: 'short', legs: 'short', ears: 'up' },
  { coat: 'white', hair: 'long', eyeL: 'blue', eyeR: 'yellow', legs: 'short' },
];
const DEFAULT = { coat: 'white', pattern: 'solid', hair: 'long', ears: 'fold', legs: 'normal', face: 'normal', eyeL: 'amber', eyeR: 'amber', size: 110 };
const POSE_NAMES = ['stand', 'sit', 'loaf', 'belly', 'lie', 'sleep', 'crouch', 'pounce', 'stretch', 'eat', 'groom'];

async function catsSheet(zoom) {
  const { metrics, solve } = await import(join(root, 'web/src/rig.js'));
  const { POSES } = await import(join(root, 'web/src/poses.js'));
  const imgs = await loadTrimmed();
  const sets = {};
  for (const hair of ['long', 'short']) {
    const m = new Map(), anchors = {};
    for (const [key, img] of imgs) {
      const [dir, name] = key.split('/');
      if (dir === 'common' || dir === hair) m.set(name, img);
    }
    for (const [key, entry] of Object.entries(ANCHORS)) {
      const [dir, name] = key.split('/');
      if (dir === 'common' || dir === hair) anchors[name] = entry;
    }
    sets[hair] = { hair, imgs: m, anchors, cache: new Map() };
  }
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
    const look = { ...DEFAULT, ...preset };
    const m = metrics(look);
    POSE_NAMES.forEach((name, c) => {
      const p = POSES[name](m), rig = solve(p, m);
      ctx.save();
      ctx.translate(c * cw + 84 * S, 20 + r * ch + 82 * S);
      ctx.scale(S, S);
      drawCat(ctx, rig, p, m, look, sets[look.hair]);
      ctx.restore();
    });
  });
  return sheet;
}

const sheet = mode === 'cats' ? await catsSheet(Number(scaleArg ?? 1)) : await piecesSheet();
writeFileSync(out, sheet.toBuffer('image/png'));
console.log(`wrote ${out} (${sheet.width} × ${sheet.height})`);
