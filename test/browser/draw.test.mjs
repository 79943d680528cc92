// What the vector cat, the bowl and the wand put on a real canvas in Chromium: silhouettes that
// markings never change, eye colours on the right sides when mirrored, the purr heart, the
// shadow on the ground, kibble, the bowl's outline, the one-pixel string and the feathers.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { DEFAULT_LOOK, STILL, extent, image, near, rgb, shoot, useDrawPage, where } from './draw-page.mjs';

const drawing = useDrawPage();

const S = 4;
const FRAME = { w: 560, h: 440, gx: 280, gy: 380, S };
const cat = (options) => shoot(drawing.page, { ...FRAME, st: STILL, ...options, look: { ...DEFAULT_LOOK, ...options.look } });

/**
 * Pixels that are opaque in one image and not in the other. The whiskers, which reach past the
 * cheeks and follow the nose, are translucent and so never count.
 */
function silhouetteDiff(a, b) {
  let n = 0;
  for (let i = 3; i < a.data.length; i += 4) if ((a.data[i] >= 250) !== (b.data[i] >= 250)) n++;
  return n;
}

const INK = rgb('#5a3c2e');

/** Pixels drawn in outline ink in one image that show another colour in the other. */
function inkLost(a, b) {
  let n = 0;
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) if (near(a.at(x, y), INK) && !near(b.at(x, y), INK, 40)) n++;
  }
  return n;
}

