// The vector cat, bowl and wand drawn onto a recording canvas context: which layers show, at
// which thresholds, with which fallbacks, and where. Pixels are checked in Chromium
// (test/browser/draw.test.mjs); here the recorder gives exact geometry and colours.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { COATS, EYES, drawBowl, drawCat, drawWand } from '../../web/src/draw.js';
import { metrics, solve } from '../../web/src/rig.js';
import { DEFAULT_LOOK } from '../../web/src/main.js';
import { POSES } from '../../web/src/poses.js';

const INK = '#5a3c2e';
const BLACK_INK = '#141216';
const PINK = '#f2a3a8';
const SHADOW = 'rgba(0,0,0,0.16)';

/**
 * A canvas context that records every fill, stroke, clip and text with its style and the
 * points of its path mapped through the current transform (arcs and ellipses sampled).
 */
function recorder() {
  let m = [1, 0, 0, 1, 0, 0];
  let path = [];
  let clips = 0;
  const stack = [];
  const ops = [];
  const state = {
    fillStyle: '#000000', strokeStyle: '#000000', lineWidth: 1, lineCap: 'butt', lineJoin: 'miter',
    globalAlpha: 1, font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic',
  };
  const pt = (x, y) => ({ x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5] });
  const scale = () => Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2]));
  const mul = (a, b, c, d, e, f) => {
    m = [m[0] * a + m[2] * b, m[1] * a + m[3] * b, m[0] * c + m[2] * d, m[1] * c + m[3] * d,
      m[0] * e + m[2] * f + m[4], m[1] * e + m[3] * f + m[5]];
  };
  const curve = (x, y, rx, ry, rot, a0, a1) => {
    const pts = [];
    for (let k = 0; k <= 64; k++) {
      const t = a0 + ((a1 - a0) * k) / 64;
      const ex = rx * Math.cos(t);
      const ey = ry * Math.sin(t);
      pts.push(pt(x + ex * Math.cos(rot) - ey * Math.sin(rot), y + ex * Math.sin(rot) + ey * Math.cos(rot)));
    }
    return pts;
  };
  const record = (kind, extra) => {
    ops.push({
      kind,
      pts: path.flatMap((s) => s.pts),
      types: path.map((s) => s.type),
      centre: path.find((s) => s.centre)?.centre,
      clips,
      ...extra,
    });
  };
  const ctx = {
    ops,
    moves: [],
    get depth() { return stack.length; },
    get matrix() { return [...m]; },
    save() { stack.push({ m: [...m], state: { ...state }, clips }); },
    restore() {
      const s = stack.pop();
      if (s) { m = s.m; Object.assign(state, s.state); clips = s.clips; }
    },
    translate(x, y) {
      ctx.moves.push({ x, y });
      mul(1, 0, 0, 1, x, y);
    },
    scale(x, y) { mul(x, 0, 0, y, 0, 0); },
    rotate(a) { mul(Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0); },
    beginPath() { path = []; },
    moveTo(x, y) { path.push({ type: 'move', pts: [pt(x, y)] }); },
    lineTo(x, y) { path.push({ type: 'line', pts: [pt(x, y)] }); },
    quadraticCurveTo(cx, cy, x, y) { path.push({ type: 'quad', pts: [pt(cx, cy), pt(x, y)] }); },
    bezierCurveTo(ax, ay, bx, by, x, y) { path.push({ type: 'bezier', pts: [pt(ax, ay), pt(bx, by), pt(x, y)] }); },
    arc(x, y, r, a0, a1) { path.push({ type: 'arc', pts: curve(x, y, r, r, 0, a0, a1) }); },
    ellipse(x, y, rx, ry, rot, a0, a1) {
      path.push({ type: 'ellipse', pts: curve(x, y, rx, ry, rot, a0, a1), centre: pt(x, y) });
    },
    rect(x, y, w, h) { path.push({ type: 'rect', pts: [pt(x, y), pt(x + w, y), pt(x + w, y + h), pt(x, y + h)] }); },
    closePath() {},
    fill() { record('fill', { style: state.fillStyle, alpha: state.globalAlpha }); },
    stroke() {
      record('stroke', {
        style: state.strokeStyle, width: state.lineWidth * scale(), cap: state.lineCap, join: state.lineJoin,
        alpha: state.globalAlpha,
      });
    },
    clip() { clips++; record('clip', {}); },
    fillRect(x, y, w, h) {
      ops.push({
        kind: 'fill', types: ['rect'], pts: [pt(x, y), pt(x + w, y), pt(x + w, y + h), pt(x, y + h)],
        style: state.fillStyle, alpha: state.globalAlpha, clips,
      });
    },
    fillText(text, x, y) {
      ops.push({
        kind: 'text', text, at: pt(x, y), style: state.fillStyle, alpha: state.globalAlpha, font: state.font,
        align: state.textAlign, baseline: state.textBaseline, matrix: [...m], clips,
      });
    },
  };
  for (const k of Object.keys(state)) {
    Object.defineProperty(ctx, k, { get: () => state[k], set: (v) => { state[k] = v; } });
  }
  return ctx;
}

function box(op) {
  const xs = op.pts.map((p) => p.x);
  const ys = op.pts.map((p) => p.y);
  const x0 = Math.min(...xs); const x1 = Math.max(...xs); const y0 = Math.min(...ys); const y1 = Math.max(...ys);
  return { x0, x1, y0, y1, w: x1 - x0, h: y1 - y0, cx: (x0 + x1) / 2, cy: (y0 + y1) / 2 };
}

const close = (a, b, eps = 1e-6) => Math.abs(a - b) <= eps;
const at = (p, q, eps = 1e-6) => close(p.x, q.x, eps) && close(p.y, q.y, eps);
// Whether a two-point stroke starts at a and runs straight toward b, ending at most `short`
// before it (a lower leg bone stops short of its foot point, inside the paw).
const toward = (o, a, b, short = 3.5) => {
  if (o.pts.length !== 2 || !at(o.pts[0], a)) return false;
  const e = o.pts[1];
  const dx = b.x - a.x, dy = b.y - a.y, len = Math.hypot(dx, dy);
  const across = ((e.x - a.x) * dy - (e.y - a.y) * dx) / len;
  const along = ((e.x - a.x) * dx + (e.y - a.y) * dy) / len;
  return close(across, 0) && along <= len + 1e-6 && along >= len - short;
};

