// The page as a whole in headless Chromium: markup, modes, ground line and strip, canvas sizing,
// keys and buttons, and the frame loop's clock and its survival of a faulty frame.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openBrowser, shotPath, useBrowser } from './harness.mjs';
import { canvasPixels, countColour, countPainted, openPage, run, state, TASKBAR, until } from './page-kit.mjs';

const STRIP = [30, 32, 40, 224];

const env = useBrowser();

describe('markup', () => {
  test('has the ids, texts, tooltips and module script the page relies on', async () => {
    const page = await openPage(env.context, env.url);
    const dom = await page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]').content,
      body: [...document.body.children].map((e) => `${e.tagName.toLowerCase()}#${e.id}`),
      buttons: [...document.querySelectorAll('#ui button')].map((b) => [b.id, b.title, b.textContent]),
      panel: [...document.getElementById('panel').children].map((e) => e.tagName.toLowerCase() + (e.className ? `.${e.className}` : '') + (e.id ? `#${e.id}` : '')),
      size: (() => { const s = document.querySelector('#panel input[name="size"]'); return [s.type, s.min, s.max, s.step, s.parentElement.tagName, s.previousElementSibling.textContent]; })(),
      done: document.getElementById('done').textContent,
      script: [document.body.querySelector('script').type, document.body.querySelector('script').getAttribute('src')],
    }));
    assert.deepEqual(dom, {
      lang: 'ko',
      title: '미렐로',
      charset: 'UTF-8',
      viewport: 'width=device-width,initial-scale=1',
      body: ['canvas#c', 'div#ui', 'div#panel', 'script#'],
      buttons: [
        ['gear', '고양이 꾸미기', '\u2699\uFE0E 꾸미기'],
        ['feed', 'F', '\u{1F35A} 밥 주기'],
        ['wand', 'W', '\u{1FAB6} 낚싯대'],
      ],
      panel: ['div.opts', 'label', 'button#done'],
      size: ['range', '60', '220', '', 'LABEL', '크기'],
      done: '다 했어요',
      script: ['module', 'src/main.js'],
    });
    assert.deepEqual(page.errors.filter((e) => !e.startsWith('parts')), []);
    await page.close();
  });

  test('its style rules are in force, in a plain browser and in the desktop mode', async () => {
    // [selector, property, computed value]; the panel open and the wand out.
    const plain = [
      ['html', 'margin-top', '0px'], ['html', 'overflow-y', 'hidden'], ['body', 'margin-left', '0px'],
      ['body', 'height', '800px'], ['body', 'font-size', '13px'], ['body', 'line-height', '18.2px'],
      ['body', 'font-family', 'system-ui, sans-serif'],
      ['body', 'background-image', 'linear-gradient(rgb(185, 211, 232), rgb(233, 238, 243))'], ['body', 'cursor', 'none'],
      ['canvas', 'position', 'fixed'], ['canvas', 'top', '0px'], ['canvas', 'right', '0px'], ['canvas', 'bottom', '0px'], ['canvas', 'left', '0px'],
      ['#ui', 'position', 'fixed'], ['#ui', 'left', '12px'], ['#ui', 'top', '12px'], ['#ui', 'display', 'flex'], ['#ui', 'column-gap', '6px'], ['#ui', 'z-index', '2'],
      ['#gear', 'border-top-width', '0px'], ['#gear', 'border-top-left-radius', '10px'], ['#gear', 'padding', '7px 11px'],
      ['#gear', 'background-color', 'rgb(255, 250, 242)'], ['#gear', 'box-shadow', 'rgba(0, 0, 0, 0.2) 0px 1px 3px 0px'],
      ['#gear', 'cursor', 'pointer'], ['#gear', 'font-size', '13px'], ['#wand', 'background-color', 'rgb(255, 216, 168)'],
      ['#panel', 'position', 'fixed'], ['#panel', 'left', '12px'], ['#panel', 'top', '54px'], ['#panel', 'background-color', 'rgb(255, 250, 242)'],
      ['#panel', 'border-top-left-radius', '12px'], ['#panel', 'padding', '10px 12px'], ['#panel', 'box-shadow', 'rgba(0, 0, 0, 0.18) 0px 2px 10px 0px'],
      ['#panel', 'display', 'block'], ['#panel', 'z-index', '2'], ['#panel', 'min-width', '220px'], ['#panel', 'transform', 'none'],
      ['#done', 'display', 'none'],
      ['#panel label', 'display', 'flex'], ['#panel label', 'justify-content', 'space-between'], ['#panel label', 'align-items', 'center'],
      ['#panel label', 'column-gap', '10px'], ['#panel label', 'margin', '4px 0px'],
      ['#panel select', 'font-size', '13px'], ['#panel input', 'font-size', '13px'],
    ];
    const desktop = [
      ['body', 'background-image', 'none'], ['body', 'background-color', 'rgba(0, 0, 0, 0)'], ['#ui', 'display', 'none'],
      ['#done', 'display', 'block'], ['#done', 'margin-top', '8px'], ['#done', 'border-top-width', '0px'], ['#done', 'border-top-left-radius', '8px'],
      ['#done', 'padding', '7px'], ['#done', 'background-color', 'rgb(255, 216, 168)'], ['#done', 'font-size', '13px'], ['#done', 'cursor', 'pointer'],
      ['#panel', 'top', 'auto'], ['#panel', 'bottom', '200px'], ['#panel', 'left', '50%'],
    ];
    for (const [query, table] of [['', plain], ['?desktop=1', desktop]]) {
      const page = await openPage(env.context, env.url, { query });
      await page.evaluate(() => document.getElementById('panel').classList.add('open'));
      await page.keyboard.press('w');
      // Declared values where the computed one is a length: read them from the rule itself.
      const seen = await page.evaluate((rows) => rows.map(([sel, prop]) => {
        const el = document.querySelector(sel);
        if (sel === '#panel' && ['top', 'bottom', 'left'].includes(prop) && el.closest('body.desktop')) {
          const rule = [...document.styleSheets[0].cssRules].find((r) => r.selectorText === 'body.desktop #panel');
          return rule.style.getPropertyValue(prop);
        }
        return getComputedStyle(el).getPropertyValue(prop);
      }), table);
      assert.deepEqual(seen.map((v, i) => [...table[i].slice(0, 2), v]), table, query || 'plain');
      await page.close();
    }
  });

  test('the art-style page has its title, headings and images in order', async () => {
    const page = await env.context.newPage();
    await page.goto(`${env.url}styles.html`);
    const dom = await page.evaluate(() => ({
      charset: document.characterSet,
      title: document.title,
      viewport: document.querySelector('meta[name="viewport"]').content,
      body: [...document.body.children].map((e) => (e.tagName === 'IMG' ? `img ${e.getAttribute('src')}` : `${e.tagName.toLowerCase()} ${e.textContent}`)),
      style: [
        ...['margin-top', 'padding-left', 'font-size', 'font-family', 'background-color'].map((p) => getComputedStyle(document.body).getPropertyValue(p)),
        getComputedStyle(document.querySelector('h2')).margin,
        // The images are not among the page files: a missing one has no width of its own to show.
        [...document.styleSheets[0].cssRules].find((r) => r.selectorText === 'img').style.width,
        ...['border-top-left-radius', 'background-color'].map((p) => getComputedStyle(document.querySelector('img')).getPropertyValue(p)),
      ],
    }));
    assert.deepEqual(dom, {
      charset: 'UTF-8',
      title: '그림체 시안',
      viewport: 'width=device-width,initial-scale=1',
      body: [
        'h2 A \u2014 외곽선 없는 파스텔 평면', 'img art/style/style-a-flat-cut.png',
        'h2 B \u2014 갈색 손그림 외곽선(스티커)', 'img art/style/style-b-ink-cut.png',
        'h2 C \u2014 털결 그림책', 'img art/style/style-c-soft-cut.png',
        'h2 털색 조합 미리보기 (B 그림체)', 'img art/style/style-variants-cut.png',
      ],
      style: ['0px', '12px', '15px', 'system-ui', 'rgb(244, 239, 232)', '18px 0px 6px', '100%', '10px', 'rgb(255, 255, 255)'],
    });
    await page.close();
  });
});

