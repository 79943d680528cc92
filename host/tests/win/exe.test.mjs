// The program users get (mirelo.exe, as built for shipping) end to end under wine on the Xvfb
// desktop, with stand-ins of our own beside it for the WebView2 loader and for DirectComposition
// (standin_loader/): the runtime's environment and the web view's controller are made, the web
// view is set up, the page's files are served, the bridge answers, and a reloaded or failed page
// comes back click-through. The stand-in loader writes what the program asked of it to a log and
// plays the page and the runtime from commands the tests write to its inbox.
//
// Wine 8's own DirectComposition makes no device, so the program cannot get past it there; the
// first test says what it does instead, and the others run with the DirectComposition stand-in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { Processes, startDesktop, waitFor, workArea, x } from '../e2e/xenv.mjs';
import { DPI, exitOf, quiet, startProgram, startWine } from './wine.mjs';

const RUN_DIR = process.env.MIRELO_EXE_RUN;  // mirelo.exe with the stand-in DLLs beside it
const RUN = process.env.MIRELO_E2E_RUN;
const WEB = join(import.meta.dirname, '..', '..', '..', 'web');
const ORIGIN = 'https://app.localhost';
const FIRST_PAGE = `${ORIGIN}/index.html?desktop=1`;

const procs = new Processes(RUN);
let env;

/** FNV-1a (64 bits) of a file's bytes, as the stand-in writes it for what was served. */
function fnv(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h.toString(16).padStart(16, '0');
}
const served = (path, type) => {
  const body = readFileSync(join(WEB, path));
  return new RegExp(`^resource ${ORIGIN.replace(/\./g, '\\.')}${path.replace(/[.?]/g, '\\$&')}\\S* 200 OK \\[Content-Type: ${type}\\\\r\\\\nContent-Length: ${body.length}\\b.*\\] ${body.length} ${fnv(body)}$`);
};

const run = (name, dcomp, extra = {}) => startProgram(procs, RUN, { ...env,
  WINEDLLOVERRIDES: `${env.WINEDLLOVERRIDES};dcomp=${dcomp}` }, {
  name, exe: join(RUN_DIR, 'mirelo.exe'), logVar: 'MIRELO_LOADER_LOG', inboxVar: 'MIRELO_LOADER_INBOX', extra });

/** The program's lines on its standard error, without wine's own. */
const ownLines = (program) => program.output().split(/\r?\n/)
  .filter((l) => l && !/^[0-9a-f]{4}:(fixme|err|warn|trace):|^X connection to /.test(l));

before(async () => {
  const desk = await startDesktop(procs);
  env = { ...desk.env, WINEPREFIX: join(RUN, 'exe-prefix'), WINEDEBUG: '-all',
    WINEDLLOVERRIDES: 'mscoree,mshtml,winemenubuilder.exe=' };
  rmSync(env.WINEPREFIX, { recursive: true, force: true });
  await startWine(env, [DPI(96)]);
});

after(async () => {
  if (env) {
    await quiet(env, 'wineserver', ['-k']);
    await quiet(env, 'wineserver', ['-w']);
  }
  await procs.stopAll();
  if (env) rmSync(env.WINEPREFIX, { recursive: true, force: true });
});

test("with wine's own DirectComposition the program stops cleanly, or goes on", async (t) => {
  const program = run('wine-dcomp', 'b');
  await program.waitLine('the environment', /^environment 1 /, 0, 30000);
  const end = await exitOf(program, 20000);
  if (end.code === 101) {
    // No device: the program's own one-line stop, before any web view was asked for.
    const lines = ownLines(program);
    assert.equal(lines.length, 1, program.output());
    assert.match(lines[0], /^failed to create window `cat`: no DirectComposition device \(0x[0-9a-f]{8}\)$/);
    assert.ok(!program.lines().some((l) => l.startsWith('controller ')), program.lines().join('\n'));
    t.diagnostic(`wine's DirectComposition does not serve: ${lines[0]}`);
  } else {
    assert.equal(end.code, 'still running', program.output());
    await program.waitLine('the web view', /^controller 1 /);
    t.diagnostic("wine's DirectComposition served the program");
    await procs.stop(program.child);
  }
});

