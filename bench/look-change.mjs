// What a change in the looks panel costs the frames, in headless Chromium with the real page:
//
//  1. In the running page (1280 × 800, density 1, real time), a series of changes made through
//     the panel's lists, each to a coat, pattern, hair, ears or face the page has not coloured
//     yet: for each, the time the change itself took (its event), the longest animation frame in
//     the 1.5 s after it, and how many frames went by until the cat showed the new look.
//  2. Beside it, what colouring one whole look at once costs (every part image of a long-haired
//     look, made afresh in one go): the stall a frame would take if the look were coloured in
//     the frame that first draws it.
//
// Usage: node bench/look-change.mjs [changes, default 13]
//
// The target: no frame after a change in the panel, and no change itself, longer than 50 ms.
import { openBrowser, startServer } from '../test/browser/harness.mjs';
import { FRAME_TIMER } from './frame-timer.mjs';

const CHANGES = Number(process.argv[2] ?? 13);
const LIMIT = 50;

// Looks that differ from each other and from the default in what has to be coloured anew; first
// no change at all, which shows what the frames take on this machine anyway.
const SERIES = [
  {}, { coat: 'gray', pattern: 'tabby' }, { coat: 'black', pattern: 'tuxedo' }, { hair: 'short' },
  { coat: 'cheese', pattern: 'patches' }, { ears: 'up' }, { face: 'flat' }, { coat: 'cream' },
  { pattern: 'solid', hair: 'long' }, { coat: 'white', pattern: 'tabby' }, { ears: 'fold' },
  { coat: 'gray', pattern: 'patches' }, { coat: 'black', pattern: 'solid', face: 'normal' },
];

const server = await startServer();
const context = await openBrowser();
try {
  const page = await context.newPage();
  await page.addInitScript(FRAME_TIMER);
  await page.goto(`${server.url}?desktop`);
  await page.waitForFunction(() => globalThis.cat && Object.keys(cat.world.parts).length === 2, null, { timeout: 30000 });
  await page.waitForTimeout(2000);

  const rows = [];
  for (let i = 0; i < CHANGES; i++) {
    const change = SERIES[i % SERIES.length];
    rows.push(await page.evaluate(async (change) => {
      const t0 = performance.now();
      for (const [field, value] of Object.entries(change)) {
        const list = document.querySelector(`#panel select[name="${field}"]`);
        list.value = value;
        list.dispatchEvent(new Event('change'));
      }
      const event = performance.now() - t0;
      let frames = 0;
      let shown = null;
      const start = window.__frames.length;
      while (performance.now() - t0 < 1500) {
        await new Promise((r) => requestAnimationFrame(r));
        frames++;
        if (shown === null && cat.shows().look === cat.look) shown = frames;
      }
      const after = window.__frames.slice(start).map(([, ms]) => ms);
      return { change, event, longest: Math.max(...after), shown };
    }, change));
  }

  const once = await page.evaluate(async () => {
    const sp = await import('/src/sprites.js');
    const set = cat.world.parts.long;
    const out = [];
    for (const look of [{ coat: 'gray', pattern: 'tabby' }, { coat: 'cream', pattern: 'solid' }]) {
      const fresh = { ...set, tinted: new Map() };
      const full = { ...cat.look, ...look, hair: 'long' };
      const t0 = performance.now();
      sp.prepareLook(fresh, full, Infinity);
      out.push({ look, ms: performance.now() - t0 });
    }
    return out;
  });

  console.log('changes in the panel, page 1280 x 800, real time:');
  console.log('change                                   event ms  longest frame ms  frames until worn');
  for (const r of rows) {
    console.log(`${JSON.stringify(r.change).padEnd(40)} ${r.event.toFixed(1).padStart(8)} ${r.longest.toFixed(1).padStart(17)} ${String(r.shown).padStart(18)}`);
  }
  const worst = Math.max(...rows.map((r) => Math.max(r.event, r.longest)));
  console.log(`longest stall after a change: ${worst.toFixed(1)} ms (at most ${LIMIT}: ${worst <= LIMIT ? 'met' : 'NOT met'})`);
  for (const o of once) console.log(`a whole long-haired look coloured at once, ${JSON.stringify(o.look)}: ${o.ms.toFixed(1)} ms`);
} finally {
  await context.dispose();
  await server.close();
}