describe('modes, ground line and strip', () => {
  // [query, bridge, ground above the bottom, strip drawn, desktop class]
  const cases = [
    ['', false, TASKBAR, true, false],
    ['?desktop', false, TASKBAR, false, true],
    ['?desktop=1', false, TASKBAR, false, true],
    ['?desktop=1', true, 0, false, true],
    ['', true, 0, false, false],
  ];
  for (const [query, bridge, rise, strip, desktopClass] of cases) {
    test(`${query || 'no query'}${bridge ? ' inside the host' : ' in a plain browser'}`, async () => {
      const page = await openPage(env.context, env.url, { query, bridge });
      await run(page, 500);
      const s = await state(page);
      assert.equal(s.groundY, s.height - rise);
      // Away from the cat: the strip's colour below the ground line, nothing above it.
      const below = await canvasPixels(page, 0, s.height - 10, 40, 10);
      assert.equal(countColour(below, STRIP), strip ? 400 : 0);
      const above = await canvasPixels(page, 0, s.groundY - 30, 40, 30);
      assert.equal(countPainted(above), 0);
      // The cat stands on the ground line: its drawing reaches down to it and not far below.
      const feet = await canvasPixels(page, Math.round(s.x - 60), Math.round(s.groundY - 12), 120, 12);
      assert.ok(countPainted(feet) > 100, 'the cat touches the ground line');
      const ui = await page.evaluate(() => ({
        desktop: document.body.classList.contains('desktop'),
        bar: getComputedStyle(document.getElementById('ui')).display,
        background: getComputedStyle(document.body).backgroundImage,
      }));
      assert.equal(ui.desktop, desktopClass);
      assert.equal(ui.bar, desktopClass ? 'none' : 'flex');
      assert.equal(ui.background === 'none', desktopClass);
      await page.close();
    });
  }

  test('the looks panel stands under the button bar, or centred 200 px above the bottom in the desktop mode', async () => {
    const plain = await openPage(env.context, env.url);
    await plain.click('#gear');
    assert.deepEqual(await plain.evaluate(() => {
      const r = document.getElementById('panel').getBoundingClientRect();
      return [r.left, r.top, getComputedStyle(document.getElementById('done')).display];
    }), [12, 54, 'none']);
    await plain.click('#gear');
    assert.equal(await plain.evaluate(() => getComputedStyle(document.getElementById('panel')).display), 'none');
    await plain.close();

    const desk = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true });
    await desk.evaluate(() => __host.emit('settings', null));
    const box = await desk.evaluate(() => {
      const r = document.getElementById('panel').getBoundingClientRect();
      return [r.left + r.width / 2, innerHeight - r.bottom, getComputedStyle(document.getElementById('done')).display];
    });
    assert.ok(Math.abs(box[0] - 640) <= 0.5, `centred, at ${box[0]}`);
    assert.equal(box[1], 200);
    assert.equal(box[2], 'block');
    await desk.close();
  });
});

