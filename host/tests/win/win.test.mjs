// The Windows backend's Win32 half end to end: the test build of the program with the stand-in
// web view (standin_web_host.cpp), under wine on the Xvfb desktop (openbox, a trayer panel that
// reserves 40 px at the bottom and holds the notification area, xcompmgr). The stand-in writes
// what reaches the page side to a log; the tests drive the tray menu with the mouse.
//
// Wine 8 differs from Windows in ways these tests name as known exceptions rather than failures:
// a click on a drawn pixel of a layered window is not passed through at the X level (only the
// transparent pixels are); the work area is read once per wine session (so the desktop is up
// before wine starts); SetProcessDpiAwarenessContext fails (the manifest declares awareness);
// there is one monitor only; focus moves are unreliable (menus are driven by mouse, never keys).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Processes, PANEL_HEIGHT, SCREEN, startDesktop, waitFor, workArea, x } from '../e2e/xenv.mjs';
import * as wine from './wine.mjs';

const EXE = process.env.MIRELO_STANDIN;
const RUN = process.env.MIRELO_E2E_RUN;
const SHOTS = join(RUN, '..', 'shots');
const { sleep, exitOf, FONT_LINK, DPI } = wine;

const procs = new Processes(RUN);
let env;

const quiet = (cmd, args) => wine.quiet(env, cmd, args);
const startWine = (registry) => wine.startWine(env, registry);

/** One run of the program: its log, its inbox and its process. */
const startProgram = (name, extra = {}) => wine.startProgram(procs, RUN, env,
  { name, exe: EXE, logVar: 'MIRELO_STANDIN_LOG', inboxVar: 'MIRELO_STANDIN_INBOX', extra });

// ---- X helpers ----------------------------------------------------------------------------------

async function geometry(wid) {
  const out = await x(env, 'xwininfo', ['-id', wid]);
  const n = (re) => +out.match(re)[1];
  return { x: n(/Absolute upper-left X:\s+(-?\d+)/), y: n(/Absolute upper-left Y:\s+(-?\d+)/),
    width: n(/Width:\s+(\d+)/), height: n(/Height:\s+(\d+)/), viewable: /IsViewable/.test(out) };
}

/** The program's viewable X windows, with their geometry. */
async function programWindows() {
  const out = await x(env, 'xdotool', ['search', '--onlyvisible', '--classname', 'mirelo_standin.exe']).catch(() => '');
  const found = [];
  for (const wid of out.trim().split('\n').filter(Boolean)) {
    const g = await geometry(wid).catch(() => null);
    if (g && g.viewable) found.push({ wid, ...g });
  }
  return found;
}

const catWindow = () => waitFor('the window "cat"', async () =>
  (await programWindows()).find((w) => w.width > 600) ?? false, 30000);

