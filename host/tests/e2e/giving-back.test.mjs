// End-to-end tests of the moments when the program could keep the desktop from the user: the
// looks panel chosen from the menu when no page can show it (before the page listens, while a
// dead page waits for its reload), and quitting; and the name the window goes by. Same desktop
// as host.test.mjs (Xvfb, openbox, trayer, xcompmgr), run by run.sh inside a D-Bus session of
// its own.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Processes, menuWindows, startDesktop, waitFor, x } from './xenv.mjs';
import { Program, geometry, programEnv, pageReady, RUN, PROBE_PROGRAM, ownLines } from './program.mjs';

// An upper bound for what the desktop or the page does in reply: every wait ends as soon as its
// condition holds.
const SLOW = 10000;
// The menu of the notification-area icon, in order; the separator takes no key press.
const MENU = ['feed', 'wand', 'settings', 'refit', 'quit'];

mkdirSync(RUN, { recursive: true });
const procs = new Processes(RUN);
let desk;

before(async () => {
  desk = await startDesktop(procs);
});

after(async () => {
  await procs.stopAll();
});

const panelOpen = (program) => program.eval("return document.getElementById('panel').classList.contains('open')");

/** The program's web processes (their process ids, as text). */
async function webProcesses(program) {
  return (await x(desk.env, 'pgrep', ['-P', String(program.pid), '-f', 'WebKitWebProcess']).catch(() => ''))
    .split('\n').filter(Boolean);
}

/** The program's own lines on standard error, and everybody else's. */
const foreign = (program) => program.stderr.split('\n').filter((l) => l && !l.startsWith('mirelo: ') && !l.startsWith('probe: '));

/**
 * Opens the notification-area icon's menu with a click and moves to entry `id` with the keyboard;
 * resolves with `choose()`, which presses Return and waits for the menu to close.
 */
async function openMenuAt(id) {
  const icon = await waitFor('the notification-area icon', async () =>
    (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--classname', '^tray$']).catch(() => '')).split('\n').filter(Boolean)[0], SLOW, 100);
  const g = await geometry(desk.env, icon);
  const before = await menuWindows(desk.env);
  await x(desk.env, 'xdotool', ['mousemove', String(g.x + (g.width >> 1)), String(g.y + (g.height >> 1)), 'click', '1']);
  const menu = await waitFor('the menu to open', async () => (await menuWindows(desk.env)).find((w) => !before.includes(w)), SLOW, 50);
  await x(desk.env, 'xdotool', ['key', '--delay', '40', ...Array(MENU.indexOf(id) + 1).fill('Down')]);
  return async () => {
    await x(desk.env, 'xdotool', ['key', 'Return']);
    await waitFor('the menu to close', async () => !(await menuWindows(desk.env)).includes(menu), SLOW, 20);
  };
}

/** A plain X window (xev) that counts the presses it receives. */
async function windowBeneath(name, r) {
  const xev = procs.start(name, 'xev', ['-geometry', `${r.width}x${r.height}+${r.x}+${r.y}`, '-name', name, '-event', 'button'], { env: desk.env });
  await waitFor(`the window ${name}`, async () =>
    (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]).catch(() => '')).trim(), SLOW, 100);
  return {
    presses: () => (readFileSync(join(RUN, `${name}.log`), 'utf8').match(/^ButtonPress event/gm) ?? []).length,
    centre: [r.x + (r.width >> 1), r.y + (r.height >> 1)],
    close: () => procs.stop(xev),
  };
}

/** Clicks the middle of `beneath` and waits for the press to arrive there. */
async function clickReaches(beneath, what) {
  const presses = beneath.presses();
  await x(desk.env, 'xdotool', ['mousemove', ...beneath.centre.map(String), 'click', '1']);
  await waitFor(`the press to reach the window beneath ${what}`, () => beneath.presses() === presses + 1, SLOW, 30);
}

/** Moves the pointer until the page hears it: the page's listeners are registered. */
async function pageListens(program) {
  let step = 0;
  await waitFor('the page to hear the pointer', async () => {
    const at = [600 + 10 * (step++ % 2), 150];
    await x(desk.env, 'xdotool', ['mousemove', String(at[0]), String(at[1])]);
    const events = await program.eval('return probe.events.slice(-20)');
    return events.some(([type, ex, ey]) => type === 'pointermove' && ex === at[0] && ey === at[1]);
  }, SLOW, 150);
}

