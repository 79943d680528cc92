// Painting white fur: a lit surface over a silhouette with streaks that follow the lie of
// the hair, then strokes of single hairs and, around the edge, tufts that break the outline.
//
// Every colour here keeps red ≤ green ≤ blue (white fur with cool shadows), so no fur pixel
// can ever pass the page's pink test, not even after the browser's premultiplied round trip
// of faint edge pixels; only the features a piece paints on purpose (nose, inner ears) are pink.
import { createCanvas, noise, clamp, lerp, rng, signedDistance, alongOutline, tracePath } from './paint.mjs';

/** Cool grey of the deepest shade, the mid tone and the lit white. */
export const FUR = { shade: [142, 146, 162], mid: [214, 217, 228], lit: [255, 255, 255] };

function ramp(v) {
  const { shade, mid, lit } = FUR;
  if (v <= 0.5) {
    const t = clamp(v / 0.5, 0, 1);
    return [lerp(shade[0], mid[0], t), lerp(shade[1], mid[1], t), lerp(shade[2], mid[2], t)];
  }
  const t = clamp((v - 0.5) / 0.5, 0, 1);
  return [lerp(mid[0], lit[0], t), lerp(mid[1], lit[1], t), lerp(mid[2], lit[2], t)];
}

/** Scales a fur colour, keeping its channels in order. */
export const scaled = (c, k) => c.map((x) => clamp(x * k, 0, 255));
const css = (c, a) => `rgba(${c.map((x) => Math.round(x)).join(',')},${a})`;

/**
 * The lit body of fur inside `outline` (a design polygon).
 * o.flow(x, y) → unit direction the hair lies in; o.round: how far in (design units) the surface
 * rounds off from the edge; o.relief(x, y) → extra height (design units); o.light: direction
 * toward the light (x right, y down, z toward the viewer); o.tone(x, y) → factor on the lighting
 * (occlusion, darker undersides); o.hair(x, y) → relative hair length for the streaks.
 * @returns {{colourAt: (x: number, y: number) => number[]|null, inside: (x: number, y: number) => boolean}}
 */
