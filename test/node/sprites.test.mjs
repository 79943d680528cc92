// The pure half of the image-part renderer: coat rules, stripe and blob tests, colour mixing,
// the per-pixel tint and the tail's corner cutting. The browser tests cover the same tint on
// real surfaces; here the exact channel values are visible, alpha 0 and 1 included.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SOFT, blob, chaikin, coatAt, mix, stripeAt, tintPixels } from '../../web/src/sprites.js';

const GRAY = [178, 183, 192], GRAY_STRIPE = [138, 143, 154];
const WHITE = [255, 252, 247], CREAM_PATCH = [244, 214, 172];

/** Tints a row of RGBA pixels as one piece W wide and returns the channels as plain numbers. */
function tinted(pixels, name, look, far, W = pixels.length, H = 1) {
  const data = new Uint8ClampedArray(pixels.flat());
  tintPixels(data, W, H, name, look, far);
  const out = [];
  for (let i = 0; i < data.length; i += 4) out.push([...data.subarray(i, i + 4)]);
  return out;
}

test('stripeAt: remainder below the width, default 0.32, negative products always striped', () => {
  const cases = [
    [[0.1, 1], true], [[0.31, 1], true], [[0.32, 1], false], [[0.5, 1], false], [[1.05, 1], true],
    [[0.1, 4, 0.28], false], [[0.3, 4, 0.28], true], // 0.4 → off, 1.2 → 0.2 on
    [[-0.9, 1], true], [[-0.2, 7], true], [[2 / 6, 6, 0.38], true], [[0.49, 6, 0.38], false],
  ];
  for (const [args, want] of cases) assert.equal(stripeAt(...args), want, `stripeAt(${args})`);
});

test('blob is strictly inside its ellipse', () => {
  assert.equal(blob(0.5, 0.5, 0.5, 0.5, 0.25, 0.125), true);
  assert.equal(blob(0.75, 0.5, 0.5, 0.5, 0.25, 0.125), false); // on the edge
  assert.equal(blob(0.5, 0.375, 0.5, 0.5, 0.25, 0.125), false); // on the edge
  assert.equal(blob(0.5, 0.6, 0.5, 0.5, 0.25, 0.125), true);
  assert.equal(blob(0.5, 0.63, 0.5, 0.5, 0.25, 0.125), false);
  assert.equal(blob(0.7, 0.6, 0.5, 0.5, 0.25, 0.125), false); // inside each half-axis, outside the ellipse
});

test('mix keeps fractional channels', () => {
  assert.deepEqual(mix([0, 0, 0], [255, 252, 247], 0.5), [127.5, 126, 123.5]);
  assert.deepEqual(mix(GRAY, WHITE, 0), GRAY);
  assert.deepEqual(mix(GRAY, WHITE, 1), WHITE);
});

test('coatAt: coat lookup and fallbacks', () => {
  const cases = [
    ['gray solid anywhere', 'leg-hind-upper', 0.5, 0.5, { coat: 'gray', pattern: 'solid' }, GRAY],
    // places where each of the three patterns would paint something other than the base
    ['unknown pattern is the base', 'body', 0.5, 0.9, { coat: 'gray', pattern: 'spots' }, GRAY],
    ['', 'tail', 0, 0.5, { coat: 'gray', pattern: 'spots' }, GRAY],
    ['', 'leg-front-lower', 0.5, 0.5, { coat: 'gray', pattern: '__proto__' }, GRAY],
    ['solid is the base', 'body', 0.5, 0.9, { coat: 'gray', pattern: 'solid' }, GRAY],
    ['unknown coat is white', 'body', 0.5, 0.5, { coat: 'pink', pattern: 'solid' }, WHITE],
    ['prototype names are unknown coats', 'head-normal', 0.5, 0.5, { coat: '__proto__', pattern: 'solid' }, WHITE],
    ['', 'tail', 0.5, 0.5, { coat: 'constructor', pattern: 'solid' }, WHITE],
    ['', 'tail', 0.5, 0.5, { coat: 'toString', pattern: 'solid' }, WHITE],
    ['missing coat', 'tail', 0.5, 0.5, { pattern: 'tabby' }, [236, 226, 212]],
  ];
  for (const [what, part, u, v, look, want] of cases) assert.deepEqual(coatAt(part, u, v, look), want, what);
});

