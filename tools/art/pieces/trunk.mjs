// The pieces placed by their centres or bent along a chain: the tail (root at the left edge, tip
// at the right), the haunch a sitting cat folds its hind legs into, the tucked front paws of a
// loaf, and the long-haired cat's ruff, the mane behind and below its head.
import { piece, shape, anchorsOf } from '../lib/piece.mjs';
import { closedCurve, hill, smoothstep } from '../lib/paint.mjs';
import { furryFigure, fadeOut, scaled } from '../lib/fur.mjs';

// The page bends the tail piece along the tail's chain, 9 segments of 4.2 units (long hair) or
// 4.4 (short), and squeezes its height into 17 or 10 units: lengthwise the piece is drawn k
// times narrower than its height. It is painted in a space k times narrower than the box and
// stretched into it, so that every lock and hair comes out on the cat at the slant it is painted.
const TAIL_DRAWN = { long: [9 * 4.2, 17], short: [9 * 4.4, 10] };

function tail(key, long) {
  const [, rv] = anchorsOf(key).root;
  const box = [430, long ? 111 : 64];
  const [BW, BH] = box;
  const [len, thick] = TAIL_DRAWN[long ? 'long' : 'short'];
  const k = (BW / BH) / (len / thick);
  const QW = BW / k; // the box's length in the painting space
  return piece(key, (ctx, T, at, frame) => {
    const Tq = { ...T, sx: T.sx * k };
    const q = ([x, y]) => [x / k, y];
    // half-thickness of the core along the tail (fractions of the frame's height), from a
    // rounded root to a rounded tip; the locks of the fringe grow past it
    const us = [0.012, 0.04, 0.09, 0.3, 0.55, 0.7, 0.83, 0.91, 0.97];
    const half = long ? [0.09, 0.17, 0.23, 0.3, 0.34, 0.33, 0.29, 0.21, 0.11]
      : [0.1, 0.19, 0.25, 0.3, 0.3, 0.28, 0.24, 0.18, 0.1];
    const mid = (u) => 0.5 + (rv - 0.5) * (1 - u) - 0.03 * u * u; // the middle line, rising a little to the tip
    const pts = [
      [0, mid(0)],
      ...us.map((u, i) => [u, mid(u) - half[i]]),
      [1, mid(1)],
      ...us.map((u, i) => [u, mid(u) + half[i]]).reverse(),
    ];
    const outline = closedCurve(shape(frame, at, pts).map(q), 16);
    // hair runs along the tail toward the tip and out to either side
    const flow = (x, y) => {
      const off = (y / BH - mid(x / QW)) * 1.1;
      const l = Math.hypot(1, off);
      return [1 / l, off / l];
    };
    const [left] = q(frame(0, 0)), [right] = q(frame(1, 0));
    furryFigure(ctx, Tq, {
      // lit from the front: the strip turns the piece every way along the tail, so a light from
      // one side would fall on the wrong side of a tail held back or up
      outline, flow, round: (long ? 0.3 : 0.34) * BH, seed: long ? 610 : 640, light: [0, -0.15, 1],
      hair: () => (long ? 0.8 : 0.5), hairCount: long ? 900 : 500, hairLen: long ? [8, 18] : [5, 10],
      locks: true,
      zone: (p) => {
        const tip = smoothstep(right - 0.25 * QW, right, p.x), root = smoothstep(left, left + 0.12 * QW, p.x);
        const len = (long ? 20 - 4 * tip : 7 - tip) * (0.35 + 0.65 * root);
        return { len, width: long ? 13 : 7, lean: 0.55 + 0.25 * tip, jitter: 0.35, rows: 3, alpha: 1, inset: long ? 6 : 3 };
      },
    });
    // the root end lies under the rump's edge: it is rounded and thins out a little, so that
    // where it shows past the rump it ends softly, and where the rump's soft edge lies over it
    // it is still solid enough that no light shines through the two
    fadeOut(ctx, Tq, (x) => 0.3 + 0.7 * smoothstep(left, left + 0.045 * QW, x));
  }, long ? 14 : 6);
}

function haunch(key, long) {
  const box = long ? [426, 430] : [430, 391];
  const [BW, BH] = box;
  const fur = long ? 1 : 0.35;
  return piece(key, (ctx, T, at, frame) => {
    // a round thigh whose lower edge slopes down toward the hind foot at the front
    const outline = closedCurve(shape(frame, at, [
      [0.02, 0.45], [0.1, 0.18], [0.3, 0.03], [0.55, 0], [0.78, 0.08], [0.93, 0.3], [1, 0.58],
      [0.98, 0.84], [0.86, 1], [0.62, 0.97], [0.38, 0.9], [0.16, 0.8], [0.03, 0.66],
    ]), 22);
    const c = at(0.45, 0.4);
    const flow = (x, y) => {
      // hair lies back and down, round the bulge of the thigh
      const dx = x - c[0], dy = y - c[1];
      const fx = -0.8 - 0.3 * dy / BH, fy = 0.55 + 0.6 * dx / BW;
      const l = Math.hypot(fx, fy);
      return [fx / l, fy / l];
    };
    furryFigure(ctx, T, {
      // lit much as the body is, and only gently domed: a thigh under the same fur as the flank,
      // not a ball with its own light and its own shadow on the side that lies over the body
      outline, flow, round: 0.3 * BW, seed: long ? 700 : 750,
      relief: (x, y) => hill(x, y, c[0] - 0.05 * BW, c[1] + 0.05 * BH, 0.5 * BW, 0.5 * BH, 8),
      light: [-0.3, -0.6, 0.9],
      tone: (x, y) => 1 - 0.18 * smoothstep(0.7 * BH, 1 * BH, y),
      hair: () => 0.5 + 0.5 * fur, hairCount: 2200, hairLen: [10 + 8 * fur, 18 + 14 * fur], locks: true,
      zone: (p) => {
        const under = smoothstep(0.6, 0.9, p.y / BH);
        return { len: 4 + 10 * fur + 8 * fur * under, width: 14 + 8 * fur, lean: 0.55, jitter: 0.3, rows: long ? 2 : 1, alpha: 1 };
      },
    });
    // the body lies under the whole haunch but its top, in every pose that folds it: only the
    // top arc is outline (the line of the back over the hips); everywhere else the thigh melts
    // into the flank and rump under it instead of ending in a rim, which would make it a ball
    const [cx, cy] = frame(0.42, 0.55), [fx0] = frame(0, 0), [fx1] = frame(1, 0);
    const rx = (fx1 - fx0) * 0.5;
    fadeOut(ctx, T, (x, y) => {
      const dx = (x - cx) / rx, dy = (y - cy) / rx, r = Math.hypot(dx, dy);
      const top = smoothstep(-0.3, -0.7, dy / (r || 1));
      return 1 - (1 - top) * smoothstep(0.55, 1.05, r) * 0.9;
    });
  }, long ? 18 : 8);
}

