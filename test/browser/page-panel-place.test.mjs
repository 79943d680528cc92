// Where the looks panel stands in the desktop mode, in headless Chromium on the fake clock, at a
// few window sizes: the cat, wherever it walks, stays in sight below or beside the open panel.
// Screenshots for people to look at: build/shots/page-panel-WxH.png.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { shotPath, useBrowser } from './harness.mjs';
import { holdCat, openPage, run } from './page-kit.mjs';

const env = useBrowser();

/**
 * The box of everything drawn on the canvas (CSS px), which in the desktop mode with neither
 * bowl nor wand is the cat, and the panel's box.
 */
function boxes(page) {
  return page.evaluate(() => {
    const c = document.getElementById('c');
    const k = c.width / innerWidth;
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
    for (let y = 0; y < c.height; y++) {
      for (let x = 0; x < c.width; x++) {
        if (d[(y * c.width + x) * 4 + 3] === 0) continue;
        x0 = Math.min(x0, x); x1 = Math.max(x1, x + 1); y0 = Math.min(y0, y); y1 = Math.max(y1, y + 1);
      }
    }
    const r = document.getElementById('panel').getBoundingClientRect();
    return {
      cat: x1 < 0 ? null : { x0: x0 / k, y0: y0 / k, x1: x1 / k, y1: y1 / k },
      panel: { x0: r.left, y0: r.top, x1: r.right, y1: r.bottom },
      inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
    };
  });
}

const overlap = (a, b) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

// [width, height]: short windows, where the panel cannot stand above the cat, and a tall one.
// Beside it takes a window wide enough for the cat in its middle and the panel at one side.
const SIZES = [[800, 360], [1024, 480], [1024, 560], [1280, 800]];

for (const [width, height] of SIZES) {
  test(`${width} x ${height}: the cat shows below or beside the open panel wherever it stands`, async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop', bridge: true, parts: 'wait' });
    await page.setViewportSize({ width, height });
    await run(page, 500);
    await holdCat(page);
    // From the left edge to the right one and back, the panel open all the while.
    const xs = [];
    for (let x = 0.5; x <= 1; x += 0.06) xs.push(x);
    for (let x = 1; x >= 0; x -= 0.06) xs.push(x);
    await page.evaluate(() => window.__host.emit('settings'));
    const seen = [];
    for (const [i, f] of xs.entries()) {
      await page.evaluate((f) => { cat.x = 60 + f * (innerWidth - 120); }, f);
      await run(page, 50);
      const b = await boxes(page);
      assert.ok(b.cat, `the cat drawn at ${f}`);
      assert.ok(b.inside, `the panel inside the window: ${JSON.stringify(b.panel)}`);
      assert.ok(!overlap(b.cat, b.panel), `step ${i}: the cat ${JSON.stringify(b.cat)} under the panel ${JSON.stringify(b.panel)}`);
      seen.push(Math.round(b.panel.x0));
      if (i === 0) await page.screenshot({ path: await shotPath(`page-panel-${width}x${height}.png`) });
    }
    // A tall window keeps the panel where it stood; a short one has it change sides.
    assert.equal(new Set(seen).size > 1, height <= 560, `panel at ${[...new Set(seen)]}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
