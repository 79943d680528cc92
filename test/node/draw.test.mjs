// The vector cat, bowl and wand drawn onto a recording canvas context: which layers show, at
// which thresholds, with which fallbacks, and where. Pixels are checked in Chromium
// (test/browser/draw.test.mjs); here the recorder gives exact geometry and colours.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { COATS, EYES, drawBowl, drawCat, drawWand } from '../../web/src/draw.js';
import { metrics, solve } from '../../web/src/rig.js';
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
    get depth() { return stack.length; },
    get matrix() { return [...m]; },
    save() { stack.push({ m: [...m], state: { ...state }, clips }); },
    restore() {
      const s = stack.pop();
      if (s) { m = s.m; Object.assign(state, s.state); clips = s.clips; }
    },
    translate(x, y) { mul(1, 0, 0, 1, x, y); },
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

const DEFAULT = {
  coat: 'white', pattern: 'solid', hair: 'long', ears: 'fold', legs: 'normal', face: 'normal',
  eyeL: 'amber', eyeR: 'amber', size: 110, mode: 'taskbar',
};
const STILL = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };

/** Draws a cat (default look, standing, still) with the given changes onto a recorder. */
function drawn({ look: lookOver = {}, pose = 'stand', over = {}, st: stOver = {} } = {}) {
  const look = { ...DEFAULT, ...lookOver };
  const m = metrics(look);
  const p = { ...POSES[pose](m), ...over };
  const rig = solve(p, m);
  const ctx = recorder();
  const st = { ...STILL, ...stOver };
  drawCat(ctx, rig, p, m, look, st);
  return { ops: ctx.ops, ctx, rig, p, m, look, st };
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
      assert.equal(irises(ctx.ops).every((o) => o.style === EYES.amber), true, name);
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
    }
    const { ops, rig } = drawn({ look: { coat: 'cheese', pattern: 'tuxedo' } });
    const tail = ops.filter((o) => o.kind === 'stroke' && o.pts.length === 2 && rig.tail.some((q) => at(o.pts[0], q)) && o.style !== INK);
    assert.deepEqual(new Set(tail.map((o) => o.style)), new Set([COATS.cheese.base]));
  });
});

describe('drawCat eyes', () => {
  test('the far eye takes eyeL and the near eye eyeR, far one first and behind the face line', () => {
    const { ops } = drawn({ look: { eyeL: 'blue', eyeR: 'yellow' } });
    const [far, near] = irises(ops);
    assert.equal(far.style, EYES.blue);
    assert.equal(near.style, EYES.yellow);
    assert.ok(box(far).cx < box(near).cx);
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
    assert.ok(close((fn.cx - ff.cx) - (nn.cx - nf.cx), 0.8));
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

  test('the tail goes behind the body below tailFront 0.5 and over it from 0.5 on', () => {
    for (const [tailFront, front] of [[0, false], [0.49, false], [0.5, true], [1, true]]) {
      const { ops, rig } = drawn({ over: { tailFront } });
      const tail = ops.map((o, k) => [o, k]).filter(([o]) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], rig.tail[0]));
      assert.equal(tail.length, 2, `tailFront ${tailFront}`);
      const bodyFill = ops.findIndex((o) => o.kind === 'fill' && o.style === COATS.white.base && box(o).w > 60);
      const nearFront = ops.findIndex((o) => o.kind === 'stroke' && o.pts.length === 2 && at(o.pts[0], rig.legs.fn.root) && at(o.pts[1], rig.legs.fn.joint));
      assert.ok(bodyFill > 0 && nearFront > 0);
      for (const [, k] of tail) {
        if (front) assert.ok(k > bodyFill && k < nearFront, `tailFront ${tailFront}`);
        else assert.ok(k < bodyFill, `tailFront ${tailFront}`);
      }
    }
  });

  test('negative ear values draw the ears as 0 does; laid-back ears turn apart', () => {
    assert.deepEqual(drawn({ over: { ear: -0.4 } }).ops, drawn({ over: { ear: 0 } }).ops);
    assert.notDeepEqual(drawn({ over: { ear: 0.5 } }).ops, drawn({ over: { ear: 0 } }).ops);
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
      // Everything else is lifted by air.
      const head = (ops) => box(irises(ops)[1]);
      assert.ok(close(head(d.ops).cy, head(ground.ops).cy - air), `air ${air}`);
    }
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
    for (const [purr, t, air, rise] of cases) {
      const { ops, rig } = drawn({ over: { tilt: 0.6 }, st: { purr, t, air } });
      const texts = ops.filter((o) => o.kind === 'text');
      assert.equal(texts.length, 1);
      const [heart] = texts;
      assert.equal(heart.text, '♥');
      assert.equal(heart.font, '9px sans-serif');
      assert.equal(heart.align, 'start');
      assert.equal(heart.baseline, 'alphabetic');
      assert.ok(close(heart.at.x, rig.head.x + 10) && close(heart.at.y, rig.head.y - air - rise, 1e-9), `t ${t}`);
      // Not turned with the head, whatever its tilt.
      assert.deepEqual(heart.matrix.slice(0, 4), [1, 0, 0, 1]);
      const rgba = /^rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)$/.exec(heart.style);
      assert.ok(rgba, heart.style);
      assert.deepEqual(rgba.slice(1, 4).map(Number), [240, 120, 140]);
      assert.ok(close(heart.alpha * (rgba[4] === undefined ? 1 : Number(rgba[4])), 0.7 * purr));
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