const STILL = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };

/** Draws a cat (default look, standing, still) with the given changes onto a recorder. */
function drawn({ look: lookOver = {}, pose = 'stand', over = {}, st: stOver = {} } = {}) {
  const look = { ...DEFAULT_LOOK, ...lookOver };
  const m = metrics(look);
  const p = { ...POSES[pose](m), ...over };
  const rig = solve(p, m);
  const ctx = recorder();
  const st = { ...STILL, ...stOver };
  drawCat(ctx, rig, p, m, look, st);
  // Everything after the shadow is raised to stand on the ground line, by the first move the
  // drawing makes. The ops are given back in the rig's own frame, the rise taken out.
  const rise = -ctx.moves[0].y;
  const down = (q) => ({ x: q.x, y: q.y + rise });
  const ops = ctx.ops.map((o, k) => (k === 0 ? o : {
    ...o,
    ...(o.pts && { pts: o.pts.map(down) }),
    ...(o.centre && { centre: down(o.centre) }),
    ...(o.at && { at: down(o.at) }),
  }));
  return { ops, rise, ctx, rig, p, m, look, st };
}

// The near and far iris fills: the rectangles filled with an iris colour inside an eye's clip.
const irises = (ops) => ops.filter((o) => o.kind === 'fill' && o.types[0] === 'rect' && o.clips > 0
  && Object.values(EYES).includes(o.style));
// Closed eyes: lid arcs stroked in ink at width 1.3.
const lids = (ops) => ops.filter((o) => o.kind === 'stroke' && o.types.join() === 'arc' && close(o.width, 1.3));
const fillsOf = (ops, style) => ops.filter((o) => o.kind === 'fill' && o.style === style);
const fillAt = (ops, point) => ops.find((o) => o.kind === 'fill' && o.centre && at(o.centre, point));

describe('drawCat with look values outside the tables', () => {
  const cases = [
    ['coat', ['mauve', 'constructor', '__proto__', 'toString', 'hasOwnProperty', undefined], 'white'],
    ['pattern', ['stripes', 'constructor', '__proto__', 'valueOf', undefined], 'solid'],
    ['eyeL', ['violet', 'constructor', '__proto__', 'toString', undefined], 'amber'],
    ['eyeR', ['violet', 'constructor', '__proto__', 'isPrototypeOf', undefined], 'amber'],
    ['ears', ['droopy', 'constructor', '__proto__', undefined], 'up'],
    ['face', ['round', 'constructor', '__proto__', undefined], 'normal'],
  ];
  for (const [field, values, fallback] of cases) {
    test(`${field}: unknown names draw exactly as "${fallback}"`, () => {
      // A tabby, patched or flat-faced look would hide a pattern fallback; draw the rest plain.
      const want = drawn({ look: { [field]: fallback } }).ops;
      for (const value of values) {
        const { ops, ctx } = drawn({ look: { [field]: value } });
        assert.deepEqual(ops, want, `${field} ${String(value)}`);
        assert.equal(ctx.depth, 0);
        assert.deepEqual(ctx.matrix, [1, 0, 0, 1, 0, 0]);
      }
    });
  }

  test('every pose of every odd look draws without throwing and leaves its inputs and the canvas as they were', () => {
    const odd = { coat: '__proto__', pattern: 'constructor', hair: 'constructor', ears: '__proto__', legs: '__proto__', face: 'constructor', eyeL: '__proto__', eyeR: 'constructor' };
    for (const name of Object.keys(POSES)) {
      const look = { ...odd };
      const m = metrics(look);
      const p = POSES[name](m);
      const rig = solve(p, m);
      const st = { ...STILL, look: { x: 0.3, y: -0.2 }, purr: 0.5, tongue: true, air: 3 };
      const before = structuredClone({ look, p, rig, st });
      const ctx = recorder();
      drawCat(ctx, rig, p, m, look, st);
      assert.deepEqual({ look, p, rig, st }, before, name);
      assert.equal(ctx.depth, 0, name);
      assert.deepEqual(ctx.matrix, [1, 0, 0, 1, 0, 0], name);
      assert.deepEqual(irises(ctx.ops).map((o) => o.style), p.eye >= 0.22 ? [EYES.amber, EYES.amber] : [], name);
    }
  });
});

