// The two heads, seen in three-quarter view facing right, without ears and without eyes (the
// page sets the ear pieces on earNear / earFar and draws the eyes at eyeNear / eyeFar). The
// normal face has a short muzzle in front of the far eye; the flat face is round, with the nose
// set high between the eyes. The page opens the mouth below noseTip, so the art keeps only the
// closed mouth line. Pink only on the nose leather.
import { piece, shape, anchorsOf } from '../lib/piece.mjs';
import { closedCurve, hill, smoothstep, clamp } from '../lib/paint.mjs';
import { furryFigure, hair, scaled } from '../lib/fur.mjs';

const NOSE = { top: 'rgb(240,170,182)', mid: 'rgb(226,140,156)', low: 'rgb(200,108,128)' };

// The face's features in image pixels of the box, from the head's anchors: where the page draws
// the eyes and where the nose leather ends.
function features(at, A, BW) {
  const en = at(...A.eyeNear), nt = at(...A.noseTip);
  const ef = at(A.eyeNear[0] + 0.8 * (A.eyeFar[0] - A.eyeNear[0]), A.eyeFar[1]); // the far eye as drawn
  return { en, ef, NX: nt[0], NY: nt[1], rw: 0.072 * BW, rh: 0.082 * BW }; // the page's eye half-axes (near eye)
}

function silhouette(frame, at, A, flat) {
  return closedCurve(shape(frame, at, flat ? [
    [0.0, 0.5], [0.04, 0.28], [0.16, 0.1], [0.34, 0.02], [0.54, 0], [0.72, 0.04], [0.86, 0.14],
    [0.95, 0.28], [0.99, 0.44], [1, 0.58], [0.97, 0.72], [0.9, 0.84], [0.78, 0.93], [0.62, 0.99],
    [0.46, 1], [0.3, 0.96], [0.15, 0.87], [0.05, 0.72],
  ] : [
    [0.0, 0.5], [0.05, 0.27], [0.18, 0.1], [0.36, 0.02], [0.55, 0], [0.72, 0.06], [0.84, 0.17],
    [0.9, 0.3], { x: { frame: 0.925 }, y: [A.eyeFar[1] + 0.07] }, { x: { frame: 0.975 }, y: [A.noseTip[1] - 0.09] },
    { x: { frame: 1 }, y: [A.noseTip[1] + 0.01] }, { x: { frame: 0.975 }, y: [A.noseTip[1] + 0.12] },
    [0.9, 0.88], [0.76, 0.96], [0.6, 1], [0.44, 0.99], [0.28, 0.94], [0.14, 0.84], [0.04, 0.7],
  ]), 22);
}

// hair grows away from the nose, drifting back and down over the cheeks
function hairFlow({ NX, NY }, BH) {
  return (x, y) => {
    let dx = x - (NX + 10), dy = y - (NY - 0.1 * BH);
    const l = Math.hypot(dx, dy) || 1;
    dx = dx / l - 0.25;
    dy = dy / l + 0.3;
    const m = Math.hypot(dx, dy) || 1;
    return [dx / m, dy / m];
  };
}

// The skull's fur with its relief (sockets, brow, whisker pads, chin, cheek) and tone; long fur
// on the cheek and the back of the skull, short and sparse round the nose and eyes.
function paintFur(ctx, T, outline, flow, F, box, flat) {
  const [BW, BH] = box, { en, ef, NX, NY, rw, rh } = F;
  const muzzleC = [NX - 0.06 * BW, NY + 0.07 * BH];
  const relief = (x, y) => 0.55 * hill(x, y, 0.47 * BW, 0.45 * BH, 0.62 * BW, 0.62 * BH, 60) // skull
    - hill(x, y, en[0], en[1] + 4, rw * 1.6, rh * 1.4, 10) - hill(x, y, ef[0] + 2, ef[1] + 4, rw, rh * 1.3, 8) // sockets
    + hill(x, y, en[0] - 6, en[1] - rh * 1.5, rw * 1.7, rh * 0.7, 6)                                         // brow
    + hill(x, y, muzzleC[0] - 0.02 * BW, muzzleC[1], 0.13 * BW, 0.1 * BH, 14)                                // whisker pad
    + hill(x, y, NX + 0.02 * BW, muzzleC[1] - 0.01 * BH, 0.06 * BW, 0.08 * BH, 8)                           // far pad
    + hill(x, y, NX - 0.03 * BW, NY + 0.2 * BH, 0.09 * BW, 0.06 * BH, 8)                                    // chin
    + hill(x, y, 0.4 * BW, 0.72 * BH, 0.28 * BW, 0.25 * BH, 12);                                            // cheek
  const tone = (x, y) => (1 - 0.12 * smoothstep(0.75 * BH, BH, y))
    * (1 - 0.1 * hill(x, y, NX - 0.05 * BW, NY + 0.26 * BH, 0.18 * BW, 0.06 * BH))
    * (1 + 0.08 * hill(x, y, muzzleC[0], muzzleC[1], 0.16 * BW, 0.12 * BH));
  const longFur = (x, y) => clamp(hill(x, y, 0.2 * BW, BH, 0.45 * BW, 0.4 * BH, 1.2) + hill(x, y, 0, 0.6 * BH, 0.2 * BW, 0.4 * BH, 1), 0, 1);
  const awayFromFace = (x, y) => Math.hypot(x - NX, (y - NY) * 1.3) > 0.11 * BW
    && Math.hypot(x - en[0], y - en[1]) > rw * 1.3 && Math.hypot(x - ef[0], y - ef[1]) > rw;
  return furryFigure(ctx, T, {
    outline, flow, relief, tone, round: 0.14 * BW, seed: flat ? 1200 : 1100,
    hair: (x, y) => 0.35 + 0.65 * smoothstep(0.06 * BW, 0.3 * BW, Math.hypot(x - NX, y - NY)),
    hairCount: 2400, hairLen: [6, 13], hairWhere: awayFromFace,
    zone: (p) => {
      const l = longFur(p.x, p.y), top = 1 - smoothstep(0.08 * BH, 0.3 * BH, p.y);
      const face = 1 - smoothstep(0.06 * BW, 0.2 * BW, Math.hypot(p.x - NX, p.y - NY));
      return { len: (4 + 20 * l) * (1 - 0.5 * top) * (1 - 0.8 * face), width: 12 + 12 * l, lean: 0.45 + 0.25 * l, curl: 0.2 * l, rows: l > 0.4 ? 2 : 1 };
    },
  });
}

