// The frame loop draws a frame only when it would look different from the one on the canvas, in
// headless Chromium on the fake clock (animation frames every 16 ms), with a stand-in for
// WebKitGTK's "damage" message handler. A cat held asleep or sitting runs its frames as ever but
// draws few of them; after every frame the canvas holds a whole drawing of the last frame drawn
// (to the tolerance of the partial redraw: exact from the image parts, three steps a channel from
// shapes), and a frame left undrawn differs from the canvas by no more than a drawing moved by
// half a pixel does.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { useBrowser } from './harness.mjs';
import { holdCat, openPage, run } from './page-kit.mjs';

const env = useBrowser({ viewport: { width: 520, height: 300 } });

const HANDLER = `
window.__words = [];
window.webkit = { messageHandlers: { damage: { postMessage: (m) => __words.push(m) } } };
`;

/**
 * Holds the page's cat in a pose (no routine runs again; breathing, tail and blinks go on) and
 * watches every frame from then on. Before each frame runs, the canvas is compared with a whole
 * drawing of the last frame drawn, made on a canvas of its own in the document when that frame
 * was drawn; when the last frame run was not drawn, also with a whole drawing of that frame.
 * `purring`: the cat is stroked all the time.
 */
function watch(page, pose, tolerance, { purring = false } = {}) {
  return page.evaluate(async ({ pose, tolerance, purring }) => {
    const { POSES } = await import('/src/poses.js');
    const main = await import('/src/main.js');
    cat.token = -1;
    cat.timers = [];
    cat.gait.target = null;
    cat.gait.w = 0;
    cat.tw = null;
    cat.P = POSES[pose](cat.m);
    cat.poseName = pose;
    cat.x = cat.world.width / 2;

    const canvas = document.getElementById('c');
    const pageCtx = canvas.getContext('2d');
    const whole = (into) => {
      into.width = canvas.width;
      into.height = canvas.height;
      const ctx = into.getContext('2d', { willReadFrequently: true });
      ctx.setTransform(pageCtx.getTransform());
      main.paintScene(ctx, { world: cat.world, cat, bowl: null, wand: null, strip: null }, null);
      return ctx.getImageData(0, 0, into.width, into.height).data;
    };
    // In the document, unseen: a canvas's text takes its font from the document's language, as
    // the page's canvas does (a canvas outside it would draw the purr heart in another font).
    const inDocument = () => {
      const c = document.createElement('canvas');
      c.style.cssText = 'position: fixed; left: 0; top: 0; visibility: hidden; pointer-events: none';
      document.body.append(c);
      return c;
    };
    const reference = inDocument();
    const scratch = inDocument();
    let drawnPixels = null;
    let drewLast = true;
    const w = {
      ran: 0, drawn: 0, blinks: 0, blinksDrawn: 0, unlike: 0, unlikeAt: null, skippedMost: 0, compared: 0, display: 0,
    };
    // Frames asked of the display (rather than of a timer), by the page's loop or anything else.
    const raf = window.requestAnimationFrame;
    window.requestAnimationFrame = (cb) => {
      w.display++;
      return raf(cb);
    };
    window.__watch = w;
    window.__words.length = 0;

    // Two pixel arrays: how many pixels differ by more than `tolerance` in a channel, and the
    // largest difference of a channel weighted by its pixel's alpha (a nearly clear pixel's
    // colour does not show).
    const compare = (a, b) => {
      let most = 0;
      let over = 0;
      for (let i = 0; i < a.length; i += 4) {
        let far = false;
        for (let c = 0; c < 4; c++) {
          const d = c === 3 ? Math.abs(a[i + 3] - b[i + 3]) : Math.abs(a[i + c] * a[i + 3] - b[i + c] * b[i + 3]) / 255;
          if (d > most) most = d;
          far ||= Math.abs(a[i + c] - b[i + c]) > tolerance;
        }
        if (far) over++;
      }
      return { most, over };
    };
    const check = () => {
      const shown = pageCtx.getImageData(0, 0, canvas.width, canvas.height).data;
      if (drawnPixels) {
        const { over } = compare(shown, drawnPixels);
        w.compared++;
        if (over) {
          w.unlike++;
          w.unlikeAt ??= { frame: w.ran, pixels: over };
        }
      }
      if (!drewLast) w.skippedMost = Math.max(w.skippedMost, compare(shown, whole(scratch)).most);
    };

    const update = cat.update;
    cat.update = function (dt) {
      if (w.ran > 0) check();
      w.ran++;
      drewLast = false;
      // Stroked all the time: the purr heart shows and rises in every frame.
      if (purring) this.world.petting = true;
      update.call(this, dt);
      if (this.st.blink === 0) w.blinks++;
    };
    const draw = cat.draw;
    cat.draw = function (ctx) {
      draw.call(this, ctx);
      if (ctx.canvas !== canvas) return;
      w.drawn++;
      drewLast = true;
      if (this.st.blink === 0) w.blinksDrawn++;
      drawnPixels = whole(reference);
    };
  }, { pose, tolerance, purring });
}

