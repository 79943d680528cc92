// Benchmark of the desktop host at rest, under Xvfb with a window manager, a panel and a
// compositor (the end-to-end desktop), with the program's rendering as shipped (the environment
// this runs in is passed on, so MIRELO_RENDERING=gpu measures the other mode): for `seconds`
// (60 by default) each, the cat idling on its own, then held sitting still, then held asleep,
// with the pointer at rest, the CPU time per second and the resident (RSS) and proportional
// (PSS) memory of every process of the program (host, web process, network process), as a ratio
// to the same program showing a page that only clears its full-window canvas every frame,
// measured in the same run one after the other, with the frames each page drew and the X
// server's and compositor's CPU beside them; then the relay's pass latency (median, 99th
// percentile) while the page animates, with the pointer at rest and while it moves. All of it on
// a screen of 1280x800 and again on one of 2560x1440, and at the end the targets: at 1280x800
// the cat held asleep at most 0.05 of the blank page's CPU, held sitting at most 0.20, idling at
// most 0.15; at 2560x1440 each within 1.2 times its cost at 1280x800; at most 200 MB of PSS.
// Last, beside them, the floor under the cat asleep: what the program costs with a page that
// redraws a plain square as often as the cat asleep is drawn.
//
// Run by bench/host-idle.sh (which builds the two programs and provides the D-Bus session).
//   node bench/host-idle.mjs BUILD_DIR [seconds]
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Processes, startDesktop, x } from '../host/tests/e2e/xenv.mjs';
import { Program } from '../host/tests/e2e/program.mjs';
import { HZ, cpuTicks, memory, processes } from './procstat.mjs';
import { holdCat } from './hold.mjs';

