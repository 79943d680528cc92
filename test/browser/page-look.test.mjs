// The looks panel and the stored look in headless Chromium: the lists and their labels, changes
// applied and stored at once, the look read back at start, and stored entries the page never
// wrote itself.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useBrowser } from './harness.mjs';
import { DEFAULT_LOOK, openPage, run, state, until } from './page-kit.mjs';

const env = useBrowser();

const stored = (page) => page.evaluate(() => localStorage.getItem('mirelo.look'));

/** Each list of the panel: its name, row label, options (value and text) and selected value. */
function panelLists(page) {
  return page.evaluate(() => [...document.querySelectorAll('#panel .opts label')].map((row) => {
    const list = row.querySelector('select');
    return {
      name: list.name,
      label: row.querySelector('span').textContent,
      options: [...list.options].map((o) => `${o.value}:${o.textContent}`),
      selected: list.selectedIndex < 0 ? null : list.value,
    };
  }));
}

const EYES = ['amber:호박', 'copper:구리', 'green:초록', 'blue:파랑', 'yellow:노랑'];
const PANEL = [
  { name: 'coat', label: '털색', options: ['white:흰색', 'cream:크림', 'gray:회색', 'cheese:치즈', 'black:검정'] },
  { name: 'pattern', label: '무늬', options: ['solid:단색', 'tabby:줄무늬', 'tuxedo:턱시도', 'patches:흰 바탕 얼룩'] },
  { name: 'hair', label: '털', options: ['long:장모', 'short:단모'] },
  { name: 'ears', label: '귀', options: ['fold:접힌 귀', 'up:선 귀'] },
  { name: 'legs', label: '다리', options: ['normal:보통 다리', 'short:숏다리'] },
  { name: 'face', label: '얼굴', options: ['normal:보통 얼굴', 'flat:납작 얼굴'] },
  { name: 'eyeL', label: '왼눈', options: EYES },
  { name: 'eyeR', label: '오른눈', options: EYES },
];

describe('the looks panel', () => {
  test('without a stored look shows the default look, which the cat wears, and stores nothing', async () => {
    const page = await openPage(env.context, env.url, { stored: null });
    await run(page, 200);
    assert.deepEqual(await panelLists(page), PANEL.map((row) => ({ ...row, selected: DEFAULT_LOOK[row.name] })));
    assert.equal(await page.inputValue('#panel input[name="size"]'), '110');
    const s = await state(page);
    assert.deepEqual(s.look, DEFAULT_LOOK);
    assert.equal(s.S, 110 / 60);
    assert.equal(await stored(page), null);
    await page.close();
  });

  test('every change is worn at once and stored whole, and the stored look comes back after a reload', async () => {
    const page = await openPage(env.context, env.url, { stored: null });
    await page.click('#gear');
    await page.selectOption('select[name="coat"]', 'black');
    const look = { ...DEFAULT_LOOK, coat: 'black' };
    assert.equal(await stored(page), JSON.stringify(look));
    assert.deepEqual((await state(page)).look, look);
    await page.selectOption('select[name="eyeR"]', 'blue');
    await page.selectOption('select[name="hair"]', 'short');
    look.eyeR = 'blue';
    look.hair = 'short';
    assert.equal(await stored(page), JSON.stringify(look));
    assert.deepEqual((await state(page)).look, look);

    await page.reload();
    await until(page, () => globalThis.cat !== undefined, 'the cat after the reload');
    assert.deepEqual((await state(page)).look, look);
    assert.deepEqual((await panelLists(page)).map((l) => l.selected), Object.values(look).slice(0, 8));
    await page.close();
  });

  test('dragging the size slider stores the look and resizes the cat at every step', async () => {
    const page = await openPage(env.context, env.url, { stored: null });
    await page.click('#gear');
    const box = await page.locator('#panel input[name="size"]').boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width / 2, y);
    await page.mouse.down();
    const seen = new Set();
    for (let i = 1; i <= 8; i++) {
      await page.mouse.move(box.x + box.width / 2 + (i * box.width) / 16, y);
      const value = Number(await page.inputValue('#panel input[name="size"]'));
      const s = await state(page);
      assert.equal(s.look.size, value);
      assert.equal(s.S, value / 60);
      assert.equal(JSON.parse(await stored(page)).size, value);
      seen.add(value);
    }
    await page.mouse.up();
    assert.ok(seen.size >= 6, `the drag went through ${[...seen]}`);
    assert.equal([...seen].at(-1), 220);
    await page.close();
  });

  test('changing the hair length keeps the cat in its named pose, without a tween', async () => {
    const page = await openPage(env.context, env.url, { stored: null });
    await run(page, 300);
    await page.click('#gear');
    const before = await page.evaluate(() => cat.poseName);
    await page.selectOption('select[name="hair"]', 'short');
    assert.deepEqual(await page.evaluate(() => [cat.poseName, cat.tw, cat.look.hair]), [before, null, 'short']);
    await page.close();
  });
});

