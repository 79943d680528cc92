// The gallery mode in headless Chromium: the grid of frozen cats by look and pose, its labels,
// and the page's own cat that goes on unseen. How the parameters build and place the grid is
// tested in Node (page.test.mjs).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { shotPath, useBrowser } from './harness.mjs';
import { openPage, run, state } from './page-kit.mjs';

const env = useBrowser();

const LABEL = [0x33, 0x33, 0x44];
const BOWL = [0xe4, 0x6a, 0x5a];
const STICK = [0x8a, 0x5a, 0x34];

/**
 * Reads the canvas in the page: a checksum of all its pixels, and for each rectangle asked for,
 * the painted pixels, their mean brightness, their width, the highest and lowest painted rows
 * (from the rectangle's top, -1 when none) and how many show each of the given colours.
 */
function look(page, rects = [], colours = []) {
  return page.evaluate(([rects, colours]) => {
    const c = document.getElementById('c');
    const g = c.getContext('2d');
    const all = g.getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < all.length; i++) sum = (sum * 31 + all[i]) | 0;
    const parts = rects.map(([x, y, w, h]) => {
      const d = g.getImageData(x, y, w, h).data;
      let painted = 0;
      let light = 0;
      let minX = Infinity;
      let maxX = -Infinity;
      let minY = Infinity;
      let maxY = -1;
      const hits = colours.map(() => 0);
      for (let i = 0; i < d.length; i += 4) {
        if (d[i + 3] > 128) {
          painted++;
          light += (d[i] + d[i + 1] + d[i + 2]) / 3;
          const px = (i / 4) % w;
          minX = Math.min(minX, px);
          maxX = Math.max(maxX, px);
          minY = Math.min(minY, Math.floor(i / 4 / w));
          maxY = Math.max(maxY, Math.floor(i / 4 / w));
        }
        colours.forEach(([r, gg, b], k) => {
          if (d[i + 3] > 128 && Math.abs(d[i] - r) < 3 && Math.abs(d[i + 1] - gg) < 3 && Math.abs(d[i + 2] - b) < 3) hits[k]++;
        });
      }
      return { painted, light: painted ? light / painted : 0, width: painted ? maxX - minX + 1 : 0, top: painted ? minY : -1, bottom: maxY, hits };
    });
    return { sum, parts };
  }, [rects, colours]);
}

/** Where the button bar ends, px from the top (0 when it is hidden). */
function barFoot(page) {
  return page.evaluate(() => document.getElementById('ui').getBoundingClientRect().bottom);
}

async function gallery(query, options = {}) {
  const page = await openPage(env.context, env.url, { query: `?gallery${query}`, ...options });
  await run(page, 100);
  return page;
}