// the fur of the cheek, a row of tufts from behind the near eye down to the jaw
function paintCheek(ctx, frame, at, A, base, flow) {
  const cheek = closedCurve(shape(frame, at, [
    { at: [A.eyeNear[0] - 0.16, A.eyeNear[1] + 0.05] }, { at: [A.eyeNear[0] - 0.2, A.eyeNear[1] + 0.3] },
    { at: [A.eyeNear[0] - 0.08, 0.86] }, { at: [A.eyeNear[0] + 0.12, 0.92] },
    { at: [A.eyeNear[0] + 0.1, 0.95] }, { at: [A.eyeNear[0] - 0.12, 0.9] }, { at: [A.eyeNear[0] - 0.25, A.eyeNear[1] + 0.3] },
    { at: [A.eyeNear[0] - 0.2, A.eyeNear[1] + 0.04] },
  ]), 10).slice(0, 34);
  ctx.save();
  ctx.filter = 'blur(5px)';
  ctx.strokeStyle = 'rgba(118,120,138,0.25)';
  ctx.lineWidth = 9;
  ctx.lineCap = 'round';
  ctx.beginPath();
  cheek.forEach(([x, y], i) => (i ? ctx.lineTo(x - 5, y + 4) : ctx.moveTo(x - 5, y + 4)));
  ctx.stroke();
  ctx.restore();
  let seed = 7;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  for (let i = 1; i < cheek.length - 1; i++) {
    const [x, y] = cheek[i], c = base.colourAt(x + 5, y - 3);
    if (!c) continue;
    const [fx, fy] = flow(x, y), len = 16 + rnd() * 12;
    for (let s = 0; s < 4; s++) {
      hair(ctx, x + (rnd() - 0.5) * 8, y + (rnd() - 0.5) * 8, fx, fy, len * (0.7 + rnd() * 0.4), 3 + rnd() * 2,
        (rnd() - 0.3) * 6, scaled(c, 1 + rnd() * 0.05), 0.75);
    }
  }
}

// sockets: a soft upper lid shadow that frames the page's eyes and reads as a fold when they
// shut; and the nose's soft shadow on the muzzle (grey, never pink)
function paintShadows(ctx, { en, ef, NX, NY, rw, rh }) {
  ctx.save();
  ctx.filter = 'blur(3px)';
  ctx.strokeStyle = 'rgba(104,106,126,0.22)';
  ctx.lineWidth = 7;
  ctx.lineCap = 'round';
  ctx.beginPath();
  ctx.ellipse(en[0], en[1], rw + 5, rh + 4, 0, Math.PI * 1.12, Math.PI * 1.88);
  ctx.stroke();
  ctx.beginPath();
  ctx.ellipse(ef[0], ef[1], rw / 2 + 5, rh + 4, 0, Math.PI * 1.15, Math.PI * 1.85);
  ctx.stroke();
  ctx.fillStyle = 'rgba(110,110,130,0.25)';
  ctx.beginPath();
  ctx.ellipse(NX - 3, NY + 5, 20, 6, 0, 0, Math.PI * 2);
  ctx.fill();
  ctx.restore();
}

