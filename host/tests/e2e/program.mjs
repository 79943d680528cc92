// One running copy of the program under test, on the test desktop: its process, its window, and
// (in the test build) the probe that reads the page's state.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import { x, waitFor } from './xenv.mjs';

/** The repository, the build tree under test, this run's directory and the pictures' directory. */
export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const BUILD = resolve(ROOT, process.env.MIRELO_BUILD ?? 'build/host');
export const RUN = process.env.MIRELO_E2E_RUN ?? join(ROOT, 'build', 'e2e-run');
export const SHOTS = join(ROOT, 'build', 'shots');
/** The test build of the program, with the probe that reads the page's state. */
export const PROBE_PROGRAM = join(BUILD, 'tests', 'e2e', 'probe', 'mirelo');

/** The program's own lines on standard error. */
export const ownLines = (program) => program.stderr.split('\n').filter((l) => l.startsWith('mirelo: '));

/**
 * The environment of one program of a run: its storage, cache, settings and runtime files in a
 * directory of its own under the run's directory, and no accessibility bus.
 */
export function programEnv(run, name, extra = {}) {
  const home = join(run, name);
  mkdirSync(home, { recursive: true, mode: 0o700 });
  return {
    NO_AT_BRIDGE: '1', HOME: home,
    XDG_DATA_HOME: home, XDG_CACHE_HOME: home, XDG_CONFIG_HOME: home, XDG_RUNTIME_DIR: home,
    ...extra,
  };
}

/** Waits until the app's page has run its start-up (the desktop class is set by main.js). */
export async function pageReady(program) {
  await waitFor('the page to start', () => program.eval(
    "return location.protocol === 'app:' && document.body.classList.contains('desktop')"), 15000, 100);
}

export class Program {
  /**
   * Starts `binary` with the desktop's environment. Its standard output is read for the probe's
   * answers; both streams are kept for the failure messages. `args` are for a `binary` that
   * prepares the program's surroundings and then execs it (so that its process is the program's).
   */
  static start(procs, desktop, binary, { name = 'mirelo', env = {}, args = [] } = {}) {
    const p = new Program();
    p.procs = procs;
    p.env = { ...desktop.env, ...env };
    p.child = procs.start(name, binary, args, { env: p.env, pipeStdio: true });
    p.pid = p.child.pid;
    p.stdout = '';
    p.stderr = '';
    p.pending = new Map();
    p.nextId = 1;
    createInterface({ input: p.child.stdout }).on('line', (line) => {
      if (!line.startsWith('probe ')) {
        p.stdout += `${line}\n`;
        return;
      }
      const reply = JSON.parse(line.slice(6));
      const waiter = p.pending.get(reply.id);
      if (!waiter) return;
      p.pending.delete(reply.id);
      if ('error' in reply) waiter.reject(new Error(`page: ${reply.error}`));
      else waiter.resolve(reply.value);
    });
    p.child.stderr.on('data', (d) => { p.stderr += d; });
    p.child.stdin.on('error', () => {});  // a program that ended no longer reads its input
    p.exited = p.child.exited;
    p.exited.then(() => {
      writeFileSync(join(procs.dir, `${name}.out`), p.stdout);
      writeFileSync(join(procs.dir, `${name}.err`), p.stderr);
      for (const w of p.pending.values()) w.reject(new Error(`the program ended\n${p.log()}`));
      p.pending.clear();
    });
    return p;
  }

  log() {
    return `--- stdout\n${this.stdout.slice(-3000)}--- stderr\n${this.stderr.slice(-3000)}`;
  }

  /**
   * Runs `body` (the body of an async function) in the page and resolves with its JSON value.
   * In the probe's own script world unless `page` is set: then in the page's, where the page's
   * globals (the bridge object among them) are.
   */
  eval(body, { page = false, timeout = 15000 } = {}) {
    return this.ask({ js: body, page }, timeout, `no answer from the page within ${timeout} ms to: ${body}`);
  }

  /**
   * Its web view's repaints since the last call: [x, y, width, height, area] of each, the extents
   * of what it repainted and the area of the rectangles that make it up (window pixels); only the
   * probe build of the program answers.
   */
  repaints({ timeout = 15000 } = {}) {
    return this.ask({ repaints: true }, timeout, `no answer within ${timeout} ms to the repaints request`);
  }

  /** Sends the probe one request and resolves with its answer's value. */
  ask(fields, timeout, late) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const t = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(late));
      }, timeout);
      this.pending.set(id, {
        resolve: (v) => { clearTimeout(t); resolve(v); },
        reject: (e) => { clearTimeout(t); reject(e); },
      });
      this.child.stdin.write(`${JSON.stringify({ id, ...fields })}\n`);
    });
  }

  /** The program's top-level window: the largest visible window of its process. */
  async window() {
    return waitFor('the program\'s window', async () => {
      const ids = (await x(this.env, 'xdotool', ['search', '--onlyvisible', '--pid', String(this.pid)])
        .catch(() => '')).split('\n').filter(Boolean);
      let best = null;
      for (const id of ids) {
        const g = await geometry(this.env, id).catch(() => null);
        if (g && g.width > 100 && (!best || g.width * g.height > best.width * best.height)) best = { id, ...g };
      }
      return best?.id;
    }, 15000, 100);
  }

  /** Waits for the process to end; resolves with {code, signal}. */
  async waitExit(ms = 5000) {
    let timer;
    const timeout = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the program did not end within ${ms} ms\n${this.log()}`)), ms);
    });
    try {
      return await Promise.race([this.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }

  stop() { return this.procs.stop(this.child); }
}

/** A window's absolute geometry: {x, y, width, height}. */
export async function geometry(env, id) {
  const out = await x(env, 'xwininfo', ['-id', String(id)]);
  const num = (label) => Number(out.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'),
    width: num('Width'), height: num('Height'), mapped: /IsViewable/.test(out),
  };
}

/** The window's _NET_WM_STATE atoms. */
export async function netWmState(env, id) {
  const out = await x(env, 'xprop', ['-id', String(id), '_NET_WM_STATE']);
  return out.includes('=') ? out.split('=')[1].split(',').map((s) => s.trim()) : [];
}

/** Client windows from bottom to top, as the window manager stacks them (decimal ids). */
export async function stacking(env) {
  const out = await x(env, 'xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
  return (out.split('#')[1] ?? '').split(',').map((s) => parseInt(s.trim(), 16)).filter(Number.isFinite);
}
