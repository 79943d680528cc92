// Soak of the desktop program as shipped (its own binary, no test probe, its rendering as it
// chooses it) on the end-to-end desktop under Xvfb with Mesa's software GL: the pointer keeps
// moving over the screen and every few seconds an entry of the notification-area menu is chosen
// (feed, wand out, wand away). Prints how many times a web process died
// (each death shows as a new web process under the program; must be 0), whether the program is
// still running, and the total PSS of its processes: sampled every 10 s, its growth from the
// five minutes after a 5-minute warm-up to the last five, by their medians (must be under 5 %).
//
// Run by bench/soak.sh (which builds the program and provides the D-Bus session).
//   node bench/soak.mjs BUILD_DIR MINUTES RUN_DIR
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Processes, menuWindows, startDesktop, waitFor, x } from '../host/tests/e2e/xenv.mjs';
import { Program, geometry } from '../host/tests/e2e/program.mjs';
import { memory, processes } from './procstat.mjs';

const build = resolve(process.argv[2] ?? 'build/host');
const minutes = Number(process.argv[3] ?? 30);
const run = resolve(process.argv[4] ?? 'build/soak-run');
mkdirSync(run, { recursive: true });
const WARM_UP = Math.min(5, minutes / 3) * 60e3;
const MENU = ['feed', 'wand', 'settings', 'refit', 'quit'];
const CHOSEN = ['feed', 'wand', 'wand'];  // the wand goes out and away again

async function choose(env, id) {
  const icon = await waitFor('the notification-area icon', async () =>
    (await x(env, 'xdotool', ['search', '--onlyvisible', '--classname', '^tray$']).catch(() => '')).split('\n').filter(Boolean)[0], 10000, 100);
  const g = await geometry(env, icon);
  const before = await menuWindows(env);
  await x(env, 'xdotool', ['mousemove', String(g.x + (g.width >> 1)), String(g.y + (g.height >> 1)), 'click', '1']);
  // Keys go to the menu only once it is open; pressed earlier they would move through a menu
  // that opens later, as far as its last entry (quit).
  const opened = await waitFor('the menu to open', async () => (await menuWindows(env)).some((w) => !before.includes(w)), 20000, 100)
    .catch(() => false);
  if (!opened) {
    await x(env, 'xdotool', ['key', 'Escape']);
    throw new Error(`the menu did not open for ${id}`);
  }
  await x(env, 'xdotool', ['key', '--delay', '40', ...Array(MENU.indexOf(id) + 1).fill('Down'), 'Return']);
}

const procs = new Processes(run);
try {
  const desk = await startDesktop(procs);
  const home = join(run, 'home');
  mkdirSync(home, { recursive: true, mode: 0o700 });
  const program = Program.start(procs, desk, join(build, 'src', 'mirelo'), {
    env: { NO_AT_BRIDGE: '1', XDG_DATA_HOME: home, XDG_CACHE_HOME: home, XDG_CONFIG_HOME: home, XDG_RUNTIME_DIR: home },
  });
  await program.window();
  const webProcesses = new Set();
  const samples = [];  // [ms since start, total PSS MiB]
  const t0 = Date.now();
  let step = 0;
  let nextMenu = t0 + 5000;
  let nextSample = t0;
  while (Date.now() - t0 < minutes * 60e3) {
    if (program.child.exitCode !== null || program.child.signalCode !== null) break;
    const members = processes(program.pid);
    for (const m of members) if (m.name.startsWith('WebKitWebProces')) webProcesses.add(m.pid);
    if (Date.now() >= nextSample) {
      let pss = 0;
      for (const m of members) {
        try { pss += memory(m.pid).pss; } catch { /* ended between the listing and the read */ }
      }
      samples.push([Date.now() - t0, pss]);
      nextSample += 10e3;
    }
    if (Date.now() >= nextMenu) {
      await choose(desk.env, CHOSEN[step++ % CHOSEN.length]).catch((e) => console.error(`menu: ${e.message}`));
      nextMenu = Date.now() + 5000;
    }
    // The pointer wanders over the lower half of the screen, where the cat and the wand are.
    const path = [];
    for (let i = 0; i < 20; i++) {
      const k = step * 20 + i;
      path.push('mousemove', String(100 + (k * 37) % 1080), String(400 + (k * 23) % 350), 'sleep', '0.05');
    }
    await x(desk.env, 'xdotool', path, { timeout: 20000 });
  }
  const alive = program.child.exitCode === null && program.child.signalCode === null;
  if (!alive) console.log(`the program ended: exit code ${program.child.exitCode}, signal ${program.child.signalCode}\n${program.log()}`);
  // The web process's memory swings by a fifth between garbage collections, so a minute's
  // samples are compared only by their mean, and the growth is judged on medians of five minutes.
  const within = (from, to) => samples.filter(([t]) => t >= from && t < to).map(([, p]) => p);
  const mean = (v) => v.reduce((a, b) => a + b, 0) / v.length;
  const median = (v) => [...v].sort((a, b) => a - b)[v.length >> 1];
  const end = samples.at(-1)[0];
  const span = Math.min(5 * 60e3, (end - WARM_UP) / 2);
  const early = median(within(WARM_UP, WARM_UP + span));
  const late = median(within(end - span, end + 1));
  const growth = (late / early - 1) * 100;
  const earlyMinute = mean(within(WARM_UP, WARM_UP + 60e3));
  const lateMinute = mean(within(end - 60e3, end + 1));
  console.log(`soak: ${((Date.now() - t0) / 60e3).toFixed(1)} min, ${step} menu choices, the program ${alive ? 'still running' : 'ENDED'}`);
  console.log(`web-process crashes: ${webProcesses.size - 1} (web processes seen: ${webProcesses.size})`);
  console.log(`PSS of all its processes, median of ${(span / 60e3).toFixed(1)} min: ${early.toFixed(1)} MiB after warm-up, ${late.toFixed(1)} MiB at the end, growth ${growth.toFixed(1)} % (under 5 %: ${growth < 5 ? 'met' : 'NOT met'})`);
  console.log(`PSS, mean of one minute: ${earlyMinute.toFixed(1)} MiB after warm-up, ${lateMinute.toFixed(1)} MiB at the end (${((lateMinute / earlyMinute - 1) * 100).toFixed(1)} %)`);
  console.log(`PSS samples (min, MiB): ${samples.filter((_, i) => i % 6 === 0).map(([t, p]) => `${(t / 60e3).toFixed(0)}:${p.toFixed(0)}`).join(' ')}`);
  if (alive) await program.stop();
} finally {
  await procs.stopAll();
}