describe('drawCat colours', () => {
  test('only "black" switches to the dark ink and the white whiskers', () => {
    for (const coat of [...Object.keys(COATS), 'Black', 'charcoal']) {
      const { ops } = drawn({ look: { coat } });
      const strokes = new Set(ops.filter((o) => o.kind === 'stroke').map((o) => o.style));
      const black = coat === 'black';
      assert.equal(strokes.has(BLACK_INK), black, coat);
      assert.equal(strokes.has(INK), !black, coat);
      const whiskers = ops.filter((o) => o.kind === 'stroke' && close(o.width, 0.5));
      assert.equal(whiskers.length, 6, coat);
      const want = black ? 'rgba(255,255,255,.55)' : 'rgba(90,60,46,.45)';
      assert.deepEqual(whiskers.map((o) => o.style), Array(6).fill(want), coat);
    }
  });

  test('the body and face take the coat row; "tuxedo" and "patches" wear white socks', () => {
    const socks = { solid: false, tabby: false, tuxedo: true, patches: true };
    for (const [coat, row] of Object.entries(COATS)) {
      for (const [pattern, white] of Object.entries(socks)) {
        const { ops, rig } = drawn({ look: { coat, pattern } });
        const fills = new Set(ops.filter((o) => o.kind === 'fill').map((o) => o.style));
        assert.ok(fills.has(row.base) && fills.has(row.shade), `${coat} ${pattern}`);
        // The near front paw: white for the sock patterns, else the near leg's base colour.
        const paw = fillAt(ops, { x: rig.legs.fn.foot.x + 1.5, y: rig.legs.fn.foot.y - 1.6 });
        assert.equal(paw.style, white ? '#fbf7f2' : row.base, `${coat} ${pattern}`);
        const farPaw = fillAt(ops, { x: rig.legs.ff.foot.x + 1.5, y: rig.legs.ff.foot.y - 1.6 });
        assert.equal(farPaw.style, white ? '#e9e2d8' : row.shade, `${coat} ${pattern}`);
      }
    }
  });

  test('colours by pattern: lower legs, folded feet, haunch, tucked paw, neck, ruff, fringe and ears', () => {
    const W = '#fbf7f2';
    const W2 = '#e9e2d8';
    const plain = { lowerNear: 'base', lowerFar: 'shade', haunch: 'base', paw: 'base', neck: 'base', ruff: 'base', fringe: 'light' };
    const TABLE = {
      solid: plain,
      tabby: plain,
      tuxedo: { lowerNear: W, lowerFar: W2, haunch: 'base', paw: W, neck: W, ruff: W, fringe: 'light' },
      patches: { lowerNear: W, lowerFar: W2, haunch: W, paw: W, neck: W, ruff: W, fringe: W },
    };
    const row = COATS.gray;
    const colour = (name) => row[name] ?? name;
    for (const [pattern, want] of Object.entries(TABLE)) {
      const look = { coat: 'gray', pattern, ears: 'up' };
      const stand = drawn({ look });
      const { ops, rig } = stand;
      const bone = (k, a, b) => ops.find((o) => o.kind === 'stroke' && o.style !== INK
        && toward(o, rig.legs[k][a], rig.legs[k][b], a === 'joint' ? 3.5 : 0)).style;
      const got = {
        upperNear: bone('fn', 'root', 'joint'),
        upperFar: bone('ff', 'root', 'joint'),
        lowerNear: bone('fn', 'joint', 'foot'),
        lowerFar: bone('ff', 'joint', 'foot'),
      };
      const neck = fillAt(ops, { x: (rig.n0.x + rig.head.x) / 2, y: (rig.n0.y + rig.head.y) / 2 + 3 });
      assert.ok(close(box(neck).w, 2 * 0.62 * 14) && close(box(neck).h, 2 * 0.72 * 14), `${pattern} neck`);
      got.neck = neck.style;
      // Tufts are the leaf fills along the body: five over the chest, four under the belly.
      const tufts = ops.filter((o) => o.kind === 'fill' && o.types.join() === 'move,quad,quad' && box(o).cy > rig.head.y + 15);
      const ruff = tufts.filter((o) => box(o).cx > rig.B.S.x - 5);
      const fringe = tufts.filter((o) => box(o).cx <= rig.B.S.x - 5);
      assert.equal(ruff.length, 5, pattern);
      assert.equal(fringe.length, 4, pattern);
      got.ruff = ruff[0].style;
      got.fringe = fringe[0].style;
      assert.ok([...ruff, ...fringe].every((o, i) => o.style === (i < 5 ? got.ruff : got.fringe)), pattern);
      // Ears: shell then pink inside, far ear first.
      const ears = ops.filter((o) => o.kind === 'fill' && o.types.join() === 'move,quad,quad' && box(o).cy < rig.head.y);
      assert.deepEqual(ears.map((o) => o.style), [row.shade, PINK, row.base, PINK], pattern);

      const sit = drawn({ look, pose: 'sit' });
      const { H, f } = sit.rig.B;
      got.haunch = fillAt(sit.ops, { x: H.x + 3 * f.x, y: Math.min(H.y + 0.35 * 14, -0.75 * 14) }).style;
      const folded = (k) => fillAt(sit.ops, { x: sit.rig.legs[k].foot.x + 1, y: sit.rig.legs[k].foot.y - 2.2 }).style;
      assert.equal(folded('hn'), got.lowerNear, `${pattern} folded near foot`);
      assert.equal(folded('hf'), got.lowerFar, `${pattern} folded far foot`);

      const loaf = drawn({ look, pose: 'loaf' });
      const paw = fillAt(loaf.ops, { x: loaf.rig.B.rootF.x + 4, y: -2.6 });
      assert.ok(close(box(paw).w, 10) && close(box(paw).h, 5.2), `${pattern} tucked paw`);
      got.paw = paw.style;

      // The thigh line on the body and the crease of a folded ear are drawn in shade.
      const thigh = ops.filter((o) => o.kind === 'stroke' && o.clips === 1 && o.types.join() === 'arc');
      assert.deepEqual(thigh.map((o) => [o.style, o.width]), [[row.shade, 1.2]], `${pattern} thigh line`);
      // The standing body is level: the line curves round the hip, from -0.2 to 1.7 rad.
      const hip = (a) => ({ x: stand.p.cx - 21 + 11.2 * Math.cos(a), y: stand.p.cy + 2 + 11.2 * Math.sin(a) });
      assert.ok(at(thigh[0].pts[0], hip(-0.2)) && at(thigh[0].pts.at(-1), hip(1.7)), `${pattern} thigh arc`);
      const fold = drawn({ look: { ...look, ears: 'fold' } });
      const folds = fold.ops.filter((o) => o.types.join() === 'move,quad,quad,quad');
      assert.deepEqual(folds.map((o) => o.style), [row.shade, INK, row.base, INK], `${pattern} folded ears`);
      const creases = fold.ops.filter((o) => o.kind === 'stroke' && o.types.join() === 'move,quad');
      assert.deepEqual(creases.map((o) => o.style), [row.shade, row.shade], `${pattern} creases`);

      const expected = { upperNear: row.base, upperFar: row.shade };
      for (const [k, v] of Object.entries(want)) expected[k] = colour(v);
      assert.deepEqual(got, expected, pattern);
    }
  });

  test('markings of each pattern, clipped to the body and to the face', () => {
    const W = '#fbf7f2';
    const CREAM = '#f0d2ab';
    const h = 23;
    const R = 14;
    const fx = 3;
    const ry = 14.8;
    // Boxes in the level body's frame ('body') or the upright head's frame ('face'): [x0, y0, x1, y1].
    // Ellipses are given by their centre and radii instead: [x, y, a, b] (turned ones by centre only).
    const TABLE = {
      solid: [],
      tabby: [
        { on: 'body', style: 'stripe', width: 3.2, lines: 7, box: [-23, -R - 3, 23, 0.2 * R] },
        { on: 'face', style: 'stripe', width: 2, lines: 3, box: [fx - 3, -ry, fx + 3, -0.55 * ry] },
      ],
      tuxedo: [
        { on: 'body', style: W, ellipse: [h + 3, 0.35 * R, 0.8 * R, 0.95 * R] },
        { on: 'body', style: W, ellipse: [0, 1.1 * R, 0.8 * h, 0.5 * R] },
        { on: 'face', style: W, box: [fx - 9, -0.35 * ry, fx + 9, 12] },
      ],
      patches: [
        { on: 'body', style: W, covers: true },
        { on: 'body', style: 'base', centre: [-0.35 * h, -0.75 * R] },
        { on: 'body', style: 'base', centre: [0.55 * h, -0.8 * R] },
        { on: 'body', style: CREAM, ellipse: [-0.85 * h, -0.55 * R, 0.25 * h, 0.35 * R] },
        { on: 'face', style: W, covers: true },
        { on: 'face', style: 'base', centre: [fx - 8, -0.6 * ry] },
        { on: 'face', style: 'base', centre: [fx + 9, -0.62 * ry] },
        { on: 'face', style: CREAM, ellipse: [fx + 1, -0.85 * ry, 3, 4] },
      ],
    };
    for (const [pattern, want] of Object.entries(TABLE)) {
      const { ops, rig, p } = drawn({ look: { coat: 'gray', pattern } });
      const origin = { body: { x: p.cx, y: p.cy }, face: rig.head };
      const bodyFill = ops.findIndex((o) => o.kind === 'fill' && o.types.join() === 'move,quad,arc,quad,arc');
      const faceFill = ops.findIndex((o, i) => i > bodyFill && o.kind === 'fill' && o.types[1] === 'bezier');
      const eyes = ops.findIndex((o) => o.kind === 'clip' && o.types.join() === 'ellipse');
      // What is drawn inside the two clips, less the belly highlight and the thigh line every coat has.
      // Stripes count as one mark whether they are stroked together or one by one.
      const marks = [];
      ops.slice(0, eyes).map((o, i) => ({ ...o, on: i < faceFill ? 'body' : 'face' }))
        .filter((o) => o.clips === 1 && o.kind !== 'clip' && o.style !== COATS.gray.light && o.style !== COATS.gray.shade)
        .forEach((o) => {
          const last = marks.at(-1);
          if (o.kind === 'stroke' && last?.kind === 'stroke' && last.on === o.on && last.style === o.style && last.width === o.width) {
            marks[marks.length - 1] = { ...last, pts: [...last.pts, ...o.pts], types: [...last.types, ...o.types] };
          } else marks.push(o);
        });
      assert.equal(marks.length, want.length, pattern);
      marks.forEach((o, i) => {
        const w = want[i];
        const what = `${pattern} mark ${i}`;
        const { x, y } = origin[w.on];
        assert.equal(o.on, w.on, what);
        assert.equal(o.style, COATS.gray[w.style] ?? w.style, what);
        const b = box(o);
        if (w.lines) {
          assert.ok(o.kind === 'stroke' && close(o.width, w.width), what);
          assert.equal(o.types.filter((t) => t === 'move').length, w.lines, what);
        }
        if (w.box) assert.ok([b.x0 - x, b.y0 - y, b.x1 - x, b.y1 - y].every((v, k) => close(v, w.box[k], 1e-9)), `${what}: ${JSON.stringify(b)}`);
        if (w.centre) assert.ok(at(o.centre, { x: x + w.centre[0], y: y + w.centre[1] }, 1e-9), what);
        if (w.ellipse) {
          const [ex, ey, a, bb] = w.ellipse;
          assert.ok(at(o.centre, { x: x + ex, y: y + ey }, 1e-9) && close(b.w, 2 * a) && close(b.h, 2 * bb), what);
        }
        // A whitening fill reaches past the outline it is clipped to.
        if (w.covers) {
          const outline = box(ops[w.on === 'body' ? bodyFill : faceFill]);
          assert.ok(b.x0 < outline.x0 && b.y0 < outline.y0 && b.x1 > outline.x1 && b.y1 > outline.y1, what);
        }
      });
    }
  });

  test('legs: upper and lower bones of their widths with an ink rim of 1.3, then the paw over the lower bone\'s end', () => {
    const cases = [
      // leg, upper width, lower width
      ['fn', 7.5, 6.2],
      ['ff', 7.5, 6.2],
      ['hn', 9, 6.5],
      ['hf', 9, 6.5],
    ];
    const { ops, rig } = drawn({ look: { coat: 'cheese' } });
    for (const [k, upper, lower] of cases) {
      const L = rig.legs[k];
      const from = ops.findIndex((o) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], L.root) && at(o.pts[1], L.joint));
      const [ui, uc, li, lc, pawFill, pawLine] = ops.slice(from, from + 6);
      assert.deepEqual([ui.width, uc.width, li.width, lc.width].map((w) => Math.round(w * 100) / 100), [upper + 2.6, upper, lower + 2.6, lower], k);
      assert.deepEqual([ui.style, li.style, pawLine.style], [INK, INK, INK], k);
      assert.ok(toward(li, L.joint, L.foot), k);
      const paw = box(pawFill);
      assert.ok(at(pawFill.centre, { x: L.foot.x + 1.5, y: L.foot.y - 1.6 }) && close(paw.w, 9.2) && close(paw.h, 6), k);
      // The round end of the lower bone, ink rim included, does not show under the paw: it
      // reaches into the paw, past its middle, and no lower than the paw's outlined sole.
      const boneLow = li.pts[1].y + li.width / 2;
      const sole = paw.y1 + pawLine.width / 2;
      assert.ok(boneLow <= sole + 1e-6 && boneLow > paw.cy, `${k}: bone ends ${(boneLow - sole).toFixed(3)} below the sole`);
      assert.ok(pawLine.kind === 'stroke' && close(pawLine.width, 1.3) && at(pawLine.centre, pawFill.centre), k);
    }
  });

  test('a tabby tail starts with the base colour and alternates with the stripe colour', () => {
    for (const hair of ['long', 'short']) {
      const { ops, rig } = drawn({ look: { coat: 'cheese', pattern: 'tabby', hair } });
      const seg = (o, i) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], rig.tail[i]) && at(o.pts[1], rig.tail[i + 1]);
      const inks = [];
      const colours = [];
      for (let i = 0; i < 9; i++) {
        const both = ops.map((o, k) => [o, k]).filter(([o]) => seg(o, i));
        assert.equal(both.length, 2, `segment ${i}`);
        const [[ink, ki], [fill, kf]] = both;
        assert.equal(ink.style, INK);
        assert.ok(close(ink.width, fill.width + 2.8));
        inks.push(ki);
        colours.push([fill.style, kf]);
      }
      // The whole outline goes down before any colour, so segment joints show no seams.
      assert.ok(Math.max(...inks) < Math.min(...colours.map(([, k]) => k)));
      assert.deepEqual(colours.map(([s]) => s), [0, 1, 2, 3, 4, 5, 6, 7, 8].map((i) => (i % 2 ? COATS.cheese.stripe : COATS.cheese.base)));
      // Root, middle and tip widths: a straight taper, and a long-haired plume 3 wider mid-way.
      const widths = colours.map(([, k]) => ops[k].width);
      const [root, middle, tip] = hair === 'long' ? [8.5, 10.5, 6.5] : [5.4, 4.3, 3.2];
      assert.ok(close(widths[0], root) && close(widths[4], middle) && close(widths[8], tip), `${hair}: ${widths}`);
    }
    const { ops, rig } = drawn({ look: { coat: 'cheese', pattern: 'tuxedo' } });
    const tail = ops.filter((o) => o.kind === 'stroke' && o.pts.length === 2 && rig.tail.some((q) => at(o.pts[0], q)) && o.style !== INK);
    assert.deepEqual(new Set(tail.map((o) => o.style)), new Set([COATS.cheese.base]));
  });
});

