// Does the part-image check catch damaged pieces? Each case starts from a small valid piece made
// in memory and breaks one rule of the part images; the check must name that fault, and must
// pass the undamaged pieces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { checkPiece, checkAnchors } from '../../tools/art/check.mjs';
import { encodePng, crc32 } from '../../tools/art/lib/png.mjs';
import { PIECES, ANCHORS, anchorsJson } from '../../tools/art/lib/table.mjs';

const CHECK = new URL('../../tools/art/check.mjs', import.meta.url).pathname;
const PARTS = new URL('../../web/assets/parts/', import.meta.url).pathname;
const FUR = [236, 238, 244];
const NOSE = [226, 140, 156];

const tableRow = (key) => PIECES.find((p) => p.key === key);

/**
 * A valid piece: fur-white figure filling its box (the shape per kind below), centred in the
 * stored image, with a faint alpha-20 halo around it; heads get a pink nose ending at noseTip,
 * ears a pink inside above their base. `edit` damages it before encoding.
 */
function makePiece(key, edit = () => {}) {
  const { stored: [W, H], box: [BW, BH] } = tableRow(key);
  const x0 = Math.floor((W - BW) / 2), y0 = Math.floor((H - BH) / 2);
  const img = { W, H, x0, y0, BW, BH, data: new Uint8Array(W * H * 4) };
  img.set = (x, y, [r, g, b], a = 255) => {
    if (x >= 0 && y >= 0 && x < img.W && y < img.H) img.data.set([r, g, b, a], (y * img.W + x) * 4);
  };
  img.at = ([u, v]) => [Math.floor(x0 + u * BW), Math.floor(y0 + v * BH)];
  const name = key.split('/')[1];
  // which pixels of the box belong to the figure
  let inFigure = () => true;
  if (name === 'tail') inFigure = (u, v) => Math.abs(v - 0.5) <= 0.5 * (1 - 0.7 * u * u); // narrows toward the tip
  if (name.endsWith('lower')) inFigure = (u, v) => v > 0.85 || u < 0.6;                 // paw forward at the foot
  for (let y = y0 - 2; y < y0 + BH + 2; y++) for (let x = x0 - 2; x < x0 + BW + 2; x++) img.set(x, y, FUR, 20);
  for (let y = y0; y < y0 + BH; y++) {
    for (let x = x0; x < x0 + BW; x++) {
      if (inFigure((x - x0) / (BW - 1), (y - y0) / (BH - 1))) img.set(x, y, FUR);
    }
  }
  if (name.startsWith('head')) {
    const [nx, ny] = img.at(ANCHORS[key].noseTip);
    disc(img, nx, ny - 12, 13, NOSE);
  }
  if (name.startsWith('ear')) disc(img, x0 + BW / 2, y0 + BH * 0.4, 30, NOSE);
  edit(img);
  return encodePng(img.W, img.H, img.data.subarray(0, img.W * img.H * 4));
}
function disc(img, cx, cy, r, colour, alpha = 255) {
  for (let y = Math.floor(cy - r); y <= cy + r; y++) {
    for (let x = Math.floor(cx - r); x <= cx + r; x++) if (Math.hypot(x - cx, y - cy) <= r) img.set(x, y, colour, alpha);
  }
}
/** A PNG with only a header of the given colour type and interlace method, and a valid image stream. */
function headerOnly(W, H, colorType, interlace) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])));
    return Buffer.concat([head, data, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0);
  ihdr.writeUInt32BE(H, 4);
  ihdr[8] = 8;
  ihdr[9] = colorType;
  ihdr[12] = interlace;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.alloc(4))), chunk('IEND', Buffer.alloc(0))]);
}
const check = (key, png) => checkPiece(tableRow(key), png, ANCHORS[key]).join(' | ');

const HEAD = 'common/head-normal', EAR = 'common/ear-up', TAIL = 'short/tail', PAW = 'long/leg-front-lower', BODY = 'long/body';

test('the undamaged pieces pass', () => {
  for (const key of [HEAD, 'common/head-flat', EAR, 'common/ear-fold', TAIL, PAW, BODY, 'long/leg-hind-upper', 'long/ruff']) {
    assert.equal(check(key, makePiece(key)), '', key);
  }
});

