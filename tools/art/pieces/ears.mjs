// The two ear shapes, upright with the base at the bottom (attach is the middle of the base).
// ear-up: a tall ear whose pink inside faces forward, with tufts of white hair growing out of it;
// ear-fold: the folded ear, a rounded flap bent forward and down, with a sliver of pink under
// its fold. Each base ends in a fringe of fur that lies over the head without a seam.
import { piece, shape, anchorsOf } from '../lib/piece.mjs';
import { closedCurve, hill, smoothstep, rng, tracePath } from '../lib/paint.mjs';
import { furryFigure, fadeOut, hair } from '../lib/fur.mjs';

const PINK = { rim: [238, 170, 182], mid: [228, 148, 164], deep: [196, 104, 124] };
const rgb = (c, a = 1) => `rgba(${c.join(',')},${a})`;

function earUp(key) {
  const [au] = anchorsOf(key).attach;
  const box = [398, 430];
  const [BW, BH] = box;
  return piece(key, (ctx, T, at, frame) => {
    const outline = closedCurve(shape(frame, at, [
      [0, 1], [0.06, 0.7], [0.2, 0.35], [0.36, 0.08], [0.46, 0], [0.55, 0.06], [0.72, 0.33],
      [0.9, 0.66], [1, 1], { x: [au], y: { frame: 1.02 } },
    ]), 20);
    const tip = frame(0.46, 0);
    const flow = (x, y) => {
      const dx = tip[0] - x, dy = tip[1] - y, l = Math.hypot(dx, dy) || 1;
      return [dx / l, dy / l]; // hair runs up toward the tip
    };
    const base = furryFigure(ctx, T, {
      outline, flow, round: 0.2 * BW, seed: 1300,
      tone: (x, y) => 1 - 0.1 * smoothstep(0.6 * BH, BH, y),
      hair: () => 0.6, hairCount: 700, hairLen: [8, 16],
      zone: (p) => ({ len: 3 + 5 * smoothstep(0.5 * BH, BH, p.y) + 8 * (1 - smoothstep(0, 0.15 * BH, p.y)), width: 12, lean: 0.6 }),
    });
    // the pink inside, set toward the front edge
    const inner = closedCurve(shape(frame, at, [
      [0.2, 0.96], [0.28, 0.62], [0.39, 0.3], [0.47, 0.13], [0.54, 0.22], [0.66, 0.5], [0.8, 0.8], [0.84, 0.98],
    ]), 16);
    ctx.save();
    tracePath(ctx, inner);
    const g = ctx.createLinearGradient(0, frame(0, 0.12)[1], 0, frame(0, 1)[1]);
    g.addColorStop(0, rgb(PINK.rim));
    g.addColorStop(0.5, rgb(PINK.mid));
    g.addColorStop(1, rgb(PINK.deep));
    ctx.fillStyle = g;
    ctx.fill();
    ctx.clip();
    // shadow of the rim over the front of the hollow
    ctx.filter = 'blur(8px)';
    ctx.strokeStyle = rgb([170, 86, 108], 0.5);
    ctx.lineWidth = 22;
    tracePath(ctx, inner.slice(0, 48), false);
    ctx.stroke();
    ctx.restore();
    // a few soft tufts of white hair curling out of the hollow near its base and front rim
    const r = rng(1310);
    for (let n = 0; n < 22; n++) {
      const t = r();
      const [x, y] = frame(0.3 + 0.45 * t, 0.97 - 0.12 * r());
      const [fx, fy] = flow(x, y);
      hair(ctx, x, y, fx + (t - 0.4) * 0.5, fy, 50 + r() * 60, 5 + r() * 4, (r() - 0.5) * 24, [240, 242, 248], 0.35 + r() * 0.25);
    }
    void base; void hill;
    // the base lies over the head's fur: fade it out in the last rows
    const bottom = frame(0, 1)[1];
    fadeOut(ctx, T, (x, y) => 1 - smoothstep(bottom - 0.06 * BH, bottom + 0.03 * BH, y) * 0.85);
  }, 8);
}

function earFold(key) {
  const [au] = anchorsOf(key).attach;
  const box = [431, 259];
  const [BW, BH] = box;
  return piece(key, (ctx, T, at, frame) => {
    const outline = closedCurve(shape(frame, at, [
      [0, 1], [0.04, 0.55], [0.18, 0.18], [0.4, 0.02], [0.62, 0], [0.82, 0.12], [0.96, 0.36],
      [1, 0.62], [0.94, 0.8], [0.88, 1], { x: [au], y: { frame: 1.02 } },
    ]), 20);
    const flow = (x) => {
      // hair runs up and over the fold, then down its front
      const t = x / BW, fx = 0.8, fy = -0.8 + 1.6 * smoothstep(0.4, 0.9, t);
      const l = Math.hypot(fx, fy);
      return [fx / l, fy / l];
    };
    // the pink underside of the fold first, peeking below its front edge
    ctx.save();
    const under = closedCurve(shape(frame, at, [[0.62, 0.9], [0.76, 0.64], [0.9, 0.62], [0.93, 0.84], [0.8, 0.99]]), 12);
    tracePath(ctx, under);
    const g = ctx.createLinearGradient(0, frame(0, 0.6)[1], 0, frame(0, 1)[1]);
    g.addColorStop(0, rgb(PINK.mid));
    g.addColorStop(1, rgb(PINK.deep));
    ctx.fillStyle = g;
    ctx.fill();
    ctx.restore();
    const flap = closedCurve(shape(frame, at, [
      [0, 1], [0.04, 0.55], [0.18, 0.18], [0.4, 0.02], [0.62, 0], [0.82, 0.12], [0.96, 0.36],
      [0.98, 0.56], [0.88, 0.68], [0.76, 0.74], [0.66, 0.86], [0.63, 1],
    ]), 20);
    furryFigure(ctx, T, {
      outline: flap, flow, round: 0.35 * BH, seed: 1400,
      relief: (x, y) => hill(x, y, 0.5 * BW, 0.4 * BH, 0.5 * BW, 0.5 * BH, 20),
      tone: (x, y) => 1 - 0.12 * smoothstep(0.6 * BH, BH, y),
      hair: () => 0.6, hairCount: 700, hairLen: [8, 16],
      zone: () => ({ len: 6, width: 12, lean: 0.6 }),
    });
    void outline;
    const bottom = frame(0, 1)[1];
    fadeOut(ctx, T, (x, y) => 1 - smoothstep(bottom - 0.08 * BH, bottom + 0.04 * BH, y) * 0.85);
  }, 8);
}

export default [earUp('common/ear-up'), earFold('common/ear-fold')];