describe('drawCat eyes', () => {
  test('the far eye takes eyeL and the near eye eyeR, far one first and ahead of the near one, toward the nose', () => {
    const { ops } = drawn({ look: { eyeL: 'blue', eyeR: 'yellow' } });
    const [far, near] = irises(ops);
    assert.equal(far.style, EYES.blue);
    assert.equal(near.style, EYES.yellow);
    assert.ok(box(far).cx > box(near).cx);
    // The far eye is the narrower one: half-widths 3.2 and 3.7.
    const [farClip, nearClip] = ops.filter((o) => o.kind === 'clip' && o.types.join() === 'ellipse').map(box);
    assert.ok(close(farClip.w, 6.4) && close(nearClip.w, 7.4) && close(nearClip.h, 7.8));
  });

  test('openness is the pose\'s eye times blink, clamped to 0..1; below 0.22 the eyes are lid arcs', () => {
    const cases = [
      // eye, blink, open
      [1, 1, true],
      [1, 0, false],
      [0.22, 1, true],
      [0.2199, 1, false],
      [0, 1, false],
      [-1, 1, false],
    ];
    for (const [eye, blink, open] of cases) {
      const { ops } = drawn({ over: { eye }, st: { blink } });
      assert.equal(irises(ops).length, open ? 2 : 0, `eye ${eye} blink ${blink}`);
      assert.equal(lids(ops).length, open ? 0 : 2, `eye ${eye} blink ${blink}`);
      // A shut eye is a line bowed downward.
      for (const { pts } of lids(ops)) assert.ok(pts[32].y > pts[0].y + 1 && pts[32].y > pts[64].y + 1);
    }
    assert.deepEqual(drawn({ over: { eye: 3 } }).ops, drawn({ over: { eye: 1 } }).ops);
  });

  test('pupil width is clamped to 0.12..1 of its range', () => {
    const near = (pupil) => {
      const pupils = fillsOf(drawn({ over: { pupil } }).ops, '#1b1414');
      assert.equal(pupils.length, 2);
      return box(pupils[1]).w / 2 / 3.7; // near eye half-width 3.7
    };
    for (const [pupil, share] of [[-1, 0.246], [0, 0.246], [0.12, 0.246], [0.5, 0.455], [1, 0.73], [5, 0.73]]) {
      assert.ok(close(near(pupil), share, 1e-3), `pupil ${pupil}: ${near(pupil)}`);
    }
  });

  test('the gaze moves the pupils, not the eyes', () => {
    const still = drawn();
    const looking = drawn({ st: { look: { x: 1, y: -0.8 } } });
    const [a, b] = [still, looking].map(({ ops }) => box(fillsOf(ops, '#1b1414')[1]));
    assert.ok(close(b.cx - a.cx, 1.1) && close(b.cy - a.cy, -0.72));
    assert.deepEqual(irises(looking.ops), irises(still.ops));
  });

  test('the head turns by tilt plus a quarter of the body angle, and is larger with long hair', () => {
    const cases = [
      // pose, tilt, hair, face half-width to the cheek ruffs, crown control height, chin
      ['stand', 0, 'long', 20, 1.2 * 14.8, 1.12 * 14.8],
      ['stand', 0, 'short', 16, 1.2 * 13.8, 0.95 * 13.8],
      ['stand', 0.6, 'long', 20, 1.2 * 14.8, 1.12 * 14.8],
      ['sit', 0, 'short', 16, 1.2 * 13.8, 0.95 * 13.8],
      ['sit', -0.35, 'long', 20, 1.2 * 14.8, 1.12 * 14.8],
    ];
    for (const [pose, tilt, hair, half, crown, chin] of cases) {
      const { ops, rig, p } = drawn({ pose, look: { hair }, over: { tilt } });
      const turn = -(tilt + 0.25 * p.ba);
      const inHead = (q) => {
        const dx = q.x - rig.head.x;
        const dy = q.y - rig.head.y;
        return { x: dx * Math.cos(turn) + dy * Math.sin(turn), y: -dx * Math.sin(turn) + dy * Math.cos(turn) };
      };
      const what = `${pose} tilt ${tilt} ${hair}`;
      // The near eye sits 6.2 behind the face line and 2 above the head point, in the head's frame.
      const nearEye = ops.filter((o) => o.kind === 'clip' && o.types.join() === 'ellipse')[1];
      assert.ok(at(inHead(nearEye.centre), { x: 3 - 6.2, y: -2 }, 1e-9), what);
      const face = ops.find((o) => o.kind === 'fill' && o.types[1] === 'bezier');
      const pts = face.pts.map(inHead);
      const xs = pts.map((q) => q.x);
      const ys = pts.map((q) => q.y);
      assert.ok(close(Math.max(...xs), half, 1e-9) && close(Math.min(...xs), -half, 1e-9), `${what} width`);
      assert.ok(close(Math.min(...ys), -crown, 1e-9) && close(Math.max(...ys), chin, 1e-9), `${what} height`);
    }
  });

  test('the flat face moves only the eyes and the nose (with its mouth and whiskers)', () => {
    const normal = drawn().ops;
    const flat = drawn({ look: { face: 'flat' } }).ops;
    assert.equal(normal.length, flat.length);
    const first = normal.findIndex((o, i) => JSON.stringify(o) !== JSON.stringify(flat[i]));
    // The face outline is the last stroke of width 1.4 before the eyes.
    const eyeClip = normal.findIndex((o) => o.kind === 'clip' && o.types.join() === 'ellipse');
    assert.equal(first, eyeClip);
    const { rig } = drawn();
    const head = rig.head; // the standing pose holds its head level
    const clipOf = (ops) => ops.filter((o) => o.kind === 'clip' && o.types.join() === 'ellipse').map(box);
    const [nf, nn] = clipOf(normal);
    const [ff, fn] = clipOf(flat);
    assert.ok(close(nn.cy - head.y, -2) && close(fn.cy - head.y, -1.2));
    assert.ok(close((ff.cx - fn.cx) - (nf.cx - nn.cx), 0.8));
    assert.ok(close(fn.w / nn.w, 1.12) && close(fn.h / nn.h, 1.1));
    const nose = (ops) => box(fillsOf(ops, PINK).find((o) => o.types.join() === 'move,line,line'));
    assert.ok(close(nose(flat).cy - nose(normal).cy, -0.8));
  });
});