export function litFur(ctx, T, o) {
  const W = ctx.canvas.width, H = ctx.canvas.height;
  const maskCanvas = createCanvas(W, H), mc = maskCanvas.getContext('2d');
  mc.setTransform(T.sx, 0, 0, T.sy, T.ox, T.oy);
  mc.fillStyle = '#fff';
  tracePath(mc, o.outline);
  mc.fill();
  const mask = mc.getImageData(0, 0, W, H).data;
  const sd = signedDistance(mask, W, H);
  const unit = (T.sx + T.sy) / 2;
  const X = (px) => (px + 0.5 - T.ox) / T.sx, Y = (py) => (py + 0.5 - T.oy) / T.sy;

  const height = new Float32Array(W * H);
  const round = o.round ?? 40;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = y * W + x, d = sd[i] / unit;
      if (d < -3) continue;
      const t = clamp(d / round, 0, 1);
      height[i] = round * Math.sqrt(1 - (1 - t) * (1 - t)) + (o.relief ? o.relief(X(x), Y(y)) : 0);
    }
  }
  const [l0, l1, l2] = o.light ?? [-0.45, -0.65, 0.62];
  const ll = Math.hypot(l0, l1, l2), lx = l0 / ll, ly = l1 / ll, lz = l2 / ll;
  const seed = o.seed ?? 1;
  const fine = o.fine ?? { cell: 1.7, reach: 11, amp: 0.5 };
  const clumps = o.clumps ?? { cell: 7, reach: 18, amp: 0.28 };
  const colours = new Float32Array(W * H * 3);
  const inside = new Uint8Array(W * H);
  const out = mc.createImageData(W, H), px = out.data;
  for (let y = 1; y < H - 1; y++) {
    for (let x = 1; x < W - 1; x++) {
      const i = y * W + x, a = mask[i * 4 + 3];
      if (!a) continue;
      inside[i] = 1;
      const gx = (height[i + 1] - height[i - 1]) * 0.5 * T.sx;
      const gy = (height[i + W] - height[i - W]) * 0.5 * T.sy;
      const nl = Math.hypot(gx, gy, 1);
      const ndl = (-gx * lx - gy * ly + lz) / nl;
      const dx = X(x), dy = Y(y);
      const [fx, fy] = o.flow(dx, dy);
      // streaks: noise averaged along the hair, a fine one and one in clumps
      const hair = o.hair ? o.hair(dx, dy) : 1;
      const reach = Math.max(2, Math.round(fine.reach * hair));
      let s1 = 0;
      for (let k = -reach; k <= reach; k++) s1 += noise(dx + fx * k, dy + fy * k, fine.cell, seed);
      s1 = (s1 / (2 * reach + 1) - 0.5) * Math.sqrt(2 * reach + 1) * 0.5;
      let s2 = 0;
      for (let k = -clumps.reach; k <= clumps.reach; k++) s2 += noise(dx + fx * k * 1.4, dy + fy * k * 1.4, clumps.cell, seed + 17);
      s2 = s2 / (2 * clumps.reach + 1) - 0.5;
      const lightness = 0.32 + 0.75 * clamp((ndl + 0.25) / 1.25, 0, 1);
      const v = lightness * (o.tone ? o.tone(dx, dy) : 1) + fine.amp * s1 * 0.35 + clumps.amp * s2;
      const c = ramp(v);
      colours.set(c, i * 3);
      px[i * 4] = c[0];
      px[i * 4 + 1] = c[1];
      px[i * 4 + 2] = c[2];
      px[i * 4 + 3] = a;
    }
  }
  mc.setTransform(1, 0, 0, 1, 0, 0);
  mc.clearRect(0, 0, W, H);
  mc.putImageData(out, 0, 0);
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(maskCanvas, 0, 0);
  ctx.restore();
  const index = (x, y) => {
    const ix = Math.round(x * T.sx + T.ox - 0.5), iy = Math.round(y * T.sy + T.oy - 0.5);
    return ix < 1 || iy < 1 || ix >= W - 1 || iy >= H - 1 ? -1 : iy * W + ix;
  };
  return {
    colourAt(x, y) {
      const i = index(x, y);
      return i < 0 || !inside[i] || mask[i * 4 + 3] < 160 ? null : [colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]];
    },
    inside(x, y) {
      const i = index(x, y);
      return i >= 0 && mask[i * 4 + 3] >= 128;
    },
  };
}

/** One hair: a thin tapering curved stroke from (x, y) along (dx, dy), `len` long and `w` wide at its root. */
export function hair(ctx, x, y, dx, dy, len, w, bend, colour, alpha) {
  const px = -dy, py = dx;
  const tx = x + dx * len + px * bend, ty = y + dy * len + py * bend;
  const mx = x + dx * len * 0.5 + px * bend * 0.35, my = y + dy * len * 0.5 + py * bend * 0.35;
  ctx.beginPath();
  ctx.moveTo(x + px * w * 0.5, y + py * w * 0.5);
  ctx.quadraticCurveTo(mx + px * w * 0.32, my + py * w * 0.32, tx, ty);
  ctx.quadraticCurveTo(mx - px * w * 0.32, my - py * w * 0.32, x - px * w * 0.5, y - py * w * 0.5);
  ctx.closePath();
  ctx.fillStyle = css(colour, alpha);
  ctx.fill();
}

/**
 * Hairs over the inside of the figure: lighter and darker strokes along the lie of the fur.
 * o: { count, area: [x0, y0, x1, y1], where(x, y), flow, colourAt, len: [min, max], width: [min, max], light: share }
 */