describe('the gallery', () => {
  test('with no other parameter: 5 preset looks by 10 poses of size 70, named over the first row only', async () => {
    const page = await gallery('', { parts: 'wait' });
    // The grid begins under the button bar.
    const y0 = await barFoot(page);
    assert.ok(y0 > 30 && y0 < 60, `the bar ends at ${y0}`);
    const cw = 128;
    const ch = (800 - y0) / 5;
    const cells = [];
    for (let r = 0; r < 5; r++) for (let c = 0; c < 10; c++) cells.push([c * cw + 4, Math.round(y0 + r * ch + 24), cw - 8, Math.round(ch - 24)]);
    const labels = Array.from({ length: 10 }, (_, c) => [c * cw, y0 + 2, cw, 16]);
    const under = Array.from({ length: 10 }, (_, c) => [c * cw, Math.round(y0 + ch + 2), cw, 16]);
    // The middle half of each cell, clear of the neighbours' tails.
    const middles = [];
    for (let r = 0; r < 5; r++) for (let c = 0; c < 10; c++) middles.push([c * cw + cw / 4, Math.round(y0 + r * ch + 20), cw / 2, Math.round(ch - 20)]);
    const seen = await look(page, [...cells, ...labels, ...under, ...middles], [LABEL]);
    const cell = (r, c) => seen.parts[r * 10 + c];
    for (let r = 0; r < 5; r++) {
      for (let c = 0; c < 10; c++) assert.ok(cell(r, c).painted > 300, `a cat in row ${r}, column ${c}`);
      // Each row's ground line is 0.82 of the way down its cell: the standing cat's feet (and
      // its shadow, a few pixels more) end there.
      const feet = Math.round(y0 + r * ch + 24) + cell(r, 0).bottom;
      const ground = y0 + ch * (r + 0.82);
      assert.ok(feet - ground >= -2 && feet - ground <= 6, `row ${r}: feet at ${feet}, ground at ${ground}`);
    }
    for (let c = 0; c < 10; c++) {
      assert.ok(seen.parts[50 + c].hits[0] > 10, `a label over column ${c}`);
      assert.equal(seen.parts[60 + c].hits[0], 0, `no label over the second row, column ${c}`);
    }
    // Each cell holds its own pose: the lying ones (loaf, belly, lie, sleep in columns 2 to 5)
    // keep their heads well below the standing cat's.
    const top = (r, c) => seen.parts[70 + r * 10 + c].top;
    for (let r = 0; r < 5; r++) {
      for (const c of [2, 3, 4, 5]) assert.ok(top(r, c) - top(r, 0) > 10, `row ${r}: column ${c} at ${top(r, c)}, standing at ${top(r, 0)}`);
    }
    // The rows wear the presets in order: the black tuxedo (2) darkest, the white ones (0, 4) lightest.
    const light = [0, 1, 2, 3, 4].map((r) => cell(r, 0).light);
    assert.ok(light[2] < light[1] && light[2] < light[3] && light[1] < light[0] && light[3] < light[4], `${light}`);
    // The gallery's looks are its own: the page's cat keeps the stored (here default) look.
    const s = await state(page);
    assert.equal(s.S, 110 / 60, 'the page\'s own cat keeps its look');

    // Frozen: the grid does not change while the world goes on; the page's own cat is not updated.
    await run(page, 1000);
    const later = await look(page);
    assert.equal(later.sum, seen.sum);
    assert.deepEqual(await page.evaluate(() => [cat.st.t, cat.world.now > 1]), [0, true]);
    assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
    await page.close();
  });

  test('every pose name shows, none under the button bar, whatever the number of columns', async () => {
    // [query, names]; in the desktop mode the bar is hidden and the names stand at the top.
    const cases = [
      ['', ['stand', 'sit', 'loaf', 'belly', 'lie', 'sleep', 'crouch', 'stretch', 'eat', 'groom']],
      ['&poses=sit', ['sit']],
      ['&looks=0&poses=stand,nope,sit', ['stand', 'nope', 'sit']],
      ['&desktop&poses=stand,sit', ['stand', 'sit']],
    ];
    for (const [query, names] of cases) {
      const page = await gallery(query, { parts: 'block' });
      const y0 = await barFoot(page);
      assert.equal(y0 === 0, query.includes('desktop'), `${query}: the bar ends at ${y0}`);
      // Each column's label pixels in the band under the bar (above the cats' heads), and what
      // the page shows at each of them: the canvas, not a button over it.
      const shown = await page.evaluate(([names, y0, LABEL]) => {
        const c = document.getElementById('c');
        const d = c.getContext('2d').getImageData(0, 0, c.width, Math.round(y0) + 24).data;
        const cw = c.width / names.length;
        return names.map((_, col) => {
          let pixels = 0;
          let covered = 0;
          for (let y = 0; y < Math.round(y0) + 24; y++) {
            for (let x = Math.round(col * cw); x < Math.round((col + 1) * cw); x++) {
              const i = 4 * (y * c.width + x);
              if (d[i + 3] > 128 && Math.abs(d[i] - LABEL[0]) < 3 && Math.abs(d[i + 1] - LABEL[1]) < 3 && Math.abs(d[i + 2] - LABEL[2]) < 3) {
                pixels++;
                if (document.elementFromPoint(x + 0.5, y + 0.5) !== c) covered++;
              }
            }
          }
          return { pixels, covered };
        });
      }, [names, y0, LABEL]);
      shown.forEach(({ pixels, covered }, col) => {
        assert.ok(pixels > 10, `${query}: the name of column ${col} is drawn`);
        assert.equal(covered, 0, `${query}: the name of column ${col} is not covered`);
      });
      if (query === '') await page.screenshot({ path: await shotPath('page-gallery-labels.png') });
      await page.close();
    }
  });

  // How the user reaches the page's own cat: [name, with the host bridge, feed, wand, pointer to (x, y)].
  const drivers = [
    ['keys and the pointer', false, (p) => p.keyboard.press('f'), (p) => p.keyboard.press('w'), (p, x, y) => p.mouse.move(x, y)],
    ['buttons', false, (p) => p.click('#feed'), (p) => p.click('#wand'), (p, x, y) => p.mouse.move(x, y)],
    ['host events', true, (p) => p.evaluate(() => __host.emit('feed', null)), (p) => p.evaluate(() => __host.emit('wand', null)),
      (p, x, y) => p.evaluate(([x, y]) => __host.emit('cursor', { x, y }), [x, y])],
  ];
  for (const [how, bridge, feed, wand, point] of drivers) {
    test(`${how} still act on the page's own cat, which is not drawn, nor the bowl or the wand`, async () => {
      const page = await gallery('&looks=0&poses=sit', { parts: 'block', bridge });
      // Counts the checks of routines whose behaviour was replaced: each must still come to its
      // check and stop there, although the cat is not updated.
      await page.evaluate(() => {
        const check = cat.check;
        window.__stale = 0;
        cat.check = function (tok) {
          if (tok !== cat.token) window.__stale++;
          return check.call(this, tok);
        };
      });
      await point(page, 300, 200);
      await feed(page);
      await wand(page);
      for (let i = 0; i < 10; i++) {
        await point(page, 300 + 20 * i, 200);
        await run(page, 50);
      }
      const s = await state(page);
      assert.equal(s.mode, 'feed');
      assert.notEqual(s.toy, null, 'the wand step runs');
      assert.equal(await page.evaluate(() => window.__stale), 1, 'the idle routine that feeding replaced has stopped');
      await run(page, 400);
      assert.equal((await state(page)).petting, false);
      const seen = await look(page, [[0, 0, 1280, 800]], [BOWL, STICK]);
      assert.deepEqual(seen.parts[0].hits, [0, 0]);
      assert.equal(await page.evaluate(() => cat.st.t), 0);
      assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
      await page.close();
    });
  }

  test('with shapes every cat is drawn from shapes, also once the part images are in', async () => {
    // Reference: the part images refused, so every cat stays on shapes.
    const blocked = await gallery('', { parts: 'block' });
    const shapes = await gallery('&shapes', { parts: 'wait' });
    const plain = await gallery('', { parts: 'wait' });
    for (const page of [blocked, shapes, plain]) await run(page, 50);
    assert.equal(await shapes.evaluate(() => cat.world.shapes), true);
    assert.equal((await look(shapes)).sum, (await look(blocked)).sum);
    assert.notEqual((await look(plain)).sum, (await look(blocked)).sum, 'the part images do show without shapes');
    for (const p of [blocked, shapes, plain]) await p.close();
  });
});