describe('drawCat layers switched by the pose', () => {
  const legsShown = ({ ops, rig }) => ['hf', 'ff', 'hn', 'fn'].filter((k) => {
    const L = rig.legs[k];
    return ops.some((o) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], L.root) && at(o.pts[1], L.joint));
  });
  const foldedFeet = ({ ops, rig }) => ['hf', 'hn'].filter((k) => {
    const { foot } = rig.legs[k];
    return fillAt(ops, { x: foot.x + 1, y: foot.y - 2.2 }) !== undefined;
  });
  const haunch = ({ ops, rig, m }) => {
    const { H, f } = rig.B;
    return fillAt(ops, { x: H.x + 3 * f.x, y: Math.min(H.y + 0.35 * m.R, -0.75 * m.R) }) !== undefined;
  };
  const tucked = ({ ops, rig }) => fillAt(ops, { x: rig.B.rootF.x + 4, y: -2.6 }) !== undefined;

  test('tuck and haunch switch strictly above 0.5', () => {
    const cases = [
      // tuck, haunch, legs drawn in full, hind feet folded, haunch, tucked paw
      [0.5, 0.5, ['hf', 'ff', 'hn', 'fn'], [], false, false],
      [0.51, 0, [], [], false, true],
      [1, 1, [], [], true, true],
      [0, 0.51, ['ff', 'fn'], ['hf', 'hn'], true, false],
    ];
    for (const pose of ['stand', 'sit']) {
      for (const [tuck, h, legs, folded, hasHaunch, hasPaw] of cases) {
        const d = drawn({ pose, over: { tuck, haunch: h } });
        const what = `${pose} tuck ${tuck} haunch ${h}`;
        assert.deepEqual(legsShown(d), legs, what);
        assert.deepEqual(foldedFeet(d), folded, what);
        assert.equal(haunch(d), hasHaunch, what);
        assert.equal(tucked(d), hasPaw, what);
      }
    }
  });

  test('the named poses show their legs as they should', () => {
    const cases = [
      ['stand', ['hf', 'ff', 'hn', 'fn'], []],
      ['sit', ['ff', 'fn'], ['hf', 'hn']],
      ['belly', ['ff', 'fn'], ['hf', 'hn']],
      ['loaf', [], []],
      ['sleep', [], []],
      ['lie', ['hf', 'ff', 'hn', 'fn'], []],
    ];
    for (const [pose, legs, folded] of cases) {
      const d = drawn({ pose });
      assert.deepEqual(legsShown(d), legs, pose);
      assert.deepEqual(foldedFeet(d), folded, pose);
    }
  });

  test('the haunch never sits lower than 0.75 R above the ground', () => {
    const { ops, rig, m } = drawn({ pose: 'loaf' });
    const { H, f } = rig.B;
    assert.ok(H.y + 0.35 * m.R > -0.75 * m.R); // the loaf's hips are low enough to need it
    assert.ok(fillAt(ops, { x: H.x + 3 * f.x, y: -0.75 * m.R }));
  });

  test('the haunch turns half as far as the body and is outlined only from -0.4 to 2.2', () => {
    const { ops, rig, m } = drawn({ pose: 'sit' });
    const { H, f } = rig.B;
    const c = { x: H.x + 3 * f.x, y: Math.min(H.y + 0.35 * m.R, -0.75 * m.R) };
    const rot = Math.atan2(f.y, f.x) / 2;
    const onRim = (a) => ({
      x: c.x + 0.85 * m.R * Math.cos(a) * Math.cos(rot) - 0.72 * m.R * Math.sin(a) * Math.sin(rot),
      y: c.y + 0.85 * m.R * Math.cos(a) * Math.sin(rot) + 0.72 * m.R * Math.sin(a) * Math.cos(rot),
    });
    const [fill, outline] = ops.filter((o) => o.centre && at(o.centre, c));
    assert.equal(fill.kind, 'fill');
    assert.ok(at(fill.pts[16], onRim(Math.PI / 2), 1e-9), 'the filled ellipse is turned with the body');
    assert.equal(outline.kind, 'stroke');
    assert.ok(at(outline.pts[0], onRim(-0.4), 1e-9) && at(outline.pts.at(-1), onRim(2.2), 1e-9), 'open outline');
    assert.ok(close(outline.width, 1.3) && outline.style === INK);
  });

  test('the tail goes behind the body below tailFront 0.5 and over it from 0.5 on, or where it wraps round to the front', () => {
    const cases = [
      // pose, legs, tailFront, drawn in front
      ['stand', 'normal', 0, false],
      ['stand', 'normal', 0.49, false],
      ['stand', 'normal', 0.5, true],
      ['stand', 'normal', 1, true],
      // Sitting on long legs the tail curls round in front of the hips; on short legs it lies
      // flat behind the cat.
      ['sit', 'normal', 0, true],
      ['groom', 'normal', 0, true],
      ['sit', 'short', 0, false],
      ['loaf', 'normal', 0, false],
      ['lie', 'normal', 0, false],
    ];
    for (const [pose, legs, tailFront, front] of cases) {
      const what = `${pose} ${legs} legs, tailFront ${tailFront}`;
      const { ops, rig } = drawn({ pose, look: { legs }, over: { tailFront } });
      const tail = ops.map((o, k) => [o, k]).filter(([o]) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], rig.tail[0]));
      assert.equal(tail.length, 2, what);
      const bodyFill = ops.findIndex((o) => o.kind === 'fill' && o.style === COATS.white.base && box(o).w > 60);
      const face = ops.findIndex((o) => o.kind === 'fill' && o.types[1] === 'bezier');
      const nearFront = ops.findIndex((o) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], rig.legs.fn.root) && at(o.pts[1], rig.legs.fn.joint));
      assert.ok(bodyFill > 0 && face > bodyFill, what);
      for (const [, k] of tail) {
        // In front: over the body, under the near front leg (when it is drawn) and the head.
        if (front) assert.ok(k > bodyFill && k < (nearFront > 0 ? nearFront : face), what);
        else assert.ok(k < bodyFill, what);
      }
    }
  });

  test('ears lean apart as ear grows, negative values as 0; a twitch turns the near ear back 0.25', () => {
    assert.deepEqual(drawn({ over: { ear: -0.4 } }).ops, drawn({ over: { ear: 0 } }).ops);
    const cases = [
      // ear, earTwitch, turn of the far ear, turn of the near ear
      [0, false, -0.32, 0.32],
      [-0.4, false, -0.32, 0.32],
      [0.5, false, -0.62, 0.62],
      [1, false, -0.92, 0.92],
      [0, true, -0.32, 0.07],
      [0.5, true, -0.62, 0.37],
    ];
    for (const [ear, earTwitch, farTurn, nearTurn] of cases) {
      // The standing head is not turned, so the ear frames turn in the rig's own axes.
      const { ops, rig } = drawn({ look: { ears: 'up' }, over: { ear }, st: { earTwitch } });
      const shells = ops.filter((o) => o.kind === 'fill' && o.types.join() === 'move,quad,quad' && o.style !== PINK && box(o).cy < rig.head.y);
      assert.equal(shells.length, 2);
      shells.forEach(({ pts }, i) => {
        const s = i === 0 ? -1 : 1;
        const what = `ear ${ear} twitch ${earTwitch} ${s < 0 ? 'far' : 'near'}`;
        // The shell's base runs from (-6, 3) to (6.5, 3) in the ear's own frame.
        const turn = Math.atan2(pts[4].y - pts[0].y, pts[4].x - pts[0].x);
        assert.ok(close(turn, s < 0 ? farTurn : nearTurn, 1e-9), `${what}: turn ${turn}`);
        const origin = { x: pts[0].x - (-6 * Math.cos(turn) - 3 * Math.sin(turn)), y: pts[0].y - (-6 * Math.sin(turn) + 3 * Math.cos(turn)) };
        assert.ok(at(origin, { x: rig.head.x + 1.2 + s * 0.52 * 17.5, y: rig.head.y - 0.72 * 14.8 }, 1e-9), `${what}: root`);
      });
    }
  });

  test('the mouth opens strictly above 0.12; an open mouth shows its own tongue and ignores the tongue flag', () => {
    const cases = [
      // mouth, tongue, open mouth shown, pink fills (nose + tongue)
      [0, false, false, 1],
      [0.12, false, false, 1],
      [0.12, true, false, 2],
      [0.1201, false, true, 2],
      [0.5, true, true, 2],
    ];
    for (const [mouth, tongue, open, pinks] of cases) {
      const { ops } = drawn({ look: { ears: 'fold' }, over: { mouth }, st: { tongue } });
      assert.equal(fillsOf(ops, '#7a2e35').length, open ? 1 : 0, `mouth ${mouth}`);
      assert.equal(fillsOf(ops, PINK).length, pinks, `mouth ${mouth} tongue ${tongue}`);
    }
  });
});