test('the check names each broken rule', async (t) => {
  const cases = [
    // [what, key, png, the fault it must report]
    ['stored one row short', HEAD, makePiece(HEAD, (i) => { i.H -= 1; }), /stored 512×414, should be 512×415/],
    ['alpha 25 in the margin widens the box', TAIL, makePiece(TAIL, (i) => i.set(2, 3, FUR, 25)), /box of alpha above 24 is 477×66|left margin 2 px/],
    ['box one column too wide', TAIL, makePiece(TAIL, (i) => { for (let y = i.y0; y < i.y0 + 20; y++) i.set(i.x0 + i.BW, y, FUR); }), /box of alpha above 24 is 431×64/],
    ['figure too close to the edge', BODY, makePiece(BODY, (i) => { i.data.copyWithin(0, 38 * 4); }), /left margin 3 px/],
    ['margin too wide on one side', BODY, makePiece(BODY, (i) => {
      for (let y = 0; y < i.H; y++) for (let x = i.x0; x < i.x0 + 6; x++) i.set(x, y, FUR, 0);
    }), /box of alpha above 24 is 424×209.*left margin 47 px/],
    ['trims to another size', BODY, makePiece(BODY, (i) => {
      for (let x = i.x0; x < i.x0 + i.BW; x++) for (const y of [i.y0 - 1, i.y0 - 2, i.y0 - 3]) i.set(x, y, FUR);
    }), /trims to 320×158/],
    ['a pink pixel on a tail', TAIL, makePiece(TAIL, (i) => i.set(i.x0 + 40, i.y0 + 30, [210, 150, 170])), /1 pixels pass the pink test/],
    ['two warm furs that mix to pink when trimmed', TAIL, makePiece(TAIL, (i) => {
      for (let y = i.y0 + 20; y < i.y0 + 40; y++) {
        for (let x = i.x0 + 100; x < i.x0 + 140; x++) i.set(x, y, (x + y) % 2 ? [240, 200, 230] : [240, 230, 200]);
      }
    }), /pass the pink test once trimmed/],
    ['faint warm fur the browser can turn pink', TAIL, makePiece(TAIL, (i) => i.set(i.x0 - 1, i.y0 + 20, [236, 210, 212], 3)), /faint pixels can turn pink/],
    ['a head without a nose', HEAD, makePiece(HEAD, (i) => {
      for (let p = 0; p < i.data.length; p += 4) if (i.data[p] === NOSE[0] && i.data[p + 1] === NOSE[1]) i.data.set(FUR, p);
    }), /only 0 pink pixels/],
    ['pink painted on a cheek', HEAD, makePiece(HEAD, (i) => disc(i, i.x0 + 120, i.y0 + 260, 8, NOSE)), /pink pixels lie away from the nose/],
    ['noseTip beside the nose', HEAD, makePiece(HEAD, (i) => {
      const [nx, ny] = i.at(ANCHORS[HEAD].noseTip);
      disc(i, nx, ny - 12, 13, FUR);
      disc(i, nx - 30, ny - 12, 13, NOSE);
    }), /noseTip is \d+ px from the nose/],
    ['an eye painted on the head', HEAD, makePiece(HEAD, (i) => {
      const [x, y] = i.at(ANCHORS[HEAD].eyeNear);
      disc(i, x, y, 26, [40, 30, 30]);
    }), /something dark is painted where the near eye goes/],
    ['a hole under an anchor', PAW, makePiece(PAW, (i) => {
      const [x, y] = i.at(ANCHORS[PAW].upperJoint);
      disc(i, x, y, 4, FUR, 0);
    }), /anchor upperJoint .* lies off the figure/],
    ['an ear upside down', EAR, makePiece(EAR, (i) => {
      disc(i, i.x0 + i.BW / 2, i.y0 + i.BH * 0.4, 30, FUR);
      for (let y = i.y0 + i.BH - 40; y < i.y0 + i.BH; y++) for (let x = i.x0 + 100; x < i.x0 + 300; x++) i.set(x, y, NOSE);
    }), /the ear is upside down/],
    ['a paw pointing back', PAW, makePiece(PAW, (i) => {
      for (let y = i.y0; y < i.y0 + i.BH; y++) {
        const row = i.data.slice((y * i.W + i.x0) * 4, (y * i.W + i.x0 + i.BW) * 4);
        for (let x = 0; x < i.BW; x++) i.data.set(row.subarray((i.BW - 1 - x) * 4, (i.BW - x) * 4), (y * i.W + i.x0 + x) * 4);
      }
    }), /paw does not point forward/],
    ['a tail the wrong way round', TAIL, makePiece(TAIL, (i) => {
      for (let y = i.y0; y < i.y0 + i.BH; y++) {
        for (let x = i.x0; x < i.x0 + i.BW; x++) {
          const u = (x - i.x0) / (i.BW - 1), v = (y - i.y0) / (i.BH - 1);
          i.set(x, y, FUR, Math.abs(v - 0.5) <= 0.5 * (1 - 0.7 * (1 - u) ** 2) ? 255 : 0);
        }
      }
    }), /the tail does not narrow to its tip/],
    ['nothing visible', TAIL, makePiece(TAIL, (i) => { for (let p = 3; p < i.data.length; p += 4) i.data[p] = Math.min(i.data[p], 24); }), /no pixel with alpha above 24/],
    ['RGB without alpha', TAIL, headerOnly(512, 74, 2, 0), /not 8-bit RGBA \(bit depth 8, colour type 2\)/],
    ['interlaced', TAIL, headerOnly(512, 74, 6, 1), /interlaced/],
    ['a damaged file', TAIL, (() => { const b = Buffer.from(makePiece(TAIL)); b[b.length - 40] ^= 0xff; return b; })(), /cannot be read: chunk IDAT has a bad CRC/],
  ];
  for (const [what, key, png, fault] of cases) {
    await t.test(what, () => assert.match(check(key, png), fault));
  }
});

