// Screenshots of the page for people to look at (build/shots/page-*.png), 1280 × 800 in a plain
// browser: the cat idling, the looks panel open, the wand out, a bowl down, and the gallery with
// its default parameters. Each scene is checked to be the one it claims to show.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { shotPath, useBrowser } from './harness.mjs';
import { openPage, run, state } from './page-kit.mjs';

const env = useBrowser({ viewport: { width: 1280, height: 800 } });

/** Opens the page once both part sets have arrived, so the shots show the image parts. */
function scene(query = '') {
  return openPage(env.context, env.url, { query, stored: null, parts: 'wait' });
}

test('screenshots of the page', async () => {
  const idle = await scene();
  await run(idle, 4000);
  assert.equal((await state(idle)).mode, 'idle');
  await idle.screenshot({ path: await shotPath('page-idle.png') });

  await idle.click('#gear');
  await idle.selectOption('select[name="coat"]', 'cheese');
  await idle.selectOption('select[name="pattern"]', 'tabby');
  await run(idle, 500);
  assert.equal(await idle.evaluate(() => getComputedStyle(document.getElementById('panel')).display), 'block');
  await idle.screenshot({ path: await shotPath('page-panel.png') });
  await idle.close();

  const wand = await scene();
  await run(wand, 500);
  const s = await state(wand);
  await wand.mouse.move(s.x + 250, s.groundY - 200);
  await wand.keyboard.press('w');
  for (let i = 0; i < 30; i++) {
    await wand.mouse.move(s.x + 250 - 6 * i, s.groundY - 200 + 40 * Math.sin(i / 4));
    await run(wand, 50);
  }
  const w = await state(wand);
  assert.equal(w.mode, 'play');
  assert.notEqual(w.toy, null);
  await wand.screenshot({ path: await shotPath('page-wand.png') });
  await wand.close();

  const bowl = await scene();
  await run(bowl, 500);
  await bowl.keyboard.press('f');
  await run(bowl, 2500);
  assert.equal((await state(bowl)).mode, 'feed');
  await bowl.screenshot({ path: await shotPath('page-bowl.png') });
  await bowl.close();

  const gallery = await scene('?gallery');
  await run(gallery, 100);
  await gallery.screenshot({ path: await shotPath('page-gallery.png') });
  assert.deepEqual(gallery.errors.filter((e) => !e.startsWith('parts')), []);
  await gallery.close();
});