describe('the looks panel chosen when no page can show it', () => {
  let program;
  let win;
  let beneath;

  before(async () => {
    // Every document of the page holds its bridge until the test lets it go.
    program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'unheard', env: programEnv(RUN, 'unheard', { MIRELO_PROBE_HOLD_BRIDGE: '1' }) });
    win = Number(await program.window());
    await pageReady(program);
    beneath = await windowBeneath('beneath-panel', { x: 300, y: 200, width: 500, height: 300 });
  });

  after(async () => {
    if (beneath) await beneath.close();
    if (program) await program.stop();
  });

  test('the window goes by the name 미렐로', async () => {
    const env = { ...desk.env, LC_ALL: 'C.UTF-8' };
    assert.match(await x(env, 'xprop', ['-id', String(win), '_NET_WM_NAME']), /^_NET_WM_NAME\(UTF8_STRING\) = "미렐로"$/m);
    assert.match(await x(env, 'xprop', ['-id', String(win), 'WM_NAME']), /^WM_NAME\([A-Z_]+\) = "미렐로"$/m);
  });

  test('before the page listens, the window stays click-through and the panel shut', async () => {
    const choose = await openMenuAt('settings');
    await choose();
    await clickReaches(beneath, 'after the menu choice');
    // The page now listens: the choice made before was lost, as it may be, and left nothing open.
    await program.eval('return __probeRelease()', { page: true });
    await pageListens(program);
    assert.equal(await panelOpen(program), false);
    await clickReaches(beneath, 'once the page listens');
    // A choice now opens the panel, and the window takes the clicks on it.
    const again = await openMenuAt('settings');
    await again();
    await waitFor('the panel to open', () => panelOpen(program), SLOW, 50);
    await program.eval("document.getElementById('done').click(); return true");
    await waitFor('the panel to close', async () => !(await panelOpen(program)), SLOW, 50);
    await clickReaches(beneath, 'after the panel closed');
  });

  test('while a dead page waits for its reload, the window stays click-through and the panel shut', async () => {
    // A first death is answered at once, a second within a minute a second later.
    let last = null;
    for (let death = 1; death <= 2; death++) {
      const pid = await waitFor('a web process running the page', async () => {
        const now = await webProcesses(program);
        return now.length === 1 && now[0] !== last && now[0];
      }, 15000, 20);
      await pageReady(program);
      await program.eval('return __probeRelease()', { page: true });
      await pageListens(program);
      const said = ownLines(program).length;
      // The menu is open at the entry when the page dies, so the choice comes within the wait.
      const choose = death === 2 ? await openMenuAt('settings') : null;
      process.kill(Number(pid), 'SIGKILL');
      last = pid;
      await waitFor('the program to say the page died', () => ownLines(program).length > said, SLOW, 10);
      if (!choose) continue;
      assert.match(ownLines(program).at(-1), /loading the page again in 1 s$/);
      await choose();
      await clickReaches(beneath, 'while the page waits for its reload');
      assert.deepEqual(await webProcesses(program), [], 'the page was loaded again before the click');
    }
    // The page comes back, with its panel shut and the window click-through.
    await waitFor('the page to come back', async () => {
      const now = await webProcesses(program);
      return now.length === 1 && now[0] !== last;
    }, 15000, 50);
    await pageReady(program);
    await program.eval('return __probeRelease()', { page: true });
    await pageListens(program);
    assert.equal(await panelOpen(program), false);
    await clickReaches(beneath, 'once the page is back');
  });

  test('quit with the panel open ends the program with 0, its web processes with it, and says nothing', async () => {
    const choose = await openMenuAt('settings');
    await choose();
    await waitFor('the panel to open', () => panelOpen(program), SLOW, 50);
    const children = (await x(desk.env, 'pgrep', ['-P', String(program.pid)])).split('\n').filter(Boolean).map(Number);
    const said = foreign(program).length;
    const quit = await openMenuAt('quit');
    await quit();
    const { code, signal } = await program.waitExit(SLOW);
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, program.log());
    await waitFor('the web processes to end', () => children.every((pid) => {
      try { process.kill(pid, 0); return false; } catch { return true; }
    }), SLOW, 100);
    // Taking the icon, the window and its web view away leaves no complaint of the toolkits.
    assert.deepEqual(foreign(program).slice(said), []);
    program = null;
  });
});