describe('drawCat shadow, height and purr heart', () => {
  test('the shadow stays on the ground line and narrows to 40 % at 36 units up while the cat rises', () => {
    const ground = drawn();
    for (const [air, share] of [[0, 1], [18, 0.7], [36, 0.4], [90, 0.4]]) {
      const d = drawn({ st: { air } });
      const shadows = fillsOf(d.ops, SHADOW);
      assert.equal(shadows.length, 1);
      const b = box(shadows[0]);
      assert.ok(close(b.cy, 0.5, 1e-3) && close(b.w / 2, 0.7 * 46 * share, 1e-3), `air ${air}`);
      // Everything else is drawn as on the ground, raised by the height above it, but never
      // less than the cat on the ground needs to stand on the line.
      const head = (ops) => box(irises(ops)[1]);
      assert.ok(close(head(d.ops).cy, head(ground.ops).cy), `air ${air}`);
      assert.ok(close(d.rise, Math.max(air, ground.rise)), `air ${air}`);
    }
    // Under the body centre, wherever the pose puts it.
    const sit = drawn({ pose: 'sit' });
    assert.ok(close(box(fillsOf(sit.ops, SHADOW)[0]).cx, sit.p.cx, 1e-9) && sit.p.cx > 7);
  });

  test('the purr heart shows only while purring, rises 6 units a second and restarts every 4/3 s', () => {
    assert.equal(drawn({ st: { purr: 0 } }).ops.filter((o) => o.kind === 'text').length, 0);
    const cases = [
      // purr, t, air, rise above the head point
      [1, 0, 0, 18],
      [0.5, 1, 0, 24],
      [0.5, 1.5, 0, 19],
      [0.2, 4 / 3 + 0.5, 10, 21],
    ];
    const standing = drawn({ over: { tilt: 0.6 } }).rise;
    for (const [purr, t, air, rise] of cases) {
      const { ops, rig, rise: lift } = drawn({ over: { tilt: 0.6 }, st: { purr, t, air } });
      // Raised with the rest of the cat (the ops here are given back unraised).
      assert.ok(close(lift, Math.max(air, standing)), `t ${t}`);
      const texts = ops.filter((o) => o.kind === 'text');
      assert.equal(texts.length, 1);
      const [heart] = texts;
      assert.equal(heart.text, '♥');
      assert.equal(heart.font, '9px sans-serif');
      assert.equal(heart.align, 'start');
      assert.equal(heart.baseline, 'alphabetic');
      assert.ok(close(heart.at.x, rig.head.x + 10) && close(heart.at.y, rig.head.y - rise, 1e-9), `t ${t}`);
      // Not turned with the head, whatever its tilt.
      assert.deepEqual(heart.matrix.slice(0, 4), [1, 0, 0, 1]);
      const rgba = /^rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)$/.exec(heart.style);
      assert.ok(rgba, heart.style);
      assert.deepEqual(rgba.slice(1, 4).map(Number), [240, 120, 140]);
      assert.ok(close(heart.alpha * (rgba[4] === undefined ? 1 : Number(rgba[4])), 0.7 * purr));
    }
  });

  test('breathing swells the chest by breathe × R and the hips by half that', () => {
    for (const hair of ['long', 'short']) {
      const fl = hair === 'long' ? 2.2 : 0;
      for (const breathe of [0, 0.05, -0.03]) {
        // The standing body is level, so its outline's ends lie on the body's axis.
        const { ops, p } = drawn({ look: { hair }, st: { breathe } });
        const outline = ops.find((o) => o.kind === 'stroke' && o.types.join() === 'move,quad,arc,quad,arc');
        const b = box(outline);
        const what = `${hair} breathe ${breathe}`;
        assert.ok(close(b.x1 - p.cx, 23 + 14 * (1.02 + breathe) + fl, 1e-9), `${what} chest`);
        assert.ok(close(p.cx - b.x0, 23 + 14 * (1.08 + breathe / 2) + fl, 1e-9), `${what} rump`);
        assert.ok(close(outline.width, 1.4) && outline.style === INK && outline.clips === 0, what);
      }
    }
  });

  test('every stroke of the cat has round caps and joins', () => {
    for (const pose of Object.keys(POSES)) {
      const { ops } = drawn({ pose, look: { pattern: 'tabby', ears: 'up' } });
      const strokes = ops.filter((o) => o.kind === 'stroke');
      assert.ok(strokes.length > 40);
      assert.ok(strokes.every((o) => o.cap === 'round' && o.join === 'round'), pose);
    }
  });
});