describe('a frame is drawn only when it would look different', () => {
  // [pose, renderer, most frames drawn a second]: at 30 frames a second the breathing, the
  // tail and the blinks of a cat asleep show in a few, those of a cat sitting in about a third.
  const cases = [
    ['sleep', 'image parts', 5],
    ['sit', 'image parts', 12],
    ['sleep', 'shapes', 5],
    ['sit', 'shapes', 12],
  ];
  for (const [pose, renderer, most] of cases) {
    test(`held ${pose === 'sleep' ? 'asleep' : 'sitting'}, ${renderer}`, async () => {
      const shapes = renderer === 'shapes';
      const page = await openPage(env.context, env.url, {
        query: shapes ? '?desktop&shapes' : '?desktop', bridge: true, init: HANDLER, parts: shapes ? undefined : 'wait',
      });
      await run(page, 500);
      await watch(page, pose, shapes ? 3 : 0);
      // Settled into the pose, then watched.
      await run(page, 1000);
      await page.evaluate(() => {
        Object.assign(window.__watch, { ran: 0, drawn: 0, blinks: 0, blinksDrawn: 0, compared: 0, display: 0 });
        window.__words.length = 0;
      });
      const seconds = 8;
      await run(page, seconds * 1000);
      const w = await page.evaluate(() => ({ ...window.__watch, words: window.__words.length }));
      const report = JSON.stringify(w);

      // The frame loop runs as ever; only the drawing is left out.
      assert.ok(w.ran >= 28 * seconds && w.ran <= 33 * seconds, `frames run: ${report}`);
      assert.ok(w.drawn <= most * seconds, `more frames drawn than show a change: ${report}`);
      assert.ok(w.drawn >= seconds / 2, `the breathing cat hardly drawn: ${report}`);
      assert.equal(w.words, w.drawn, `the host is told of each frame drawn and of no other: ${report}`);
      // A display frame, drawn or not, wakes the browser's compositor and the host: a resting
      // cat's frames come from a timer.
      assert.equal(w.display, 0, `display frames asked while the cat rests: ${report}`);
      // A blink shows, unless the eyes are shut in sleep.
      assert.ok(w.blinks > 0, `no blink in ${seconds} s: ${report}`);
      if (pose === 'sit') assert.ok(w.blinksDrawn > 0, `no blink drawn: ${report}`);

      assert.ok(w.compared >= w.ran - 1, report);
      assert.equal(w.unlike, 0, `the canvas is not the last frame drawn: ${report}`);
      // An edge moved by less than half a pixel changes a pixel by less than half of full
      // scale (the canvas places a path's edges in steps of a quarter pixel, hence some
      // leeway); an eye opening or shutting, or a part appearing, by far more.
      assert.ok(w.skippedMost <= 0.7 * 255, `a frame left undrawn looked different: ${report}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

test('a purring cat: every frame drawn is the whole drawing of its frame, purr heart included', async () => {
  const page = await openPage(env.context, env.url, { query: '?desktop', bridge: true, init: HANDLER, parts: 'wait' });
  await run(page, 500);
  await watch(page, 'sit', 0, { purring: true });
  await run(page, 2000);
  const w = await page.evaluate(() => ({ ...window.__watch, purr: cat.st.purr }));
  const report = JSON.stringify(w);
  assert.equal(w.purr, 1, report);
  assert.ok(w.drawn > 30 && w.compared >= w.ran - 1, report);
  assert.equal(w.unlike, 0, `the canvas is not the last frame drawn: ${report}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the wand out with no pointer position yet runs calm frames; the first pointer movement makes them lively', async () => {
  const page = await openPage(env.context, env.url, { query: '?desktop', bridge: true, init: HANDLER });
  await run(page, 300);
  // Held where it is, so that only the wand and the pointer decide the pace.
  await holdCat(page);
  await page.evaluate(() => {
    const raf = window.requestAnimationFrame;
    window.requestAnimationFrame = (cb) => {
      window.__display++;
      return raf(cb);
    };
  });
  /** Frames run in `ms`, and how many of them were asked of the display. */
  const framesIn = async (ms) => {
    await page.evaluate(() => { window.__ran = 0; window.__display = 0; });
    await run(page, ms);
    return page.evaluate(() => [window.__ran, window.__display]);
  };
  await page.evaluate(() => __host.emit('wand'));
  await run(page, 100);
  const [still, stillDisplay] = await framesIn(1000);
  assert.ok(still >= 28 && still <= 33, `${still} frames in 1 s with the wand out and no pointer`);
  assert.equal(stillDisplay, 0, 'calm frames come from a timer');
  await page.mouse.move(200, 150);
  await run(page, 100);
  const [lively, livelyDisplay] = await framesIn(1000);
  assert.ok(lively >= 58, `${lively} frames in 1 s with the wand in hand`);
  assert.ok(livelyDisplay >= 58, `${livelyDisplay} of the frames with the wand in hand asked of the display`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a new look is coloured a little at a time while the old one stays drawn, and worn once all of it is there', async () => {
  const page = await openPage(env.context, env.url, { query: '?desktop', bridge: true, init: HANDLER, parts: 'wait' });
  await run(page, 300);
  const r = await page.evaluate(async () => {
    const { prepareLook } = await import('/src/sprites.js');
    const old = cat.shows().look;
    const set = cat.shows().set;
    const before = set.tinted.size;
    cat.setLook({ ...cat.look, coat: 'black', pattern: 'tabby', ears: 'up' });
    // With no time to spare each call does one step of the work, and the look is not worn yet.
    const steps = [];
    for (let i = 0; i < 5000 && cat.shows().look !== cat.look; i++) {
      cat.wear(0);
      steps.push([set.tinted.size, cat.shows().look === old]);
    }
    // A look made of what is coloured already is worn at once.
    cat.setLook({ ...cat.look, size: 150 });
    cat.wear(0);
    const sameColours = cat.shows().look === cat.look;
    return { before, steps, sameColours, ready: prepareLook(set, cat.look, 0), coat: cat.shows().look.coat };
  });
  const made = r.steps.map(([n]) => n);
  const report = JSON.stringify({ ...r, steps: r.steps.length, made: made.at(-1) });
  // At most one image more in a call, many calls to an image; the old look shown until the last.
  assert.ok(made.at(-1) - r.before >= 15, report);
  assert.ok(made.length > 4 * (made.at(-1) - r.before), report);
  for (let i = 0; i < made.length - 1; i++) {
    assert.ok(made[i] - (i ? made[i - 1] : r.before) <= 1, `call ${i}: ${report}`);
    assert.equal(r.steps[i][1], true, `the old look shown at call ${i}`);
  }
  assert.equal(made.at(-1), made.at(-2), 'the last call finds all there and wears the look');
  assert.equal(r.steps.at(-1)[1], false);
  assert.equal(r.coat, 'black');
  assert.ok(r.sameColours && r.ready, report);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a look chosen in the panel is coloured between frames, and the next frame draws it', async () => {
  const page = await openPage(env.context, env.url, { query: '?desktop', bridge: true, init: HANDLER, parts: 'wait' });
  await run(page, 300);
  await holdCat(page);
  const chosen = await page.evaluate(() => {
    window.__coats = [];
    const draw = cat.draw;
    cat.draw = function (ctx) {
      window.__coats.push(this.shows().look.coat);
      return draw.call(this, ctx);
    };
    for (const [field, value] of [['coat', 'black'], ['pattern', 'tabby']]) {
      const list = document.querySelector(`#panel select[name="${field}"]`);
      list.value = value;
      list.dispatchEvent(new Event('change'));
    }
    return cat.shows().look === cat.look;
  });
  assert.equal(chosen, false, 'not coloured in the change itself');
  await run(page, 1);
  const between = await page.evaluate(() => ({ ran: window.__ran, worn: cat.shows().look === cat.look }));
  assert.equal(between.ran, 0, 'no frame came in the first millisecond after the change');
  assert.equal(between.worn, true, 'worn before the next frame');
  await run(page, 40);
  const coats = await page.evaluate(() => window.__coats);
  assert.ok(coats.length >= 1 && coats.every((c) => c === 'black'), JSON.stringify(coats));
  assert.deepEqual(page.errors, []);
  await page.close();
});
