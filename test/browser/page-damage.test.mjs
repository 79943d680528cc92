// The page's frame pacing and its word to the Linux host on what each frame painted, in headless
// Chromium with a stand-in for WebKitGTK's "damage" message handler, on the fake clock (animation
// frames every 16 ms).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { useBrowser } from './harness.mjs';
import { holdCat as hold, openPage, run, state } from './page-kit.mjs';

const env = useBrowser();

const HANDLER = `
window.__words = [];
window.webkit = { messageHandlers: { damage: { postMessage: (m) => __words.push(m) } } };
`;

/** The words said since the last call: [x, y, width, height, canvas width, canvas height]. */
const words = (page) => page.evaluate(() => window.__words.splice(0));

test('a resting cat runs every other frame and says for each one drawn the part around it; the panel makes the page say the whole canvas', async () => {
  const page = await openPage(env.context, env.url, { query: '?desktop', bridge: true, init: HANDLER, parts: 'wait' });
  await run(page, 1000);
  await hold(page);
  await run(page, 500);
  await words(page);

  await page.evaluate(() => { window.__ran = 0; });
  await run(page, 1000);
  const resting = await words(page);
  const ran = await page.evaluate(() => window.__ran);
  const s = await state(page);
  const whole = [0, 0, s.width, s.height, s.width, s.height];
  assert.ok(ran >= 28 && ran <= 33, `${ran} frames run in 1 s at rest`);
  // Breathing and the tail show at rest, in fewer frames than run.
  assert.ok(resting.length >= 1 && resting.length < ran, `${resting.length} frames said in 1 s at rest, ${ran} run`);
  for (const w of resting) {
    const [x, y, width, height, cw, ch] = w;
    assert.deepEqual([cw, ch], [s.width, s.height]);
    assert.ok(width * height < 0.25 * cw * ch, `a quarter of the canvas at most: ${w}`);
    // Around the cat: its ground point lies inside.
    assert.ok(x <= s.x && s.x <= x + width && y < s.groundY && s.groundY <= y + height, `${w} around the cat at ${s.x}`);
  }

  // The wand out: every frame runs.
  await page.keyboard.press('w');
  await page.mouse.move(200, s.groundY - 80);
  await run(page, 400);
  await words(page);
  await run(page, 1000);
  const lively = await words(page);
  assert.ok(lively.length >= 58, `${lively.length} frames said in 1 s with the wand out`);
  await page.keyboard.press('w');

  // The panel open: the whole canvas, in every frame; closed, for a moment more.
  await page.evaluate(() => document.getElementById('gear').click());
  await run(page, 500);
  const open = await words(page);
  assert.ok(open.length >= 10 && open.every((w) => String(w) === String(whole)), JSON.stringify(open.slice(0, 3)));
  await page.evaluate(() => document.getElementById('gear').click());
  await run(page, 160);
  const closing = await words(page);
  assert.ok(closing.length > 0 && closing.every((w) => String(w) === String(whole)), JSON.stringify(closing));
  await run(page, 500);
  const after = await words(page);
  assert.ok(after.some((w) => w[2] * w[3] < 0.25 * s.width * s.height), 'back to the part around the cat');
  assert.deepEqual(page.errors, []);
  await page.close();
});