describe('before the module runs', () => {
  // The module is held back, as a slow start or a reload leaves the page for a moment: what is
  // painted then is the markup and its style alone.
  for (const [query, desktop] of [['?desktop=1', true], ['?desktop', true], ['', false]]) {
    test(`${query || 'no query'}: ${desktop ? 'nothing is painted' : 'the background and the buttons show'}`, async () => {
      const page = await env.context.newPage();
      await page.route('**/src/main.js', (route) => route.abort());
      await page.goto(`${env.url}${query}`);
      const shot = await page.screenshot({ omitBackground: true });
      const painted = await page.evaluate(async (b64) => {
        const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
        const c = new OffscreenCanvas(img.width, img.height);
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        const d = ctx.getImageData(0, 0, img.width, img.height).data;
        let n = 0;
        for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
        return n;
      }, shot.toString('base64'));
      const bar = await page.evaluate(() => getComputedStyle(document.getElementById('ui')).display);
      assert.equal(await page.evaluate(() => globalThis.cat), undefined, 'the module did not run');
      if (desktop) {
        assert.equal(painted, 0);
        assert.equal(bar, 'none');
      } else {
        assert.equal(painted, 1280 * 800);
        assert.equal(bar, 'flex');
      }
      await page.close();
    });
  }
});

describe('the looks panel on a short screen', () => {
  test('every row and the done button can be reached at any height down to 360 px', async () => {
    const page = await openPage(env.context, env.url, { query: '?desktop=1', bridge: true, stored: null });
    await page.evaluate(() => __host.emit('settings', null));
    for (const height of [800, 600, 561, 560, 480, 400, 360]) {
      await page.setViewportSize({ width: 1280, height });
      const seen = await page.evaluate(() => {
        const panel = document.getElementById('panel');
        const items = [...panel.querySelectorAll('label'), document.getElementById('done')];
        const box = (el) => el.getBoundingClientRect();
        const p = box(panel);
        const out = { panel: [p.top, p.bottom], lost: [] };
        for (const el of items) {
          el.scrollIntoView({ block: 'nearest' });
          const r = box(el);
          const q = box(panel);
          // Whole on the screen, and inside what the panel shows of its content.
          if (r.top < Math.max(0, q.top) - 0.5 || r.bottom > Math.min(innerHeight, q.bottom) + 0.5) {
            out.lost.push(`${el.textContent.slice(0, 6)} at ${r.top}..${r.bottom}`);
          }
        }
        out.bottom = innerHeight - box(panel).bottom;
        return out;
      });
      assert.ok(seen.panel[0] >= 0 && seen.panel[1] <= height, `${height}: the panel spans ${seen.panel}`);
      assert.deepEqual(seen.lost, [], `${height}`);
      // Where there is room the panel keeps its place 200 px above the bottom.
      if (height > 560) assert.equal(seen.bottom, 200, `${height}`);
      if (height === 360 || height === 800) await page.screenshot({ path: await shotPath(`page-panel-${height}.png`) });
    }
    // The done button takes a real click at the smallest height and closes the panel.
    await page.click('#done');
    assert.equal(await page.evaluate(() => document.getElementById('panel').classList.contains('open')), false);
    await page.close();
  });
});

