// The user's play with the page's cat in headless Chromium: the bowl walked to, eaten and taken
// away; the wand on its rope starting play and a pounce; petting and a press on the cat.
// Time runs on the browser's fake clock, frame by frame (see page-kit.mjs). The rope, the toy's
// movement, the bowl's place and the petting rule on their own are tested in Node (page.test.mjs).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openBrowser, useBrowser } from './harness.mjs';
import { canvasPixels, columnsWith, openPage, run, runUntil, state } from './page-kit.mjs';

const BOWL = [0xe4, 0x6a, 0x5a];
const STICK = [0x8a, 0x5a, 0x34];

const env = useBrowser();

/** Records every behaviour the page starts, with its argument; the last bowl is __bowl. */
function watchStarts(page) {
  return page.evaluate(() => {
    const start = cat.start;
    window.__starts = [];
    cat.start = function (mode, arg) {
      __starts.push({ mode, arg, now: cat.world.now });
      if (mode === 'feed') window.__bowl = arg;
      return start.call(this, mode, arg);
    };
  });
}

/** The columns of the window where the bowl's red shows just above the ground line. */
async function bowlColumns(page) {
  const s = await state(page);
  return columnsWith(await canvasPixels(page, 0, Math.round(s.groundY - 10), s.width, 6), BOWL);
}

describe('feeding', () => {
  test('a bowl put down with "f" is walked to, eaten and removed', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 300);
    await watchStarts(page);
    const before = await state(page);
    await page.keyboard.press('f');
    const bowl = await page.evaluate(() => ({ ...__bowl }));
    const side = bowl.x >= before.x ? 1 : -1;
    const away = Math.abs(bowl.x - before.x);
    const clamped = bowl.x === 80 || bowl.x === before.width - 80;
    assert.ok(clamped || (away >= 150 && away < 400), `bowl ${away} px from the cat`);
    assert.deepEqual({ food: bowl.food, done: bowl.done, born: bowl.born }, { food: 1, done: false, born: before.now });

    await run(page, 50);
    const cols = await bowlColumns(page);
    assert.ok(cols.length > 0, 'the bowl is drawn');
    const mid = (cols[0] + cols.at(-1)) / 2;
    assert.ok(Math.abs(mid - bowl.x) <= 2, `bowl drawn at ${mid}, placed at ${bowl.x}`);
    // At 1.1 × S: the red under the rim is 26 units wide less the outline, 8 units high.
    const s = 1.1 * before.S;
    const whole = await canvasPixels(page, Math.round(bowl.x - 20 * s), Math.round(before.groundY - 12 * s), Math.round(40 * s), Math.round(12 * s));
    const wide = columnsWith(whole, BOWL);
    const width = wide.at(-1) - wide[0] + 1;
    assert.ok(width >= 22 * s && width <= 26 * s, `${width} px wide`);
    const rows = new Set();
    for (let i = 0; i < whole.data.length; i += 4) {
      if (whole.data[i] === BOWL[0] && whole.data[i + 1] === BOWL[1] && whole.data[i + 2] === BOWL[2]) rows.add(Math.floor(i / 4 / whole.w));
    }
    assert.ok(Math.abs(rows.size - 6.6 * s) <= 2, `${rows.size} px high`);

    // Eating starts where the cat stands 31 units short of the bowl, facing it.
    const firstBite = await runUntil(page, () => __bowl.food < 1, null, { step: 50 });
    assert.ok(firstBite >= 0, 'the cat took a bite');
    const eating = await state(page);
    assert.equal(eating.mode, 'feed');
    assert.equal(eating.pose, 'eat');
    assert.equal(eating.facing, side);
    assert.ok(Math.abs(eating.x - (bowl.x - side * 31 * eating.S)) <= 4, `cat at ${eating.x}, bowl at ${bowl.x}`);
    assert.ok((await bowlColumns(page)).length > 0, 'the bowl is still there while the cat eats');

    assert.ok(await runUntil(page, () => __bowl.food === 0, null, { step: 100 }) >= 0, 'the cat emptied the bowl');
    // Then frame by frame until the cat marks it done after its licks and grooming.
    assert.ok(await runUntil(page, () => __bowl.done, null, { step: 16, limit: 20000 }) >= 0, 'the cat finished the bowl');
    assert.equal(await page.evaluate(() => __bowl.food), 0);
    // The first frame run after that still draws the bowl and drops it; the next one has none.
    // (A resting cat's page runs every other animation frame.)
    const nextFrame = async () => {
      const t = (await state(page)).now;
      assert.ok(await runUntil(page, (t0) => cat.world.now > t0, t, { step: 16, limit: 100 }) >= 0, 'a frame ran');
    };
    await nextFrame();
    assert.ok((await bowlColumns(page)).length > 0, 'drawn in the frame that drops it');
    await nextFrame();
    assert.deepEqual(await bowlColumns(page), []);
    assert.equal((await state(page)).mode, 'idle');
    assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
    await page.close();
  });

  test('a second bowl replaces the first at once and the cat goes to the new one', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 300);
    await watchStarts(page);
    await page.keyboard.press('f');
    await run(page, 1000);
    await page.keyboard.press('f');
    const [first, second] = await page.evaluate(() => __starts.filter((s) => s.mode === 'feed').map((s) => s.arg));
    assert.notEqual(first, undefined);
    await run(page, 20);
    const cols = await bowlColumns(page);
    // One bowl only, at the second place.
    assert.ok(cols.at(-1) - cols[0] < 60, `one bowl wide: ${cols[0]}..${cols.at(-1)}`);
    assert.ok(Math.abs((cols[0] + cols.at(-1)) / 2 - second.x) <= 2);
    assert.equal((await state(page)).mode, 'feed');
    await page.close();
  });

});