describe('vector cat', () => {
  test('coats, patterns and the flat face never change the outline: markings stay inside it and under it', async () => {
    const variants = [
      { pattern: 'tabby' }, { pattern: 'tuxedo' }, { pattern: 'patches' }, { face: 'flat' },
      { coat: 'black', pattern: 'tuxedo', face: 'flat' }, { coat: 'cheese', pattern: 'tabby' },
    ];
    for (const pose of ['stand', 'sit', 'loaf', 'lie']) {
      for (const hair of ['long', 'short']) {
        const plain = await cat({ pose, look: { hair } });
        assert.ok(where(plain, (px) => px[3] === 255).length > 20000);
        for (const v of variants) {
          const other = await cat({ pose, look: { hair, ...v } });
          // A whisker crossing the outline's soft edge may tip a pixel or two.
          assert.ok(silhouetteDiff(plain, other) <= 3, `${pose} ${hair} ${JSON.stringify(v)}: ${silhouetteDiff(plain, other)}`);
          // The outlines lie over the markings: every ink line of the plain cat shows in full.
          // (The flat face moves the eyes, and a black coat has its own ink.)
          if (!v.face && v.coat !== 'black') {
            assert.ok(inkLost(plain, other) <= 3, `${pose} ${hair} ${JSON.stringify(v)}: ${inkLost(plain, other)} ink pixels covered`);
          }
        }
      }
    }
  });

  test('the markings show in their colours', async () => {
    const stripe = rgb('#d47a2a');
    const tabby = await cat({ look: { coat: 'cheese', pattern: 'tabby', hair: 'short' } });
    assert.ok(where(tabby, (px) => near(px, stripe)).length > 1500);
    const white = rgb('#fbf7f2');
    const tuxedo = await cat({ look: { coat: 'black', pattern: 'tuxedo' } });
    const blaze = where(tuxedo, (px) => near(px, white));
    assert.ok(blaze.length > 3000);
    const plainBlack = await cat({ look: { coat: 'black' } });
    assert.ok(where(plainBlack, (px) => near(px, white)).length < 10);
  });

  test('the far eye shows eyeL and the near eye eyeR, on the screen side that the facing gives', async () => {
    const blue = rgb('#6fb3e8');
    const yellow = rgb('#e8d24a');
    for (const facing of [1, -1]) {
      const img = await cat({ facing, look: { eyeL: 'blue', eyeR: 'yellow' } });
      const far = extent(where(img, (px) => near(px, blue)));
      const nearEye = extent(where(img, (px) => near(px, yellow)));
      assert.ok(far && nearEye && far.n > 40 && nearEye.n > 40);
      // The head is ahead of the ground point: right of it facing right, left of it facing left.
      assert.ok(facing * (nearEye.mx - FRAME.gx) > 20 * S);
      // In the three-quarter face the far eye lies ahead of the near one, toward the nose.
      assert.ok(facing * (far.mx - nearEye.mx) > 8 * S, `facing ${facing}`);
      assert.ok(Math.abs(nearEye.my - far.my) < S);
    }
  });

  test('an eye name outside the table shows amber; shut eyes show no iris', async () => {
    const amber = rgb('#e3a634');
    const odd = await cat({ look: { eyeL: 'constructor', eyeR: '__proto__' } });
    assert.ok(where(odd, (px) => near(px, amber)).length > 80);
    const shut = await cat({ st: { ...STILL, blink: 0 } });
    assert.equal(where(shut, (px) => near(px, amber, 30)).length, 0);
  });

  test('the purr heart floats above the head, mirrored with the cat, and only while purring', async () => {
    const { head } = await drawing.page.evaluate((look) => {
      const { metrics, solve } = window.mods.rig;
      const m = metrics(look);
      return solve(window.mods.poses.POSES.stand(m), m);
    }, DEFAULT_LOOK);
    const heart = (px) => px[3] > 60 && px[3] < 255 && Math.abs(px[0] - 240) < 4 && Math.abs(px[1] - 120) < 4
      && Math.abs(px[2] - 140) < 4;
    assert.equal(where(await cat({ st: { ...STILL, purr: 0 } }), heart).length, 0);
    for (const facing of [1, -1]) {
      const img = await cat({ facing, st: { ...STILL, purr: 1 } });
      const e = extent(where(img, heart));
      assert.ok(e && e.n > 60, `facing ${facing}`);
      // Its glyph starts 10 units ahead of the head point and stands on a baseline 18 above it.
      const hx = FRAME.gx + facing * head.x * S;
      const hy = FRAME.gy + head.y * S;
      assert.ok(facing * (e.mx - hx) > 10 * S && facing * (e.mx - hx) < 20 * S, `facing ${facing}`);
      assert.ok(e.y1 <= hy - 17 * S && e.y0 > hy - 30 * S, `facing ${facing}`);
    }
  });

  test('the shadow stays on the ground line and narrows to 40 % while the cat leaps', async () => {
    // A short-haired loaf has nothing but its shadow 3 units below the ground line.
    const row = FRAME.gy + 3 * S;
    const shadow = async (air) => {
      const img = await cat({ pose: 'loaf', look: { hair: 'short' }, st: { ...STILL, air } });
      const pts = where(img, (px, x, y) => y === row && px[3] > 0);
      assert.ok(pts.every(({ x }) => img.at(x, row)[3] < 60), 'only the shadow reaches that low');
      const bottom = Math.max(...where(img, (px, x) => x === FRAME.gx && px[3] > 0).map((p) => p.y));
      return { ...extent(pts), bottom };
    };
    const ground = await shadow(0);
    const up = await shadow(40);
    // Half-width on that row: 0.7 × 46 × √(1 − (2.5/3.2)²) ≈ 20.1 units.
    assert.ok(Math.abs((ground.x1 - ground.x0) / 2 - 20.1 * S) < 3);
    assert.ok(Math.abs((up.x1 - up.x0) / (ground.x1 - ground.x0) - 0.4) < 0.03);
    assert.equal(up.bottom, ground.bottom);
    assert.ok(Math.abs(ground.bottom - (FRAME.gy + 3.7 * S)) <= 1);
  });
});

