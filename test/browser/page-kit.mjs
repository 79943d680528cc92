// Shared plumbing for the tests of the whole page (index.html with src/main.js) in headless
// Chromium against the real development server.
//
// Time: pages opened with `clock` run on the browser's own fake clock (playwright's page.clock):
// it stands still until a test advances it with `run(page, ms)`, which fires the page's real
// animation frames every 16 ms of fake time, with the page's own code in between. Nothing in
// the page is changed for the tests.
export { DEFAULT_LOOK } from './draw-page.mjs';

/** Height of the imitation taskbar, px. */
export const TASKBAR = 48;

/**
 * A fake of the host's bridge object, installed before the page's scripts run. It records the
 * handlers the page registers and the commands it invokes, and lets a test emit host events.
 */
const FAKE_BRIDGE = `
(() => {
  const handlers = {};
  const calls = [];
  const order = [];
  window.shellBridge = {
    listen(name, handler) {
      (handlers[name] ??= []).push(handler);
      order.push('listen ' + name);
      return Promise.resolve();
    },
    invoke(name, args) {
      calls.push({ name, args });
      order.push('invoke ' + name + ' ' + JSON.stringify(args));
      return Promise.resolve(null);
    },
  };
  // Kept apart from shellBridge so that the page sees only the two operations of the real one.
  window.__host = {
    emit(name, payload) { for (const h of handlers[name] ?? []) h(payload); },
    listened: () => Object.keys(handlers).sort(),
    calls: () => calls.slice(),
    // Listens and invocations as the host would receive them, in order.
    order: () => order.slice(),
  };
})();
`;

/**
 * Opens the page in a new tab.
 * @param {import('playwright-core').BrowserContext} context
 * @param {string} base  the server's base URL, ending in "/"
 * @param {object} [o]
 * @param {string} [o.query]  the query string, with its "?"
 * @param {boolean} [o.clock]  run on the fake clock, standing still until `run` (default true)
 * @param {boolean} [o.bridge]  install the fake host bridge
 * @param {string|null} [o.stored]  text to put under "mirelo.look" before the page starts;
 *   null clears the entry; undefined leaves storage as it is
 * @param {'wait'|'block'} [o.parts]  wait until both part sets have arrived, or refuse the part
 *   images so that every cat stays on shapes; by default they arrive whenever they do
 * @param {string} [o.init]  a script of the test's own, run before the page's scripts
 * @returns {Promise<import('playwright-core').Page & {errors: string[]}>}  `errors` collects
 *   uncaught page errors and console errors other than missing files
 */
export async function openPage(context, base, { query = '', clock = true, bridge = false, stored, parts, init } = {}) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) page.errors.push(m.text());
  });
  if (stored !== undefined) {
    // Same origin as the page, without starting it.
    await page.goto(`${base}styles.html`);
    await page.evaluate((text) => {
      if (text === null) localStorage.removeItem('mirelo.look');
      else localStorage.setItem('mirelo.look', text);
    }, stored);
  }
  if (parts === 'block') await page.route('**/assets/parts/**', (route) => route.abort());
  if (bridge) await page.addInitScript(FAKE_BRIDGE);
  if (init) await page.addInitScript(init);
  if (clock) {
    // Installed running; paused well ahead, before the page exists, so no frame has run yet.
    await page.clock.install({ time: 1_000_000 });
    await page.clock.pauseAt(1_100_000);
  }
  await page.goto(`${base}${query}`);
  await until(page, () => globalThis.cat !== undefined, 'the page to make its cat');
  if (parts === 'wait') await until(page, () => Object.keys(cat.world.parts).length === 2, 'both part sets');
  return page;
}

/**
 * Waits in real time until fn (evaluated in the page) is true. Polled from here: the page's own
 * timers and frames stand still on the fake clock.
 */
export async function until(page, fn, what, arg, seconds = 30) {
  for (const end = performance.now() + seconds * 1000; performance.now() < end;) {
    if (await page.evaluate(fn, arg)) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`timed out waiting for ${what}; page errors: ${(page.errors ?? []).join(' | ')}`);
}

/** Advances the fake clock by ms, running every animation frame due in that time. */
export async function run(page, ms) {
  await page.clock.runFor(ms);
}

/** Runs frames until fn (evaluated in the page) is true or `limit` ms of page time pass. */
export async function runUntil(page, fn, arg, { step = 100, limit = 60000 } = {}) {
  for (let t = 0; t <= limit; t += step) {
    if (await page.evaluate(fn, arg)) return t;
    await run(page, step);
  }
  return -1;
}

/**
 * Holds the page's cat where it is, in its pose, the living details of every frame going on (no
 * routine runs again), and counts the frames run from then on in the page's `__ran`.
 */
export function holdCat(page) {
  return page.evaluate(() => {
    cat.token = -1;
    cat.timers = [];
    cat.gait.target = null;
    cat.gait.w = 0;
    window.__ran = 0;
    const update = cat.update;
    cat.update = function (dt) {
      window.__ran++;
      return update.call(this, dt);
    };
  });
}

/** A snapshot of the page's cat and world. */
export function state(page) {
  return page.evaluate(() => {
    const w = cat.world;
    return {
      x: cat.x, S: cat.S, facing: cat.facing, mode: cat.mode, pose: cat.poseName, air: cat.air,
      purr: cat.st.purr, look: { ...cat.look },
      width: w.width, height: w.height, groundY: w.groundY, now: w.now, mouse: w.mouse, toy: w.toy,
      toyMoved: w.toyMoved, petting: w.petting, head: cat.headWorld(),
    };
  });
}

/**
 * RGBA bytes of a rectangle of the page's canvas, in device pixels.
 * @returns {Promise<{w: number, h: number, data: number[]}>}
 */
export async function canvasPixels(page, x, y, w, h) {
  const data = await page.evaluate(([x, y, w, h]) => {
    const c = document.getElementById('c');
    return Array.from(c.getContext('2d').getImageData(x, y, w, h).data);
  }, [x, y, w, h]);
  return { w, h, data };
}

/** Number of pixels in an RGBA block within `tol` of a colour (and opaque enough when asked). */
export function countColour({ data }, [r, g, b, a], tol = 2) {
  let n = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - r) <= tol && Math.abs(data[i + 1] - g) <= tol && Math.abs(data[i + 2] - b) <= tol
      && (a === undefined || Math.abs(data[i + 3] - a) <= tol)) n++;
  }
  return n;
}

/** Columns of an RGBA block that hold at least one pixel of a colour. */
export function columnsWith({ w, data }, rgb, tol = 2) {
  const cols = new Set();
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    if (data[i + 3] > 200 && Math.abs(r - rgb[0]) <= tol && Math.abs(g - rgb[1]) <= tol && Math.abs(b - rgb[2]) <= tol) {
      cols.add((i / 4) % w);
    }
  }
  return [...cols].sort((a, b) => a - b);
}

/** Number of pixels with any coverage in an RGBA block. */
export function countPainted({ data }) {
  let n = 0;
  for (let i = 3; i < data.length; i += 4) if (data[i] > 0) n++;
  return n;
}