// the nose leather: a rounded wedge whose lower point is noseTip
function paintNose(ctx, { NX, NY }, flat) {
  const nw = flat ? 18 : 21, nh = flat ? 20 : 24;
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(NX, NY + 0.5);
  ctx.quadraticCurveTo(NX - nw * 0.75, NY - nh * 0.3, NX - nw, NY - nh * 0.72);
  ctx.quadraticCurveTo(NX - nw * 1.05, NY - nh * 1.05, NX - nw * 0.55, NY - nh * 1.08);
  ctx.quadraticCurveTo(NX, NY - nh * 1.15, NX + nw * 0.7, NY - nh * 1.06);
  ctx.quadraticCurveTo(NX + nw * 1.05, NY - nh * 0.98, NX + nw * 0.85, NY - nh * 0.66);
  ctx.quadraticCurveTo(NX + nw * 0.6, NY - nh * 0.3, NX, NY + 0.5);
  ctx.closePath();
  const g = ctx.createLinearGradient(0, NY - nh * 1.15, 0, NY);
  g.addColorStop(0, NOSE.top);
  g.addColorStop(0.55, NOSE.mid);
  g.addColorStop(1, NOSE.low);
  ctx.fillStyle = g;
  ctx.fill();
  ctx.clip();
  ctx.filter = 'blur(2px)';
  ctx.fillStyle = 'rgba(250,206,214,0.85)';
  ctx.beginPath();
  ctx.ellipse(NX - nw * 0.35, NY - nh * 0.85, nw * 0.35, nh * 0.13, -0.1, 0, Math.PI * 2);
  ctx.fill();
  ctx.filter = 'blur(0.7px)';
  ctx.strokeStyle = 'rgb(170,84,104)';
  ctx.lineWidth = 2.2;
  ctx.lineCap = 'round';
  ctx.beginPath();
  ctx.moveTo(NX - nw * 0.65, NY - nh * 0.45);
  ctx.quadraticCurveTo(NX - nw * 0.4, NY - nh * 0.3, NX - nw * 0.2, NY - nh * 0.35);
  ctx.moveTo(NX + nw * 0.55, NY - nh * 0.48);
  ctx.quadraticCurveTo(NX + nw * 0.4, NY - nh * 0.32, NX + nw * 0.25, NY - nh * 0.35);
  ctx.stroke();
  ctx.restore();
}

// philtrum and the closed mouth in a cool dark grey, the whisker roots, and the whiskers: fine
// white hairs fanning back from the pads, lying over the cheek
function paintMouthAndWhiskers(ctx, { NX, NY }, flat) {
  ctx.save();
  ctx.filter = 'blur(0.6px)';
  ctx.strokeStyle = 'rgba(80,78,94,0.8)';
  ctx.lineWidth = 2.6;
  ctx.lineCap = 'round';
  const m = flat ? 0.8 : 1;
  ctx.beginPath();
  ctx.moveTo(NX, NY + 2);
  ctx.lineTo(NX - 1.5, NY + 16 * m);
  ctx.quadraticCurveTo(NX - 9 * m, NY + 27 * m, NX - 21 * m, NY + 26 * m);
  ctx.quadraticCurveTo(NX - 29 * m, NY + 25 * m, NX - 34 * m, NY + 19 * m);
  ctx.moveTo(NX - 1.5, NY + 16 * m);
  ctx.quadraticCurveTo(NX + 7 * m, NY + 27 * m, NX + 17 * m, NY + 24 * m);
  ctx.quadraticCurveTo(NX + 22 * m, NY + 22 * m, NX + 25 * m, NY + 17 * m);
  ctx.stroke();
  ctx.filter = 'none';
  ctx.fillStyle = 'rgba(112,112,132,0.5)';
  for (const [row, n] of [[0, 4], [1, 4], [2, 3]]) {
    for (let k = 0; k < n; k++) {
      ctx.beginPath();
      ctx.arc(NX - 22 - k * 8 - row * 3, NY + 9 + row * 8 + k * 1.5, 1.5, 0, Math.PI * 2);
      ctx.fill();
    }
  }
  ctx.restore();
  ctx.save();
  for (let k = 0; k < 6; k++) {
    const y0 = NY + 10 + k * 5, x0 = NX - 26 - k * 4;
    ctx.strokeStyle = `rgba(246,248,252,${0.55 - k * 0.04})`;
    ctx.lineWidth = 1.6;
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.quadraticCurveTo(x0 - 60, y0 - 6 + k * 7, x0 - 110 + k * 6, y0 + 4 + k * 14);
    ctx.stroke();
  }
  ctx.restore();
}

function head(key, flat) {
  const A = anchorsOf(key);
  const box = flat ? [429, 368] : [429, 349];
  return piece(key, (ctx, T, at, frame) => {
    const F = features(at, A, box[0]);
    const flow = hairFlow(F, box[1]);
    const base = paintFur(ctx, T, silhouette(frame, at, A, flat), flow, F, box, flat);
    paintCheek(ctx, frame, at, A, base, flow);
    paintShadows(ctx, F);
    paintNose(ctx, F, flat);
    paintMouthAndWhiskers(ctx, F, flat);
  }, 14);
}

export default [head('common/head-normal', false), head('common/head-flat', true)];