export function hairs(ctx, T, o) {
  const r = rng(o.seed ?? 5);
  ctx.save();
  ctx.setTransform(T.sx, 0, 0, T.sy, T.ox, T.oy);
  const [x0, y0, x1, y1] = o.area;
  const [w0, w1] = o.width ?? [1.2, 2.6];
  for (let n = 0; n < o.count; n++) {
    const x = lerp(x0, x1, r()), y = lerp(y0, y1, r());
    const lit = r() < (o.light ?? 0.55);
    const len = lerp(o.len[0], o.len[1], r()), w = lerp(w0, w1, r()), bend = (r() - 0.5) * len * 0.3;
    if (o.where && !o.where(x, y)) continue;
    const c = o.colourAt(x, y);
    if (!c) continue;
    const [fx, fy] = o.flow(x, y);
    if (o.inside && !o.inside(x + fx * len, y + fy * len)) continue;
    const k = lit ? 1.05 + r() * 0.06 : 0.86 + r() * 0.07;
    hair(ctx, x, y, fx, fy, len, w, bend, scaled(c, k), lit ? 0.55 : 0.4);
  }
  ctx.restore();
}

/**
 * Tufts that break the outline: flame-shaped clumps rooted inside the edge, pointing out and
 * along the fur, each a soft body with hairs that gather at its tip. Where zone(p).rows > 1,
 * further rows sit deeper inside, so long fur lies in layers.
 * o: { outline, flow, colourAt, zone(p) → {len, width, lean, curl, rows}, seed }
 */
export function tufts(ctx, T, o) {
  const r = rng(o.seed ?? 7);
  ctx.save();
  ctx.setTransform(T.sx, 0, 0, T.sy, T.ox, T.oy);
  const pts = alongOutline(o.outline, 1);
  const list = [];
  for (let i = 0; i < pts.length;) {
    const p = pts[i], z = o.zone(p);
    if (z.len > 0.5) for (let row = (z.rows ?? 1) - 1; row >= 0; row--) list.push({ p, z, row });
    i += Math.max(2, Math.round(z.width * (0.35 + r() * 0.3)));
  }
  list.sort((a, b) => b.row - a.row); // deeper rows first, the outer row on top
  for (const { p, z, row } of list) {
    const depth = (z.inset ?? 5) + r() * 3 + row * z.len * 0.75;
    const bx = p.x - p.nx * depth, by = p.y - p.ny * depth;
    const [fx, fy] = o.flow(bx, by);
    const lean = (z.lean ?? 0.5) + row * 0.15;
    let dx = p.nx * (1 - lean) + fx * lean, dy = p.ny * (1 - lean) + fy * lean;
    const dl = Math.hypot(dx, dy) || 1;
    dx /= dl;
    dy /= dl;
    const sx = -dy, sy = dx;
    const len = depth + z.len * (0.5 + r() * 0.75), wid = z.width * (0.7 + r() * 0.6);
    const curl = (r() - 0.5) * len * 0.35 + (z.curl ?? 0) * len;
    const tipX = bx + dx * len + sx * curl, tipY = by + dy * len + sy * curl;
    const base = o.colourAt(bx - dx * 3, by - dy * 3) ?? o.colourAt(p.x - p.nx * 14, p.y - p.ny * 14) ?? FUR.mid;
    const c = scaled(base, row ? 0.97 + r() * 0.05 : 0.94 + r() * 0.08);
    const g = ctx.createLinearGradient(bx - dx * 4, by - dy * 4, bx + dx * 5, by + dy * 5);
    g.addColorStop(0, css(c, 0));
    g.addColorStop(1, css(c, 0.93));
    const half = wid * 0.42;
    ctx.beginPath();
    ctx.moveTo(bx - sx * half, by - sy * half);
    ctx.quadraticCurveTo(bx - sx * half * 0.6 + dx * len * 0.5 + sx * curl * 0.3, by - sy * half * 0.6 + dy * len * 0.5 + sy * curl * 0.3, tipX, tipY);
    ctx.quadraticCurveTo(bx + sx * half * 0.6 + dx * len * 0.5 + sx * curl * 0.3, by + sy * half * 0.6 + dy * len * 0.5 + sy * curl * 0.3, bx + sx * half, by + sy * half);
    ctx.closePath();
    ctx.fillStyle = g;
    ctx.fill();
    const n = 4 + Math.floor(r() * 4);
    for (let s = 0; s < n; s++) {
      const off = (r() - 0.5) * wid * 0.9, hx = bx + sx * off, hy = by + sy * off;
      const ex = tipX + sx * (r() - 0.5) * wid * 0.2 - hx, ey = tipY + sy * (r() - 0.5) * wid * 0.2 - hy;
      const el = Math.hypot(ex, ey) || 1;
      const k = r() < 0.5 ? 1.03 + r() * 0.05 : 0.88 + r() * 0.06;
      hair(ctx, hx, hy, ex / el, ey / el, el * (0.7 + r() * 0.3), 1.3 + r() * 1.2, curl * 0.25 + (r() - 0.5) * 3, scaled(base, k), 0.6);
    }
  }
  ctx.restore();
}

