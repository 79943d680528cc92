// End-to-end tests of the program where its web view is hit at its start: web processes killed
// the moment they appear, before WebKit has taken them in, and a cache directory on a full disk.
// Same desktop as host.test.mjs (Xvfb, openbox, trayer, xcompmgr), run by run.sh inside a D-Bus
// session of their own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { PANEL_HEIGHT, Processes, SCREEN, startDesktop, waitFor, workArea } from './xenv.mjs';
import { Program, programEnv, pageReady, RUN, SHOTS, PROBE_PROGRAM, ownLines } from './program.mjs';
import { foreground, hex, savePng, screenshot } from './pixels.mjs';

const ROOT_COLOUR = hex('#808080');
const SLOW = 10000;

mkdirSync(RUN, { recursive: true });
const procs = new Processes(RUN);
let desk;

before(async () => {
  desk = await startDesktop(procs);
});

after(async () => {
  await procs.stopAll();
});


/**
 * The ids of the program's web processes, read straight from /proc: a process that is killed
 * within a few milliseconds of its start is found in time only this way (pgrep itself takes
 * longer to start).
 */
function webProcesses(pid) {
  const found = [];
  let threads = [];
  try {
    threads = readdirSync(`/proc/${pid}/task`);
  } catch { return found; }
  for (const thread of threads) {
    let children = '';
    try {
      children = readFileSync(`/proc/${pid}/task/${thread}/children`, 'utf8');
    } catch { continue; }
    for (const child of children.split(' ').filter(Boolean)) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('WebKitWebProcess')) found.push(Number(child));
      } catch { /* it ended meanwhile */ }
    }
  }
  return found;
}

/**
 * Kills every web process of the program the moment it appears, until the program ends (or
 * `ms` have passed); resolves with how it ended and the number of processes killed. Processes in
 * `killed` are left alone.
 */
async function killEachWebProcessAtOnce(program, killed = new Set(), ms = 60000) {
  let ended = null;
  program.exited.then((r) => { ended = r; });
  const end = performance.now() + ms;
  while (!ended && performance.now() < end) {
    for (const pid of webProcesses(program.pid)) {
      if (killed.has(pid)) continue;
      try {
        process.kill(pid, 'SIGKILL');
      } catch { /* it ended by itself */ }
      killed.add(pid);
    }
    await new Promise((r) => setTimeout(r, 1));
  }
  assert.ok(ended, `still running ${ms} ms after start, ${killed.size} web processes killed\n${program.log()}`);
  return { ...ended, killed: killed.size };
}

const RECOVERED = ['', ' in 1 s', ' in 2 s', ' in 4 s']
  .map((wait) => `mirelo: the page's process ended (it crashed); loading the page again${wait}`);
const LOST_AT_LAUNCH = 'mirelo: a process of the web view ended as it started, which WebKit cannot recover from; '
  + 'the program ends';
const FIVE_DEATHS = 'mirelo: the page\'s process ended 5 times within a minute; the program ends';

test('web processes killed the moment they appear end the program with 101 and its own line, never by a signal', async () => {
  // Killed before it has sent its process id to WebKit's launcher, a web process takes the
  // program with it; killed after, it is a death like any other, recovered from with the usual
  // back-off until the fifth. Which of the two each kill is depends on the moment.
  const starts = [
    { name: 'the first', before: async () => new Set() },
    {
      // The page runs, its process dies (a death WebKit reports), and the one the recovery starts
      // is killed at once, as is every one after it.
      name: 'the one a recovery starts',
      before: async (program) => {
        await pageReady(program);
        const first = webProcesses(program.pid);
        assert.equal(first.length, 1, `web processes ${first}`);
        process.kill(first[0], 'SIGKILL');
        return new Set(first);
      },
    },
  ];
  for (const [round, start] of [...starts, ...starts].entries()) {
    const program = Program.start(procs, desk, PROBE_PROGRAM, { name: `killed-at-start-${round}`, env: programEnv(RUN, `killed-at-start-${round}`) });
    try {
      const { code, signal, killed } = await killEachWebProcessAtOnce(program, await start.before(program));
      const said = `${start.name} killed at once, ${killed} killed in all:\n${program.log()}`;
      assert.equal(signal, null, `ended by ${signal}; ${said}`);
      assert.equal(code, 101, said);
      const lines = ownLines(program);
      const recovered = lines.length - 1;
      assert.deepEqual(lines.slice(0, -1), RECOVERED.slice(0, recovered), said);
      assert.ok(recovered < 4 ? lines.at(-1) === LOST_AT_LAUNCH : [LOST_AT_LAUNCH, FIVE_DEATHS].includes(lines.at(-1)), said);
    } finally {
      await program.stop();
    }
  }
});

test('with its cache directory on a full disk the cat appears, and the program says once that it draws without the shader cache', async () => {
  const cache = join(RUN, 'full-cache', 'cache');
  mkdirSync(cache, { recursive: true });
  // The disk: a file system in memory of 64 KiB, filled, mounted in a mount namespace that only
  // the program and its web processes see and that ends with them.
  const disk = 'mount -t tmpfs -o size=64k tmpfs "$1" || exit 90; cat /dev/zero > "$1/fill" 2>/dev/null; exec "$2"';
  const program = Program.start(procs, desk, 'unshare', {
    name: 'full-cache',
    env: { ...programEnv(RUN, 'full-cache'), XDG_CACHE_HOME: cache },
    args: ['--mount', '--propagation', 'private', 'sh', '-c', disk, 'sh', cache, PROBE_PROGRAM],
  });
  try {
    await pageReady(program);
    const area = await workArea(desk.env);
    const band = { x: 0, y: area.height - 150, width: SCREEN.width, height: 150 };
    let shot;
    const cat = await waitFor('the cat on the screen', async () => {
      shot = await screenshot(desk.env, SCREEN.width, SCREEN.height);
      const c = foreground(shot, band, ROOT_COLOUR);
      return c.count > 3000 && c;
    }, SLOW, 200);
    await savePng(shot, join(SHOTS, 'host-full-cache.png'), { x: 0, y: area.height - 200, width: SCREEN.width, height: 200 + PANEL_HEIGHT });
    assert.ok(cat.box.height > 40, `the cat's pixels span ${JSON.stringify(cat.box)}`);
    // Said once, and no death of the page's process before the cat was drawn.
    assert.deepEqual(ownLines(program), [
      `mirelo: the shader cache cannot be kept in ${cache}/mesa_shader_cache (its disk has 0 KiB free); drawing goes on without it`,
    ], program.stderr);
  } finally {
    await program.stop();
  }
});
