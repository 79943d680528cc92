// The page inside the host, with a fake of the host's bridge object installed before the page's
// scripts run: the four host events and the one command the page invokes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useBrowser } from './harness.mjs';
import { openPage, run, state } from './page-kit.mjs';

const env = useBrowser();

const host = (page, name, payload = null) => page.evaluate(([n, p]) => __host.emit(n, p), [name, payload]);
const calls = (page) => page.evaluate(() => __host.calls());
const panelOpen = (page) => page.evaluate(() => document.getElementById('panel').classList.contains('open'));
/** What the page asks for at its start and on each click of the done button. */
const CLICK_THROUGH = { name: 'set_interactive', args: { on: false } };

describe('with the host bridge', () => {
  test('asks for click-through at its start, before it listens to the four host events, and then for nothing more', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    await run(page, 500);
    // Its panel starts closed: the window must not keep taking clicks for an earlier page. Asked
    // first, it cannot overtake a panel that "settings" opens once the page listens.
    const order = await page.evaluate(() => __host.order());
    assert.deepEqual(order[0], 'invoke set_interactive {"on":false}');
    assert.ok(order.indexOf('listen settings') > 0, order.join(', '));
    assert.deepEqual(await page.evaluate(() => __host.listened()), ['cursor', 'feed', 'settings', 'wand']);
    assert.deepEqual(await calls(page), [CLICK_THROUGH]);
    await page.close();
  });

  test('cursor events move the pointer and pet the cat over its head like a real mouse', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    await run(page, 300);
    let s = await state(page);
    await host(page, 'cursor', { x: s.head.x, y: s.head.y });
    s = await state(page);
    assert.deepEqual(s.mouse, { x: s.head.x, y: s.head.y });
    assert.equal(s.petting, false, 'the first position never pets');
    for (let i = 0; i < 30; i++) {
      const h = (await state(page)).head;
      await host(page, 'cursor', { x: h.x + (i % 2 ? 1 : -1), y: h.y });
      await run(page, 20);
    }
    s = await state(page);
    assert.equal(s.petting, true);
    assert.ok(s.purr > 0.9, `purr ${s.purr}`);
    // Payloads without two numbers are no pointer position.
    const before = (await state(page)).mouse;
    for (const payload of [null, {}, { x: 1 }, { x: '5', y: '6' }, { x: NaN, y: 2 }]) {
      await host(page, 'cursor', payload);
      assert.deepEqual((await state(page)).mouse, before, JSON.stringify(payload));
    }
    assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
    await page.close();
  });

  test('feed puts a bowl down, and a second one replaces it', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    await run(page, 300);
    await page.evaluate(() => {
      const start = cat.start;
      window.__bowls = [];
      cat.start = function (mode, arg) {
        if (mode === 'feed') __bowls.push(arg);
        return start.call(this, mode, arg);
      };
    });
    await host(page, 'feed');
    assert.equal((await state(page)).mode, 'feed');
    await run(page, 500);
    await host(page, 'feed');
    const bowls = await page.evaluate(() => __bowls.map((b) => ({ ...b })));
    assert.equal(bowls.length, 2);
    assert.equal(bowls[1].food, 1);
    assert.ok(bowls[1].born > bowls[0].born);
    await page.close();
  });

  test('wand toggles the wand each time', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    const wand = () => page.evaluate(() => [document.body.classList.contains('wand'), document.getElementById('wand').classList.contains('on')]);
    await host(page, 'wand');
    assert.deepEqual(await wand(), [true, true]);
    // With a pointer position the rope is stepped and the toy hangs from it.
    await host(page, 'cursor', { x: 400, y: 300 });
    await run(page, 100);
    assert.notEqual((await state(page)).toy, null);
    await host(page, 'wand');
    assert.deepEqual(await wand(), [false, false]);
    assert.equal((await state(page)).toy, null);
    await page.close();
  });

  test('settings opens the panel (again without change); done closes it and asks once per click for click-through', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    await host(page, 'settings');
    assert.equal(await panelOpen(page), true);
    await host(page, 'settings');
    assert.equal(await panelOpen(page), true);
    // The panel works while the window is interactive.
    await page.selectOption('select[name="coat"]', 'gray');
    assert.equal((await state(page)).look.coat, 'gray');
    await page.click('#done');
    assert.equal(await panelOpen(page), false);
    assert.deepEqual(await calls(page), [CLICK_THROUGH, CLICK_THROUGH]);
    await host(page, 'settings');
    await page.click('#done');
    assert.deepEqual(await calls(page), [CLICK_THROUGH, CLICK_THROUGH, CLICK_THROUGH]);
    await page.close();
  });

  test('a refused click-through is logged, not left as an uncaught error', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    await page.evaluate(() => {
      const invoke = shellBridge.invoke;
      shellBridge.invoke = (name, args) => {
        invoke(name, args);
        return Promise.reject(new Error('window cat is gone'));
      };
    });
    await host(page, 'settings');
    await page.click('#done');
    await run(page, 100);
    assert.equal(await panelOpen(page), false);
    assert.deepEqual(await calls(page), [CLICK_THROUGH, CLICK_THROUGH]);
    const errors = page.errors.filter((e) => !e.startsWith('parts'));
    assert.equal(errors.length, 1, errors.join('\n'));
    assert.ok(errors[0].startsWith('set_interactive Error: window cat is gone'), errors[0]);
    await page.close();
  });
});

describe('a damaged stored look', () => {
  // Stored values that cannot become text, each of which once stopped the page before it
  // listened to the host.
  const looks = [
    '{"coat":{"toString":1}}',
    `{"coat":${'['.repeat(20000)}${']'.repeat(20000)}}`,
    '{"size":{"toString":1}}',
    '{"eyeL":{"toString":1},"hair":{"valueOf":1},"mode":{"toString":1},"size":[1e308]}',
  ];
  for (const stored of looks) {
    test(`${stored.slice(0, 40)}: a living cat in the default look, the host listened to, and a panel that opens and closes`, async () => {
      const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true, stored });
      await run(page, 1000);
      const s = await state(page);
      assert.ok(s.now > 0.9, `the frames go on: ${s.now}`);
      assert.equal(s.S, 110 / 60);
      assert.deepEqual(await page.evaluate(() => __host.listened()), ['cursor', 'feed', 'settings', 'wand']);
      assert.ok(await page.evaluate(() => cat.rig !== undefined), 'the cat was updated');
      await host(page, 'settings');
      assert.equal(await panelOpen(page), true);
      assert.equal(await page.locator('#panel select').count(), 8);
      await page.click('#done');
      assert.equal(await panelOpen(page), false);
      assert.deepEqual(await calls(page), [CLICK_THROUGH, CLICK_THROUGH]);
      assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
      await page.close();
    });
  }
});

describe('without the host bridge', () => {
  test('the done button does nothing and no host is asked', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop' });
    // The panel cannot be opened in a plain browser's desktop mode; open it by hand to press done.
    await page.evaluate(() => document.getElementById('panel').classList.add('open'));
    await page.click('#done');
    assert.equal(await panelOpen(page), true);
    assert.equal(await page.evaluate(() => 'shellBridge' in window), false);
    await page.close();
  });
});