test('anchors.json must hold the 21 entries in order with the table values', async (t) => {
  const table = JSON.parse(anchorsJson());
  assert.deepEqual(checkAnchors(table), []);
  const without = { ...table };
  delete without['long/ruff'];
  const reordered = Object.fromEntries(Object.entries(table).reverse());
  const moved = structuredClone(table);
  moved['common/head-normal'].noseTip = [0.8726, 0.6];
  const cases = [
    ['an entry missing', without, /should be the 21 entries in order/],
    ['entries out of order', reordered, /should be the 21 entries in order/],
    ['a point moved', moved, /common\/head-normal: .*"noseTip":\[0.8726,0.6\].*should be/],
    ['not an object', [], /not one JSON object/],
  ];
  for (const [what, value, fault] of cases) await t.test(what, () => assert.match(checkAnchors(value).join(' | '), fault));
});

test('the command fails on a damaged set and passes the committed one', () => {
  const dir = mkdtempSync(join(tmpdir(), 'mirelo-parts-'));
  try {
    cpSync(PARTS, dir, { recursive: true });
    const run = () => spawnSync(process.execPath, [CHECK, dir], { encoding: 'utf8' });
    const clean = run();
    assert.equal(clean.status, 0, clean.stdout);
    writeFileSync(join(dir, 'short', 'tail.png'), makePiece(TAIL, (i) => i.set(i.x0 + 40, i.y0 + 30, [210, 150, 170])));
    const broken = run();
    assert.equal(broken.status, 1);
    assert.match(broken.stdout, /FAIL short\/tail\.png\n\s+1 pixels pass the pink test/);
    assert.match(broken.stdout, /part images: 21 passed, 1 failed/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the fresh-paint comparison passes rounding noise and names a real difference', async () => {
  const { pixelDifference } = await import('../../tools/art/same.mjs');
  const img = (w, h, fill) => ({ width: w, height: h, data: new Uint8Array(w * h * 4).fill(fill) });
  const cases = [
    ['identical', img(3, 2, 200), img(3, 2, 200), null],
    ['every channel off by the slack', img(3, 2, 200), img(3, 2, 204), null],
    ['every channel one past the slack', img(3, 2, 200), img(3, 2, 205), '24 channel values differ, by up to 5'],
    ['another size', img(3, 2, 200), img(2, 3, 200), 'size 2×3, fresh 3×2'],
  ];
  const oneStroke = img(3, 2, 200);
  oneStroke.data[7] = 0; // one pixel's alpha gone: a stroke that moved
  cases.push(['one pixel changed', img(3, 2, 200), oneStroke, '1 channel values differ, by up to 200']);
  for (const [what, fresh, committed, want] of cases) assert.equal(pixelDifference(fresh, committed), want, what);
});
