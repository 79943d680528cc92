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

/**
 * The words said since the last call: [x, y, width, height, canvas width, canvas height, then x,
 * y, width and height of any further part].
 */
const words = (page) => page.evaluate(() => window.__words.splice(0));
/** The parts a word names. */
function parts(w) {
  const out = [{ x: w[0], y: w[1], width: w[2], height: w[3] }];
  for (let i = 6; i < w.length; i += 4) out.push({ x: w[i], y: w[i + 1], width: w[i + 2], height: w[i + 3] });
  return out;
}
/** Whether rectangle a holds rectangle b. */
const covers = (a, b) => a.x <= b.x && a.y <= b.y && a.x + a.width >= b.x + b.width && a.y + a.height >= b.y + b.height;

test('a resting cat runs every other frame and says for each one drawn the part around it, and the part under the looks panel while it changes and a moment after', async () => {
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
  // Putting the wand away sends a playing cat back to idling: held again.
  await hold(page);
  await run(page, 500);
  await words(page);
  const h = await state(page);

  // The panel opening: the part of the canvas under it painted again, and said, with the cat's
  // in every frame for a moment; never the whole canvas.
  await page.evaluate(() => document.getElementById('gear').click());
  const panel = await page.evaluate(() => {
    const r = document.getElementById('panel').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };
  });
  const panelIn = (w) => parts(w).some((r) => covers(r, panel));
  const catIn = (w) => parts(w).some((r) => r.x <= h.x && h.x <= r.x + r.width && r.y < h.groundY && h.groundY <= r.y + r.height);
  const small = (w) => String(w) !== String(whole) && parts(w).every((r) => r.width * r.height < 0.25 * s.width * s.height);
  await run(page, 300);
  const opening = await words(page);
  assert.ok(opening.length >= 8, `${opening.length} frames said while the panel opens`);
  for (const w of opening) assert.ok(panelIn(w) && catIn(w) && small(w), `the panel and the cat in ${w}`);
  // Open and left alone it brings no frames of its own: in fewer frames than run, the part under
  // it beside the cat's.
  await page.evaluate(() => { window.__ran = 0; });
  await run(page, 1000);
  const still = await words(page);
  const stillRan = await page.evaluate(() => window.__ran);
  assert.ok(still.length >= 1 && still.length < stillRan, `${still.length} frames said with the panel open and still, ${stillRan} run`);
  for (const w of still) assert.ok(panelIn(w) && catIn(w) && small(w), `the panel and the cat in ${w}`);
  // A choice in a list changes the panel: its part again, for a moment.
  await page.evaluate(() => {
    const list = document.querySelector('#panel select[name="ears"]');
    list.value = 'up';
    list.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await run(page, 100);
  const chosen = await words(page);
  assert.ok(chosen.length >= 1 && chosen.every((w) => panelIn(w) && small(w)), JSON.stringify(chosen));
  await run(page, 1000);
  await words(page);
  // Closed: its part for a moment more, then the cat's part alone.
  await page.evaluate(() => document.getElementById('gear').click());
  await run(page, 250);
  const closing = await words(page);
  assert.ok(closing.length >= 1 && closing.every((w) => panelIn(w) && small(w)), JSON.stringify(closing));
  await run(page, 100);
  await words(page);
  await run(page, 1000);
  const after = await words(page);
  assert.ok(after.length >= 1 && after.every((w) => !panelIn(w) && catIn(w)), JSON.stringify(after));
  assert.deepEqual(page.errors, []);
  await page.close();
});
