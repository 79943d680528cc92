// The image-part renderer in headless Chromium, on the shipped part images and anchor table
// served by the development server: loading and trimming, tinting on real surfaces, and what
// drawCatSprites puts on a canvas.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openBrowser, startServer } from './harness.mjs';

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

const DEFAULT_LOOK = {
  coat: 'white', pattern: 'solid', hair: 'long', ears: 'fold', legs: 'normal', face: 'normal',
  eyeL: 'amber', eyeR: 'amber', size: 110, mode: 'taskbar',
};

let server, context;
before(async () => {
  server = await startServer();
  context = await openBrowser();
});
after(async () => {
  await context?.dispose();
  await server?.close();
});

/**
 * A blank page of the server's origin with the page modules loaded into window.mods and the
 * helpers of this file into window.t. `routes` maps page paths to playwright route handlers,
 * installed before anything loads.
 */
async function blankPage(routes = {}) {
  const page = await context.newPage();
  await page.route(`${server.url}blank.html`, (r) => r.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: '<!doctype html><meta charset="utf-8"><title>sprites</title><body></body>',
  }));
  for (const [path, handler] of Object.entries(routes)) await page.route(server.url + path, handler);
  await page.goto(`${server.url}blank.html`);
  await page.evaluate(async (DEFAULT_LOOK) => {
    const [sprites, rig, poses, draw] = await Promise.all(
      ['sprites', 'rig', 'poses', 'draw'].map((n) => import(`/src/${n}.js`)));
    window.mods = { sprites, rig, poses, draw };
    const STILL = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };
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
       * unit. Records every image drawn, by its tint key, and the destination size of each.
       */
      draw(set, { look = {}, pose = 'stand', over = {}, st = {}, w = 480, h = 360, gx = 240, gy = 300, S = 4 } = {}) {
        const L = { ...DEFAULT_LOOK, ...look };
        const m = rig.metrics(L);
        const p = { ...poses.POSES[pose](m), ...over };
        const r = rig.solve(p, m);
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const ctx = c.getContext('2d', { willReadFrequently: true });
        const drawn = [];
        const real = ctx.drawImage.bind(ctx);
        ctx.drawImage = (img, ...args) => {
          drawn.push({ img, dw: args.at(-2), dh: args.at(-1) });
          real(img, ...args);
        };
        ctx.translate(gx, gy);
        ctx.scale(S, S);
        sprites.drawCatSprites(ctx, r, p, m, L, { ...STILL, ...st }, set);
        const names = new Map([...set.tinted].map(([k, v]) => [v, k]));
        c.drawn = drawn.map((d) => ({ ...d, key: names.get(d.img) ?? '?' }));
        return c;
      },
      /** Whether two canvases hold the same pixels. */
      same(a, b) {
        const x = a.getContext('2d').getImageData(0, 0, a.width, a.height).data;
        const y = b.getContext('2d').getImageData(0, 0, b.width, b.height).data;
        return x.length === y.length && x.every((v, i) => v === y[i]);
      },
    };
  }, DEFAULT_LOOK);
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
      const set = {
        hair: 'long', anchors: {}, tinted: new Map(),
        imgs: { body: white(100, 100), 'leg-hind-lower': white(10, 10), 'leg-front-upper': white(10, 10) },
      };
      const at = (name, look, x, y) => {
        const c = tint(set, name, look, false);
        return Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3));
      };
      const grayTabby = { coat: 'gray', pattern: 'tabby' };
      return {
        // the left column is striped down to v 0.69, plain at 0.70 to 0.72, light from 0.73
        bands: [0, 35, 69, 70, 71, 72, 73, 99].map((y) => at('body', grayTabby, 0, y)),
        patches: [[12, 35], [30, 18], [60, 90]].map(([x, y]) => at('body', { coat: 'gray', pattern: 'patches' }, x, y)),
        whiteBelly: at('body', { coat: 'white', pattern: 'tabby' }, 50, 90),
        tuxedoLower: at('leg-hind-lower', { coat: 'black', pattern: 'tuxedo' }, 5, 5),
        tuxedoUpper: at('leg-front-upper', { coat: 'black', pattern: 'tuxedo' }, 5, 5),
        patchesLeg: at('leg-front-upper', { coat: 'cheese', pattern: 'patches' }, 5, 5),
      };
    });
    const STRIPE = [138, 143, 154], BASE = [178, 183, 192], LIGHT = [220, 221, 222];
    assert.deepEqual(got.bands, [STRIPE, STRIPE, STRIPE, BASE, BASE, BASE, LIGHT, LIGHT]);
    assert.deepEqual(got.patches, [[244, 214, 172], BASE, [255, 252, 247]]);
    assert.deepEqual(got.whiteBelly, [255, 252, 247]);
    assert.deepEqual(got.tuxedoLower, [255, 252, 247]);
    assert.deepEqual(got.tuxedoUpper, [86, 82, 92]);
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
  const count = (drawn) => {
    const by = {};
    for (const d of drawn) by[d.key] = (by[d.key] ?? 0) + 1;
    return by;
  };

  test('pieces of stand, sit and loaf, far ones darkened; at most 53 images a frame', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const sets = { long: await window.t.load('long'), short: await window.t.load('short') };
      const out = {};
      for (const hair of ['long', 'short']) {
        for (const pose of ['stand', 'sit', 'loaf']) {
          const c = window.t.draw(sets[hair], { look: { hair }, pose });
          out[`${hair} ${pose}`] = c.drawn.map(({ key, dh }) => ({ key, dh }));
        }
      }
      // Every pose and look: never more than 53 images.
      let most = 0;
      for (const look of [{}, { coat: 'gray', pattern: 'patches', face: 'flat', ears: 'up' }, { hair: 'short', legs: 'short' }]) {
        for (const pose of Object.keys(window.mods.poses.POSES)) {
          const c = window.t.draw(sets[look.hair ?? 'long'], { look, pose });
          most = Math.max(most, c.drawn.length);
        }
      }
      return { out, most };
    });
    const k = (name, far = 0) => `${name}|white|solid|${far}`;
    const legs = {
      [k('leg-front-upper')]: 1, [k('leg-front-upper', 1)]: 1, [k('leg-front-lower')]: 1, [k('leg-front-lower', 1)]: 1,
    };
    const head = { [k('head-normal')]: 1, [k('ear-fold')]: 1, [k('ear-fold', 1)]: 1 };
    const want = {
      stand: {
        [k('tail')]: 40, [k('body')]: 1, ...legs, ...head,
        [k('leg-hind-upper')]: 1, [k('leg-hind-upper', 1)]: 1, [k('leg-hind-lower')]: 1, [k('leg-hind-lower', 1)]: 1,
      },
      sit: {
        [k('tail')]: 40, [k('body')]: 1, ...legs, ...head, [k('haunch')]: 1,
        [k('leg-hind-lower')]: 1, [k('leg-hind-lower', 1)]: 1, // the folded hind paws
      },
      loaf: { [k('tail')]: 40, [k('body')]: 1, ...head, [k('haunch')]: 1, [k('paw-tucked')]: 1 },
    };
    for (const pose of ['stand', 'sit', 'loaf']) {
      assert.deepEqual(count(got.out[`long ${pose}`]), { ...want[pose], [k('ruff')]: 1 }, `long ${pose}`);
      assert.deepEqual(count(got.out[`short ${pose}`]), want[pose], `short ${pose}`);
    }
    assert.equal(got.out['long stand'].length, 53);
    assert.equal(got.most, 53);
    const tailThickness = (drawn) => [...new Set(drawn.filter((d) => d.key === k('tail')).map((d) => d.dh))];
    assert.deepEqual(tailThickness(got.out['long stand']), [17]);
    assert.deepEqual(tailThickness(got.out['short stand']), [10]);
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

  test('what shows: eyes, mouth, ears, height above the ground, purr heart', async () => {
    const page = await blankPage();
    const got = await page.evaluate(async () => {
      const set = await window.t.load('long');
      const { draw, same } = window.t;
      const base = { pose: 'stand', w: 480, h: 400, gy: 340 };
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
      const lifted = draw(set, opts({ st: { air: 20 } }));
      const a = img(plain), b = img(lifted), W = 480;
      // Resampling at the canvas edge may differ by a few levels; a piece left behind differs by far more.
      let off = 0, far = 0;
      for (let y = 0; y < 240; y++) {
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
        const y = 340 + 2; // half a unit below the ground line, inside the shadow
        let n = 0;
        for (let x = 0; x < W; x++) if (d[(y * W + x) * 4 + 3] > 0) n++;
        return n;
      };
      const shadow = { at20: shadowRow(20), at36: shadowRow(36), at80: shadowRow(80) };
      const heart = { none: same(draw(set, opts({ st: { purr: 0, t: 0.3 } })), plain),
        shows: !same(draw(set, opts({ st: { purr: 1 } })), plain) };
      return { eyes, mouth, ears, rose, shadow, heart };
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
    await page.close();
  });
});