describe('with the DirectComposition stand-in', () => {
  let program;
  // Whether the window lets clicks through, as the stand-in reads the window's style.
  const state = async () => {
    const from = program.lines().length;
    program.post('state');
    return program.waitLine('the window state', /^state /, from);
  };
  const call = async (id, cmd, args) => {
    const from = program.lines().length;
    program.post(`message ${JSON.stringify({ id, cmd, args })}`);
    return program.waitLine(`the answer to ${cmd}`, new RegExp(`^script window\\.__shellBridgeSettle\\("${id.replace('.', '\\.')}",`), from);
  };
  const interactive = async (on, id) => {
    assert.equal(await call(id, 'set_interactive', { on }), `script window.__shellBridgeSettle("${id}",{"ok":null})`);
    assert.match(await state(), on ? /clickthrough=0/ : /clickthrough=1/);
  };

  before(async () => {
    program = run('exe', 'n', { MIRELO_LOADER_SCALE: '1.25' });
    await program.waitLine('the first page loading', /^content loading /, 0, 30000);
  });

  test('start-up makes one environment and one web view hosted as a visual, and opens the page', async () => {
    const lines = program.lines();
    const first = (re) => lines.findIndex((l) => re.test(l));
    // The environment: the installed runtime, the page's storage under the program's identifier,
    // and the transparent first paint asked for before it exists.
    assert.match(lines[first(/^environment /)],
      /^environment 1 folder=C:\\users\\[^\\]+\\AppData\\Local\\com\.mirelo\.desktop browser=installed options=none background=00000000$/);
    // The window's composition: a target for the window with a root visual, the web view drawing
    // into that visual, committed.
    for (const re of [/^dcomp DCompositionCreateDevice2? alone$/, /^dcomp target 0x[0-9a-f]+ topmost$/,
      /^dcomp root visual$/, /^controller 1 of environment 1 /, /^root visual visual$/, /^dcomp commit$/])
      assert.ok(first(re) >= 0, `${re} in\n${lines.join('\n')}`);
    assert.ok(first(/^root visual visual$/) < lines.lastIndexOf('dcomp commit'));
    // Transparent, sized to the window, visible; the page's files taken from the app's origin
    // only, then the first page.
    assert.ok(lines.includes('background 0 0 0 0'));
    const area = await workArea(env);
    assert.equal(lines.filter((l) => l.startsWith('bounds ')).pop(), `bounds 0 0 ${area.width} ${area.height}`);
    assert.ok(lines.includes('visible 1'));
    assert.deepEqual(lines.filter((l) => l.startsWith('filter ')), [`filter ${ORIGIN}/* 0`]);
    assert.deepEqual(lines.filter((l) => l.startsWith('navigate ')), [`navigate ${FIRST_PAGE}`]);
    assert.ok(lines.includes(`navigation ${FIRST_PAGE} allowed`));
    assert.match(lines.find((l) => l.startsWith(`resource ${FIRST_PAGE} `)), served('/index.html', 'text/html'));
    // The shell's bridge script, guarded to the app's own top document, runs in every document.
    assert.ok(lines.includes(`document script if (window === window.top && window.location.origin === "${ORIGIN}") {`),
      lines.filter((l) => l.startsWith('document script')).join('\n'));
    for (const event of ['WebResourceRequested', 'NavigationStarting', 'FrameNavigationStarting', 'NewWindowRequested',
      'ContentLoading', 'ProcessFailed', 'WebMessageReceived', 'CursorChanged'])
      assert.ok(lines.includes(`listen ${event}`), event);
    assert.match(await state(), /^state clickthrough=1 web view 1 open$/);
  });

  test('the browser behaviour of the web view is off', async () => {
    const from = program.lines().length;
    program.post('settings');
    const line = await program.waitLine('the settings', /^settings /, from);
    const settings = Object.fromEntries(line.split(' ').slice(1).map((kv) => kv.split('=')));
    // Right-click menu, browser keys (F5, Ctrl+R, Ctrl+P, Ctrl+F, zoom), Ctrl+wheel and pinch
    // zoom, the status bar, the built-in error page and DevTools: a pet's drawing surface.
    for (const name of ['AreDefaultContextMenusEnabled', 'AreBrowserAcceleratorKeysEnabled', 'IsZoomControlEnabled',
      'IsPinchZoomEnabled', 'IsStatusBarEnabled', 'IsBuiltInErrorPageEnabled', 'AreDevToolsEnabled'])
      assert.equal(settings[name], '0', `${name} in ${line}`);
    // What the page needs stays on.
    assert.equal(settings.IsScriptEnabled, '1');
    assert.equal(settings.IsWebMessageEnabled, '1');
  });

  test("the page's files are served from the app's origin only", async () => {
    const cases = [
      [`${ORIGIN}/src/main.js`, served('/src/main.js', 'text/javascript')],
      [`${ORIGIN}/assets/parts/missing.png`, /^resource \S+ 404 Not Found \[Cache-Control: no-store\] - [0-9a-f]{16}$/],
      [`${ORIGIN}/%zz`, /^resource \S+ 404 Not Found /],
      ['https://example.com/src/main.js', /^resource \S+ not taken$/],
    ];
    for (const [url, expected] of cases) {
      const from = program.lines().length;
      program.post(`request ${url}`);
      assert.match(await program.waitLine(url, new RegExp(`^resource ${url.replace(/[.?%]/g, '\\$&')} `), from), expected);
    }
  });

  test('the bridge answers calls of the app page and no one else', async () => {
    // A call of the page: answered in the page under its id.
    assert.equal(await call('d.1', 'plugin:event|listen', { event: 'settings', handler: 1 }),
      'script window.__shellBridgeSettle("d.1",{"ok":1})');
    // Another origin's message and one without an id get no answer; the next call still does.
    const from = program.lines().length;
    program.post(`message-from https://example.com/ ${JSON.stringify({ id: 'x.1', cmd: 'set_interactive', args: { on: true } })}`);
    program.post(`message ${JSON.stringify({ cmd: 'set_interactive', args: { on: true } })}`);
    await call('d.2', 'plugin:event|listen', { event: 'feed', handler: 2 });
    assert.deepEqual(program.lines().slice(from).filter((l) => l.startsWith('script ') && !l.includes('"d.2"')), []);
    assert.match(await state(), /clickthrough=1/);
    // The host's events reach the page's listeners: the pointer, relayed while the window lets
    // clicks through, in the page's pixels, which are the web view's own. The stand-in web view
    // starts at the scale of a 125 % text size (see the run's start); whether the program follows
    // that scale or sets its own, the pointer must come out in the scale the web view draws at.
    await call('d.3', 'plugin:event|listen', { event: 'cursor', handler: 3 });
    const moved = program.lines().length;
    await x(env, 'xdotool', ['mousemove', '321', '123']);
    const line = await program.waitLine('the pointer delivered',
      /^script window\.__shellBridgeDeliver\(\{"event":"cursor","handlers":\[3\],"payload":/, moved, 3000);
    const delivered = JSON.parse(line.slice('script window.__shellBridgeDeliver('.length, -1));
    const set = program.lines().filter((l) => l.startsWith('rasterization scale ')).pop();
    const scale = set ? Number(set.split(' ').pop()) : 1.25;
    assert.ok(Math.abs(delivered.payload.x * scale - 321) < 1e-6 && Math.abs(delivered.payload.y * scale - 123) < 1e-6,
      `${line} at the web view's scale ${scale}`);
  });

  test('a call that cannot be parsed but carries an id is answered with an error', async () => {
    // A lone surrogate as JSON.stringify writes it, one followed by more text, a number too large.
    for (const [id, text] of [['p.1', '{"id":"p.1","cmd":"\\ud800"}'], ['p.2', '{"id":"p.2","cmd":"\\udc00x"}'],
      ['p.3', '{"id":"p.3","cmd":"x","args":{"n":1e400}}']]) {
      const from = program.lines().length;
      program.post(`message ${text}`);
      program.post('state');  // so that a message left unanswered shows at once
      await program.waitLine('the state after it', /^state /, from);
      const answer = program.lines().slice(from).find((l) => l.startsWith('script '));
      assert.match(answer ?? `no answer to ${text}`, new RegExp(`^script window\\.__shellBridgeSettle\\("${id.replace('.', '\\.')}",\\{"error":".+"\\}\\)$`));
    }
  });

  test('click-through follows the page, and the keyboard goes to the web view while it takes input', async () => {
    const from = program.lines().length;
    await interactive(true, 'i.1');
    await program.waitLine('the keyboard given to the web view', /^focus \d$/, from);
    await interactive(false, 'i.2');
  });

  test('a click reaches the web view while the window takes input, and not while it is click-through', async () => {
    // Known wine exception: wine passes an X click through a layered window only where its shape
    // (a colour key, an alpha) says so, and this window's content comes from DirectComposition,
    // so the click that the window lets through is not seen landing on an X client beneath.
    const move = (px, py) => x(env, 'xdotool', ['mousemove', String(px), String(py)]);
    // Taking input: the pointer, the press and the release go to the web view, in client pixels.
    await interactive(true, 'c.1');
    let from = program.lines().length;
    await move(200, 350);
    await program.waitLine('the pointer in the web view', /^mouse 512 0 0 200 350$/, from);
    await x(env, 'xdotool', ['click', '1']);
    await program.waitLine('the press in the web view', /^mouse 513 1 0 200 350$/, from);
    await program.waitLine('the release in the web view', /^mouse 514 0 0 200 350$/, from);
    // Click-through again: the web view is told the pointer left, and hears nothing of a click.
    from = program.lines().length;
    await interactive(false, 'c.2');
    assert.ok(program.lines().slice(from).includes('mouse 675 0 0 0 0'));
    from = program.lines().length;
    await x(env, 'xdotool', ['click', '1']);
    // The window's X events come to the program in order: once a later movement of the pointer,
    // with the window taking input again, has reached the web view, whatever the click made of
    // it has come before.
    await interactive(true, 'c.3');
    await move(210, 350);
    const later = program.lines().indexOf(await program.waitLine('the later movement in the web view', /^mouse 512 0 0 210 350$/, from), from);
    assert.deepEqual(program.lines().slice(from, later).filter((l) => /^mouse 51[34] /.test(l)), []);
    await interactive(false, 'c.4');
  });

  test('the web view goes nowhere but the app page and opens no window', async () => {
    const from = program.lines().length;
    program.post('navigate https://example.com/');
    assert.equal(await program.waitLine('the navigation', /^navigation /, from), 'navigation https://example.com/ cancelled');
    program.post('new-window https://example.com/');
    assert.equal(await program.waitLine('the new window', /^new window /, from), 'new window handled, windows given 0');
    assert.match(await state(), /^state clickthrough=1 web view 1 open$/);
  });

  test('a page that loads again by itself starts click-through', async () => {
    // The looks panel is open (the window takes clicks) and F5 or the menu's Refresh reloads the
    // page: the new page has no panel, so the window must let clicks through again. So must a
    // navigation of the app's own page.
    for (const [id, command] of [['r.1', 'reload'], ['r.2', `navigate ${ORIGIN}/index.html`]]) {
      await interactive(true, id);
      const from = program.lines().length;
      program.post(command);
      assert.equal(await program.waitLine(`the page after ${command}`, /^content loading /, from),
        'content loading clickthrough=1', command);
    }
  });

  test('a failed page process is recovered every time, click-through first', async () => {
    // First failure: click-through, then the page again.
    const errors = ownLines(program).length;
    await interactive(true, 'f.1');
    let from = program.lines().length;
    program.post('fail render');
    assert.equal(await program.waitLine('the failure handled', /^failed /, from), 'failed 1 handled clickthrough=1');
    assert.equal(await program.waitLine('the reload', /^reload /, from), 'reload clickthrough=1');
    await program.waitLine('the page again', /^content loading clickthrough=1$/, from);
    await waitFor('a line for the recovery', () => ownLines(program).length === errors + 1, 3000);
    // Then the page stops responding: click-through at once, but a page that may only be busy is
    // not loaded again for one report, and nothing is said.
    await interactive(true, 'f.2');
    from = program.lines().length;
    program.post('fail unresponsive');
    assert.equal(await program.waitLine('the failure handled', /^failed /, from), 'failed 2 handled clickthrough=1');
    assert.equal(ownLines(program).length, errors + 1, program.output());
    // Still not responding at the next report: the page comes back once the rate limit's window
    // has passed instead of staying hung.
    from = program.lines().length;
    program.post('fail unresponsive');
    assert.equal(await program.waitLine('the failure handled', /^failed /, from), 'failed 2 handled clickthrough=1');
    assert.equal(await program.waitLine('the deferred reload', /^reload /, from, 15000), 'reload clickthrough=1');
    await program.waitLine('the page again', /^content loading clickthrough=1$/, from);
    // Each recovery says so on standard error, one line each.
    await waitFor('a line for each recovery', () => ownLines(program).length === errors + 2, 3000);
  });

  test('a failed browser process gets a new environment and web view, and the page again', async () => {
    await interactive(true, 'b.1');
    const from = program.lines().length;
    const errors = ownLines(program).length;
    program.post('fail browser');
    await program.waitLine('a new environment', /^environment 2 /, from, 15000);
    await program.waitLine('a new web view', /^controller 2 of environment 2 /, from);
    await program.waitLine('the page in it', new RegExp(`^navigate ${ORIGIN.replace(/\./g, '\\.')}/index\\.html`), from);
    assert.equal(await program.waitLine('the page loading', /^content loading /, from), 'content loading clickthrough=1');
    const after = program.lines().slice(from);
    assert.ok(!after.some((l) => l.startsWith('closed web view called')), after.join('\n'));
    assert.match(await state(), /^state clickthrough=1 web view 2 open$/);
    // The new web view is set up as the first was.
    const again = program.lines().length;
    program.post('settings');
    assert.match(await program.waitLine('its settings', /^settings /, again), /AreDefaultContextMenusEnabled=0 .*IsBuiltInErrorPageEnabled=0/);
    assert.equal(await call('b.2', 'plugin:event|listen', { event: 'wand', handler: 3 }),
      'script window.__shellBridgeSettle("b.2",{"ok":3})');
    await waitFor('a line for the recovery', () => ownLines(program).length >= errors + 1, 3000);
  });

  test('a browser process that keeps failing ends the program with a line and a non-zero code', async () => {
    const before = ownLines(program).length;
    for (let i = 0; i < 8 && program.child.exitCode === null; i++) {
      const from = program.lines().length;
      program.post('fail browser');
      const back = await Promise.race([
        program.waitLine('the page again', /^content loading /, from, 15000).catch(() => 'not back'),
        program.child.exited]);
      if (back === 'not back') break;
    }
    const end = await exitOf(program, 15000);
    assert.notEqual(end.code, 'still running', program.lines().slice(-12).join('\n'));
    assert.notEqual(end.code, 0);
    assert.ok(ownLines(program).length > before, program.output());
  });
});
