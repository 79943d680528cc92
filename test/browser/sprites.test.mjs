// The image-part renderer in headless Chromium, on the shipped part images and anchor table
// served by the development server: loading and trimming, tinting on real surfaces, and what
// drawCatSprites puts on a canvas.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chaikin } from '../../web/src/sprites.js';
import { DEFAULT_LOOK, STILL } from './draw-page.mjs';
import { useBrowser } from './harness.mjs';

/** Trimmed sizes of the part images, [width, height] in image pixels. */
const TRIMMED = {
  common: {
    'head-normal': [320, 260], 'head-flat': [320, 274], 'ear-up': [296, 320], 'ear-fold': [320, 192],
  },
  long: {
    body: [320, 156], haunch: [317, 320], 'leg-front-upper': [200, 320], 'leg-front-lower': [170, 320],
    'leg-hind-upper': [200, 320], 'leg-hind-lower': [197, 320], 'paw-tucked': [320, 170], tail: [320, 83],
    ruff: [320, 235],
  },
  short: {
    body: [320, 145], haunch: [320, 291], 'leg-front-upper': [168, 320], 'leg-front-lower': [165, 320],
    'leg-hind-upper': [204, 320], 'leg-hind-lower': [173, 320], 'paw-tucked': [320, 169], tail: [320, 48],
  },
};

/**
 * The rig point on which the point (u, v) of a drawn image lands, u and v being fractions of the
 * image's width and height; `d` is one record of window.t.draw.
 */
function at(d, u, v) {
  const [sx, sy, sw, sh] = d.args.length === 8 ? d.args : [0, 0, d.iw, d.ih];
  const [dx, dy, dw, dh] = d.args.slice(-4);
  const x = dx + ((u * d.iw - sx) / sw) * dw, y = dy + ((v * d.ih - sy) / sh) * dh;
  const [a, b, c, e, f, g] = d.m;
  return { x: a * x + c * y + f, y: b * x + e * y + g };
}
const dist = (p, q) => Math.hypot(q.x - p.x, q.y - p.y);
const angle = (p, q) => Math.atan2(q.y - p.y, q.x - p.x);

const env = useBrowser();

/**
 * A blank page of the server's origin with the page modules loaded into window.mods and the
 * helpers of this file into window.t. `routes` maps page paths to playwright route handlers,
 * installed before anything loads.
 */
async function blankPage(routes = {}) {
  const page = await env.context.newPage();
  await page.route(`${env.url}blank.html`, (r) => r.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: '<!doctype html><meta charset="utf-8"><title>sprites</title><body></body>',
  }));
  for (const [path, handler] of Object.entries(routes)) await page.route(env.url + path, handler);
  await page.goto(`${env.url}blank.html`);
  await page.evaluate(async ({ DEFAULT_LOOK, STILL }) => {
    const [sprites, rig, poses, draw] = await Promise.all(
      ['sprites', 'rig', 'poses', 'draw'].map((n) => import(`/src/${n}.js`)));
    window.mods = { sprites, rig, poses, draw };
    window.t = {
      /** Loads a set and reports its failure as {error} instead of throwing across the bridge. */
      async load(hair) {
        try {
          return await sprites.loadParts('assets/parts', hair);
        } catch (e) {
          return { error: e.message };
        }
      },
      /** A canvas whose pixels are given as [x, y, r, g, b, a] over transparency. */
      canvasOf(w, h, pixels) {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const ctx = c.getContext('2d', { willReadFrequently: true });
        const img = ctx.createImageData(w, h);
        for (const [x, y, ...rgba] of pixels) img.data.set(rgba, (y * w + x) * 4);
        ctx.putImageData(img, 0, 0);
        return c;
      },
      rgba(c) {
        return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
      },
      /**
       * Draws one cat from a part set on a new w × h canvas, ground point at (gx, gy), S px per
       * unit. Records every image drawn: its tint key, its size, the drawImage arguments after
       * the image, and the transform from those coordinates to rig units (m: a, b, c, d, e, f).
       * The canvas also carries the solved rig, the pose, the metrics and the state it drew.
       */
      draw(set, { look = {}, pose = 'stand', over = {}, st = {}, w = 480, h = 360, gx = 240, gy = 300, S = 4 } = {}) {
        const L = { ...DEFAULT_LOOK, ...look };
        const m = rig.metrics(L);
        const p = { ...poses.POSES[pose](m), ...over };
        const r = rig.solve(p, m);
        const state = { ...STILL, ...st };
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const ctx = c.getContext('2d', { willReadFrequently: true });
        ctx.translate(gx, gy);
        ctx.scale(S, S);
        const toRig = ctx.getTransform().inverse();
        const drawn = [];
        // The cat is raised to stand on the ground line by the first move it makes; the
        // transforms are given back in the rig's own frame, that rise taken out.
        let rise = null;
        const move = ctx.translate.bind(ctx);
        ctx.translate = (x, y) => {
          rise ??= -y;
          move(x, y);
        };
        const real = ctx.drawImage.bind(ctx);
        ctx.drawImage = (img, ...args) => {
          const t = toRig.multiply(ctx.getTransform());
          drawn.push({ img, dw: args.at(-2), dh: args.at(-1), args, iw: img.width, ih: img.height,
            m: [t.a, t.b, t.c, t.d, t.e, t.f + (rise ?? 0)] });
          real(img, ...args);
        };
        sprites.drawCatSprites(ctx, r, p, m, L, state, set);
        const names = new Map([...set.tinted].map(([k, v]) => [v, k]));
        c.drawn = drawn.map((d) => ({ ...d, key: names.get(d.img) ?? '?' }));
        Object.assign(c, { rig: r, pose: p, metrics: m, st: state, rise });
        return c;
      },
      /** Whether two canvases hold the same pixels. */
      same(a, b) {
        const x = a.getContext('2d').getImageData(0, 0, a.width, a.height).data;
        const y = b.getContext('2d').getImageData(0, 0, b.width, b.height).data;
        return x.length === y.length && x.every((v, i) => v === y[i]);
      },
    };
  }, { DEFAULT_LOOK, STILL });
  return page;
}

