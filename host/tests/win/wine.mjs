// What the end-to-end tests under wine share: wine sessions on the test desktop, and a run of a
// Windows program whose stand-in writes a log and reads commands from an inbox.
import { spawn } from 'node:child_process';
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { waitFor } from '../e2e/xenv.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
export const winPath = (p) => `Z:${p.replaceAll('/', '\\')}`;

/** Runs a wine tool with no stdio of ours: wine's own processes outlive it and would hold pipes. */
export function quiet(env, cmd, args) {
  return new Promise((resolve) => {
    const child = spawn(cmd, args, { env, stdio: 'ignore' });
    child.on('exit', (code) => resolve(code));
  });
}

/** A fresh wine session on the desktop: registry values set first, then a persistent server. */
export async function startWine(env, registry) {
  await quiet(env, 'wineserver', ['-k']);
  await quiet(env, 'wineserver', ['-w']);
  await quiet(env, 'wineserver', ['-p']);
  await quiet(env, 'wineboot', ['-i']);
  for (const [key, name, type, data] of registry) {
    assert.equal(await quiet(env, 'wine', ['reg', 'add', key, '/v', name, '/t', type, '/d', data, '/f']), 0);
  }
  // Registry values such as the DPI are read when a session starts.
  await quiet(env, 'wineserver', ['-k']);
  await quiet(env, 'wineserver', ['-w']);
  await quiet(env, 'wineserver', ['-p']);
  await quiet(env, 'wineboot', []);
}

export const FONT_LINK = ['HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink', 'Tahoma',
  'REG_MULTI_SZ', 'NotoSansCJK-Regular.ttc,Noto Sans CJK KR'];
export const DPI = (dpi) => ['HKCU\\Control Panel\\Desktop', 'LogPixels', 'REG_DWORD', String(dpi)];

/**
 * Starts `exe` under wine as NAME in RUN: its stand-in's log and inbox are files named by the
 * variables `logVar` and `inboxVar`; standard output and error go to RUN/NAME.log.
 */
export function startProgram(procs, run, env, { name, exe, logVar, inboxVar, extra = {} }) {
  const log = join(run, `${name}.standin.log`);
  const inbox = join(run, `${name}.inbox`);
  writeFileSync(log, '');
  writeFileSync(inbox, '');
  const child = procs.start(name, 'wine', [exe], {
    env: { ...env, [logVar]: winPath(log), [inboxVar]: winPath(inbox), ...extra },
  });
  const lines = () => readFileSync(log, 'utf8').split('\n').filter(Boolean);
  return {
    child,
    lines,
    output: () => readFileSync(join(run, `${name}.log`), 'utf8'),
    post: (message) => appendFileSync(inbox, `${message}\n`),
    waitLine: (what, re, from = 0, ms = 8000) =>
      waitFor(what, () => lines().slice(from).find((l) => re.test(l)) ?? false, ms),
  };
}

/** The program's exit, or {code: 'still running'} after `ms`. */
export async function exitOf(program, ms = 15000) {
  return Promise.race([program.child.exited, sleep(ms).then(() => ({ code: 'still running' }))]);
}