/**
 * Locks of hair that break the outline, for long soft fur: each lock is a faint tapering sheaf
 * with fine strands that spread from its root and end apart. Every lock differs from its
 * neighbours in spacing, length, angle, curvature and opacity, so that a fringe seen small reads
 * as hair and not as a row of teeth. Where zone(p).rows > 1, further rows sit deeper inside.
 * o: { outline, flow, colourAt, zone(p) → {len, width, lean, curl, rows, inset, jitter, alpha}, seed }
 *   jitter: how far (radians) a lock may turn off its lie; alpha: opacity of the sheaf (0..1).
 */
export function locks(ctx, T, o) {
  const r = rng(o.seed ?? 7);
  ctx.save();
  ctx.setTransform(T.sx, 0, 0, T.sy, T.ox, T.oy);
  const pts = alongOutline(o.outline, 1);
  const list = [];
  for (let i = 0; i < pts.length;) {
    const p = pts[i], z = o.zone(p);
    if (z.len > 0.5) for (let row = (z.rows ?? 1) - 1; row >= 0; row--) list.push({ p, z, row, key: r() });
    i += Math.max(1, Math.round(z.width * (0.15 + r() * 0.4)));
  }
  // deeper rows first, the outer row on top; within a row no order along the edge, so no lock
  // lies regularly over its neighbour
  list.sort((a, b) => b.row - a.row || a.key - b.key);
  for (const { p, z, row } of list) {
    const depth = (z.inset ?? 5) + r() * 6 + row * z.len * (0.4 + r() * 0.4);
    const bx = p.x - p.nx * depth, by = p.y - p.ny * depth;
    const [fx, fy] = o.flow(bx, by);
    const lean = clamp((z.lean ?? 0.5) + row * 0.12, 0, 1);
    let dx = p.nx * (1 - lean) + fx * lean, dy = p.ny * (1 - lean) + fy * lean;
    const turn = (r() - 0.5) * 2 * (z.jitter ?? 0.3), c = Math.cos(turn), s = Math.sin(turn);
    [dx, dy] = [dx * c - dy * s, dx * s + dy * c];
    const dl = Math.hypot(dx, dy) || 1;
    dx /= dl;
    dy /= dl;
    const sx = -dy, sy = dx;
    // lengths spread wide and lean short, with now and then a long lock
    const k = r();
    const len = depth + z.len * (0.35 + 0.9 * k * k + (r() < 0.12 ? 0.35 : 0));
    const wid = z.width * (0.5 + r() * 0.7);
    const curl = (r() - 0.5) * len * 0.5 + (z.curl ?? 0) * len;
    const tipX = bx + dx * len + sx * curl, tipY = by + dy * len + sy * curl;
    const base = o.colourAt(bx - dx * 3, by - dy * 3) ?? o.colourAt(p.x - p.nx * 14, p.y - p.ny * 14) ?? FUR.mid;
    const tone = row ? 0.96 + r() * 0.06 : 0.92 + r() * 0.1;
    const c0 = scaled(base, tone);
    const a = (z.alpha ?? 0.8) * (0.55 + r() * 0.45);
    // the sheaf: opaque near its root, thinning out toward its tip
    const g = ctx.createLinearGradient(bx - dx * 4, by - dy * 4, tipX, tipY);
    g.addColorStop(0, css(c0, 0));
    g.addColorStop(clamp(8 / len, 0.05, 0.5), css(c0, a));
    g.addColorStop(0.7, css(c0, a * 0.9));
    g.addColorStop(1, css(c0, a * 0.3));
    const half = wid * 0.4;
    ctx.beginPath();
    ctx.moveTo(bx - sx * half, by - sy * half);
    ctx.quadraticCurveTo(bx - sx * half * 0.5 + dx * len * 0.5 + sx * curl * 0.3, by - sy * half * 0.5 + dy * len * 0.5 + sy * curl * 0.3, tipX, tipY);
    ctx.quadraticCurveTo(bx + sx * half * 0.5 + dx * len * 0.5 + sx * curl * 0.3, by + sy * half * 0.5 + dy * len * 0.5 + sy * curl * 0.3, bx + sx * half, by + sy * half);
    ctx.closePath();
    ctx.fillStyle = g;
    ctx.fill();
    // strands that fan out of the sheaf and end one by one
    const n = 3 + Math.floor(wid / 3) + Math.floor(r() * 4);
    for (let h = 0; h < n; h++) {
      // strands start at different depths, so their roots never line up into a rim
      const off = (r() - 0.5) * wid * 0.8, from = r() * 0.45 * len;
      const hx = bx + sx * off + dx * from, hy = by + sy * off + dy * from;
      const spread = (r() - 0.5) * wid * 0.9 + off * 0.4;
      const ex = tipX + sx * spread - hx, ey = tipY + sy * spread - hy;
      const el = Math.hypot(ex, ey) || 1;
      const kk = r() < 0.5 ? 1.02 + r() * 0.06 : 0.86 + r() * 0.08;
      hair(ctx, hx, hy, ex / el, ey / el, el * (0.55 + r() * 0.5), 0.8 + r() * 1.4, curl * 0.3 + (r() - 0.5) * el * 0.25,
        scaled(base, kk), (0.3 + r() * 0.55) * (z.alpha ?? 0.8));
    }
  }
  ctx.restore();
}