function pawTucked(key, long) {
  const box = [long ? 430 : 431, 228];
  const [BW, BH] = box;
  const fur = long ? 1 : 0.35;
  return piece(key, (ctx, T, at, frame) => {
    const outline = closedCurve(shape(frame, at, [
      [0, 0.55], [0.06, 0.25], [0.25, 0.06], [0.5, 0], [0.74, 0.04], [0.92, 0.2], [1, 0.5],
      [0.97, 0.8], [0.85, 0.97], [0.6, 1], [0.3, 1], [0.08, 0.9],
    ]), 20);
    const flow = (x, y) => {
      const fx = 0.5 + 0.5 * smoothstep(0.5 * BW, BW, x), fy = 0.5 * (y / BH - 0.3);
      const l = Math.hypot(fx, fy);
      return [fx / l, fy / l];
    };
    const base = furryFigure(ctx, T, {
      outline, flow, round: 0.4 * BH, seed: long ? 800 : 850,
      relief: (x, y) => hill(x, y, 0.62 * BW, 0.45 * BH, 0.4 * BW, 0.55 * BH, 14),
      tone: (x, y) => 1 - 0.2 * smoothstep(0.55 * BH, BH, y),
      hair: () => 0.5 + 0.4 * fur, hairCount: 1200, hairLen: [8 + 6 * fur, 14 + 10 * fur],
      zone: (p) => ({ len: 3 + 7 * fur * (1 - smoothstep(0.6, 0.9, p.y / BH)), width: 12 + 6 * fur, lean: 0.5 }),
    });
    // the toes of the paw, at its front end
    for (const v of [0.42, 0.62]) {
      const [x, y] = at(0.86, v), col = base.colourAt(x, y);
      if (!col) continue;
      ctx.strokeStyle = `rgba(${scaled(col, 0.72).map(Math.round).join(',')},0.65)`;
      ctx.lineWidth = 3.5;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(x - 0.04 * BW, y);
      ctx.quadraticCurveTo(x + 0.02 * BW, y + 0.04 * BH, x + 0.08 * BW, y + 0.01 * BH);
      ctx.stroke();
    }
  }, long ? 10 : 6);
}

function ruff(key) {
  const box = [430, 316];
  const [BW, BH] = box;
  return piece(key, (ctx, T, at, frame) => {
    const outline = closedCurve(shape(frame, at, [
      [0.05, 0.3], [0.2, 0.08], [0.5, 0], [0.8, 0.08], [0.96, 0.3], [1, 0.55], [0.9, 0.82],
      [0.72, 0.97], [0.5, 1], [0.28, 0.96], [0.1, 0.8], [0, 0.55],
    ]), 22);
    const c = at(0.5, 0.3);
    const flow = (x, y) => {
      // hair springs out from under the head and falls down over the chest
      const dx = (x - c[0]) / BW, dy = (y - c[1]) / BH;
      const fx = dx, fy = Math.abs(dy) * 0.6 + 0.5;
      const l = Math.hypot(fx, fy) || 1;
      return [fx / l, fy / l];
    };
    furryFigure(ctx, T, {
      outline, flow, round: 0.3 * BH, seed: 900,
      relief: (x, y) => hill(x, y, c[0], 0.55 * BH, 0.5 * BW, 0.45 * BH, 16),
      tone: (x, y) => (1 - 0.12 * smoothstep(0.7 * BH, BH, y)) * (1 - 0.2 * hill(x, y, c[0], 0.15 * BH, 0.45 * BW, 0.25 * BH)),
      hair: () => 1.2, hairCount: 2000, hairLen: [22, 44], locks: true,
      zone: (p) => {
        const low = smoothstep(0.3, 0.8, p.y / BH);
        return { len: 14 + 18 * low, width: 18, lean: 0.55, jitter: 0.35, curl: 0.1 * (p.x < c[0] ? -1 : 1), rows: 3, alpha: 1 };
      },
    });
  }, 30);
}

export default [
  haunch('long/haunch', true), pawTucked('long/paw-tucked', true), tail('long/tail', true), ruff('long/ruff'),
  haunch('short/haunch', false), pawTucked('short/paw-tucked', false), tail('short/tail', false),
];