test('coatAt: tabby rules', () => {
  const gray = { coat: 'gray', pattern: 'tabby' };
  const light = mix(GRAY, WHITE, 0.55);
  const cases = [
    // body: wavy stripes above v 0.7, plain between 0.7 and 0.72, lightened belly above
    ['body', 0.15, 0.3, GRAY_STRIPE], ['body', 0.09, 0.3, GRAY],
    ['body', 0.15, 0.69, GRAY_STRIPE], ['body', 0.15, 0.71, GRAY], ['body', 0.15, 0.72, GRAY],
    ['body', 0.15, 0.73, light],
    ['body', 0.09, 0.99, light],
    // at the left edge u + wav drops below 0: always a stripe
    ['body', 0, 0.5, GRAY_STRIPE],
    ['tail', 0, 0.5, GRAY_STRIPE], ['tail', 0.1, 0.5, GRAY], ['tail', 1 / 6 + 0.05, 0.9, GRAY_STRIPE],
    ['haunch', 0.02, 0.1, GRAY_STRIPE], ['haunch', 0.1, 0.1, GRAY], ['haunch', 0.02, 0.65, GRAY],
    ['leg-front-lower', 0.5, 0.05, GRAY_STRIPE], ['leg-hind-upper', 0.5, 0.1, GRAY],
    ['leg-front-upper', 0.5, 0.76, GRAY_STRIPE], ['leg-front-upper', 0.5, 0.8, GRAY],
    ['head-flat', 0.45, 0.2, GRAY_STRIPE], ['head-normal', 0.3, 0.2, GRAY], ['head-normal', 0.45, 0.4, GRAY],
    ['head-normal', 0.6, 0.7, light], ['head-normal', 0.5, 0.7, GRAY],
    // the muzzle's inner corner is rounded off: just inside both edges is still plain
    ['head-normal', 0.555, 0.625, GRAY], ['head-normal', 0.57, 0.9, light], ['head-normal', 0.9, 0.63, light],
    ['ear-up', 0.5, 0.5, GRAY], ['ruff', 0.5, 0.9, GRAY], ['paw-tucked', 0.5, 0.9, GRAY],
  ];
  for (const [part, u, v, want] of cases) assert.deepEqual(coatAt(part, u, v, gray), want, `${part} ${u},${v}`);
});

test('coatAt: a white tabby belly is the white base itself', () => {
  const white = { coat: 'white', pattern: 'tabby' };
  assert.deepEqual(coatAt('body', 0.5, 0.9, white), WHITE);
  assert.deepEqual(coatAt('head-normal', 0.8, 0.8, white), WHITE);
});

test('coatAt: tuxedo rules', () => {
  const tux = { coat: 'black', pattern: 'tuxedo' };
  const BLACK = [54, 51, 60];
  const cases = [
    ['body', 0.95, 0.75, WHITE], ['body', 0.3, 0.9, WHITE], ['body', 0.3, 0.3, BLACK],
    ['leg-front-lower', 0.5, 0.1, WHITE], ['leg-hind-lower', 0.1, 0.9, WHITE], ['paw-tucked', 0.1, 0.1, WHITE],
    ['leg-front-upper', 0.5, 0.9, BLACK], ['haunch', 0.5, 0.9, BLACK], ['tail', 0.5, 0.5, BLACK],
    ['ear-fold', 0.5, 0.5, BLACK],
    ['head-normal', 0.86, 0.78, WHITE], ['head-flat', 0.8, 0.3, WHITE], ['head-normal', 0.3, 0.3, BLACK],
    ['ruff', 0.5, 0.3, WHITE], ['ruff', 0.5, 0.2, BLACK],
  ];
  for (const [part, u, v, want] of cases) assert.deepEqual(coatAt(part, u, v, tux), want, `${part} ${u},${v}`);
});