describe('part sets', () => {
  test('the shipped sets: trimmed sizes of the table, 13 and 12 images and anchor entries', async () => {
    const page = await blankPage();
    const sets = await page.evaluate(async () => Promise.all(['long', 'short'].map(async (hair) => {
      const s = await window.t.load(hair);
      if (s.error) return s;
      return {
        hair: s.hair,
        sizes: Object.fromEntries(Object.entries(s.imgs).map(([k, v]) => [k, [v.width, v.height]])),
        anchors: Object.keys(s.anchors).sort(),
        tinted: s.tinted instanceof Map && s.tinted.size === 0,
      };
    })));
    for (const set of sets) assert.equal(set.error, undefined);
    const [long, short] = sets;
    assert.equal(long.hair, 'long');
    assert.equal(short.hair, 'short');
    assert.deepEqual(long.sizes, { ...TRIMMED.long, ...TRIMMED.common });
    assert.deepEqual(short.sizes, { ...TRIMMED.short, ...TRIMMED.common });
    assert.equal(Object.keys(long.sizes).length, 13);
    assert.equal(Object.keys(short.sizes).length, 12);
    assert.deepEqual(long.anchors, Object.keys(long.sizes).sort());
    assert.deepEqual(short.anchors, Object.keys(short.sizes).sort());
    assert.ok(long.tinted && short.tinted, 'each set starts with an empty tint cache of its own');
    await page.close();
  });

  test('trim: alpha 24 is outside the box, 25 inside; shrinks to 320 with halves up, never enlarges', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const { loadImg, trim } = window.mods.sprites;
      // Through a PNG and the browser's decoder, as the shipped images go.
      const decoded = async (w, h, px) => loadImg(window.t.canvasOf(w, h, px).toDataURL('image/png'));
      const out = {};
      const box = trim(await decoded(20, 20, [
        [1, 1, 255, 255, 255, 24], [18, 18, 255, 255, 255, 24], [19, 0, 0, 0, 0, 24],
        [5, 6, 255, 255, 255, 25], [9, 8, 255, 255, 255, 255], [7, 7, 255, 255, 255, 10],
      ]));
      const a = window.t.rgba(box);
      out.box = { size: [box.width, box.height], alphas: a.filter((_, i) => i % 4 === 3) };
      for (const [w, h, x1, y1] of [[640, 3, 639, 2], [640, 5, 639, 4], [1000, 10, 999, 9], [300, 100, 299, 99],
        [10, 330, 9, 329]]) {
        const c = trim(await decoded(w + 4, h + 4, [[2, 2, 9, 9, 9, 255], [x1 + 2, y1 + 2, 9, 9, 9, 255]]));
        out[`${w}x${h}`] = [c.width, c.height];
      }
      return out;
    });
    // The box runs from (5, 6) to (9, 8); the faint pixel inside it keeps its alpha.
    assert.deepEqual(got.box.size, [5, 3]);
    assert.deepEqual(got.box.alphas, [25, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 255]);
    assert.deepEqual(got['640x3'], [320, 2], '1.5 rounds up');
    assert.deepEqual(got['640x5'], [320, 3], '2.5 rounds up');
    assert.deepEqual(got['1000x10'], [320, 3]);
    assert.deepEqual(got['300x100'], [300, 100], 'a small box is copied at scale 1');
    assert.deepEqual(got['10x330'], [10, 320], '9.7 rounds to 10');
    await page.close();
  });

  test('loadImg fails with the path as its message', async () => {
    const page = await blankPage();
    const msg = await page.evaluate(() => window.mods.sprites.loadImg('assets/parts/long/none.png').then(
      () => 'loaded', (e) => e.message));
    assert.equal(msg, 'assets/parts/long/none.png');
    await page.close();
  });

  test('failures touch only the sets that need the file; the anchor table is read leniently', async () => {
    // A PNG without a visible pixel: alpha 24 everywhere.
    const probe = await blankPage();
    const faint = Buffer.from(await probe.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 16;
      c.height = 16;
      const ctx = c.getContext('2d');
      ctx.fillStyle = 'rgba(255,255,255,0.0941)'; // 24 / 255
      ctx.fillRect(0, 0, 16, 16);
      const a = ctx.getImageData(0, 0, 1, 1).data[3];
      if (a !== 24) throw new Error(`fixture alpha ${a}`);
      return c.toDataURL('image/png').split(',')[1];
    }), 'base64');
    await probe.close();
    const missing = (r) => r.fulfill({ status: 404, body: 'no' });
    const json = (body, status = 200) => (r) => r.fulfill({ status, contentType: 'application/json', body });
    const cases = [
      {
        what: 'a missing long piece',
        routes: { 'assets/parts/long/tail.png': missing },
        long: { error: 'assets/parts/long/tail.png' }, short: { imgs: 12, anchors: 12 },
      },
      {
        what: 'a missing ruff',
        routes: { 'assets/parts/long/ruff.png': missing },
        long: { error: 'assets/parts/long/ruff.png' }, short: { imgs: 12, anchors: 12 },
      },
      {
        what: 'a missing shared piece',
        routes: { 'assets/parts/common/ear-up.png': missing },
        long: { error: 'assets/parts/common/ear-up.png' }, short: { error: 'assets/parts/common/ear-up.png' },
      },
      {
        what: 'an image that is not a PNG',
        routes: { 'assets/parts/short/haunch.png': json('{}') },
        long: { imgs: 13, anchors: 13 }, short: { error: 'assets/parts/short/haunch.png' },
      },
      {
        what: 'an image without a visible pixel',
        routes: { 'assets/parts/short/body.png': (r) => r.fulfill({ contentType: 'image/png', body: faint }) },
        long: { imgs: 13, anchors: 13 }, short: { error: /^assets\/parts\/short\/body\.png: no visible pixel/ },
      },
      {
        what: 'an anchor table that is not JSON',
        routes: { 'assets/parts/anchors.json': json('{"long/body": ') },
        long: { error: /JSON/ }, short: { error: /JSON/ },
      },
      {
        what: 'an empty anchor table',
        routes: { 'assets/parts/anchors.json': json('{}') },
        long: { imgs: 13, anchors: 0 }, short: { imgs: 12, anchors: 0 },
      },
      {
        what: 'an error status with a JSON body, keys sorted by directory',
        routes: {
          'assets/parts/anchors.json': json(JSON.stringify({
            'long/body': { hindHip: [0.2, 0.6], frontHip: [0.9, 0.6] }, 'short/tail': {}, 'common/ear-up': {},
            'other/body': {}, nodir: {}, 'long/__proto__': { polluted: [1, 1] }, 'constructor': {},
          }), 500),
        },
        long: { imgs: 13, anchors: ['__proto__', 'body', 'ear-up'] }, short: { imgs: 12, anchors: ['ear-up', 'tail'] },
      },
    ];
    for (const c of cases) {
      const page = await blankPage(c.routes);
      const got = await page.evaluate(async () => Promise.all(['long', 'short'].map(async (hair) => {
        const s = await window.t.load(hair);
        if (s.error) return s;
        return {
          imgs: Object.keys(s.imgs).length,
          anchors: Object.keys(s.anchors).sort(),
          clean: Object.getPrototypeOf(s.anchors) === null && !('polluted' in {}),
        };
      })));
      got.forEach((set, i) => {
        const want = i === 0 ? c.long : c.short;
        const where = `${c.what}: ${i === 0 ? 'long' : 'short'}`;
        if (want.error instanceof RegExp) assert.match(set.error ?? '', want.error, where);
        else if (want.error) assert.equal(set.error, want.error, where);
        else {
          assert.equal(set.error, undefined, where);
          assert.equal(set.imgs, want.imgs, where);
          if (Array.isArray(want.anchors)) assert.deepEqual(set.anchors, want.anchors, where);
          else assert.equal(set.anchors.length, want.anchors, where);
          assert.ok(set.clean, where);
        }
      });
      await page.close();
    }
  });
});