describe('canvas', () => {
  test('matches the device pixels of the window and follows a resize at once, without moving the cat', async () => {
    const dense = await openBrowser({ deviceScaleFactor: 2 });
    try {
      const page = await openPage(dense, env.url);
      await run(page, 200);
      const size = () => page.evaluate(() => {
        const c = document.getElementById('c');
        const t = c.getContext('2d').getTransform();
        return [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height, t.a, t.d];
      });
      assert.deepEqual(await size(), [2560, 1600, 1280, 800, 2, 2]);
      const before = await state(page);
      await page.setViewportSize({ width: 900, height: 600 });
      await until(page, () => cat.world.width === 900, 'the resize');
      assert.deepEqual(await size(), [1800, 1200, 900, 600, 2, 2]);
      const s = await state(page);
      assert.equal(s.groundY, 600 - TASKBAR);
      assert.equal(s.x, before.x);
      await run(page, 20);
      // Drawn sharp at the density: the strip fills whole device rows below the ground.
      const strip = await canvasPixels(page, 0, 2 * s.groundY, 10, 2 * TASKBAR);
      assert.equal(countColour(strip, STRIP), 10 * 2 * TASKBAR);
    } finally {
      await dense.dispose();
    }
  });
});

describe('part sets', () => {
  // [hair lengths refused, sets expected to arrive]
  const cases = [
    [[], ['long', 'short']],
    [['short'], ['long']],
    [['long'], ['short']],
  ];
  for (const [refused, arrive] of cases) {
    test(`load in the background${refused.length ? `; a failed ${refused} set is logged under "parts" and leaves the other` : ''}`, async () => {
      const page = await env.context.newPage();
      const errors = [];
      page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
      for (const hair of refused) await page.route(`**/assets/parts/${hair}/**`, (route) => route.abort());
      await page.clock.install({ time: 1_000_000 });
      await page.clock.pauseAt(1_100_000);
      await page.goto(env.url);
      await until(page, (n) => globalThis.cat && Object.keys(cat.world.parts).length === n, 'the part sets', arrive.length);
      const failures = () => errors.filter((e) => e.startsWith('parts'));
      for (let i = 0; i < 300 && failures().length < refused.length; i++) await page.waitForTimeout(100);
      // The console's messages reach here in the order the page wrote them: once a line written
      // now has come, so has every line about the part sets, both of which have settled.
      const marker = page.waitForEvent('console', (m) => m.text() === 'part sets settled');
      await page.evaluate(() => console.log('part sets settled'));
      await marker;
      assert.deepEqual((await page.evaluate(() => Object.keys(cat.world.parts))).sort(), arrive);
      assert.equal(failures().length, refused.length, errors.join('\n'));
      refused.forEach((hair) => assert.ok(failures().some((e) => e.includes(`assets/parts/${hair}/`)), failures().join('\n')));
      await run(page, 100);
      assert.ok(await page.evaluate(() => cat.world.now > 0), 'the page runs on');
      await page.close();
    });
  }
});