describe('drawBowl', () => {
  const kibble = (food, x = 100, y = 200, s = 2) => {
    const ctx = recorder();
    drawBowl(ctx, x, y, s, food);
    assert.equal(ctx.depth, 0);
    assert.deepEqual(ctx.matrix, [1, 0, 0, 1, 0, 0]);
    return { pieces: fillsOf(ctx.ops, '#9b6233').map(box), ctx };
  };

  test('shows ceil(7 × food) pieces on the rim, shortening from the right', () => {
    const cases = [[0, 0], [1e-9, 1], [0.03, 1], [1 / 7, 1], [0.15, 2], [0.5, 4], [6 / 7, 6], [0.97, 7], [1, 7]];
    for (let k = 0; k <= 7; k++) cases.push([k / 7, k]);
    for (const [food, n] of cases) {
      const { pieces } = kibble(food);
      assert.equal(pieces.length, n, `food ${food}`);
      pieces.forEach((b, i) => {
        assert.ok(close(b.cx, 100 + 2 * (-9 + 3 * i), 1e-9) && close(b.cy, 200 + 2 * (-8.5 - (i % 2)), 1e-9), `piece ${i}`);
        assert.ok(close(b.w, 8, 1e-6));
      });
    }
  });

  test('stands on its point, and its outline scales with s', () => {
    for (const s of [1, 2.5]) {
      const { ctx } = kibble(1, 50, 80, s);
      const [bowl] = fillsOf(ctx.ops, '#e46a5a');
      const b = box(bowl);
      assert.ok(close(b.y1, 80) && close(b.y0, 80 - 8 * s) && close(b.w, 26 * s) && close(b.cx, 50));
      const outline = ctx.ops.find((o) => o.kind === 'stroke' && o.style === '#5a3c2e');
      assert.ok(close(outline.width, 1.4 * s));
      assert.equal(outline.join, 'miter');
    }
  });
});

