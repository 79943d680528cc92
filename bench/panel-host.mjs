// The looks panel in the desktop program (the probe build, as shipped otherwise) under Xvfb with a
// window manager, a panel and a compositor, on a screen of 1280x800, the cat held sitting. First with the looks panel closed, then open (the window taking input, as the menu's
// "settings" leaves it):
//  - the program's CPU (host, web and network processes) over `seconds`, and the spacing of the
//    frames the page ran meanwhile (median and longest);
//  - changes in the panel's lists, each to a look the page has not coloured yet: the time from the
//    change to the first frame drawn in the new look, and the longest spacing of frames in the
//    1.5 s after the change;
//  - with the panel open, clicks on the window: the time from the start of xdotool's click to the
//    page's pointerdown (xdotool's own start-up included).
// Then the targets: a new look drawn within 0.4 s of the choice with the panel open, no frame
// spacing over 50 ms, the CPU with the panel open at most twice that with it closed. The machine's
// load average is printed beside each phase: on a shared machine the figures follow it.
//
// Run by bench/panel-host.sh (which builds the program and provides the D-Bus session).
//   node bench/panel-host.mjs BUILD_DIR [seconds] [RUN_DIR]
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Processes, startDesktop, x } from '../host/tests/e2e/xenv.mjs';
import { holdCat } from './hold.mjs';
import { Program } from '../host/tests/e2e/program.mjs';
import { HZ, cpuTicks, processes } from './procstat.mjs';