describe('keys and buttons', () => {
  test('"w" toggles the wand, with every repeated key-down; "W" does nothing', async () => {
    const page = await openPage(env.context, env.url);
    const wand = () => page.evaluate(() => [
      document.body.classList.contains('wand'),
      document.getElementById('wand').classList.contains('on'),
      getComputedStyle(document.body).cursor,
    ]);
    assert.deepEqual(await wand(), [false, false, 'auto']);
    await page.keyboard.press('w');
    assert.deepEqual(await wand(), [true, true, 'none']);
    await page.keyboard.press('Shift+W');
    assert.deepEqual(await wand(), [true, true, 'none']);
    await page.keyboard.press('w');
    assert.deepEqual(await wand(), [false, false, 'auto']);
    // Held down: three key-down events (two of them repeats), then the release.
    await page.keyboard.down('w');
    await page.keyboard.down('w');
    await page.keyboard.down('w');
    await page.keyboard.up('w');
    assert.deepEqual(await wand(), [true, true, 'none']);
    await page.click('#wand');
    assert.deepEqual(await wand(), [false, false, 'auto']);
    await page.click('#wand');
    assert.deepEqual(await wand(), [true, true, 'none']);
    await page.close();
  });

  test('behind a Korean input method the W and F keys still act, unshifted', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 200);
    // Real key events as the browser gets them from a Korean input method: the key reads the
    // Hangul letter, or "Process" (key code 229) while it composes.
    const cdp = await env.context.newCDPSession(page);
    const press = async (key, code, keyCode, shift = false) => {
      for (const type of ['rawKeyDown', 'keyUp']) {
        await cdp.send('Input.dispatchKeyEvent', { type, key, code, windowsVirtualKeyCode: keyCode, modifiers: shift ? 8 : 0 });
      }
    };
    const wand = () => page.evaluate(() => document.body.classList.contains('wand'));
    await page.evaluate(() => {
      window.__keys = [];
      addEventListener('keydown', (e) => __keys.push(`${e.key} ${e.code}`));
    });
    await press('ㅈ', 'KeyW', 87);
    assert.equal(await wand(), true);
    await press('Process', 'KeyW', 229);
    assert.equal(await wand(), false);
    await press('ㅉ', 'KeyW', 87, true);
    assert.equal(await wand(), false, 'shifted it is another letter');
    assert.equal((await state(page)).mode, 'idle');
    await press('ㄹ', 'KeyF', 70);
    assert.equal((await state(page)).mode, 'feed');
    assert.deepEqual(await page.evaluate(() => __keys), ['ㅈ KeyW', 'Process KeyW', 'ㅉ KeyW', 'ㄹ KeyF']);
    await page.close();
  });

  test('"f" and the feed button put a bowl down wherever the focus is; "F" does not', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 200);
    await page.keyboard.press('Shift+F');
    assert.equal((await state(page)).mode, 'idle');
    await page.keyboard.press('f');
    assert.equal((await state(page)).mode, 'feed');

    const other = await openPage(env.context, env.url);
    await other.click('#gear');
    await other.focus('select[name="coat"]');
    await other.keyboard.press('f');
    assert.equal((await state(other)).mode, 'feed');
    assert.equal(await other.evaluate(() => document.activeElement.name), 'coat');
    await other.close();

    const third = await openPage(env.context, env.url);
    await third.click('#feed');
    assert.equal((await state(third)).mode, 'feed');
    await third.close();
    await page.close();
  });
});