test('coatAt: patches rules, cream over coat', () => {
  const pat = { coat: 'gray', pattern: 'patches' };
  const cases = [
    // (0.12, 0.35) lies in both the rear coat patch and the cream patch: cream wins
    ['body', 0.12, 0.35, CREAM_PATCH], ['body', 0.3, 0.18, GRAY], ['body', 0.72, 0.12, GRAY],
    ['body', 0.6, 0.9, WHITE],
    ['tail', 0.9, 0.9, GRAY], ['ear-up', 0.1, 0.9, GRAY],
    ['haunch', 0.5, 0.4, GRAY], ['haunch', 0.5, 0.5, WHITE],
    ['head-normal', 0.55, 0.1, CREAM_PATCH], ['head-normal', 0.2, 0.3, GRAY], ['head-flat', 0.78, 0.05, GRAY],
    ['head-normal', 0.8, 0.8, WHITE],
    ['paw-tucked', 0.5, 0.5, WHITE], ['ruff', 0.5, 0.1, WHITE],
  ];
  for (const [part, u, v, want] of cases) assert.deepEqual(coatAt(part, u, v, pat), want, `${part} ${u},${v}`);
  for (const part of ['leg-front-upper', 'leg-front-lower', 'leg-hind-upper', 'leg-hind-lower']) {
    for (const [u, v] of [[0, 0], [0.5, 0.1], [0.9, 0.99]]) assert.deepEqual(coatAt(part, u, v, pat), WHITE, part);
  }
});

test('tintPixels: coat multiplied in, pink kept, far side darkened, alpha kept', () => {
  const gray = { coat: 'gray', pattern: 'solid' };
  const black = { coat: 'black', pattern: 'tabby' };
  const cases = [
    ['gray near', [255, 255, 255, 255], gray, false, [178, 183, 192, 255]],
    ['gray far', [255, 255, 255, 255], gray, true, [153, 157, 165, 255]],
    ['half grey art', [128, 128, 128, 200], gray, false, [89, 92, 96, 200]],
    ['pink near', [240, 170, 180, 255], gray, false, [240, 170, 180, 255]],
    ['pink far', [240, 170, 180, 255], gray, true, [206, 146, 155, 255]],
    ['pink far, any coat', [240, 170, 180, 255], black, true, [206, 146, 155, 255]],
    ['pink test is strict (r−g 28)', [240, 212, 200, 255], gray, false, [168, 152, 151, 255]],
    ['pink test is strict (r−b 18)', [240, 200, 222, 255], gray, false, [168, 144, 167, 255]],
    ['alpha 0 untouched', [255, 255, 255, 0], gray, true, [255, 255, 255, 0]],
    ['alpha 1 tinted like opaque', [255, 255, 255, 1], gray, false, [178, 183, 192, 1]],
    // exact halves go to the even neighbour: 175·0.86 = 150.5, 125·0.86 = 107.5, 75·0.86 = 64.5
    ['halves to even, pink', [175, 125, 75, 255], gray, true, [150, 108, 64, 255]],
    ['halves to even, coat', [75, 75, 75, 255], { coat: 'white', pattern: 'solid' }, true, [64, 64, 62, 255]],
  ];
  for (const [what, px, look, far, want] of cases) assert.deepEqual(tinted([px], 'body', look, far)[0], want, what);
});

test('tintPixels: the coat is read at each pixel\'s top-left corner', () => {
  // A gray tabby tail 4 px wide: u = 0, 0.25, 0.5, 0.75 gives stripe, base, stripe, base.
  const row = Array.from({ length: 4 }, () => [255, 255, 255, 255]);
  const got = tinted(row, 'tail', { coat: 'gray', pattern: 'tabby' }, false);
  assert.deepEqual(got.map((p) => p.slice(0, 3)), [GRAY_STRIPE, GRAY, GRAY_STRIPE, GRAY]);
  // A column 10 px high of a tabby body: v = 0.7 is plain, v = 0.8 and 0.9 are the light belly.
  const col = Array.from({ length: 10 }, () => [255, 255, 255, 255]);
  const data = new Uint8ClampedArray(col.flat());
  tintPixels(data, 1, 10, 'body', { coat: 'gray', pattern: 'tabby' }, false);
  const light = mix(GRAY, WHITE, 0.55).map((c) => Math.round(c));
  assert.deepEqual([...data.subarray(28, 31)], [178, 183, 192]);
  assert.deepEqual([...data.subarray(32, 35)], light);
  assert.deepEqual([...data.subarray(36, 39)], light);
});