/** The tray icon: a small explorer.exe window mapped inside the panel. */
const trayIcon = () => waitFor('the tray icon in the panel', async () => {
  const tree = await x(env, 'xwininfo', ['-root', '-tree']);
  for (const m of tree.matchAll(/(0x[0-9a-f]+) \(has no name\): \("explorer\.exe" "explorer\.exe"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/g)) {
    const [, id, w, h, ax, ay] = m;
    if (+w > 100 || +ay < SCREEN.height - PANEL_HEIGHT) continue;
    if ((await geometry(id)).viewable) return { id, x: +ax + Math.floor(+w / 2), y: +ay + Math.floor(+h / 2) };
  }
  return false;
}, 20000);

async function move(px, py) { await x(env, 'xdotool', ['mousemove', String(px), String(py)]); }
async function click(px, py) {
  await move(px, py);
  await sleep(250);
  await x(env, 'xdotool', ['click', '1']);
  await sleep(400);
}
async function shot(name) {
  mkdirSync(SHOTS, { recursive: true });
  await x(env, 'import', ['-window', 'root', join(SHOTS, `win-${name}.png`)]);
}

/** Opens the tray menu with a left click on the icon; resolves with the menu's X window. */
async function openMenu() {
  const icon = await trayIcon();
  for (let attempt = 1; ; attempt++) {
    await move(icon.x - 300, icon.y);
    await sleep(300);
    await click(icon.x, icon.y);
    try {
      return await waitFor('the tray menu', async () =>
        (await programWindows()).find((w) => w.width < 400 && w.height > 60 && w.height < 300) ?? false, 4000);
    } catch (e) {
      if (attempt === 2) throw e;  // a click that landed while a tooltip was coming up
    }
  }
}

// Where each entry sits in the menu, in hundredths of its height: five items of one height and
// a separator of about half that, inside a border (measured under wine at 96 DPI with the
// Korean font linked: 115 px in all, items 20 px apart, the separator after the third).
const ENTRY_CENTRE = { feed: 11.5, wand: 28.5, settings: 45.5, refit: 71.5, quit: 88.5 };
async function choose(id) {
  const menu = await openMenu();
  await click(menu.x + Math.floor(menu.width / 2), menu.y + Math.round((ENTRY_CENTRE[id] / 100) * menu.height));
  await waitFor('the menu to close', async () => !(await programWindows()).some((w) => w.wid === menu.wid), 4000);
}

// The page-side record of one event the host delivered.
const delivery = (event, payload = 'null') =>
  new RegExp(`^eval window\\.__shellBridgeDeliver\\(\\{"event":"${event}","handlers":\\[\\d+\\],"payload":${payload.replace(/[.[\]{}()]/g, '\\$&')}\\}\\)$`);

// ---- the runs -----------------------------------------------------------------------------------

before(async () => {
  const desk = await startDesktop(procs);
  env = { ...desk.env, WINEPREFIX: join(RUN, 'prefix'), WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml,winemenubuilder.exe=' };
  rmSync(env.WINEPREFIX, { recursive: true, force: true });
});

after(async () => {
  if (env) {
    await quiet('wineserver', ['-k']);
    await quiet('wineserver', ['-w']);
  }
  await procs.stopAll();
  if (env) rmSync(env.WINEPREFIX, { recursive: true, force: true });
});

describe('at 96 DPI, Korean texts through the font link', () => {
  let program;
  before(async () => {
    await startWine([FONT_LINK, DPI(96)]);
    program = await startProgram('dpi96');
    await program.waitLine('the page listening to "settings"', /^resolve .*"event":"settings"/, 0, 30000);
  });

  test('the window is fitted to the work area, on top of every window, with no taskbar entry', async () => {
    const cat = await catWindow();
    const area = await workArea(env);
    assert.deepEqual({ x: cat.x, y: cat.y, width: cat.width, height: cat.height },
      { x: area.x, y: area.y, width: area.width, height: area.height });
    assert.deepEqual(program.lines().filter((l) => /^resize /.test(l)).pop(), `resize ${area.width} ${area.height}`);
    const state = await x(env, 'xprop', ['-id', cat.wid, '_NET_WM_STATE']);
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    const stacking = await x(env, 'xprop', ['-root', '_NET_CLIENT_LIST_STACKING']);
    assert.ok(stacking.trim().endsWith(`0x${(+cat.wid).toString(16)}`), stacking);
    // The page was loaded from the app's own origin and listens to the host's four events.
    assert.match(program.lines()[0], /^create https:\/\/mirelo\.standin\/index\.html\?desktop=1$/);
    for (const event of ['cursor', 'feed', 'wand', 'settings'])
      assert.ok(program.lines().some((l) => l.startsWith('resolve ') && l.includes(`"event":"${event}"`)), event);
    await shot('96-window');
  });

  test('the tray icon is docked in the panel and shows its tooltip', async () => {
    const icon = await trayIcon();
    assert.ok(icon.y >= SCREEN.height - PANEL_HEIGHT, JSON.stringify(icon));
    await move(icon.x, icon.y);
    // The tooltip: a window of wine's desktop process that appears over the panel while hovering.
    const tip = await waitFor('the tooltip', async () => {
      const tree = await x(env, 'xwininfo', ['-root', '-tree']);
      for (const m of tree.matchAll(/(0x[0-9a-f]+) (?:"[^"]*"|\(has no name\)): \("explorer\.exe" "explorer\.exe"\)\s+(\d+)x(\d+)/g)) {
        if (m[1] === icon.id || +m[2] < 20 || +m[2] > 300 || +m[3] > 60) continue;
        const g = await geometry(m[1]);
        if (g.viewable && g.y > SCREEN.height - PANEL_HEIGHT - 80) return g;
      }
      return false;
    }, 8000);
    assert.ok(tip.width > 20, JSON.stringify(tip));
    await shot('96-tooltip');
    await move(icon.x - 300, icon.y - 200);
  });

  test('the menu has its six entries and Korean texts that render', async () => {
    const menu = await openMenu();
    await shot('96-menu');
    // Five items and one separator in the linked Korean font's line height (boxes in the default
    // font make it 100 px); the picture is looked at too (build/shots/win-96-menu.png).
    assert.ok(menu.height >= 110 && menu.height <= 125, JSON.stringify(menu));
    await click(100, 100);  // outside: the menu closes without a choice
    await waitFor('the menu to close', async () => !(await programWindows()).some((w) => w.wid === menu.wid), 4000);
  });

  test('feed and wand reach the page as events', async () => {
    for (const event of ['feed', 'wand']) {
      const from = program.lines().length;
      await choose(event);
      await program.waitLine(`the ${event} event`, delivery(event), from);
    }
  });

  test('the panel takes clicks while open and the window is click-through again after done', async () => {
    const from = program.lines().length;
    await choose('settings');
    await program.waitLine('the settings event', delivery('settings'), from);
    await program.waitLine('the window taking clicks', /^interactive on$/, from);
    // The open panel takes a click on what the page draws (the stand-in's square).
    const clicked = program.lines().length;
    await click(640, SCREEN.height - PANEL_HEIGHT - 20);
    await program.waitLine('the click on the page', /^click$/, clicked, 3000);
    // The panel's own done button: the page asks for click-through again.
    const done = program.lines().length;
    program.post('{"cmd":"set_interactive","args":{"on":false}}');
    await program.waitLine('the answer to set_interactive', /^resolve \{"cmd":"set_interactive".* null$/, done);
    assert.ok(program.lines().slice(done).includes('interactive off'));
  });

  test('refit fits the window to the work area again and the program goes on', async () => {
    // Known wine exception: the work area is read once per session, and a size set from outside
    // the program does not reach it, so the window cannot be put out of place first here.
    await choose('refit');
    const area = await workArea(env);
    const cat = await catWindow();
    assert.deepEqual([cat.x, cat.y, cat.width, cat.height], [area.x, area.y, area.width, area.height]);
    const from = program.lines().length;
    await choose('feed');
    await program.waitLine('the feed event after the refit', delivery('feed'), from);
  });

  test('cursor payloads are the pointer in the window, exact', async () => {
    for (const [px, py, payload] of [[100, 100, '{"x":100.0,"y":100.0}'], [0, 0, '{"x":0.0,"y":0.0}'],
      [1279, 759, '{"x":1279.0,"y":759.0}'], [640, 790, '{"x":640.0,"y":790.0}']]) {
      const from = program.lines().length;
      await move(px, py);
      await program.waitLine(`the cursor at ${px},${py}`, delivery('cursor', payload), from, 3000);
    }
  });

  test('a click on a transparent pixel reaches the window beneath', async () => {
    // An X client under the transparent left part of the window (the stand-in draws only a
    // square at the bottom middle). Known wine exception: the drawn square is not click-through.
    const xevLog = join(RUN, 'xev.out');
    procs.start('xev', 'sh', ['-c', `exec stdbuf -oL xev -geometry 200x100+100+300 -name xev-beneath -event button > ${xevLog}`], { env });
    await waitFor('the window beneath', async () =>
      (await x(env, 'xdotool', ['search', '--onlyvisible', '--name', '^xev-beneath$']).catch(() => '')).trim());
    const from = program.lines().length;
    await click(200, 350);
    await waitFor('the click beneath', () => existsSync(xevLog) && /ButtonPress/.test(readFileSync(xevLog, 'utf8')), 4000);
    assert.ok(!program.lines().slice(from).includes('click'));
  });

  test('quit ends the program with 0, once the icon is deleted and the web view let go', async () => {
    const from = program.lines().length;
    await choose('quit');
    const end = await exitOf(program);
    assert.equal(end.code, 0);
    // The notification area keeps an icon nobody deleted until the pointer passes over it.
    assert.deepEqual(program.lines().slice(from).filter((l) => l === 'notify delete' || l === 'close'),
      ['notify delete', 'close']);
  });

  test('a web view that cannot be prepared stops start-up with 101 and one line', async () => {
    const failing = await startProgram('no-runtime', { MIRELO_STANDIN_FAIL: 'no WebView2 Runtime here' });
    const end = await exitOf(failing);
    assert.equal(end.code, 101);
    // The C runtime writes its text streams with CRLF line ends on Windows.
    assert.equal(failing.output(), 'mirelo: no WebView2 Runtime here\r\n');
    assert.deepEqual(failing.lines(), []);  // no window was made
  });
});

describe('at 144 DPI', () => {
  let program;
  before(async () => {
    await startWine([FONT_LINK, DPI(144)]);
    program = await startProgram('dpi144');
    await program.waitLine('the page listening to "cursor"', /^resolve .*"event":"cursor"/, 0, 30000);
  });

  test('the window still covers the work area in physical pixels', async () => {
    const cat = await catWindow();
    const area = await workArea(env);
    assert.deepEqual([cat.x, cat.y, cat.width, cat.height], [area.x, area.y, area.width, area.height]);
  });

  test('cursor payloads are in logical pixels of scale 1.5, exact', async () => {
    for (const [px, py, payload] of [[300, 450, '{"x":200.0,"y":300.0}'],
      [301, 451, '{"x":200.66666666666666,"y":300.6666666666667}']]) {
      const from = program.lines().length;
      await move(px, py);
      await program.waitLine(`the cursor at ${px},${py}`, delivery('cursor', payload), from, 3000);
    }
    await shot('144-window');
  });

  test('quit by the menu ends the program with 0', async () => {
    await choose('quit');
    assert.equal((await exitOf(program)).code, 0);
  });
});