/**
 * The usual layers of one furry figure: the lit body, hairs over it, tufts around its edge.
 * o: litFur's options plus hairCount, hairLen [min, max], zone (see tufts), seed; locks true to
 * fringe the edge with locks instead of tufts.
 * @returns the lit body (colourAt, inside) for features painted afterwards
 */
export function furryFigure(ctx, T, o) {
  const base = litFur(ctx, T, o);
  const xs = o.outline.map((p) => p[0]), ys = o.outline.map((p) => p[1]);
  const area = [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
  hairs(ctx, T, { count: o.hairCount ?? 2000, area, flow: o.flow, colourAt: base.colourAt, len: o.hairLen ?? [8, 18],
    where: o.hairWhere, inside: base.inside, seed: (o.seed ?? 1) + 100 });
  if (o.zone) (o.locks ? locks : tufts)(ctx, T, { outline: o.outline, flow: o.flow, colourAt: base.colourAt, zone: o.zone, seed: (o.seed ?? 1) + 200 });
  return base;
}

/** Fades what is already painted toward transparent where fade(x, y) (design units) is below 1. */
export function fadeOut(ctx, T, fade) {
  const W = ctx.canvas.width, H = ctx.canvas.height, img = ctx.getImageData(0, 0, W, H), d = img.data;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 4 + 3;
      if (!d[i]) continue;
      const f = fade((x + 0.5 - T.ox) / T.sx, (y + 0.5 - T.oy) / T.sy);
      if (f < 1) d[i] = Math.round(d[i] * Math.max(0, f));
    }
  }
  ctx.putImageData(img, 0, 0);
}
