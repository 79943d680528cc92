// What the living page costs the machine: the CPU time of all of headless Chromium's processes
// while it shows the page with the cat going about its day (idling, walking, fed once), as a
// ratio to the same browser showing a page that only clears a full-window canvas every frame,
// both measured in the same run, in alternating phases. As context, the page's script time per
// animation frame (median and 99th percentile).
//
// Usage: node bench/page-cpu.mjs [seconds per phase, default 30] [pairs of phases, default 2]
//
// Window 1920 × 1080 at density 1. Real time, real frames: nothing is driven. CPU time comes
// from /proc for the browser's whole process tree (user + system, reaped children included),
// so other load on the machine does not count, but it can slow the browser's own work.
// The script time per frame is measured by wrapping requestAnimationFrame and setTimeout before
// the page's scripts run; the page itself is the real one from the development server.
import { readdirSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS, startServer } from '../test/browser/harness.mjs';
import { FRAME_TIMER } from './frame-timer.mjs';

const PHASE_S = Number(process.argv[2] ?? 30);
const PAIRS = Number(process.argv[3] ?? 2);
const TICK = 100; // clock ticks per second of /proc times (getconf CLK_TCK on Linux)

const BASELINE = `<!doctype html><meta charset="utf-8"><title>baseline</title>
<style>html, body { margin: 0; height: 100%; overflow: hidden; } canvas { position: fixed; inset: 0; }</style>
<canvas id="c"></canvas>
<script>
const c = document.getElementById('c');
const ctx = c.getContext('2d');
c.width = innerWidth; c.height = innerHeight;
function frame() { ctx.clearRect(0, 0, c.width, c.height); requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script>`;

/** Total CPU seconds of a process tree, from /proc: every process under root, root included. */
function treeCpu(root) {
  const parent = new Map();
  const times = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // After the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14)
    parent.set(Number(name), Number(f[1]));
    times.set(Number(name), Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]));
  }
  let total = 0;
  for (const [pid, t] of times) {
    for (let p = pid; p > 1; p = parent.get(p)) {
      if (p === root) {
        total += t;
        break;
      }
      if (!parent.has(p)) break;
    }
  }
  return total / TICK;
}

/** The browser's main process: the one started with this profile. */
function browserPid(profile) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (cmd.includes(`--user-data-dir=${profile}`) && !cmd.some((a) => a.startsWith('--type='))) return Number(name);
    } catch { /* gone */ }
  }
  throw new Error('browser process not found');
}

function quantile(sorted, q) {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

const server = await startServer();
const profile = await mkdtemp(join(tmpdir(), 'mirelo-bench-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  args: CHROMIUM_ARGS,
  viewport: { width: 1920, height: 1080 },
});
await context.route(`${server.url}bench-baseline.html`, (route) => route.fulfill({ contentType: 'text/html', body: BASELINE }));
await context.addInitScript(FRAME_TIMER);
const root = browserPid(profile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Shows one page for a phase; returns CPU seconds per second and the frame times. */
async function phase(url, during) {
  const page = await context.newPage();
  await page.goto(url);
  if (url === server.url) {
    await page.waitForFunction(() => Object.keys(cat.world.parts).length === 2, null, { timeout: 30000 });
    // Marks the frames that draw: most frames of a resting cat run the world and draw nothing.
    await page.evaluate(() => {
      const draw = cat.draw;
      cat.draw = function (ctx) {
        window.__drew = true;
        return draw.call(this, ctx);
      };
    });
  }
  await sleep(2000); // settle: first decode, tinting, compilation
  await page.evaluate(() => { window.__frames = []; });
  const c0 = treeCpu(root);
  const t0 = performance.now();
  await during(page);
  const rest = PHASE_S * 1000 - (performance.now() - t0);
  if (rest > 0) await sleep(rest);
  const seconds = (performance.now() - t0) / 1000;
  const cpu = (treeCpu(root) - c0) / seconds;
  const frames = await page.evaluate(() => window.__frames.map(([, ms, drew]) => ({ ms, drew })));
  await page.close();
  return { cpu, frames, seconds };
}

const results = { base: [], cat: [] };
const catFrames = [];
const baseFrames = [];
const modes = new Set();
for (let i = 0; i < PAIRS; i++) {
  const b = await phase(`${server.url}bench-baseline.html`, async () => {});
  results.base.push(b);
  baseFrames.push(...b.frames.map((f) => f.ms));
  const c = await phase(server.url, async (page) => {
    // Idle for a quarter of the phase, then a bowl: the cat walks to it and eats; then idles on.
    const start = performance.now();
    let fed = false;
    while (performance.now() - start < PHASE_S * 950) {
      if (!fed && performance.now() - start > PHASE_S * 250) {
        await page.keyboard.press('f');
        fed = true;
      }
      modes.add(await page.evaluate(() => `${cat.mode}/${cat.gait.target ? 'walking' : cat.poseName}`));
      await sleep(500);
    }
  });
  results.cat.push(c);
  catFrames.push(...c.frames);
  console.log(`pair ${i + 1}: baseline ${b.cpu.toFixed(3)} CPU s/s (${b.frames.length} frames), cat ${c.cpu.toFixed(3)} CPU s/s (${c.frames.length} frames)`);
}

const mean = (list) => list.reduce((a, r) => a + r.cpu * r.seconds, 0) / list.reduce((a, r) => a + r.seconds, 0);
const base = mean(results.base);
const live = mean(results.cat);
const sortedCat = catFrames.map((f) => f.ms).sort((a, b) => a - b);
const sortedDrawn = catFrames.filter((f) => f.drew).map((f) => f.ms).sort((a, b) => a - b);
const sortedBase = baseFrames.slice().sort((a, b) => a - b);
const catSeconds = results.cat.reduce((a, r) => a + r.seconds, 0);
console.log(`\nwindow 1920x1080, ${PAIRS} x ${PHASE_S} s per page, cat seen as: ${[...modes].sort().join(', ')}`);
console.log(`CPU, all browser processes: baseline ${base.toFixed(3)} s/s, living cat ${live.toFixed(3)} s/s, ratio ${(live / base).toFixed(2)}`);
console.log(`cat page frames: ${catFrames.length} (${(catFrames.length / catSeconds).toFixed(1)} per s); script time per frame: median ${quantile(sortedCat, 0.5).toFixed(3)} ms, p99 ${quantile(sortedCat, 0.99).toFixed(3)} ms, max ${sortedCat.at(-1).toFixed(3)} ms`);
console.log(`cat page frames drawn: ${sortedDrawn.length} (${(sortedDrawn.length / catSeconds).toFixed(1)} per s); script time per frame drawn: median ${quantile(sortedDrawn, 0.5).toFixed(3)} ms, p99 ${quantile(sortedDrawn, 0.99).toFixed(3)} ms`);
console.log(`baseline frames: ${baseFrames.length}; script time per frame: median ${quantile(sortedBase, 0.5).toFixed(3)} ms, p99 ${quantile(sortedBase, 0.99).toFixed(3)} ms`);

await context.close();
await rm(profile, { recursive: true, force: true });
await server.close();
