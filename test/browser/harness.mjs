// Shared plumbing for the browser tests: the real development server on a free loopback port
// and Debian's Chromium driven headless through playwright-core.
import { spawn } from 'node:child_process';
import { mkdtemp, mkdir, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { after, before } from 'node:test';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const WEB = join(ROOT, 'web');
/** Where screenshots and other pictures for people to look at are written. */
export const SHOTS = join(ROOT, 'build', 'shots');

export const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--no-first-run',
];

/** A TCP port that was free a moment ago on 127.0.0.1. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/**
 * Starts web/serve.mjs on a free port and resolves once it printed its address.
 * @returns {Promise<{url: string, port: number, proc: import('node:child_process').ChildProcess, close: () => Promise<void>}>}
 */
export async function startServer() {
  const port = await freePort();
  const proc = spawn(process.execPath, [join(WEB, 'serve.mjs'), String(port)], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  await new Promise((resolve, reject) => {
    let out = '';
    // A server that does not start is stopped: left running, it would keep the test file's
    // process, and the whole run with it, from ever ending.
    const timer = setTimeout(() => {
      proc.kill();
      reject(new Error(`server did not start: ${err}`));
    }, 10000);
    proc.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) { clearTimeout(timer); resolve(); }
    });
    proc.on('exit', (code) => { clearTimeout(timer); reject(new Error(`server exited ${code}: ${err}`)); });
  });
  return {
    url: `http://127.0.0.1:${port}/`,
    port,
    proc,
    close: () => new Promise((resolve) => {
      if (proc.exitCode !== null) return resolve();
      proc.once('exit', () => resolve());
      proc.kill();
    }),
  };
}

/**
 * Launches headless Chromium with a fresh profile.
 * @param {object} [options] extra options for launchPersistentContext (viewport, deviceScaleFactor...)
 * @returns {Promise<import('playwright-core').BrowserContext & {dispose: () => Promise<void>}>}
 */
export async function openBrowser(options = {}) {
  const profile = await mkdtemp(join(tmpdir(), 'mirelo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
    ...options,
  });
  context.dispose = async () => {
    await context.close();
    await rm(profile, { recursive: true, force: true });
  };
  return context;
}

/**
 * Starts the development server and a browser before the tests of a file and closes both after
 * them.
 * @param {object} [browser]  options for openBrowser (viewport, deviceScaleFactor...)
 * @param {(env: {url: string, context: import('playwright-core').BrowserContext}) => Promise<void>} [then]
 *   more set-up on top, in the same hook: the runner starts a file's top-level `before` hooks
 *   together, so a hook of its own would not wait for the browser
 * @returns {{url: string, context: import('playwright-core').BrowserContext}}  filled in once
 *   the tests run: the server's base URL and the browser context (and whatever `then` adds)
 */
export function useBrowser(browser, then) {
  const env = {};
  let server;
  before(async () => {
    server = await startServer();
    env.url = server.url;
    env.context = await openBrowser(browser);
    await then?.(env);
  });
  after(async () => {
    await env.context?.dispose();
    await server?.close();
  });
  return env;
}

/** Makes sure the screenshot folder exists and returns the path of a named PNG in it. */
export async function shotPath(name) {
  await mkdir(SHOTS, { recursive: true });
  return join(SHOTS, name);
}