describe('tinting', () => {
  test('pixels on real surfaces: coat, pink, far side, alpha, halves to even', async () => {
    const page = await blankPage();
    const got = await page.evaluate(() => {
      const { tint } = window.mods.sprites;
      const px = [
        [0, 0, 255, 255, 255, 255], // white fur
        [1, 0, 240, 170, 180, 255], // pink
        [2, 0, 175, 125, 75, 255], // pink whose far shade lands on halves
        [3, 0, 75, 75, 75, 255], // fur whose far shade lands on a half (white coat)
        [4, 0, 255, 255, 255, 0], // transparent
        [5, 0, 255, 255, 255, 1], // all but transparent
      ];
      const set = { hair: 'long', imgs: { body: window.t.canvasOf(6, 1, px) }, anchors: {}, tinted: new Map() };
      const read = (look, far) => {
        const d = window.t.rgba(tint(set, 'body', { coat: look[0], pattern: look[1] }, far));
        return Array.from({ length: 6 }, (_, i) => d.slice(i * 4, i * 4 + 4));
      };
      return {
        grayNear: read(['gray', 'solid'], false), grayFar: read(['gray', 'solid'], true),
        whiteFar: read(['white', 'solid'], true), black: read(['black', 'solid'], false),
        src: window.t.rgba(set.imgs.body),
      };
    });
    assert.deepEqual(got.grayNear.slice(0, 2), [[178, 183, 192, 255], [240, 170, 180, 255]]);
    assert.deepEqual(got.grayFar.slice(0, 3), [[153, 157, 165, 255], [206, 146, 155, 255], [150, 108, 64, 255]]);
    assert.deepEqual(got.whiteFar[3], [64, 64, 62, 255]);
    assert.deepEqual(got.grayNear[4], [0, 0, 0, 0], 'alpha 0 stays transparent');
    // At alpha 1 the canvas keeps a colour channel only as 0 or full: the white pixel reads back
    // white until a dark coat is multiplied in, which shows that it was tinted.
    assert.deepEqual(got.src.slice(20, 24), [255, 255, 255, 1]);
    assert.deepEqual(got.black[5], [0, 0, 0, 1]);
    assert.deepEqual(got.src.slice(0, 4), [255, 255, 255, 255], 'the trimmed image is left as it was');
    await page.close();
  });

  test('the cache: same piece, look and side is the same surface; unknown values have keys of their own', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const { tint } = window.mods.sprites;
      const set = await window.t.load('long');
      const gray = { coat: 'gray', pattern: 'solid' };
      const a = tint(set, 'head-normal', gray, false);
      const b = tint(set, 'head-normal', { ...gray, hair: 'short', size: 60 }, false);
      const far = tint(set, 'head-normal', gray, true);
      const odd = tint(set, 'body', { coat: 'pink', pattern: 'spots' }, false);
      const white = tint(set, 'body', { coat: 'white', pattern: 'solid' }, false);
      const proto = tint(set, 'body', { coat: '__proto__', pattern: 'constructor' }, false);
      return {
        same: a === b, distinctSides: a !== far, keys: [...set.tinted.keys()],
        unknownIsWhite: odd !== white && window.t.same(odd, white) && window.t.same(proto, white),
        farDarker: window.t.rgba(far).reduce((s, v, i) => s + (i % 4 === 3 ? 0 : v), 0)
          < window.t.rgba(a).reduce((s, v, i) => s + (i % 4 === 3 ? 0 : v), 0),
        sizes: [a, far, odd].map((c) => [c.width, c.height]),
      };
    });
    assert.ok(got.same, 'asking twice gives the very same surface');
    assert.ok(got.distinctSides && got.farDarker, 'near and far are two surfaces, the far one darker');
    assert.ok(got.unknownIsWhite, 'an unknown coat and pattern colour like plain white, under keys of their own');
    assert.deepEqual(got.keys, ['head-normal|gray|solid|0', 'head-normal|gray|solid|1', 'body|pink|spots|0',
      'body|white|solid|0', 'body|__proto__|constructor|0']);
    assert.deepEqual(got.sizes, [[320, 260], [320, 260], [320, 156]]);
    await page.close();
  });

  test('pattern places: tabby body bands, patches cream over coat, white tabby belly, tuxedo legs', async () => {
    const page = await blankPage();
    const got = await page.evaluate(() => {
      const { tint } = window.mods.sprites;
      const white = (w, h) => {
        const px = [];
        for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) px.push([x, y, 255, 255, 255, 255]);
        return window.t.canvasOf(w, h, px);
      };
      // Large enough that each region has a middle farther from its boundaries than the coat's
      // colours blend across them.
      const set = {
        hair: 'long', anchors: {}, tinted: new Map(),
        imgs: { body: white(700, 700), 'leg-hind-lower': white(10, 10), 'leg-front-upper': white(10, 10) },
      };
      const at = (name, look, x, y) => {
        const c = tint(set, name, look, false);
        return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
      };
      const grayTabby = { coat: 'gray', pattern: 'tabby' };
      return {
        // down the middle of the second stripe (u 0.166): striped to v 0.7, plain from 0.70 to
        // 0.72, light below
        bands: [0, 245, 476, 497, 518, 693].map((y) => at('body', grayTabby, 116, y)),
        patches: [[84, 245], [210, 126], [420, 630]].map(([x, y]) => at('body', { coat: 'gray', pattern: 'patches' }, x, y)),
        whiteBelly: at('body', { coat: 'white', pattern: 'tabby' }, 350, 630),
        tuxedoLower: at('leg-hind-lower', { coat: 'black', pattern: 'tuxedo' }, 5, 5),
        tuxedoUpper: at('leg-front-upper', { coat: 'black', pattern: 'tuxedo' }, 5, 5),
        patchesLeg: at('leg-front-upper', { coat: 'cheese', pattern: 'patches' }, 5, 5),
      };
    });
    const STRIPE = [138, 143, 154], BASE = [178, 183, 192], LIGHT = [220, 221, 222];
    assert.deepEqual(got.bands, [STRIPE, STRIPE, STRIPE, BASE, LIGHT, LIGHT]);
    assert.deepEqual(got.patches, [[244, 214, 172], BASE, [255, 252, 247]]);
    assert.deepEqual(got.whiteBelly, [255, 252, 247]);
    assert.deepEqual(got.tuxedoLower, [255, 252, 247]);
    assert.deepEqual(got.tuxedoUpper, [54, 51, 60]);
    assert.deepEqual(got.patchesLeg, [255, 252, 247]);
    await page.close();
  });

  test('every shipped piece keeps its size and alpha when tinted, and only its pink keeps its colour', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const { tint } = window.mods.sprites;
      const set = await window.t.load('long');
      const out = {};
      for (const name of Object.keys(set.imgs)) {
        const src = window.t.rgba(set.imgs[name]);
        const dst = window.t.rgba(tint(set, name, { coat: 'black', pattern: 'solid' }, false));
        let alphaKept = src.length === dst.length, pinkKept = 0, darkened = 0;
        for (let i = 0; i < src.length; i += 4) {
          if (src[i + 3] !== dst[i + 3]) alphaKept = false;
          if (src[i + 3] < 255) continue;
          const pink = src[i] - src[i + 1] > 28 && src[i] - src[i + 2] > 18;
          if (pink && dst[i] === src[i] && dst[i + 1] === src[i + 1] && dst[i + 2] === src[i + 2]) pinkKept++;
          if (!pink && dst[i] < src[i]) darkened++;
        }
        out[name] = { alphaKept, pinkKept, darkened };
      }
      return out;
    });
    for (const [name, r] of Object.entries(got)) {
      assert.ok(r.alphaKept, `${name}: alpha unchanged`);
      assert.ok(r.darkened > 1000, `${name}: the black coat is multiplied in`);
      const pinkAllowed = name.startsWith('head') || name === 'ear-up' || name === 'ear-fold';
      if (!pinkAllowed) assert.equal(r.pinkKept, 0, `${name}: no pink`);
    }
    assert.ok(got['head-normal'].pinkKept > 50, 'the nose keeps its pink on a black cat');
    assert.ok(got['ear-up'].pinkKept > 50, 'the inside of the upright ear keeps its pink');
    await page.close();
  });
});