describe('frame loop', () => {
  test('advances the world by the frame step, capped at 0.05 s', async () => {
    const page = await openPage(env.context, env.url);
    assert.equal((await state(page)).now, 0);
    await run(page, 1000);
    const a = (await state(page)).now;
    assert.ok(a > 0.9 && a <= 1.0 + 1e-9, `${a}`);
    // A long pause between two frames: the world moves by one capped step only.
    await page.clock.fastForward(10000);
    const b = (await state(page)).now;
    assert.ok(Math.abs(b - a - 0.05) < 1e-9, `${b - a}`);
    await page.close();
  });

  test('in real frames the clock starts from 0 and never runs back, even when the first frame is stamped early', async (t) => {
    // Observed from outside: every display frame's time stamp beside the moment it was asked
    // for, and the world clock after each frame the page ran, from the display or, while the cat
    // rests, from a timer. Real time: a browser of its own, since a fake clock, once installed,
    // holds every page of its browser context.
    const real = await openBrowser();
    try {
      const page = await real.newPage();
      await page.addInitScript(() => {
        const raf = window.requestAnimationFrame.bind(window);
        const later = window.setTimeout.bind(window);
        window.__frames = [];
        window.requestAnimationFrame = (cb) => {
          const asked = performance.now();
          return raf((stamp) => {
            cb(stamp);
            if (globalThis.cat) window.__frames.push({ early: asked - stamp, now: cat.world.now });
          });
        };
        window.setTimeout = (cb, ms, ...rest) => later((...args) => {
          cb(...args);
          if (globalThis.cat) window.__frames.push({ early: 0, now: cat.world.now });
        }, ms, ...rest);
      });
      await page.goto(env.url);
      await until(page, () => window.__frames?.length >= 30, '30 frames');
      const frames = await page.evaluate(() => window.__frames.slice(0, 30));
      // Chromium stamps a frame with the time it began, often before a script running in it asked.
      t.diagnostic(`first frame stamped ${frames[0].early.toFixed(1)} ms before it was asked for`);
      assert.ok(frames[0].now >= 0 && frames[0].now <= 0.05, `after the first frame: ${frames[0].now}`);
      for (let i = 1; i < frames.length; i++) {
        const step = frames[i].now - frames[i - 1].now;
        assert.ok(step >= 0 && step <= 0.05 + 1e-9, `frame ${i}: step ${step}`);
      }
    } finally {
      await real.dispose();
    }
  });

  test('goes on after a frame that throws, drawing the next frames cleanly', async () => {
    const page = await openPage(env.context, env.url);
    await run(page, 200);
    // A fault in the middle of the cat's drawing, after it saved and moved the context.
    await page.evaluate(() => {
      const draw = cat.draw;
      cat.draw = function (ctx) {
        cat.draw = draw;
        ctx.save();
        ctx.translate(300, -300);
        throw new Error('injected drawing fault');
      };
    });
    await run(page, 500);
    assert.ok(page.errors.some((e) => e.includes('injected drawing fault')), page.errors.join('\n'));
    const s = await state(page);
    assert.ok(s.now > 0.6, `world went on to ${s.now}`);
    const strip = await canvasPixels(page, 0, s.height - TASKBAR, 40, TASKBAR);
    assert.equal(countColour(strip, STRIP), 40 * TASKBAR, 'the strip is where it belongs again');
    const feet = await canvasPixels(page, Math.round(s.x - 60), Math.round(s.groundY - 12), 120, 12);
    assert.ok(countPainted(feet) > 100, 'the cat is drawn on the ground line again');
    await page.close();
  });
});
