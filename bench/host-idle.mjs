// Benchmark of the desktop host at rest, under Xvfb with a window manager, a panel and a
// compositor (the end-to-end desktop): for 60 s with the cat idling and the pointer at rest, the
// CPU time per second and the resident (RSS) and proportional (PSS) memory of every process of
// the program (host, web process, network process), as a ratio to the same program showing a page
// that only clears its full-window canvas every frame, both running at once in the same run;
// then the relay's pass latency (median, 99th percentile) while the page animates, with the
// pointer at rest and while it moves.
//
// Run by bench/host-idle.sh (which builds the two programs and provides the D-Bus session).
//   node bench/host-idle.mjs BUILD_DIR [seconds]
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Processes, startDesktop, x } from '../host/tests/e2e/xenv.mjs';
import { Program } from '../host/tests/e2e/program.mjs';

const build = resolve(process.argv[2] ?? 'build/host');
const seconds = Number(process.argv[3] ?? 60);
const run = resolve('build', 'bench-host-run');
mkdirSync(run, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const HZ = 100;  // clock ticks per second of /proc/PID/stat on Linux

// The modes of the web view's rendering to measure: the one asked for (compositing off), and
// the one the program uses by default (compositing on, on one software-rasteriser thread: more
// threads crash Mesa's rasteriser under Xvfb).
const MODES = [
  ['compositing off', { WEBKIT_DISABLE_COMPOSITING_MODE: '1' }],
  ['compositing on', { LP_NUM_THREADS: '0' }],
];

function processes(pid) {
  const children = readdirSync('/proc').filter((p) => /^\d+$/.test(p)).filter((p) => {
    try { return readFileSync(`/proc/${p}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(pid); } catch { return false; }
  });
  const name = (p) => readFileSync(`/proc/${p}/comm`, 'utf8').trim();
  return [String(pid), ...children].map((p) => ({ pid: p, name: name(p) }));
}
function cpuTicks(pid) {
  const f = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return Number(f[11]) + Number(f[12]);  // utime + stime
}
function memory(pid) {
  const rss = Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]);
  const pss = Number(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m)[1]);
  return { rss: rss / 1024, pss: pss / 1024 };  // MiB
}
function relayPasses(program) {
  return new Promise((resolvePasses, reject) => {
    const id = `relay-${Math.random()}`;
    program.pending.set(id, { resolve: resolvePasses, reject });
    program.child.stdin.write(`${JSON.stringify({ id, relay: true })}\n`);
  });
}
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const ms = (us) => (us / 1000).toFixed(2);

const procs = new Processes(run);
try {
  const desk = await startDesktop(procs);
  await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
  for (const [mode, modeEnv] of MODES) {
    const programs = {};
    for (const [name, binary] of [['cat', join(build, 'tests/e2e/probe/mirelo')], ['blank', join(build, 'tests/e2e/blank/mirelo')]]) {
      const home = join(run, `${name}-${mode.replace(/ /g, '-')}`);
      mkdirSync(home, { recursive: true, mode: 0o700 });
      programs[name] = Program.start(procs, desk, binary, {
        name,
        env: { NO_AT_BRIDGE: '1', XDG_DATA_HOME: home, XDG_CACHE_HOME: home, XDG_RUNTIME_DIR: home, ...modeEnv },
      });
    }
    for (const p of Object.values(programs)) await p.window();
    await sleep(8000);  // the page loaded, its images in, the cat settled into idling
    for (const p of Object.values(programs)) await relayPasses(p);

    const before = {};
    const members = {};
    for (const [name, p] of Object.entries(programs)) {
      members[name] = processes(p.pid);
      before[name] = members[name].map((m) => cpuTicks(m.pid));
    }
    const frames0 = await programs.cat.eval('return performance.now()');
    await sleep(seconds * 1000);
    const result = {};
    for (const [name, p] of Object.entries(programs)) {
      result[name] = members[name].map((m, i) => ({
        ...m, cpu: (cpuTicks(m.pid) - before[name][i]) / HZ / seconds, ...memory(m.pid),
      }));
      result[name].passes = (await relayPasses(p)).sort((a, b) => a - b);
    }
    void frames0;

    console.log(`\n== ${mode}: ${seconds} s idle, pointer at rest`);
    console.log('program  process               CPU s/s   RSS MiB   PSS MiB');
    const total = {};
    for (const [name, rows] of Object.entries(result)) {
      total[name] = { cpu: 0, rss: 0, pss: 0 };
      for (const r of rows) {
        console.log(`${name.padEnd(8)} ${r.name.padEnd(20)} ${r.cpu.toFixed(3).padStart(8)} ${r.rss.toFixed(1).padStart(9)} ${r.pss.toFixed(1).padStart(9)}`);
        for (const k of ['cpu', 'rss', 'pss']) total[name][k] += r[k];
      }
      console.log(`${name.padEnd(8)} ${'all'.padEnd(20)} ${total[name].cpu.toFixed(3).padStart(8)} ${total[name].rss.toFixed(1).padStart(9)} ${total[name].pss.toFixed(1).padStart(9)}`);
    }
    const ratio = (k) => (total.cat[k] / total.blank[k]).toFixed(2);
    console.log(`cat / blank: CPU ${ratio('cpu')}, RSS ${ratio('rss')}, PSS ${ratio('pss')}`);
    for (const name of ['cat', 'blank']) {
      const v = result[name].passes;
      console.log(`relay pass (${name} page, pointer at rest): ${v.length} passes, median ${ms(quantile(v, 0.5))} ms, p99 ${ms(quantile(v, 0.99))} ms`);
    }

    // The pointer moving all the time: every pass also emits a cursor event to the page.
    await relayPasses(programs.cat);
    const path = [];
    for (let i = 0; i < 600; i++) path.push('mousemove', String(200 + (i * 7) % 800), String(300 + (i * 3) % 300), 'sleep', '0.025');
    await x(desk.env, 'xdotool', path, { timeout: 60000 });
    const moving = (await relayPasses(programs.cat)).sort((a, b) => a - b);
    const events = await programs.cat.eval("return probe.events.filter((e) => e[0] === 'pointermove' && !e[3]).length");
    console.log(`relay pass (cat page, pointer moving): ${moving.length} passes, median ${ms(quantile(moving, 0.5))} ms, p99 ${ms(quantile(moving, 0.99))} ms; the page saw ${events} cursor events`);
    await x(desk.env, 'xdotool', ['mousemove', '5', '5']);

    for (const p of Object.values(programs)) await p.stop();
  }
} finally {
  await procs.stopAll();
}