describe('the wand', () => {
  test('out before any pointer position: neither stepped nor drawn until the pointer moves', async () => {
    const page = await openPage(env.context, env.url);
    await page.keyboard.press('w');
    await run(page, 500);
    let s = await state(page);
    assert.equal(s.toy, null);
    // The rope's points are still at the window origin, where a drawn wand would show.
    assert.deepEqual(columnsWith(await canvasPixels(page, 0, 0, 200, 200), STICK), []);
    await page.mouse.move(900, 300);
    await run(page, 50);
    s = await state(page);
    assert.notEqual(s.toy, null);
    assert.ok(columnsWith(await canvasPixels(page, 780, 200, 140, 120), STICK).length > 20, 'the stick is drawn from the pointer');
    assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
    await page.close();
  });

  test('moved over the cat it starts play, and a low toy ahead gets pounced on', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 300);
    const s0 = await state(page);
    await page.mouse.move(s0.x - 200, s0.groundY - 150);
    await page.keyboard.press('w');
    // A path over the cat, a few frames per step.
    for (let i = 0; i <= 20; i++) {
      await page.mouse.move(s0.x - 200 + 20 * i, s0.groundY - 150 + 30 * Math.sin(i / 3));
      await run(page, 50);
    }
    assert.equal((await state(page)).mode, 'play');

    // Keep the toy twitching on the floor some 60 rig units ahead of the cat.
    let pounced = false;
    for (let i = 0; i < 400 && !pounced; i++) {
      const s = await state(page);
      const ahead = s.x + s.facing * 60 * s.S;
      await page.mouse.move(ahead + 70 + (i % 2 ? 3 : -3), s.groundY - 30);
      await run(page, 50);
      const after = await state(page);
      pounced = after.air > 0 || after.pose === 'pounce';
    }
    assert.ok(pounced, 'the cat pounced');
    assert.equal((await state(page)).mode, 'play');

    // Putting the wand away sends a playing cat back to idle at once.
    await page.keyboard.press('w');
    const s = await state(page);
    assert.equal(s.mode, 'idle');
    assert.equal(s.toy, null);
    assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
    await page.close();
  });

  test('neither a moving toy nor putting the wand away interrupts a meal', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 300);
    await page.mouse.move(200, 300);
    await page.keyboard.press('f');
    await page.keyboard.press('w');
    for (let i = 0; i < 20; i++) {
      await page.mouse.move(200 + 15 * i, 300 + (i % 2) * 20);
      await run(page, 50);
    }
    assert.equal((await state(page)).mode, 'feed');
    await page.keyboard.press('w');
    assert.equal((await state(page)).mode, 'feed');
    await page.close();
  });
});

describe('petting and pressing', () => {
  /** Moves the pointer onto the cat's head (offset by dx) and runs a few frames. */
  async function stroke(page, dx, ms = 20) {
    const h = (await state(page)).head;
    await page.mouse.move(h.x + dx, h.y);
    await run(page, ms);
    return state(page);
  }

  test('strokes over the head make the cat purr, not the first movement, and it lapses 0.3 s after the last', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 300);
    const h = (await state(page)).head;
    await page.mouse.move(h.x, h.y);
    assert.equal((await state(page)).petting, false, 'the first movement never pets');
    let s;
    for (let i = 0; i < 30; i++) s = await stroke(page, i % 2 ? 2 : -2);
    assert.equal(s.petting, true);
    assert.ok(s.purr > 0.9, `purr ${s.purr}`);
    await run(page, 250);
    assert.equal((await state(page)).petting, true, 'still within 0.3 s of the last movement');
    await run(page, 100);
    s = await state(page);
    assert.equal(s.petting, false);
    assert.ok(s.purr < 0.95);
    // Far from the head: no petting.
    await page.mouse.move(h.x + 200, h.y - 200);
    assert.equal((await state(page)).petting, false);
    await page.close();
  });

  test('with the wand out strokes never pet', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 300);
    await page.keyboard.press('w');
    let s;
    for (let i = 0; i < 8; i++) {
      s = await stroke(page, i % 2 ? 2 : -2);
      assert.equal(s.petting, false);
    }
    await page.close();
  });

  test('a press on the cat sets the purr; on the panel, beside the cat or with the wand out it does not', async () => {
    const small = await openBrowser({ viewport: { width: 300, height: 320 } });
    try {
      const purrAfterPress = async (setup, where) => {
        const page = await openPage(small, env.url);
        await run(page, 100);
        await setup(page);
        const s = await state(page);
        const [x, y] = where(s);
        await page.mouse.click(x, y);
        const purr = (await state(page)).purr;
        await page.close();
        return purr;
      };
      const onBody = (s) => [s.x, s.groundY - 25 * s.S];
      const none = async () => {};
      assert.equal(await purrAfterPress(none, onBody), 1);
      // Just below the ground line still hits; 4 px below does not; nor beside the box.
      assert.equal(await purrAfterPress(none, (s) => [s.x, s.groundY + 3]), 1);
      assert.equal(await purrAfterPress(none, (s) => [s.x, s.groundY + 4]), 0);
      assert.equal(await purrAfterPress(none, (s) => [s.x + 45 * s.S + 1, s.groundY - 10]), 0);
      assert.equal(await purrAfterPress(async (p) => p.keyboard.press('w'), onBody), 0);
      // The open panel covers the cat in this small window: a press there is the panel's.
      assert.equal(await purrAfterPress(async (p) => p.click('#gear'), (s) => {
        assert.ok(s.x - 45 * s.S < 150 && s.groundY - 81 * s.S < 150, 'the panel lies over the hit box');
        return [150, 150];
      }), 0);
    } finally {
      await small.dispose();
    }
  });
});