describe('drawWand', () => {
  const wand = (hand, rope, s) => {
    const ctx = recorder();
    drawWand(ctx, hand, rope, s);
    assert.equal(ctx.depth, 0);
    assert.deepEqual(ctx.matrix, [1, 0, 0, 1, 0, 0]);
    return ctx.ops;
  };
  const feathers = (ops) => ['#ff6b8b', '#ffd166', '#6ecbf5'].map((c) => fillsOf(ops, c)[0]);

  test('stick from the hand to the rope, a one-pixel string through every point, and the toy at the end', () => {
    const rope = [{ x: 30, y: 40 }, { x: 35, y: 60 }, { x: 38, y: 80 }, { x: 38, y: 100 }];
    for (const s of [0.8, 3]) {
      const ops = wand({ x: 100, y: 100 }, rope, s);
      const [stick, string] = ops.filter((o) => o.kind === 'stroke');
      assert.deepEqual(stick.pts, [{ x: 100, y: 100 }, rope[0]]);
      assert.ok(close(stick.width, 3 * s));
      assert.equal(stick.cap, 'round');
      assert.deepEqual(string.pts, rope);
      assert.equal(string.width, 1);
      // The last segment points straight down, so the middle feather hangs straight below.
      const [pink, yellow, blue] = feathers(ops);
      assert.ok(close(box(yellow).cx, 38) && close(box(yellow).cy, 100 + 9 * s));
      assert.ok(close(box(yellow).w, 6 * s) && close(box(yellow).h, 20 * s), `scale ${s} feather`);
      assert.ok(box(pink).cx > 38 && box(blue).cx < 38, 'the fan opens to both sides');
      const bead = fillsOf(ops, '#ffeb7a')[0];
      assert.ok(close(box(bead).cx, 38) && close(box(bead).cy, 100) && close(box(bead).w, 6 * s));
      // Feathers first, then the bead over their roots.
      assert.ok(ops.indexOf(bead) > ops.indexOf(blue));
    }
  });

  test('when the last two rope points coincide the feathers point right', () => {
    const ops = wand({ x: 0, y: 0 }, [{ x: 10, y: 10 }, { x: 20, y: 20 }, { x: 20, y: 20 }], 2);
    const yellow = box(feathers(ops)[1]);
    assert.ok(close(yellow.cx, 20 + 18) && close(yellow.cy, 20));
  });
});
