// The body seen from the near side, hind end left and chest right: a long soft barrel whose back
// rises into the withers under the head, a full chest, and a belly that hangs between the legs.
// Long hair: a fringe hangs from belly and chest and the rump is a round mass of fur; short hair:
// the same body, sleek, with only a fine fringe.
import { piece, shape } from '../lib/piece.mjs';
import { closedCurve, clamp, hill, smoothstep } from '../lib/paint.mjs';
import { furryFigure } from '../lib/fur.mjs';

function body(key, long) {
  return piece(key, (ctx, T, at, frame) => {
    const box = [430, long ? 209 : 195];
    const [BW, BH] = box;
    const fur = long ? 1 : 0.35;
    // the rump rises full and square into the root of the tail, which the page sets near its
    // top corner: there must be fur where the tail leaves the body, whichever way it goes
    const outline = closedCurve(shape(frame, at, [
      [0, 0.45], [0.002, 0.26], [0.03, 0.11], [0.12, 0.03], [0.27, 0.02], [0.44, 0.07], [0.6, 0.07], [0.74, 0.03],
      [0.86, 0], [0.94, 0.06], [0.985, 0.24], [1, 0.47], [0.97, 0.7], [0.9, 0.87], [0.78, 0.95],
      [0.62, 0.99], [0.45, 1], [0.3, 0.98], [0.16, 0.91], [0.05, 0.76],
    ]), 24);
    const hind = at(0.2314, 0.6085), front = at(0.9171, 0.6085);
    // hair lies back along the body and turns down over the flanks, belly and chest
    const flow = (x, y) => {
      const v = y / BH, chest = smoothstep(0.8 * BW, 0.97 * BW, x);
      const fx = -1 + 0.8 * chest, fy = 0.12 + 0.8 * clamp(v - 0.4, 0, 1) + 0.9 * chest;
      const l = Math.hypot(fx, fy);
      return [fx / l, fy / l];
    };
    const relief = (x, y) => hill(x, y, hind[0] - 0.02 * BW, hind[1] - 0.22 * BH, 0.19 * BW, 0.5 * BH, 16) // thigh
      + hill(x, y, front[0] - 0.05 * BW, front[1] - 0.3 * BH, 0.13 * BW, 0.55 * BH, 12);                     // shoulder
    const tone = (x, y) => (1 - 0.2 * smoothstep(0.5 * BH, 0.95 * BH, y))
      * (1 - 0.1 * hill(x, y, 0.5 * BW, 0.85 * BH, 0.3 * BW, 0.25 * BH));
    furryFigure(ctx, T, {
      outline, flow, relief, tone, round: 0.45 * BH, seed: long ? 31 : 37, hair: () => 0.45 + 0.6 * fur,
      hairCount: 2400, hairLen: [6 + 8 * fur, 12 + 14 * fur],
      zone: (p) => {
        const v = p.y / BH, under = smoothstep(0.55, 0.85, v), top = 1 - smoothstep(0.15, 0.4, v);
        const len = 3 + 9 * fur + 14 * fur * under + 6 * fur * (1 - smoothstep(0.05, 0.15, p.x / BW)) - 2 * top;
        return { len, width: 12 + 10 * fur, lean: 0.5 + 0.3 * under, rows: long && under > 0.5 ? 2 : 1 };
      },
    });
  }, long ? 16 : 8);
}

export default [body('long/body', true), body('short/body', false)];
