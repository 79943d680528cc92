// A desktop for the end-to-end tests: Xvfb, a window manager (openbox), a panel that reserves a
// strip at the bottom and holds the notification area (trayer), a compositor (xcompmgr) so that
// transparent windows are shown as such, and the X tools that read and drive it.
//
// Every process is started here and stopped here by its process id; each id is also written to
// the pid file, so the caller (run.sh) can stop whatever is left if this process itself dies.
import { spawn, execFile } from 'node:child_process';
import { appendFileSync, existsSync, openSync, closeSync } from 'node:fs';
import { join } from 'node:path';

export const SCREEN = { width: 1280, height: 800 };
export const PANEL_HEIGHT = 40;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Runs an X tool to its end; resolves with its standard output, rejects on a non-zero exit. */
export function x(env, cmd, args, { encoding = 'utf8', timeout = 10000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(cmd, args, { env, encoding, timeout, maxBuffer: 64 << 20 }, (err, stdout, stderr) => {
      if (err) reject(new Error(`${cmd} ${args.join(' ')}: ${err.message} ${stderr}`));
      else resolve(stdout);
    });
  });
}

/** Polls `probe` until it returns something other than undefined/false, or throws after `ms`. */
export async function waitFor(what, probe, ms = 10000, every = 50) {
  // The monotonic clock: the machine's wall clock was seen to jump 35 s ahead within a test.
  const end = performance.now() + ms;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last !== undefined && last !== false && last !== null) return last;
    } catch (e) {
      last = e;
    }
    if (performance.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what} (last: ${last})`);
    await sleep(every);
  }
}

/**
 * Processes this run started, each stopped by its own id. A child's exit is recorded so that
 * stopping an already ended process does nothing.
 */
export class Processes {
  constructor(dir) {
    this.dir = dir;
    this.pidFile = join(dir, 'pids');
    this.running = new Map();  // pid -> { name, exited: Promise<{code, signal}> }
  }

  /** Starts `cmd`; its standard output and error go to DIR/NAME.log unless piped. */
  start(name, cmd, args, { env, stdio, pipeStdio = false } = {}) {
    let log = null;
    if (!pipeStdio) log = openSync(join(this.dir, `${name}.log`), 'w');
    const child = spawn(cmd, args, {
      env,
      stdio: stdio ?? (pipeStdio ? ['pipe', 'pipe', 'pipe'] : ['ignore', log, log]),
    });
    if (log !== null) closeSync(log);
    if (child.pid === undefined) throw new Error(`${cmd} did not start`);
    appendFileSync(this.pidFile, `${child.pid}\n`);
    const exited = new Promise((resolve) => {
      child.on('exit', (code, signal) => {
        this.running.delete(child.pid);
        resolve({ code, signal });
      });
    });
    this.running.set(child.pid, { name, child, exited });
    child.exited = exited;
    return child;
  }

  /** Sends SIGTERM to one process, then SIGKILL if it has not ended after `graceMs`. */
  async stop(child, graceMs = 3000) {
    if (!this.running.has(child.pid)) return child.exited;
    child.kill('SIGTERM');
    const t = setTimeout(() => { if (this.running.has(child.pid)) child.kill('SIGKILL'); }, graceMs);
    const r = await child.exited;
    clearTimeout(t);
    return r;
  }

  /** Stops everything still running, the last started first. */
  async stopAll() {
    const all = [...this.running.values()].reverse();
    for (const p of all) await this.stop(p.child);
  }
}

/** The root window's _NET_WORKAREA for the first desktop: {x, y, width, height}. */
/** Mapped override-redirect windows of some size (open menus). */
export async function menuWindows(env) {
  const out = await x(env, 'xwininfo', ['-root', '-children']);
  const ids = [...out.matchAll(/^\s+(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+/gm)]
    .filter((m) => +m[2] > 60 && +m[3] > 60).map((m) => m[1]);
  const open = [];
  for (const id of ids) {
    const info = await x(env, 'xwininfo', ['-id', id]).catch(() => '');
    if (/Override Redirect State: yes/.test(info) && /IsViewable/.test(info)) open.push(id);
  }
  return open;
}

export async function workArea(env) {
  const out = await x(env, 'xprop', ['-root', '_NET_WORKAREA']);
  const m = out.match(/=\s*(-?\d+),\s*(-?\d+),\s*(\d+),\s*(\d+)/);
  if (!m) throw new Error(`no work area: ${out.trim()}`);
  return { x: +m[1], y: +m[2], width: +m[3], height: +m[4] };
}

/**
 * Starts the whole desktop on a screen of `screen` pixels. Resolves with { env, display,
 * startPanel(), stopPanel(), startCompositor(), stopCompositor() } once the window manager runs,
 * the panel has reserved its strip and the compositor is up.
 */
export async function startDesktop(procs, screen = SCREEN) {
  // A display number of our own: Xvfb refuses one whose lock file exists, and then we try the
  // next. (Its -displayfd choice starts at :0, which other programs on a shared machine expect.)
  let number = null;
  for (let n = 100 + Math.floor(Math.random() * 400), tries = 0; number === null; n++, tries++) {
    if (tries === 20) throw new Error('no free X display');
    if (existsSync(`/tmp/.X${n}-lock`)) continue;
    const xvfb = procs.start('xvfb', 'Xvfb', [
      `:${n}`, '-screen', '0', `${screen.width}x${screen.height}x24`,
      '-nolisten', 'tcp', '-noreset', '+extension', 'COMPOSITE',
    ]);
    let ended = false;
    xvfb.exited.then(() => { ended = true; });
    const state = await waitFor('Xvfb', () => (ended ? 'ended' : existsSync(`/tmp/.X11-unix/X${n}`) && 'up'));
    if (state === 'up') number = n;
  }
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  // The program refuses a Wayland session: these tests run it on their own X display whatever
  // session they were started from.
  delete env.WAYLAND_DISPLAY;
  delete env.XDG_SESSION_TYPE;

  // openbox claims the screen (_NET_SUPPORTING_WM_CHECK) before it has taken in the windows
  // already there, and a window that asks to be mapped in between is never mapped: trayer's
  // panel then stayed unmapped, with no strip, in about half the starts on a loaded machine.
  // Its start-up command runs once it manages windows.
  const ready = join(procs.dir, `openbox-ready-${number}`);
  procs.start('openbox', 'openbox', ['--sm-disable', '--startup', `touch ${ready}`], { env });
  await waitFor('the window manager', () => existsSync(ready));

  let panel = null;
  const startPanel = async () => {
    panel = procs.start('trayer', 'trayer', [
      '--edge', 'bottom', '--align', 'right', '--widthtype', 'percent', '--width', '100',
      '--height', String(PANEL_HEIGHT), '--SetDockType', 'true', '--SetPartialStrut', 'true',
      '--transparent', 'false', '--tint', '0x333333', '--iconspacing', '4',
    ], { env });
    await waitFor('the panel to reserve its strip', async () =>
      (await workArea(env)).height === screen.height - PANEL_HEIGHT);
  };
  const stopPanel = async () => {
    if (panel) await procs.stop(panel);
    panel = null;
  };
  await startPanel();

  let compositor = null;
  const startCompositor = async () => {
    compositor = procs.start('xcompmgr', 'xcompmgr', [], { env });
    await waitFor('the compositor', async () => /"xcompmgr"/.test(await x(env, 'xwininfo', ['-root', '-children'])));
  };
  const stopCompositor = async () => {
    if (compositor) await procs.stop(compositor);
    compositor = null;
    // Gone once nobody holds the screen's compositing-manager selection any more.
    await waitFor('the compositor to end', async () => !/"xcompmgr"/.test(await x(env, 'xwininfo', ['-root', '-children'])));
  };
  await startCompositor();
  return { env, display, startPanel, stopPanel, startCompositor, stopCompositor, panel: () => panel };
}
