// The four leg pieces of each hair length, standing upright: the joint by which a piece hangs
// at the top, the paw at the bottom. Upper pieces (shoulder and upper arm, thigh) fade at the top
// into the body they are drawn over and end in a rounded knee or elbow; lower pieces start with
// a round cap that covers that joint at any bend and end in a paw whose toes point forward.
import { piece, shape, anchorsOf } from '../lib/piece.mjs';
import { closedCurve, hill, smoothstep } from '../lib/paint.mjs';
import { furryFigure, fadeOut, scaled } from '../lib/fur.mjs';

function upper(key, long, hind) {
  const a = anchorsOf(key), [tu] = a.upperJoint, [ju, jv] = a.lowerJoint;
  const box = hind ? [long ? 269 : 274, 430] : [long ? 269 : 226, 430];
  const [BW, BH] = box;
  const fur = long ? 1 : 0.35;
  // half-widths at the joint, as fractions of the box width (the drawn width is fixed by the page)
  const hj = hind ? 0.3 : 0.31, back = hind ? 0.08 : 0.03;
  return piece(key, (ctx, T, at, frame) => {
    const outline = closedCurve(shape(frame, at, [
      [0.06, 0.1], [0.26, 0.015], [tu, 0], [0.78, 0.015], [0.95, 0.1], [1, 0.27],
      { x: [ju + hj + 0.02], y: [jv - 0.35] }, { x: [ju + hj], y: [jv - 0.06] }, { x: [ju + hj * 0.45], y: { frame: 1 } },
      { x: [ju - hj * 0.45], y: { frame: 1 } }, { x: [ju - hj], y: [jv - 0.06] }, { x: [ju - hj - back], y: [jv - 0.4] },
      [0, 0.27],
    ]), 20);
    const flow = (x, y) => {
      const t = y / BH, fx = (hind ? -0.3 : 0.1) * (1 - t), l = Math.hypot(fx, 1);
      return [fx / l, 1 / l];
    };
    const relief = (x, y) => hill(x, y, tu * BW, 0.32 * BH, 0.55 * BW, 0.45 * BH, hind ? 18 : 12);
    const tone = (x, y) => 1 - 0.12 * smoothstep(0.6 * BH, 0.98 * BH, y);
    furryFigure(ctx, T, {
      outline, flow, relief, tone, round: 0.28 * BW, seed: (hind ? 300 : 200) + (long ? 0 : 50),
      hair: () => 0.5 + 0.5 * fur, hairCount: 1200, hairLen: [8 + 6 * fur, 14 + 12 * fur],
      zone: (p) => {
        const t = p.y / BH, side = Math.abs(p.nx);
        const len = (3 + 8 * fur) * side * (1 - smoothstep(0.75, 0.95, t)) + 2 * (1 - smoothstep(0.9, 0.97, t));
        return { len: t < 0.1 ? 10 + 6 * fur : len, width: 12 + 6 * fur, lean: 0.55 };
      },
    });
    // the top melts into the body it is drawn over, deeper at the sides than down the middle,
    // so the leg grows out of the flank instead of being stuck on with a rounded end
    const top = frame(0, 0)[1];
    fadeOut(ctx, T, (x, y) => {
      const side = smoothstep(0.22, 0.46, Math.abs(x / BW - tu));
      return smoothstep(top, top + (0.19 + 0.2 * side) * BH, y);
    });
  }, 6);
}

function lower(key, long, hind) {
  const a = anchorsOf(key), [ju, jv] = a.upperJoint;
  const box = hind ? [long ? 265 : 232, 430] : [long ? 229 : 222, 430];
  const [BW, BH] = box;
  const fur = long ? 1 : 0.35;
  const r = hind ? 0.3 : 0.31, shank = hind ? 0.24 : 0.25; // half-widths, fractions of the box width
  const rv = r * BW / BH;
  return piece(key, (ctx, T, at, frame) => {
    const outline = closedCurve(shape(frame, at, [
      { at: [ju - r, jv] }, { at: [ju - r * 0.72, jv - rv * 0.72] }, { x: [ju], y: { frame: 0 } },
      { at: [ju + r * 0.72, jv - rv * 0.72] }, { at: [ju + r, jv] },
      // the front of the paw rises from the ankle in a rounded hump of toes, not a wedge
      { at: [ju + shank + 0.04, jv + 0.3] }, { at: [ju + shank, 0.7] }, { at: [ju + shank + 0.05, 0.775] },
      { x: { frame: 0.8 }, y: [0.82] }, { x: { frame: 0.95 }, y: [0.865] }, { x: { frame: 1 }, y: [0.935] },
      { x: { frame: 0.94 }, y: { frame: 1 } },
      { x: [ju + 0.05], y: { frame: 1 } }, { x: { frame: 0.02 }, y: [0.97] }, { x: { frame: 0 }, y: [0.9] },
      { at: [ju - shank - 0.02, 0.72] }, { at: [ju - shank - 0.04, jv + 0.3] },
    ]), 20);
    const flow = (x, y) => {
      const t = y / BH, paw = smoothstep(0.76, 0.9, t);
      const fx = paw * (x > ju * BW ? 0.9 : 0.2), l = Math.hypot(fx, 1);
      return [fx / l, 1 / l];
    };
    // the knee or hock is no knob: only the paw has a relief of its own
    const relief = (x, y) => hill(x, y, 0.62 * BW, 0.9 * BH, 0.4 * BW, 0.09 * BH, 10);
    const tone = (x, y) => 1 - 0.18 * smoothstep(0.9 * BH, 0.99 * BH, y);
    const base = furryFigure(ctx, T, {
      outline, flow, relief, tone, round: 0.24 * BW, seed: (hind ? 500 : 400) + (long ? 0 : 50),
      hair: () => 0.4 + 0.4 * fur, hairCount: 1000, hairLen: [7 + 5 * fur, 13 + 10 * fur],
      zone: (p) => {
        const t = p.y / BH, side = Math.abs(p.nx);
        const len = t > 0.8 ? 3 : (2 + 7 * fur) * side + 1;
        return { len, width: 11 + 5 * fur, lean: 0.6 };
      },
    });
    // toes: soft partings across the front of the paw
    for (const u of [0.68, 0.8]) {
      const [x, y] = at(u, 0.9);
      const c = base.colourAt(x, y);
      if (!c) continue;
      ctx.strokeStyle = `rgba(${scaled(c, 0.72).map(Math.round).join(',')},0.7)`;
      ctx.lineWidth = 3;
      ctx.lineCap = 'round';
      ctx.beginPath();
      ctx.moveTo(x - 2, y - 0.035 * BH);
      ctx.quadraticCurveTo(x + 4, y + 0.02 * BH, x, y + 0.06 * BH);
      ctx.stroke();
    }
    // the cap's upper edge softens so a bent joint shows no rim
    fadeOut(ctx, T, (x, y) => smoothstep((jv - rv - 0.02) * BH, (jv - rv * 0.4) * BH, y));
  }, 6);
}

export default [
  upper('long/leg-front-upper', true, false), lower('long/leg-front-lower', true, false),
  upper('long/leg-hind-upper', true, true), lower('long/leg-hind-lower', true, true),
  upper('short/leg-front-upper', false, false), lower('short/leg-front-lower', false, false),
  upper('short/leg-hind-upper', false, true), lower('short/leg-hind-lower', false, true),
];
