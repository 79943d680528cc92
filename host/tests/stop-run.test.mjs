// What the runners of the end-to-end tests and the benchmarks stop after a crashed run: only the
// processes that still carry the run's mark, never another process that has come to hold an id
// the run wrote down. Run by CTest (host/tests/CMakeLists.txt) with node --test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const STOP_RUN = join(ROOT, 'host', 'tests', 'stop-run.sh');

/** A process of its own that lives until stopped, started with exactly `env`. */
function sleeper(t, env) {
  const child = spawn('sleep', ['300'], { env: { PATH: process.env.PATH, ...env }, stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  return child.pid;
}

/**
 * Whether `pid` still runs. A process with a SIGKILL pending, or ended and not yet reaped by its
 * parent, counts as ended: kill(2) returns before its target has run to its end.
 */
function alive(pid) {
  let status;
  try {
    status = readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return false;
  }
  if (/^State:\s+[ZX]/m.test(status)) return false;
  const pending = [...status.matchAll(/^(?:SigPnd|ShdPnd):\s+([0-9a-f]+)$/gm)];
  return !pending.some(([, mask]) => BigInt(`0x${mask}`) & (1n << 8n));
}

function tempDir(t) {
  const dir = mkdtempSync(join(tmpdir(), 'mirelo-stop-run-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('the guard stops the processes that carry the run\'s mark and no other', (t) => {
  const run = join(tempDir(t), 'run');
  mkdirSync(run);
  // An id of a process that has ended: reused by nobody, or by anybody, it gets no signal.
  const ended = spawnSync('true').pid;
  const cases = [
    { what: 'a process of the run', env: { MIRELO_E2E_RUN: run }, stopped: true },
    { what: 'another process at an id the run wrote down', env: {}, stopped: false },
    { what: 'a process of another run whose directory starts alike', env: { MIRELO_E2E_RUN: `${run}-2` }, stopped: false },
    { what: 'a process of a run in a directory inside this one', env: { MIRELO_E2E_RUN: join(run, 'inner') }, stopped: false },
    { what: 'a process that names the run under another variable', env: { OTHER: `MIRELO_E2E_RUN=${run}` }, stopped: false },
  ].map((c) => ({ ...c, pid: sleeper(t, c.env) }));
  writeFileSync(join(run, 'pids'), `${ended}\n${cases.map((c) => c.pid).join('\n')}\n\n`);

  const r = spawnSync('sh', [STOP_RUN, run], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  for (const c of cases) assert.equal(alive(c.pid), !c.stopped, c.what);
});

test('the guard does nothing for a run that wrote no ids down', (t) => {
  const r = spawnSync('sh', [STOP_RUN, join(tempDir(t), 'never-started')], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stderr, '');
});

// The benchmarks' scripts, run in a copy of the project's layout with stand-ins for the build
// and for the benchmark itself: the stand-in leaves a process of its own behind and writes down,
// besides its id, the id of a process that is none of the run's (as a reused id would be), then
// fails as a crashed run does.
const STANDIN_CMAKE = '#!/bin/sh\nexit 0\n';
const STANDIN_BENCHMARK = `#!/bin/sh
mkdir -p "$STANDIN_RUN"
sleep 300 </dev/null >/dev/null 2>&1 &
echo $! > "$STANDIN_RUN/left-behind"
echo "$FOREIGN_PID" >> "$STANDIN_RUN/pids"
echo $! >> "$STANDIN_RUN/pids"
exit 1
`;

for (const { script, run } of [
  { script: 'host-idle.sh', run: 'build/bench-host-run' },
  { script: 'soak.sh', run: 'build/soak-run' },
]) {
  test(`bench/${script} stops what its run left behind and not a process that reused one of its ids`, async (t) => {
    const tree = tempDir(t);
    for (const file of [`bench/${script}`, 'host/tests/stop-run.sh']) {
      mkdirSync(dirname(join(tree, file)), { recursive: true });
      copyFileSync(join(ROOT, file), join(tree, file));
    }
    mkdirSync(join(tree, 'build'));
    const bin = join(tree, 'standin-bin');
    mkdirSync(bin);
    writeFileSync(join(bin, 'cmake'), STANDIN_CMAKE, { mode: 0o755 });
    writeFileSync(join(bin, 'dbus-run-session'), STANDIN_BENCHMARK, { mode: 0o755 });
    const foreign = sleeper(t, {});
    const r = spawnSync('sh', [join(tree, 'bench', script)], {
      env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, STANDIN_RUN: join(tree, run), FOREIGN_PID: String(foreign) },
      stdio: 'ignore',
    });
    assert.notEqual(r.status, 0, 'the stand-in benchmark failed, and so does the script');
    const leftFile = join(tree, run, 'left-behind');
    assert.ok(existsSync(leftFile), 'the stand-in benchmark ran');
    const left = Number(readFileSync(leftFile, 'utf8'));
    assert.equal(alive(left), false, 'the process the run left behind was stopped');
    assert.equal(alive(foreign), true, 'the process at a reused id was left alone');
  });
}