const build = resolve(process.argv[2] ?? 'build/host');
const seconds = Number(process.argv[3] ?? 60);
const run = resolve('build', 'bench-host-run');
mkdirSync(run, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const SCREENS = [{ width: 1280, height: 800 }, { width: 2560, height: 1440 }];

function relayPasses(program) {
  return program.ask({ relay: true }, 60000, 'no answer to the relay request');
}
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (us) => (us / 1000).toFixed(2);

const totals = [];
console.log(`rendering: ${process.env.MIRELO_RENDERING || 'as shipped'}`);
// Counts, in the page, the frames it draws: the cat's page skips animation frames while the cat
// rests, so the browser's frame callbacks say little of its drawing. The reference page draws in
// every callback.
const COUNT = {
  cat: "globalThis.drawn = 0; const draw = cat.draw; cat.draw = function (ctx) { drawn++; return draw.call(this, ctx); }; return 0",
  blank: 'globalThis.drawn = 0; (function count() { drawn++; requestAnimationFrame(count); })(); return 0',
};
const hold = (pose) => `${holdCat(pose)}
  drawn = 0;
  return 0`;
// The idling cat's random choices (behaviours, walks, blinks) drawn from a fixed seed from the
// start of its phase on, from the middle of the window: much the same minute in every run and on
// both screens (the frames' timing still shifts which draw a choice gets), where the walks scale
// with the window's width.
const SEEDED = `
  const { setRandom } = await import(new URL('src/cat.js', location.href).href);
  let s = 1;
  setRandom(() => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  });
  cat.x = cat.world.width / 2;
  cat.start('idle');
  drawn = 0;
  return 0`;
// What any page costs the program when it changes as often as the cat asleep and as little: the
// page's own frames stopped, a square of 150 px on the ground in the middle of the window redrawn
// in every 8th run of a timer of 30 a second, and the host told, as the page tells it of its frames.
const FLOOR = `
  window.requestAnimationFrame = () => 0;
  const later = window.setTimeout.bind(window);
  window.setTimeout = () => 0;
  const canvas = document.querySelector('canvas');
  const g = canvas.getContext('2d');
  const word = window.webkit.messageHandlers.damage;
  const k = devicePixelRatio;
  const r = [Math.round((innerWidth / 2 - 75) * k), Math.round((innerHeight - 150) * k), Math.round(150 * k), Math.round(150 * k)];
  let run = 0;
  drawn = 0;
  (function tick() {
    if (run++ % 8 === 0) {
      drawn++;
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(...r);
      g.fillStyle = run % 16 === 1 ? 'rgba(200,120,60,.9)' : 'rgba(60,120,200,.9)';
      g.fillRect(...r);
      word.postMessage([...r, canvas.width, canvas.height]);
    }
    later(tick, 1000 / 30);
  })();
  return 0`;
/** The held phases measured after the idling one: [name in the tables, pose]. */
const HELD = [['sitting', 'sit'], ['asleep', 'sleep']];

/**
 * CPU of `members` and of the X server's processes over `seconds`, with the frames drawn; with
 * `seen`, what the cat does is looked at every 2 s and added to it.
 */
async function measure(p, page, members, server, seen = null) {
  const before = [...members, ...server].map((m) => cpuTicks(m.pid));
  const end = Date.now() + seconds * 1000;
  while (seen && Date.now() < end - 2000) {
    await sleep(2000);
    seen.add(await p.eval("return `${cat.mode}/${cat.gait.target ? 'walking' : cat.poseName}`", { timeout: 60000, page: true }));
  }
  await sleep(end - Date.now());
  const after = [...members, ...server].map((m) => cpuTicks(m.pid));
  const cpu = (i) => (after[i] - before[i]) / HZ / seconds;
  const rows = members.map((m, i) => ({ ...m, cpu: cpu(i), ...memory(m.pid) }));
  rows.server = server.map((m, i) => ({ ...m, cpu: cpu(members.length + i) }));
  rows.fps = (await p.eval('return drawn', { timeout: 60000, page })) / seconds;
  return rows;
}
for (const screen of SCREENS) {
  const size = `${screen.width}x${screen.height}`;
  const procs = new Processes(run);
  try {
    const desk = await startDesktop(procs, screen);
    await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
    const server = [...procs.running.entries()].filter(([, v]) => ['xvfb', 'xcompmgr'].includes(v.name))
      .map(([pid, v]) => ({ pid: String(pid), name: v.name }));
    // One program at a time: running both at once would have them share the X server's time and
    // the pages of their libraries, and each would look cheaper than it is alone.
    const result = {};
    for (const [name, binary] of [['cat', join(build, 'tests/e2e/probe/mirelo')], ['blank', join(build, 'tests/e2e/blank/mirelo')]]) {
      const home = join(run, `${name}-${size}`);
      mkdirSync(home, { recursive: true, mode: 0o700 });
      const p = Program.start(procs, desk, binary, {
        name,
        env: { NO_AT_BRIDGE: '1', XDG_DATA_HOME: home, XDG_CACHE_HOME: home, XDG_RUNTIME_DIR: home },
      });
      await p.window();
      await sleep(8000);  // the page loaded, its images in, the cat settled into idling
      await relayPasses(p);
      await p.eval(COUNT[name], { timeout: 60000, page: name === 'cat' });
      if (name === 'cat') await p.eval(SEEDED, { timeout: 60000, page: true });
      const members = processes(p.pid);
      const seen = name === 'cat' ? new Set() : null;
      const rows = await measure(p, name === 'cat', members, server, seen);
      rows.seen = seen;
      rows.passes = (await relayPasses(p)).sort((a, b) => a - b);
      result[name] = rows;
      if (name === 'cat') {
        for (const [held, pose] of HELD) {
          await p.eval(hold(pose), { timeout: 60000, page: true });
          result[held] = await measure(p, true, members, server);
        }
      }
      if (name === 'cat') {
        // The pointer moving all the time: every pass also emits a cursor event to the page.
        await relayPasses(p);
        const path = [];
        for (let i = 0; i < 600; i++) path.push('mousemove', String(200 + (i * 7) % 800), String(300 + (i * 3) % 300), 'sleep', '0.025');
        await x(desk.env, 'xdotool', path, { timeout: 60000 });
        rows.moving = (await relayPasses(p)).sort((a, b) => a - b);
        rows.events = await p.eval("return probe.events.filter((e) => e[0] === 'pointermove' && !e[3]).length", { timeout: 60000 });
        await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
        await p.eval(FLOOR, { timeout: 60000, page: true });
        result.floor = await measure(p, true, members, server);
      }
      await p.stop();
    }

    console.log(`\n== ${size}: ${seconds} s each, one program at a time, pointer at rest; "cat" idles on its own, "sitting" and "asleep" are held still, "floor" redraws a square as often as "asleep" draws`);
    console.log('program  process               CPU s/s   RSS MiB   PSS MiB');
    const total = {};
    for (const [name, rows] of Object.entries(result)) {
      total[name] = { cpu: 0, rss: 0, pss: 0, fps: rows.fps };
      for (const r of rows) {
        console.log(`${name.padEnd(8)} ${r.name.padEnd(20)} ${r.cpu.toFixed(3).padStart(8)} ${r.rss.toFixed(1).padStart(9)} ${r.pss.toFixed(1).padStart(9)}`);
        for (const k of ['cpu', 'rss', 'pss']) total[name][k] += r[k];
      }
      console.log(`${name.padEnd(8)} ${'all'.padEnd(20)} ${total[name].cpu.toFixed(3).padStart(8)} ${total[name].rss.toFixed(1).padStart(9)} ${total[name].pss.toFixed(1).padStart(9)}   ${rows.fps.toFixed(1)} frames drawn/s, ${(1000 * total[name].cpu / rows.fps).toFixed(1)} ms CPU a frame`);
      console.log(`${name.padEnd(8)} (X server and compositor, not the program's: ${rows.server.map((r) => `${r.name} ${r.cpu.toFixed(3)}`).join(', ')} s/s)`);
    }
    const ratio = (k, of = 'cat') => (total[of][k] / total.blank[k]).toFixed(2);
    console.log(`"cat" seen as: ${[...result.cat.seen].sort().join(', ')}`);
    console.log(`cat / blank: CPU ${ratio('cpu')}, RSS ${ratio('rss')}, PSS ${ratio('pss')}; sitting / blank: CPU ${ratio('cpu', 'sitting')}; asleep / blank: CPU ${ratio('cpu', 'asleep')}`);
    totals.push({ size, ...total });
    for (const name of ['cat', 'blank']) {
      const v = result[name].passes;
      console.log(`relay pass (${name} page, pointer at rest): ${v.length} passes, median ${ms(quantile(v, 0.5))} ms, p99 ${ms(quantile(v, 0.99))} ms`);
    }
    const moving = result.cat.moving;
    console.log(`relay pass (cat page, pointer moving): ${moving.length} passes, median ${ms(quantile(moving, 0.5))} ms, p99 ${ms(quantile(moving, 0.99))} ms; the page saw ${result.cat.events} cursor events`);
  } finally {
    await procs.stopAll();
  }
}

const [small, large] = totals;
const verdict = (ok) => (ok ? 'met' : 'NOT met');
/** The targets at the smaller screen: each state's CPU at most this share of the blank page's. */
const SHARE = { asleep: 0.05, sitting: 0.2, cat: 0.15 };
const GROWTH = 1.2;
const fps = (t) => `${t.fps.toFixed(1)} frames drawn/s`;
console.log('\n== targets (CPU s/s of the whole program; "cat" idles on its own)');
for (const [name, most] of Object.entries(SHARE)) {
  const share = small[name].cpu / small.blank.cpu;
  const growth = large[name].cpu / small[name].cpu;
  console.log(`${name.padEnd(8)} ${small.size}: ${small[name].cpu.toFixed(3)} s/s (${fps(small[name])}) = ${share.toFixed(3)} x blank `
    + `${small.blank.cpu.toFixed(3)} s/s (${fps(small.blank)}), at most ${most}: ${verdict(share <= most)}; `
    + `${large.size}: ${large[name].cpu.toFixed(3)} s/s (${fps(large[name])}) = ${growth.toFixed(2)} x, at most ${GROWTH}: ${verdict(growth <= GROWTH)}`);
}
console.log(`floor    ${small.size}: ${small.floor.cpu.toFixed(3)} s/s (${fps(small.floor)}) = ${(small.floor.cpu / small.blank.cpu).toFixed(3)} x blank; `
  + `${large.size}: ${large.floor.cpu.toFixed(3)} s/s (${fps(large.floor)}): a square redrawn as often as the cat asleep, the pointer relay running`);
for (const t of totals) {
  console.log(`${t.size}: cat PSS ${t.cat.pss.toFixed(0)} MiB (at most 200 MB: ${verdict(t.cat.pss * 1.048576 <= 200)})`);
}