describe('bowl', () => {
  const bowl = (s, food) => drawing.page.evaluate(({ s, food }) => {
    const c = document.createElement('canvas');
    c.width = 200;
    c.height = 120;
    window.mods.draw.drawBowl(c.getContext('2d'), 100, 100, s, food);
    return window.pixels(c);
  }, { s, food }).then(image);
  const kibble = (img) => extent(where(img, (px) => near(px, rgb('#9b6233'), 6)));

  test('shows a row of kibble on the rim that shortens from the right as the food goes down', async () => {
    const s = 4;
    assert.equal(kibble(await bowl(s, 0)), null);
    for (const [food, n] of [[0.001, 1], [2 / 7, 2], [0.5, 4], [1, 7]]) {
      const e = kibble(await bowl(s, food));
      assert.ok(e, `food ${food}`);
      // Pieces of radius 2 at x = −9, −6, −3 …, every second one 1 higher.
      assert.ok(Math.abs(e.x0 - (100 + (-11) * s)) <= 1, `food ${food} left ${e.x0}`);
      assert.ok(Math.abs(e.x1 + 1 - (100 + (-9 + 3 * (n - 1) + 2) * s)) <= 1, `food ${food} right ${e.x1}`);
      assert.ok(e.y1 < 100 - 6 * s, 'on the rim');
    }
  });

  test('stands on its point and its outline thickens with the scale', async () => {
    const outline = rgb('#5a3c2e');
    const measure = async (s) => {
      const img = await bowl(s, 0);
      const column = where(img, (px, x) => x === 100 && px[3] > 0);
      const dark = column.filter(({ y }) => near(img.at(100, y), outline, 10));
      return { bottom: Math.max(...column.map((p) => p.y)), top: Math.min(...column.map((p) => p.y)), rim: dark.filter((p) => p.y < 100 - 4 * s).length };
    };
    const small = await measure(2);
    const big = await measure(4);
    // The outline's half width reaches just past the point on the ground line.
    assert.ok(small.bottom >= 100 && small.bottom <= 102);
    assert.ok(big.bottom >= 100 && big.bottom <= 103);
    assert.ok(Math.abs((100 - big.top) - 2 * (100 - small.top)) <= 2);
    assert.ok(big.rim >= 2 * small.rim - 1 && big.rim <= 2 * small.rim + 1, `${small.rim} ${big.rim}`);
  });
});

describe('wand', () => {
  const wand = (hand, rope, s) => drawing.page.evaluate(({ hand, rope, s }) => {
    const c = document.createElement('canvas');
    c.width = 300;
    c.height = 200;
    window.mods.draw.drawWand(c.getContext('2d'), hand, rope, s);
    return window.pixels(c);
  }, { hand, rope, s }).then(image);

  test('the string is one pixel wide whatever the scale; the stick grows with it', async () => {
    const rope = [{ x: 40, y: 60.5 }, { x: 100, y: 60.5 }, { x: 160, y: 60.5 }, { x: 160, y: 100 }];
    for (const s of [1, 3]) {
      const img = await wand({ x: 40.5, y: 150 }, rope, s);
      const across = where(img, (px, x) => x === 100 && px[3] > 0);
      assert.deepEqual(across.map((p) => p.y), [60], `scale ${s}`);
      const stick = where(img, (px, x, y) => y === 120 && px[3] > 0 && near(px, rgb('#8a5a34'), 10));
      assert.ok(Math.abs(stick.length - 3 * s) <= 1, `scale ${s}: stick ${stick.length} px wide`);
    }
  });

  test('the feathers continue the string, and point right when its last two points coincide', async () => {
    const colours = ['#ff6b8b', '#ffd166', '#6ecbf5'].map(rgb);
    const feathers = (img) => extent(where(img, (px) => colours.some((c) => near(px, c, 6))));
    const down = feathers(await wand({ x: 200, y: 190 }, [{ x: 100, y: 20 }, { x: 100, y: 60 }, { x: 100, y: 80 }], 2));
    assert.ok(down.my > 80 + 6 && Math.abs(down.mx - 100) < 2);
    const right = feathers(await wand({ x: 200, y: 190 }, [{ x: 50, y: 20 }, { x: 100, y: 80 }, { x: 100, y: 80 }], 2));
    assert.ok(right.mx > 100 + 6 && Math.abs(right.my - 80) < 2);
    assert.ok(right.x1 <= 100 + 19 * 2 + 1);
  });
});
