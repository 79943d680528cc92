// End-to-end tests of how the program starts on desktops that are not ready for it: no compositing
// manager yet, a notification area whose icon cannot be written to a file, and what it says on
// its standard streams while it starts. Same desktop as host.test.mjs (Xvfb, openbox, trayer,
// xcompmgr), run by run.sh inside a D-Bus session of its own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PANEL_HEIGHT, Processes, SCREEN, menuWindows, startDesktop, waitFor, workArea, x } from './xenv.mjs';
import { Program, geometry, programEnv, pageReady, RUN, SHOTS, PROBE_PROGRAM } from './program.mjs';
import { foreground, hex, savePng, screenshot } from './pixels.mjs';
import { startXfcePanel } from './statusnotifier.mjs';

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

/** The cat as the screen shows it: its pixels in the 150 px above the work area's bottom edge. */
async function catOnScreen(name) {
  const area = await workArea(desk.env);
  const shot = await screenshot(desk.env, SCREEN.width, SCREEN.height);
  await savePng(shot, join(SHOTS, `${name}.png`), { x: 0, y: area.height - 200, width: SCREEN.width, height: 200 + PANEL_HEIGHT });
  return foreground(shot, { x: 0, y: area.height - 150, width: SCREEN.width, height: 150 }, ROOT_COLOUR);
}

// The program's own lines on standard error begin with its name; GTK's, GLib's and WebKit's
// warnings do not.
const foreign = (stderr) => stderr.split('\n').filter((l) => l && !l.startsWith('mirelo: '));

test('started before the compositing manager, the cat first shows where a normal start puts it', async () => {
  await desk.stopCompositor();
  let program;
  try {
    program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'late-compositor', env: programEnv(RUN, 'late-compositor') });
    await pageReady(program);
    // The hidden window's page has the work area's size from its start: the cat is placed by it.
    const area = await workArea(desk.env);
    assert.deepEqual(await program.eval('return [innerWidth, innerHeight]'), [area.width, area.height]);
  } finally {
    await desk.startCompositor();
  }
  try {
    const win = await program.window();
    const g = await geometry(desk.env, win);
    const area = await workArea(desk.env);
    assert.deepEqual([g.x, g.y, g.width, g.height], [area.x, area.y, area.width, area.height]);
    // Shown: the whole cat stands within the screen, not cut by its left edge.
    const cat = await waitFor('the cat on the screen', async () => {
      const c = await catOnScreen('host-late-compositor');
      return c.count > 3000 && c;
    }, SLOW, 200);
    assert.ok(cat.box.x > 0 && cat.box.x + cat.box.width < SCREEN.width, `the cat spans ${cat.box.x}..${cat.box.x + cat.box.width}`);
    // Where a normal start puts it: about the middle, less what it may have walked since.
    const middle = cat.box.x + cat.box.width / 2;
    assert.ok(Math.abs(middle - area.width / 2) < area.width / 4, `the cat's middle at ${middle} of ${area.width}`);
    // Held back, laid out and shown: nothing but the program's own word on the wait.
    assert.deepEqual(foreign(program.stderr), []);
  } finally {
    await program.stop();
  }
});

test('starting again and again, standard error holds the program\'s own lines only', async () => {
  const seen = [];
  for (let i = 0; i < 6; i++) {
    const program = Program.start(procs, desk, PROBE_PROGRAM, { name: `restart-${i}`, env: programEnv(RUN, `restart-${i}`) });
    try {
      await program.window();
      await pageReady(program);
      // Started through to its end: the icon in the tray, both part sets in the page and drawn.
      await waitFor('the icon in the tray', async () => (await x(desk.env, 'xdotool',
        ['search', '--all', '--onlyvisible', '--pid', String(program.pid), '--classname', '^tray$']).catch(() => '')).trim(), SLOW, 100);
      await waitFor('both part sets', () => program.eval('return Object.keys(cat.world.parts).length === 2', { page: true }), SLOW, 100);
      await program.repaints();
      await waitFor('a repaint after the part sets came in', async () => (await program.repaints()).length > 0, SLOW, 50);
    } finally {
      await program.stop();
    }
    seen.push(...foreign(program.stderr).map((l) => `start ${i}: ${l}`));
  }
  assert.deepEqual(seen, []);
});

test('when the icon cannot be written for a StatusNotifier panel, the program keeps running with its icon in the X tray', async () => {
  await desk.stopPanel();
  let xfce = null;
  let program = null;
  try {
    xfce = await startXfcePanel(procs, desk.env, RUN);
    // A home that cannot be written (a path beneath a plain file: not even root can create it)
    // and no runtime directory: nowhere the icon's image could be saved.
    const blocked = join(RUN, 'not-a-directory');
    writeFileSync(blocked, '');
    const home = join(blocked, 'home');
    const env = { ...programEnv(RUN, 'unwritable'), HOME: home, XDG_DATA_HOME: home, XDG_CACHE_HOME: home, XDG_CONFIG_HOME: home, XDG_RUNTIME_DIR: '' };
    program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'unwritable', env });
    const exited = program.exited.then(({ code }) => code);
    const up = await Promise.race([program.window().then(() => 'up'), exited]);
    assert.equal(up, 'up', `the program ended with ${up}\n${program.log()}`);
    await pageReady(program);
    // The panel's tray embeds the X tray icon, and its menu works.
    const icon = await waitFor('the icon in the X tray', async () =>
      (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--classname', '^tray$']).catch(() => '')).split('\n').filter(Boolean)[0], SLOW, 100);
    const g = await geometry(desk.env, icon);
    assert.ok(g.y >= SCREEN.height - PANEL_HEIGHT, `the icon at ${g.x},${g.y}`);
    const before = await menuWindows(desk.env);
    await x(desk.env, 'xdotool', ['mousemove', String(g.x + (g.width >> 1)), String(g.y + (g.height >> 1)), 'click', '1']);
    await waitFor('the menu to open', async () => (await menuWindows(desk.env)).find((w) => !before.includes(w)), SLOW, 50);
    // The fifth entry that takes a key press: 종료.
    await x(desk.env, 'xdotool', ['key', '--delay', '40', 'Down', 'Down', 'Down', 'Down', 'Down', 'Return']);
    const { code } = await program.waitExit(SLOW);
    assert.equal(code, 0, program.log());
    assert.match(program.stderr, /^mirelo: .*icon.*X system tray/m);
    program = null;
  } finally {
    if (program) await program.stop();
    if (xfce) await xfce.stop();
    await desk.startPanel();
  }
});