const build = resolve(process.argv[2] ?? 'build/host');
const seconds = Number(process.argv[3] ?? 20);
const run = resolve(process.argv[4] ?? join('build', 'bench-panel-run'));
mkdirSync(run, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const loadavg = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

const SHOWN_LIMIT = 400;
const FRAME_LIMIT = 50;
const CPU_RATIO = 2;

// Each phase its own looks, none coloured before in the run: coat and pattern anew, and the other
// hair length, whose part set colours every piece.
const CHANGES = {
  closed: [
    { coat: 'gray', pattern: 'tabby' }, { coat: 'black', pattern: 'tuxedo' }, { hair: 'short' },
    { coat: 'cheese', pattern: 'patches' }, { coat: 'cream', pattern: 'solid' }, { hair: 'long' },
  ],
  open: [
    { coat: 'gray', pattern: 'patches' }, { coat: 'black', pattern: 'tabby' }, { hair: 'short' },
    { coat: 'cheese', pattern: 'tuxedo' }, { coat: 'cream', pattern: 'tabby' }, { hair: 'long' },
  ],
};

// In the page: the time of every frame run (each updates the cat) and of every drawing, with
// whether it showed the cat's own look.
const INSTRUMENT = `
  globalThis.bench = { runs: [], draws: [], worn: null };
  const update = cat.update;
  cat.update = function (dt) { bench.runs.push(performance.now()); return update.call(this, dt); };
  const draw = cat.draw;
  cat.draw = function (ctx) {
    const worn = this.shows().look === this.look;
    bench.draws.push(performance.now());
    if (worn) bench.worn?.(performance.now());
    return draw.call(this, ctx);
  };
  return 0`;
// The cat held sitting: the same rest in both phases, where an idling cat may walk in one and
// sleep in the other.
const HOLD = `${holdCat('sit')}
  bench.runs = [];
  bench.draws = [];
  return 0`;
// Frame spacings (ms) of the runs from `from` on, the last run before it included.
const SPACINGS = `
  const spacings = (from) => {
    const r = bench.runs;
    let i = r.findIndex((t) => t >= from);
    if (i < 0) return [];
    const out = [];
    for (i = Math.max(1, i); i < r.length; i++) out.push(r[i] - r[i - 1]);
    return out;
  };`;
const change = (look) => `${SPACINGS}
  const t0 = performance.now();
  const shown = new Promise((resolve) => { bench.worn = (t) => { bench.worn = null; resolve(t - t0); }; });
  for (const [field, value] of Object.entries(${JSON.stringify(look)})) {
    const list = document.querySelector('#panel select[name="' + field + '"]');
    list.value = value;
    list.dispatchEvent(new Event('change'));
  }
  const event = performance.now() - t0;
  const ms = await Promise.race([shown, new Promise((r) => setTimeout(() => r(null), 10000))]);
  await new Promise((r) => setTimeout(r, Math.max(0, t0 + 1500 - performance.now())));
  return { event, shown: ms, longest: Math.max(0, ...spacings(t0)) };`;

const procs = new Processes(run);
const rows = {};
try {
  const desk = await startDesktop(procs, { width: 1280, height: 800 });
  await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
  const home = join(run, 'home');
  mkdirSync(home, { recursive: true, mode: 0o700 });
  const p = Program.start(procs, desk, join(build, 'tests/e2e/probe/mirelo'), {
    env: { NO_AT_BRIDGE: '1', XDG_DATA_HOME: home, XDG_CACHE_HOME: home, XDG_RUNTIME_DIR: home },
  });
  await p.window();
  const page = (body, timeout = 60000) => p.eval(body, { timeout, page: true });
  for (let i = 0; !(await page('return Object.keys(cat.world.parts).length === 2').catch(() => false)); i++) {
    if (i === 100) throw new Error('the part images did not load');
    await sleep(200);
  }
  await sleep(3000);  // the first look coloured, the cat settled
  await page(INSTRUMENT);
  const members = processes(p.pid);

  for (const phase of ['closed', 'open']) {
    const row = { load: [loadavg()] };
    if (phase === 'open') {
      // The panel as the menu's "settings" opens it: shown, and the window taking input.
      await page("document.getElementById('gear').click(); await shellBridge.invoke('set_interactive', { on: true }); return 0");
      await sleep(1000);
    }
    await page(HOLD);
    const before = members.map((m) => cpuTicks(m.pid));
    const t0 = await page('return performance.now()');
    await sleep(seconds * 1000);
    const after = members.map((m) => cpuTicks(m.pid));
    row.cpu = after.reduce((sum, t, i) => sum + t - before[i], 0) / HZ / seconds;
    const frames = await page(`${SPACINGS} return { s: spacings(${t0}), drawn: bench.draws.filter((t) => t >= ${t0}).length };`);
    const sorted = frames.s.sort((a, b) => a - b);
    row.median = quantile(sorted, 0.5);
    row.longest = sorted.at(-1);
    row.runs = sorted.length / seconds;
    row.drawn = frames.drawn / seconds;
    row.load.push(loadavg());

    row.changes = [];
    for (const look of CHANGES[phase]) {
      row.changes.push({ look, ...(await page(change(look))) });
      await sleep(500);
    }
    row.load.push(loadavg());

    if (phase === 'open') {
      row.clicks = [];
      for (let i = 0; i < 10; i++) {
        const at = [String(80 + 20 * i), '80'];
        await x(desk.env, 'xdotool', ['mousemove', ...at]);
        await sleep(300);
        const sent = Date.now();
        await x(desk.env, 'xdotool', ['click', '1']);
        await sleep(400);
        const got = await p.eval(`return [performance.timeOrigin, probe.events.filter((e) => e[0] === 'pointerdown' && e[3]).map((e) => e[4])]`);
        const last = got[1].at(-1);
        row.clicks.push(last === undefined ? null : got[0] + last - sent);
      }
      await page("document.getElementById('done').click(); return 0");
    }
    rows[phase] = row;
  }
  await p.stop();
} finally {
  await procs.stopAll();
}

const f = (v, d = 1) => (v === null || v === undefined ? '-' : v.toFixed(d));
console.log(`the looks panel in the program, 1280x800, the cat held sitting, ${seconds} s a phase`);
for (const [phase, r] of Object.entries(rows)) {
  console.log(`\n== panel ${phase} (load average ${r.load.join(' -> ')})`);
  console.log(`CPU ${r.cpu.toFixed(3)} s/s; frames run ${r.runs.toFixed(1)}/s, drawn ${r.drawn.toFixed(1)}/s; spacing median ${f(r.median)} ms, longest ${f(r.longest)} ms`);
  console.log('change                                  event ms  new look drawn after ms  longest spacing ms');
  for (const c of r.changes) {
    console.log(`${JSON.stringify(c.look).padEnd(38)} ${f(c.event).padStart(9)} ${f(c.shown).padStart(24)} ${f(c.longest).padStart(19)}`);
  }
  if (r.clicks) console.log(`click to the page's pointerdown, ms: ${r.clicks.map((v) => f(v, 0)).join(' ')}`);
}
const { closed, open } = rows;
const verdict = (ok) => (ok ? 'met' : 'NOT met');
const slowest = Math.max(...open.changes.map((c) => c.shown ?? Infinity));
const longest = Math.max(open.longest, closed.longest, ...open.changes.map((c) => c.longest), ...closed.changes.map((c) => c.longest));
console.log('\n== targets');
console.log(`new look drawn with the panel open: slowest ${f(slowest)} ms, at most ${SHOWN_LIMIT}: ${verdict(slowest <= SHOWN_LIMIT)}`);
console.log(`longest frame spacing: ${f(longest)} ms, at most ${FRAME_LIMIT}: ${verdict(longest <= FRAME_LIMIT)}`);
console.log(`CPU open / closed: ${open.cpu.toFixed(3)} / ${closed.cpu.toFixed(3)} = ${(open.cpu / closed.cpu).toFixed(2)}, at most ${CPU_RATIO}: ${verdict(open.cpu <= CPU_RATIO * closed.cpu)}`);