test('chaikin keeps both ends and doubles the points on every pass', () => {
  const one = chaikin([{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }], 1);
  assert.deepEqual(one, [
    { x: 0, y: 0 }, { x: 1, y: 0 }, { x: 3, y: 0 }, { x: 4, y: 1 }, { x: 4, y: 3 }, { x: 4, y: 4 },
  ]);
  const tail = Array.from({ length: 10 }, (_, i) => ({ x: -i * 4, y: -10 - i * i }));
  const smooth = chaikin(tail, 3);
  assert.equal(smooth.length, 80);
  assert.deepEqual(smooth[0], tail[0]);
  assert.deepEqual(smooth[79], tail[9]);
  assert.deepEqual(chaikin(tail, 0), tail);
  assert.notEqual(chaikin(tail, 0), tail, 'a new array, the input untouched');
});

// A piece of opaque white fur of the trimmed size of each shipped piece, tinted.
const SIZES = {
  body: [320, 156], tail: [320, 83], haunch: [317, 320], 'leg-front-upper': [200, 320], 'leg-hind-lower': [197, 320],
  'paw-tucked': [320, 170], 'head-normal': [320, 260], ruff: [320, 235], 'ear-up': [296, 320],
};
function whitePiece(name, look, soft, paint = () => {}) {
  const [W, H] = SIZES[name];
  const data = new Uint8ClampedArray(W * H * 4).fill(255);
  paint(data, W, H);
  tintPixels(data, W, H, name, look, false, soft);
  return { data, W, H };
}

/** The largest difference of one channel between two neighbouring pixels, across or down. */
function steepest({ data, W, H }) {
  let most = 0;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 4;
      for (let c = 0; c < 3; c++) {
        if (x + 1 < W) most = Math.max(most, Math.abs(data[i + c] - data[i + 4 + c]));
        if (y + 1 < H) most = Math.max(most, Math.abs(data[i + c] - data[i + W * 4 + c]));
      }
    }
  }
  return most;
}

test('coat edges are soft: no step between neighbouring pixels above a set contrast, in any pattern', () => {
  // Black against white is the largest contrast the coats have (201 levels): blended over
  // 2 · SOFT + 1 pixels each way no neighbour differs by more than a fifth of that.
  const LIMIT = 40;
  const looks = [];
  for (const pattern of ['tabby', 'tuxedo', 'patches']) for (const coat of ['black', 'gray', 'cheese']) looks.push({ coat, pattern });
  for (const look of looks) {
    for (const name of Object.keys(SIZES)) {
      const step = steepest(whitePiece(name, look, SOFT));
      assert.ok(step <= LIMIT, `${look.coat} ${look.pattern} ${name}: a step of ${step}`);
    }
  }
  // The same measure finds the hard edges of the rules themselves.
  assert.ok(steepest(whitePiece('body', { coat: 'black', pattern: 'tuxedo' }, 0)) > 150);
  assert.ok(steepest(whitePiece('head-normal', { coat: 'gray', pattern: 'tabby' }, 0)) > LIMIT);
});

test('soft coat edges keep each region\'s colour inside it and leave pink alone', () => {
  const tux = { coat: 'black', pattern: 'tuxedo' };
  // A square of nose pink in the black of a tuxedo head, far from any boundary of the pattern.
  const PINK = [226, 140, 156];
  const { data, W } = whitePiece('head-normal', tux, SOFT, (d, w) => {
    for (let y = 40; y < 60; y++) for (let x = 70; x < 90; x++) d.set([...PINK, 255], (y * w + x) * 4);
  });
  const px = (x, y) => [...data.subarray((y * W + x) * 4, (y * W + x) * 4 + 3)];
  assert.deepEqual(px(80, 50), PINK, 'the pink keeps its colour');
  // Right beside it, the fur is the plain black coat: pink does not blend into the coat.
  for (const [x, y] of [[69, 50], [90, 50], [80, 39], [80, 60]]) assert.deepEqual(px(x, y), [54, 51, 60], `fur at ${x},${y}`);
  // Deep inside the white muzzle and the black crown, each keeps its own colour.
  assert.deepEqual(px(Math.round(0.9 * W), 230), WHITE);
  assert.deepEqual(px(Math.round(0.2 * W), 30), [54, 51, 60]);
});