describe('drawing a cat from parts', () => {
  test('pieces of stand, sit and loaf in layer order, far ones darkened; at most 57 images a frame', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const sets = { long: await window.t.load('long'), short: await window.t.load('short') };
      const out = {};
      const cases = {
        stand: {}, sit: { pose: 'sit' }, loaf: { pose: 'loaf' },
        // the switches are on strictly above 0.5, the tail in front from 0.5 on
        'at 0.5': { over: { tuck: 0.5, haunch: 0.5, tailFront: 0.4999 } },
        'tail in front': { over: { tailFront: 0.5 } },
        'tucked, no haunch': { over: { tuck: 1 } },
      };
      for (const hair of ['long', 'short']) {
        for (const [name, o] of Object.entries(cases)) {
          const c = window.t.draw(sets[hair], { look: { hair }, ...o });
          out[`${hair} ${name}`] = c.drawn.map(({ key, dh }) => ({ key, dh }));
        }
      }
      // Every pose and look: never more than 57 images (53 standing; a paw put down flat is two
      // images, a body or ruff resting on the ground two).
      let most = 0;
      for (const look of [{}, { coat: 'gray', pattern: 'patches', face: 'flat', ears: 'up' }, { hair: 'short', legs: 'short' }]) {
        for (const pose of Object.keys(window.mods.poses.POSES)) {
          const c = window.t.draw(sets[look.hair ?? 'long'], { look, pose });
          most = Math.max(most, c.drawn.length);
        }
      }
      return { out, most };
    });
    // The drawn images as tint keys in drawing order, a run of one key as "key ×n".
    const layers = (drawn) => {
      const out = [];
      for (const { key } of drawn) {
        const last = out.at(-1);
        if (last?.key === key) last.n++;
        else out.push({ key, n: 1 });
      }
      return out.map(({ key, n }) => (n > 1 ? `${key} ×${n}` : key));
    };
    const k = (name, far = 0) => `${name}|white|solid|${far}`;
    const tail = `${k('tail')} ×40`;
    const leg = (part, far) => [k(`leg-${part}-upper`, far), k(`leg-${part}-lower`, far)];
    const head = (hair) => [...(hair === 'long' ? [k('ruff')] : []), k('ear-fold', 1), k('head-normal'), k('ear-fold')];
    const want = (hair) => ({
      stand: [tail, ...leg('hind', 1), ...leg('front', 1), k('body'), ...leg('hind', 0), ...leg('front', 0), ...head(hair)],
      // the hind legs are folded: only their paws show, cut from the lower leg piece, the far
      // one darkened; the body, whose rump would sink into the ground, in two parts; the tail
      // has curled round to the front of the hips, so it is drawn in front of the body
      sit: [`${k('leg-hind-lower', 1)}|paw`, ...leg('front', 1), `${k('body')} ×2`, `${k('leg-hind-lower')}|paw`,
        k('haunch'), tail, ...leg('front', 0), ...head(hair)],
      // the ruff of a head this low rests on the ground, in two parts like the body
      loaf: [tail, `${k('body')} ×2`, k('haunch'), k('paw-tucked'),
        ...head(hair).map((key) => (key === k('ruff') ? `${key} ×2` : key))],
      'tail in front': [...leg('hind', 1), ...leg('front', 1), k('body'), ...leg('hind', 0), tail, ...leg('front', 0),
        ...head(hair)],
      'tucked, no haunch': [tail, k('body'), k('paw-tucked'), ...head(hair)],
    });
    for (const hair of ['long', 'short']) {
      for (const [pose, layered] of Object.entries(want(hair))) {
        assert.deepEqual(layers(got.out[`${hair} ${pose}`]), layered, `${hair} ${pose}`);
      }
      assert.deepEqual(layers(got.out[`${hair} at 0.5`]), want(hair).stand, `${hair}: tuck and haunch at 0.5 are off`);
    }
    assert.equal(got.out['long stand'].length, 53);
    assert.equal(got.most, 57);
    const tailThickness = (drawn) => [...new Set(drawn.filter((d) => d.key === k('tail')).map((d) => d.dh))];
    assert.deepEqual(tailThickness(got.out['long stand']), [17]);
    assert.deepEqual(tailThickness(got.out['short stand']), [10]);
    await page.close();
  });

  test('where the pieces land: anchors on the joints, body on the leg roots, head group turned with the head', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const set = await window.t.load('long');
      // Both anchors of the upper front leg on one row: the 0.05 floor keeps the piece finite.
      const flat = { ...set, anchors: { ...set.anchors, 'leg-front-upper': { upperJoint: [0.5, 0.5], lowerJoint: [0.5, 0.5] } } };
      const cases = {
        stand: [set, { over: { tilt: 0.2, ear: 0.5 }, st: { breathe: 0.03, earTwitch: true } }],
        pounce: [set, { pose: 'pounce' }],
        sit: [set, { pose: 'sit', over: { tilt: -0.15 }, look: { ears: 'up', face: 'flat' } }],
        loaf: [set, { pose: 'loaf' }],
        // the hips high above the ground: the haunch hangs 0.25 · R below the hip point
        'standing haunch': [set, { over: { haunch: 1 } }],
        flat: [flat, {}],
      };
      const out = { anchors: { ...set.anchors } };
      for (const [name, [s, o]] of Object.entries(cases)) {
        const c = window.t.draw(s, o);
        out[name] = { drawn: c.drawn.map(({ img, ...d }) => d), rig: c.rig, p: c.pose, st: c.st };
      }
      return out;
    });
    const A = got.anchors;
    const k = (name, far = 0) => `${name}|white|solid|${far}`;
    const one = (c, key) => {
      const ds = c.drawn.filter((d) => d.key === key);
      assert.equal(ds.length, 1, key);
      return ds[0];
    };
    // The canvas keeps its transform in single precision: a few millionths of a unit apart is on.
    const on = (p, q, what) => assert.ok(dist(p, q) < 1e-4, `${what}: (${p.x}, ${p.y}) is not (${q.x}, ${q.y})`);
    const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-4, `${what}: ${a} is not ${b}`);
    const turned = (a, b, what) => close(Math.atan2(Math.sin(a - b), Math.cos(a - b)), 0, `${what}: turned ${a}, not ${b}`);

    // Each leg piece hangs by its upper joint from the chain's point; the row of its lower anchor
    // lies on the next point of the chain, whatever the anchor's u; its width is the limb's.
    for (const pose of ['stand', 'pounce']) {
      const c = got[pose];
      for (const [leg, far, front] of [['hf', 1, false], ['ff', 1, true], ['hn', 0, false], ['fn', 0, true]]) {
        const L = c.rig.legs[leg], where = `${pose} ${leg}`;
        const up = front ? 'leg-front-upper' : 'leg-hind-upper', lo = front ? 'leg-front-lower' : 'leg-hind-lower';
        const du = one(c, k(up, far)), dl = one(c, k(lo, far));
        const [u0, v0] = A[up].upperJoint, [w0, t0] = A[lo].upperJoint;
        on(at(du, u0, v0), L.root, `${where}: upper piece on the root`);
        on(at(du, u0, A[up].lowerJoint[1]), L.joint, `${where}: upper piece reaches the joint`);
        close(dist(at(du, 0, v0), at(du, 1, v0)), front ? 9.5 : 12, `${where}: upper width`);
        on(at(dl, w0, t0), L.joint, `${where}: lower piece on the joint`);
        // A paw in the air reaches 0.8 below its foot point; one on the ground is raised from
        // there, straight up, until no corner of it is under the line: never half a unit past the foot.
        const sole = at(dl, w0, A[lo].sole[1]);
        if (pose === 'pounce') on(sole, { x: L.foot.x, y: L.foot.y + 0.8 }, `${where}: sole 0.8 below the foot`);
        else {
          close(sole.x, L.foot.x, `${where}: sole under the foot`);
          assert.ok(sole.y >= L.foot.y - 0.5 && sole.y <= L.foot.y + 0.8 + 1e-4, `${where}: sole ${sole.y} by the foot`);
        }
        close(dist(at(dl, 0, t0), at(dl, 1, t0)), front ? 8 : 8.5, `${where}: lower width`);
      }
    }
    const fn = got.flat.rig.legs.fn;
    on(at(one(got.flat, k('leg-front-upper')), 0.5, 0.55), fn.joint, 'anchors on one row: stretched as 0.05 apart');

    // The body: hind hip on the hind leg root, hip to hip as long as root to root, along the body
    // axis; breathing stretches its height.
    {
      const { B } = got.stand.rig, body = one(got.stand, k('body'));
      const { hindHip: hh, frontHip: fh } = A.body, span = dist(B.rootH, B.rootF);
      on(at(body, ...hh), B.rootH, 'hind hip');
      on(at(body, ...fh), { x: B.rootH.x + span * B.f.x, y: B.rootH.y + span * B.f.y }, 'front hip');
      close(dist(at(body, hh[0], 0), at(body, hh[0], 1)), (span / (fh[0] - hh[0])) * (body.ih / body.iw) * 1.03, 'body height');
    }

    // The head group: head centred on the head point, turned by tilt and a quarter of the body
    // angle; the ruff and both ears placed in the head's turned frame.
    for (const [pose, face, ears, earW, farTurn, nearTurn] of [['stand', 'head-normal', 'ear-fold', 0.36, 0.25, -0.2],
      ['sit', 'head-flat', 'ear-up', 0.34, 0.3, -0.3]]) {
      const { rig, p, st } = got[pose], c = got[pose];
      const turn = -(p.tilt + 0.25 * p.ba), hw = 2.35 * 16;
      const inHead = (x, y) => ({
        x: rig.head.x + x * Math.cos(turn) - y * Math.sin(turn), y: rig.head.y + x * Math.sin(turn) + y * Math.cos(turn),
      });
      const head = one(c, k(face)), hh = (hw * head.ih) / head.iw;
      on(at(head, 0.5, 0.5), rig.head, `${pose}: head centre`);
      close(dist(at(head, 0, 0.5), at(head, 1, 0.5)), hw, `${pose}: head width`);
      turned(angle(at(head, 0, 0.5), at(head, 1, 0.5)), turn, `${pose}: head`);
      const ruff = one(c, k('ruff'));
      on(at(ruff, 0.5, 0.5), inHead(-0.12 * hw, 0.32 * hh), `${pose}: ruff centre`);
      close(dist(at(ruff, 0, 0.5), at(ruff, 1, 0.5)), 1.05 * hw, `${pose}: ruff width`);
      turned(angle(at(ruff, 0, 0.5), at(ruff, 1, 0.5)), turn, `${pose}: ruff`);
      const earBack = 0.6 * Math.max(0, p.ear) + (st.earTwitch ? 0.2 : 0), ea = A[ears].attach;
      for (const [far, [u, v], w, rot] of [[1, A[face].earFar, 0.85 * earW * hw, farTurn + 0.5 * earBack],
        [0, A[face].earNear, earW * hw, nearTurn - earBack]]) {
        const ear = one(c, k(ears, far)), where = `${pose} ${far ? 'far' : 'near'} ear`;
        on(at(ear, ...ea), inHead((u - 0.5) * hw, (v - 0.5) * hh), `${where}: base on the head's ear point`);
        close(dist(at(ear, 0, ea[1]), at(ear, 1, ea[1])), w, `${where}: width`);
        turned(angle(at(ear, 0, ea[1]), at(ear, 1, ea[1])), turn + rot, where);
      }
    }

    // The tail: 40 slices in order along the chain smoothed three times, each centred on the
    // middle of its stretch, 1.2 stretches long and 17 units thick for long hair.
    {
      const pts = chaikin(got.stand.rig.tail, 3), L = [0];
      for (let i = 1; i < pts.length; i++) L.push(L[i - 1] + dist(pts[i - 1], pts[i]));
      const total = L.at(-1);
      const slices = got.stand.drawn.filter((d) => d.key === k('tail'));
      assert.equal(slices.length, 40);
      slices.forEach((d, n) => {
        const s = ((n + 0.5) / 40) * total;
        let i = 1;
        while (i < pts.length - 1 && L[i] < s) i++;
        const t = (s - L[i - 1]) / (L[i] - L[i - 1] || 1), a = pts[i - 1], b = pts[i];
        const u = (n + 0.5) / 40;
        on(at(d, u, 0.5), { x: a.x + t * (b.x - a.x), y: a.y + t * (b.y - a.y) }, `slice ${n}`);
        turned(angle(at(d, n / 40, 0.5), at(d, (n + 1) / 40, 0.5)), angle(a, b), `slice ${n}`);
        close(dist(at(d, n / 40, 0.5), at(d, (n + 1) / 40, 0.5)), (1.2 * total) / 40, `slice ${n} length`);
        close(dist(at(d, u, 0), at(d, u, 1)), 17, `slice ${n} thickness`);
      });
    }

    // The haunch over the hip, never lower than 0.8 · R above the ground (sitting, it stops
    // there), turned by half the body angle.
    // A haunch that would reach under the ground is raised, by less than its tenth.
    for (const [pose, y, lifted] of [['sit', () => -0.8 * 14, true], ['standing haunch', (B) => B.H.y + 0.25 * 14, false]]) {
      const { B } = got[pose].rig, haunch = one(got[pose], k('haunch'));
      const c = at(haunch, 0.5, 0.5);
      if (lifted) {
        close(c.x, B.H.x + 4 * B.f.x, `${pose}: haunch centre x`);
        assert.ok(c.y < y(B) && c.y > y(B) - 3, `${pose}: haunch centre ${c.y} raised a little from ${y(B)}`);
      } else on(c, { x: B.H.x + 4 * B.f.x, y: y(B) }, `${pose}: haunch centre`);
      close(dist(at(haunch, 0, 0.5), at(haunch, 1, 0.5)), 2.1 * 14, `${pose}: haunch width`);
      turned(angle(at(haunch, 0, 0.5), at(haunch, 1, 0.5)), Math.atan2(B.f.y, B.f.x) / 2, `${pose}: haunch`);
    }
    // Each folded hind paw lies flat just ahead of its foot, upright as on a standing leg, as
    // wide as the lower hind leg, its bottom edge by the ground (its firm pixels end on it); the loaf's tucked paw ahead of
    // the front leg root, raised a little where it would reach under the ground.
    {
      const { legs } = got.sit.rig;
      for (const [leg, far] of [['hf', 1], ['hn', 0]]) {
        const paw = one(got.sit, `${k('leg-hind-lower', far)}|paw`), { foot } = legs[leg];
        const [u] = A['leg-hind-lower'].upperJoint;
        close(at(paw, u, 1).x, foot.x + 2, `${leg} folded paw's axis`);
        assert.ok(Math.abs(at(paw, u, 1).y) < 1, `${leg} folded paw's bottom ${at(paw, u, 1).y} on the ground`);
        close(dist(at(paw, 0, 0.9), at(paw, 1, 0.9)), 8.5, `${leg} folded paw width`);
        turned(angle(at(paw, 0, 0.9), at(paw, 1, 0.9)), 0, `${leg} folded paw lies flat`);
      }
      const tucked = one(got.loaf, k('paw-tucked'));
      const tc = at(tucked, 0.5, 0.5);
      close(tc.x, got.loaf.rig.B.rootF.x + 4, 'tucked paw centre x');
      assert.ok(tc.y <= -3 && tc.y > -4, `tucked paw centre ${tc.y} at -3 or a little above`);
      close(dist(at(tucked, 0, 0.5), at(tucked, 1, 0.5)), 13, 'tucked paw width');
      turned(angle(at(tucked, 0, 0.5), at(tucked, 1, 0.5)), 0, 'tucked paw');
    }
    await page.close();
  });

  test('an anchor table without entries draws with the fallbacks alone', async () => {
    // The fallback points written out as a table: drawing from it must look exactly like drawing
    // from an empty table, and both must differ from the shipped anchors.
    const head = { earFar: [0.78, 0.26], earNear: [0.3, 0.27], eyeFar: [0.88, 0.37], eyeNear: [0.6, 0.38], noseTip: [0.87, 0.62] };
    const upper = { upperJoint: [0.5, 0.1], lowerJoint: [0.5, 0.9] };
    const lower = { upperJoint: [0.5, 0.1], sole: [0.6, 1] };
    const body = { hindHip: [0.23, 0.6], frontHip: [0.92, 0.6] };
    const explicit = { 'common/ear-up': { attach: [0.55, 0.96] }, 'common/ear-fold': { attach: [0.55, 0.96] },
      'common/head-normal': head, 'common/head-flat': head };
    for (const hair of ['long', 'short']) {
      Object.assign(explicit, { [`${hair}/body`]: body, [`${hair}/leg-front-upper`]: upper, [`${hair}/leg-hind-upper`]: upper,
        [`${hair}/leg-front-lower`]: lower, [`${hair}/leg-hind-lower`]: lower });
    }
    let table = '{}';
    const page = await blankPage({
      'assets/parts/anchors.json': (r) => (table === null ? r.continue()
        : r.fulfill({ contentType: 'application/json', body: table })),
    });
    const load = () => page.evaluate(async () => {
      window.sets = window.sets ?? [];
      window.sets.push({ long: await window.t.load('long'), short: await window.t.load('short') });
    });
    await load();
    table = JSON.stringify(explicit);
    await load();
    table = null;
    const r = await page.evaluate(() => {
      const [empty, explicit] = window.sets;
      const shipped = { long: null, short: null };
      return window.t.load('long').then(async (long) => {
        shipped.long = long;
        shipped.short = await window.t.load('short');
        const looks = [
          {}, { face: 'flat', ears: 'up', eyeL: 'blue', eyeR: 'green' },
          { hair: 'short', legs: 'short', coat: 'gray', pattern: 'tabby' },
        ];
        const results = [];
        for (const look of looks) {
          for (const pose of ['stand', 'sit', 'stretch', 'crouch']) {
            const hair = look.hair ?? 'long';
            const opts = { look, pose, st: { tongue: true } };
            const a = window.t.draw(empty[hair], opts);
            const b = window.t.draw(explicit[hair], opts);
            const c = window.t.draw(shipped[hair], opts);
            results.push({ what: `${hair} ${pose} ${JSON.stringify(look)}`, fallbackSame: window.t.same(a, b),
              shippedDiffers: !window.t.same(a, c), anchors: Object.keys(empty[hair].anchors).length });
          }
        }
        return results;
      });
    });
    for (const x of r) {
      assert.equal(x.anchors, 0, x.what);
      assert.ok(x.fallbackSame, `${x.what}: the empty table draws as the fallback points`);
      assert.ok(x.shippedDiffers, `${x.what}: the shipped anchors are read`);
    }
    await page.close();
  });

  test('eyes: the far one narrow and pulled toward the near one, lids, pupil width and gaze', async () => {
    const page = await blankPage();
    // A head frame 400 × 300 with the near eye at (0.3, 0.5) and the far eye's anchor at (0.7, 0.45).
    const got = await page.evaluate(() => {
      const W = 400, H = 300, ah = { eyeNear: [0.3, 0.5], eyeFar: [0.7, 0.45] };
      const draw = (p, st = {}) => {
        const c = document.createElement('canvas');
        c.width = W;
        c.height = H;
        const ctx = c.getContext('2d', { willReadFrequently: true });
        window.mods.sprites.eyes(ctx, { eyeL: 'blue', eyeR: 'yellow' }, { eye: 1, pupil: 0.3, ...p },
          { blink: 1, look: { x: 0, y: 0 }, ...st }, ah, W, H);
        return ctx.getImageData(0, 0, W, H).data;
      };
      // The box (right and bottom edges exclusive) of the mostly opaque pixels near a colour (of
      // any colour for null), left or right of x = 190, which parts the near eye from the far one.
      const box = (d, colour, side) => {
        const [r, g, b] = colour ?? [];
        let x0 = W, y0 = H, x1 = -1, y1 = -1;
        for (let i = 0; i < d.length; i += 4) {
          const x = (i / 4) % W, y = Math.floor(i / 4 / W);
          if (d[i + 3] < 128 || (side === 'near') !== (x < 190)) continue;
          if (colour && Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) > 12) continue;
          x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        }
        return x1 < 0 ? null : [x0, y0, x1 + 1, y1 + 1];
      };
      const BLUE = [0x6f, 0xb3, 0xe8], YELLOW = [0xe8, 0xd2, 0x4a], PUPIL = [0x2a, 0x1d, 0x1d], LID = [110, 80, 70];
      const open = draw({});
      const shut = draw({}, { blink: 0 });
      return {
        far: box(open, BLUE, 'far'), near: box(open, YELLOW, 'near'),
        pupils: [box(open, PUPIL, 'far'), box(open, PUPIL, 'near')],
        narrow: box(draw({ pupil: -1 }), PUPIL, 'near'), wide: box(draw({ pupil: 3 }), PUPIL, 'near'),
        gaze: box(draw({}, { look: { x: 1, y: 0 } }), PUPIL, 'near'),
        whole: box(open, null, 'near'), half: box(draw({ eye: 0.5 }), null, 'near'),
        halfBlink: box(draw({}, { blink: 0.5 }), null, 'near'), wideOpen: draw({ eye: 2 }).every((v, i) => v === open[i]),
        edge: box(draw({ eye: 0.22 }), null, 'near'),
        lids: [box(shut, LID, 'far'), box(shut, LID, 'near')], shutIris: [box(shut, BLUE, 'far'), box(shut, YELLOW, 'near')],
      };
    });
    const edges = (box, want, what) => {
      assert.ok(box, `${what}: nothing drawn`);
      want.forEach((v, i) => v === null || assert.ok(Math.abs(box[i] - v) <= 1, `${what}: box ${box} is not ${want.map((w) => w?.toFixed(1))}`));
    };
    // Near eye at (120, 150), 28.8 half-wide; far eye 14.4 half-wide at x 120 + 0.8 · (280 − 120)
    // = 248, y 135; both 0.082 · 400 = 32.8 half-high. The iris shows below the darkened top strip.
    edges(got.near, [91.2, null, 148.8, 182.8], 'near iris');
    edges(got.far, [233.6, null, 262.4, 167.8], 'far iris');
    // Pupils 0.22 + 0.55 · 0.3 of the half-width; the dilation held within 0.12 and 1.
    edges(got.pupils[1], [120 - 11.088, null, 120 + 11.088, null], 'near pupil');
    edges(got.pupils[0], [248 - 5.544, null, 248 + 5.544, null], 'far pupil');
    edges(got.narrow, [120 - 8.237, null, 120 + 8.237, null], 'narrowest pupil');
    edges(got.wide, [120 - 22.176, null, 120 + 22.176, null], 'widest pupil');
    edges(got.gaze, [120 + 8.64 - 11.088, null, 120 + 8.64 + 11.088, null], 'pupil looking forward');
    // Openness eye · blink within 0 and 1 squeezes the eye's height; at 0.22 it is still open.
    edges(got.whole, [91.2, 150 - 32.8, 148.8, 150 + 32.8], 'open eye');
    edges(got.half, [91.2, 150 - 16.4, 148.8, 150 + 16.4], 'half open');
    assert.deepEqual(got.halfBlink, got.half, 'blink and eye multiply');
    assert.ok(got.wideOpen, 'openness above 1 draws as 1');
    edges(got.edge, [null, 150 - 0.22 * 32.8, null, 150 + 0.22 * 32.8], 'open at 0.22');
    // Shut: arcs of the eye's half-width about a point 0.2 · 32.8 above its centre, from 0.3 to
    // π − 0.3, 7.2 wide with round caps; no iris.
    const lid = (x, y, r) => [x - r * Math.cos(0.3) - 3.6, y - 6.56 + r * Math.sin(0.3) - 3.6, x + r * Math.cos(0.3) + 3.6, y - 6.56 + r + 3.6];
    edges(got.lids[1], lid(120, 150, 28.8), 'near lid');
    edges(got.lids[0], lid(248, 135, 14.4), 'far lid');
    assert.deepEqual(got.shutIris, [null, null]);
    await page.close();
  });

  test('closed eyes show on every coat: the lid line stands out from the fur under it', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const { eyes, tint } = window.mods.sprites;
      const set = await window.t.load('long');
      const looks = [['white', 'solid'], ['black', 'solid'], ['black', 'tuxedo'], ['black', 'tabby'], ['gray', 'patches'],
        ['cheese', 'tabby'], ['cream', 'solid']];
      const out = {};
      for (const face of ['normal', 'flat']) {
        const name = `head-${face}`, ah = set.anchors[name];
        for (const [coat, pattern] of looks) {
          const look = { coat, pattern, eyeL: 'amber', eyeR: 'amber' };
          const head = tint(set, name, look, false);
          const W = head.width, H = head.height;
          const c = document.createElement('canvas');
          c.width = W;
          c.height = H;
          const ctx = c.getContext('2d', { willReadFrequently: true });
          ctx.drawImage(head, 0, 0);
          const before = ctx.getImageData(0, 0, W, H).data;
          eyes(ctx, look, { eye: 1, pupil: 0.5 }, { blink: 0, look: { x: 0, y: 0 } }, ah, W, H);
          const after = ctx.getImageData(0, 0, W, H).data;
          // Per eye (parted halfway between the two anchors), the largest change of brightness
          // the lid line makes on the fur.
          const split = ((ah.eyeNear[0] + ah.eyeFar[0]) / 2) * W, lum = (d, i) => 0.3 * d[i] + 0.59 * d[i + 1] + 0.11 * d[i + 2];
          const most = [0, 0];
          for (let i = 0; i < after.length; i += 4) {
            const side = (i / 4) % W < split ? 0 : 1;
            most[side] = Math.max(most[side], Math.abs(lum(after, i) - lum(before, i)));
          }
          out[`${face} ${coat} ${pattern}`] = most.map(Math.round);
        }
      }
      return out;
    });
    for (const [what, [near, far]] of Object.entries(got)) {
      assert.ok(near >= 60 && far >= 60, `${what}: lids change the fur's brightness by ${near} and ${far} only`);
    }
    await page.close();
  });

  test('what shows: eyes, mouth, ears, height above the ground, purr heart', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const set = await window.t.load('long');
      const { draw, same } = window.t;
      // Tall enough that the cat lifted by 20 units stays whole on the canvas: a piece cut by the
      // canvas edge is resampled differently from the same piece drawn whole.
      const GY = 420;
      const base = { pose: 'stand', w: 480, h: 480, gy: GY };
      const opts = (o = {}) => ({ ...base, ...o, over: { ...o.over }, st: { ...o.st } });
      const img = (c) => c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      // Pixels near an iris colour, with their mean x.
      const irisAt = (c, [r, g, b]) => {
        const d = img(c);
        let n = 0, sx = 0, x0 = Infinity, x1 = -Infinity;
        for (let i = 0; i < d.length; i += 4) {
          if (Math.abs(d[i] - r) + Math.abs(d[i + 1] - g) + Math.abs(d[i + 2] - b) < 12 && d[i + 3] === 255) {
            const x = (i / 4) % c.width;
            n++; sx += x; x0 = Math.min(x0, x); x1 = Math.max(x1, x);
          }
        }
        return { n, x: sx / n, w: x1 - x0 };
      };
      const BLUE = [0x6f, 0xb3, 0xe8], YELLOW = [0xe8, 0xd2, 0x4a];
      const two = { look: { eyeL: 'blue', eyeR: 'yellow' } };
      const open = draw(set, opts(two));
      const shut = draw(set, opts({ ...two, over: { eye: 0.2199 } }));
      const edge = draw(set, opts({ ...two, over: { eye: 0.22 } }));
      const eyes = {
        far: irisAt(open, BLUE), near: irisAt(open, YELLOW),
        shut: irisAt(shut, BLUE).n + irisAt(shut, YELLOW).n, edge: irisAt(edge, YELLOW).n,
        unknown: same(draw(set, opts({ look: { eyeL: 'constructor', eyeR: 'mauve' } })), draw(set, opts())),
      };
      const plain = draw(set, opts());
      const mouth = {
        closedAt012: same(draw(set, opts({ over: { mouth: 0.12 } })), plain),
        tongue: !same(draw(set, opts({ st: { tongue: true } })), plain),
        open: !same(draw(set, opts({ over: { mouth: 0.5 } })), draw(set, opts({ st: { tongue: true } }))),
      };
      const ears = {
        negative: same(draw(set, opts({ over: { ear: -0.4 } })), plain),
        back: !same(draw(set, opts({ over: { ear: 0.5 } })), plain),
        twitch: !same(draw(set, opts({ st: { earTwitch: true } })), plain),
      };
      // Lifted by 20 units at 4 px a unit: the cat moves up 80 px, the shadow stays and narrows.
      // Compared above the shadow (3.2 units, 13 px, about the ground line in the plain picture).
      const lifted = draw(set, opts({ st: { air: 20 } }));
      const a = img(plain), b = img(lifted), W = 480;
      // Resampling may differ by a few levels at a few pixels; a piece left behind differs by far more.
      let off = 0, far = 0;
      for (let y = 0; y + 80 < GY - 13; y++) {
        for (let x = 0; x < W; x++) {
          for (let k = 0; k < 4; k++) {
            const d = Math.abs(b[(y * W + x) * 4 + k] - a[((y + 80) * W + x) * 4 + k]);
            if (d > 2) off++;
            if (d > 24) far++;
          }
        }
      }
      const rose = far === 0 && off < 400;
      const shadowRow = (air) => {
        const d = img(draw(set, opts({ st: { air } })));
        const y = GY + 2; // half a unit below the ground line, inside the shadow
        let n = 0;
        for (let x = 0; x < W; x++) if (d[(y * W + x) * 4 + 3] > 0) n++;
        return n;
      };
      const shadow = { at20: shadowRow(20), at36: shadowRow(36), at80: shadowRow(80) };
      const heart = { none: same(draw(set, opts({ st: { purr: 0, t: 0.3 } })), plain),
        shows: !same(draw(set, opts({ st: { purr: 1 } })), plain) };
      // Where two pictures differ clearly (px, right and bottom edges exclusive), the colour at
      // the middle of that box in the second and the highest alpha there.
      const changed = (c0, c1) => {
        const p = img(c0), q = img(c1);
        let x0 = W, y0 = c1.height, x1 = -1, y1 = -1, top = 0;
        for (let i = 0; i < q.length; i += 4) {
          if (Math.abs(p[i] - q[i]) + Math.abs(p[i + 1] - q[i + 1]) + Math.abs(p[i + 2] - q[i + 2]) + Math.abs(p[i + 3] - q[i + 3]) < 48) continue;
          const x = (i / 4) % W, y = Math.floor(i / 4 / W);
          x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
          top = Math.max(top, q[i + 3]);
        }
        const mid = 4 * (Math.floor((y0 + y1) / 2) * W + Math.floor((x0 + x1) / 2));
        return { box: [x0, y0, x1 + 1, y1 + 1], mid: Array.from(q.slice(mid, mid + 3)), top };
      };
      const purring = (purr, t) => changed(draw(set, opts({ st: { t } })), draw(set, opts({ st: { purr, t } })));
      const shapes = {
        head: plain.drawn.find((d) => d.key === 'head-normal|white|solid|0'), rig: plain.rig,
        tongue: changed(plain, draw(set, opts({ st: { tongue: true } }))),
        open: changed(plain, draw(set, opts({ over: { mouth: 0.5 } }))),
        heart: purring(1, 0.5), later: purring(1, 1.5), again: purring(1, 0.5 + 4 / 3), faint: purring(0.5, 0.5),
      };
      delete shapes.head.img;
      shapes.noseTip = set.anchors['head-normal'].noseTip;
      return { eyes, mouth, ears, rose, shadow, heart, shapes };
    });
    const { eyes } = got;
    assert.ok(eyes.far.n > 20 && eyes.near.n > 20, 'both irises show');
    assert.ok(eyes.far.x > eyes.near.x, 'eyeL is the far eye, ahead of the near one in a right-facing cat');
    assert.ok(eyes.far.w < eyes.near.w, 'the far eye is the narrower');
    assert.equal(eyes.shut, 0, 'just below 0.22 the eyes are arcs without iris');
    assert.ok(eyes.edge > 0, 'at 0.22 the eyes are open');
    assert.ok(eyes.unknown, 'unknown eye colours draw as amber');
    assert.deepEqual(got.mouth, { closedAt012: true, tongue: true, open: true });
    assert.deepEqual(got.ears, { negative: true, back: true, twitch: true });
    assert.ok(got.rose, 'everything above the ground rises by the height');
    // 0.72 · 46 · (1 − 20/60) = 22.08 units a side at 20; from 36 on, 40 %: 13.25 units.
    assert.ok(Math.abs(got.shadow.at20 - 2 * 22.08 * 4) <= 4, `shadow at 20: ${got.shadow.at20}`);
    assert.ok(Math.abs(got.shadow.at36 - 2 * 13.248 * 4) <= 4, `shadow at 36: ${got.shadow.at36}`);
    assert.equal(got.shadow.at80, got.shadow.at36);
    assert.deepEqual(got.heart, { none: true, shows: true });

    // Rig units to canvas pixels of these pictures, and a box edge within 1.5 px of its place.
    const px = ({ x, y }) => ({ x: 240 + 4 * x, y: 420 + 4 * y });
    const edges = (box, [x0, y0, x1, y1], what) => box.forEach((e, i) => assert.ok(Math.abs(e - [x0, y0, x1, y1][i]) <= 1.5,
      `${what}: box ${box} is not ${[x0, y0, x1, y1].map((v) => v.toFixed(1))}`));
    const { head, rig } = got.shapes;
    const hw = 2.35 * 16, hh = (hw * head.ih) / head.iw;
    // The tongue: a pink ellipse below the nose tip, 0.05 · hw half-wide and 0.03 · hh half-high;
    // an open mouth is darker and 0.03 + 0.08 · mouth of hh half-high.
    const nose = got.shapes.noseTip;
    for (const [what, shape, half, colour] of [['tongue', got.shapes.tongue, 0.03, [0xf2, 0xa3, 0xa8]],
      ['open mouth', got.shapes.open, 0.07, [0x9b, 0x4b, 0x55]]]) {
      const c = px(at(head, nose[0] - 0.02, nose[1] + 0.09));
      const rx = 4 * 0.05 * hw, ry = 4 * half * hh;
      edges(shape.box, [c.x - rx, c.y - ry, c.x + rx, c.y + ry], what);
      shape.mid.forEach((v, i) => assert.ok(Math.abs(v - colour[i]) <= 3, `${what} colour ${shape.mid}`));
    }
    // The purr heart: "♥" set from (head.x + 10, head.y − 18 − (6t mod 8)), rising 8 units every
    // 4/3 s, at 0.7 · purr opacity. The glyph's own shape is the font's: its box is measured
    // against the point it is set from.
    const { heart, later, again, faint } = got.shapes;
    const o = px({ x: rig.head.x + 10, y: rig.head.y - 18 - 3 });
    assert.ok(heart.box[0] >= o.x - 1 && heart.box[0] <= o.x + 6, `heart starts at its x: ${heart.box} from ${o.x}`);
    assert.ok(heart.box[3] >= o.y - 3 && heart.box[3] <= o.y + 3, `heart stands on its line: ${heart.box} from ${o.y}`);
    assert.deepEqual(later.box, [heart.box[0], heart.box[1] + 8, heart.box[2], heart.box[3] + 8], 'a second later, 2 units lower');
    assert.deepEqual(again.box, heart.box, 'after 4/3 s it starts again');
    assert.ok(Math.abs(heart.top - 0.7 * 255) <= 2 && Math.abs(faint.top - 0.35 * 255) <= 2, `heart opacity ${heart.top}, ${faint.top}`);
    await page.close();
  });
});