describe('stored looks the page did not write', () => {
  test('only some fields, plus an unknown one: the rest default and the extra is carried along', async () => {
    const page = await openPage(env.context, env.url, { stored: '{"coat":"black","whiskers":"long"}' });
    await run(page, 200);
    const s = await state(page);
    assert.deepEqual(s.look, { ...DEFAULT_LOOK, coat: 'black', whiskers: 'long' });
    assert.equal((await panelLists(page))[0].selected, 'black');
    // Nothing is written at start.
    assert.equal(await stored(page), '{"coat":"black","whiskers":"long"}');
    await page.click('#gear');
    await page.selectOption('select[name="ears"]', 'up');
    assert.equal(await stored(page),
      '{"coat":"black","pattern":"solid","hair":"long","ears":"up","legs":"normal","face":"normal","eyeL":"amber","eyeR":"amber","size":110,"mode":"taskbar","whiskers":"long"}');
    await page.close();
  });

  // [stored text, look the cat wears]; how every kind of stored text is read is tested in Node.
  const cases = [
    ['{oops', DEFAULT_LOOK],
    // Values no list offers are not kept.
    ['{"size":150,"legs":"none","face":"round"}', { ...DEFAULT_LOOK, size: 150 }],
    ['{"size":0,"coat":"__proto__"}', DEFAULT_LOOK],
    ['{"size":"1e308"}', DEFAULT_LOOK],
    // A size out of the slider's range would draw no cat, or one standing on its head.
    ['{"size":1e308}', { ...DEFAULT_LOOK, size: 220 }],
    ['{"size":-110}', { ...DEFAULT_LOOK, size: 60 }],
  ];
  for (const [text, look] of cases) {
    test(`${JSON.stringify(text)} gives a living cat in the look ${JSON.stringify(look) === JSON.stringify(DEFAULT_LOOK) ? 'by default' : 'as stored'}`, async () => {
      const page = await openPage(env.context, env.url, { stored: text });
      await run(page, 2000);
      const s = await state(page);
      assert.deepEqual(s.look, look);
      assert.ok(s.now > 1.9, 'the frames go on');
      assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts') && !e.startsWith('look:')), []);
      // Values outside a list leave it without a selection; the cat is still drawn.
      for (const row of await panelLists(page)) {
        const known = PANEL.find((p) => p.name === row.name).options.some((o) => o.startsWith(`${look[row.name]}:`));
        assert.equal(row.selected, known ? look[row.name] : null, row.name);
      }
      // Over the ground, in the cat's hit box (90 rig units wide, 81 high) at its size, kept to
      // a sane box should the scale be wild.
      const painted = await page.evaluate(({ x, g, S }) => {
        const k = Math.min(Math.abs(S), 10);
        const d = document.getElementById('c').getContext('2d')
          .getImageData(Math.round(x - 45 * k), Math.round(g - 81 * k), Math.round(90 * k), Math.round(81 * k)).data;
        let n = 0;
        for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
        return n;
      }, { x: s.x, g: s.groundY, S: s.S });
      assert.ok(painted > 300 * Math.min(s.S ** 2, 100), `the cat is drawn: ${painted} px at a scale of ${s.S}`);
      await page.close();
    });
  }

  test('a stored "__proto__" field stays a plain field and is written back', async () => {
    const page = await openPage(env.context, env.url, { stored: '{"__proto__":{"coat":"black"},"coat":"gray"}' });
    assert.deepEqual(await page.evaluate(() => [cat.look.coat, Object.getPrototypeOf(cat.look) === Object.prototype]), ['gray', true]);
    await page.click('#gear');
    await page.selectOption('select[name="face"]', 'flat');
    const text = await stored(page);
    assert.ok(text.endsWith(',"mode":"taskbar","__proto__":{"coat":"black"}}'), text);
    assert.equal(JSON.parse(text).coat, 'gray');
    await page.close();
  });

  // Counts what JSON.stringify writes out and how often it fails, from before the page starts.
  const COUNT_WRITES = `(() => {
    const write = JSON.stringify;
    window.__writes = { chars: 0, failed: 0 };
    JSON.stringify = function (...args) {
      try {
        const text = write.apply(this, args);
        window.__writes.chars += text?.length ?? 0;
        return text;
      } catch (err) {
        window.__writes.failed += 1;
        throw err;
      }
    };
  })();`;
  // [what, the unknown field stored beside the coat]
  const heavy = [
    ['nested 100,000 deep', `${'['.repeat(100_000)}${']'.repeat(100_000)}`],
    ['of 4,000,000 characters', JSON.stringify('x'.repeat(4_000_000))],
  ];
  for (const [what, value] of heavy) {
    test(`a stored field ${what} is let go without being written out, and the next change is stored`, async () => {
      const page = await openPage(env.context, env.url, { stored: `{"coat":"black","heavy":${value}}`, init: COUNT_WRITES });
      await run(page, 200);
      assert.equal((await state(page)).look.coat, 'black');
      await page.click('#gear');
      await page.selectOption('select[name="eyeL"]', 'green');
      assert.equal(await stored(page), JSON.stringify({ ...DEFAULT_LOOK, coat: 'black', eyeL: 'green' }));
      const writes = await page.evaluate(() => window.__writes);
      assert.equal(writes.failed, 0, 'nothing failed to be written out');
      assert.ok(writes.chars < 10_000, `no more than the look was written out: ${writes.chars} characters`);
      assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
      await page.close();
    });
  }

  test('a look that cannot be stored is still worn', async () => {
    const page = await openPage(env.context, env.url, { stored: null });
    await page.evaluate(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await page.click('#gear');
    await page.selectOption('select[name="coat"]', 'cheese');
    assert.equal((await state(page)).look.coat, 'cheese');
    assert.ok(page.errors.some((e) => e.startsWith('look: not stored')));
    await page.close();
  });
});
