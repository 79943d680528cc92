// End-to-end tests of the desktop host: the real program (its test build, with the probe that
// reads the page's state) on a real X desktop under Xvfb, with a window manager, a panel that
// reserves the bottom strip and holds the notification area, and a compositor. Run by run.sh,
// inside a D-Bus session of its own.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { PANEL_HEIGHT, Processes, SCREEN, menuWindows, startDesktop, waitFor, workArea, x } from './xenv.mjs';
import { Program, geometry, netWmState, stacking, programEnv, pageReady, BUILD, RUN, SHOTS, PROBE_PROGRAM, ownLines } from './program.mjs';
import { foreground, hex, pixel, savePng, screenshot } from './pixels.mjs';
import { busNameOfProcess, clickMenuEntry, itemProperty, menuOf, registeredItems, startXfcePanel } from './statusnotifier.mjs';

const NO_ICON_PROGRAM = join(BUILD, 'tests', 'e2e', 'noicon', 'mirelo');
// Where no wallpaper is set, the compositor paints the desktop in this grey.
const ROOT_COLOUR = hex('#808080');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// How long to wait for what the page or the desktop does in reply to an action. On a busy
// machine the page gets few frames and its world clock (which paces the cat) runs slowly, so
// this is an upper bound, not an expectation: every wait ends as soon as its condition holds.
const SLOW = 10000;

// The menu of the notification-area icon, in order; the separator takes no key press.
const MENU = ['feed', 'wand', 'settings', 'refit', 'quit'];

mkdirSync(RUN, { recursive: true });
const procs = new Processes(RUN);
let desk;

/** Pointer events the page has seen: [type, x, y, trusted]. */
async function pageEvents(program) {
  return (await program.eval('return probe.events')).map(([type, ex, ey, trusted]) => ({ type, x: ex, y: ey, trusted }));
}

/**
 * What the canvas shows in its bottom band (`band` CSS px high), in CSS px: the bowl's extent
 * ([from, to], found by its fill colour) and the cat's (everything else, outside the bowl's
 * columns and a margin for its rim and kibble), with the cat's centre of mass; null for none.
 */
async function bottomBand(program, band = 120) {
  return program.eval(`
    const c = document.getElementById('c');
    const k = c.width / innerWidth;
    const h = Math.round(${band} * k);
    const d = c.getContext('2d').getImageData(0, c.height - h, c.width, h).data;
    const solid = (i) => d[i + 3] >= 200;
    // The bowl's fill: #e46a5a.
    const bowlish = (i) => Math.abs(d[i] - 228) + Math.abs(d[i + 1] - 106) + Math.abs(d[i + 2] - 90) < 40;
    let b0 = Infinity, b1 = -1, bn = 0;
    for (let y = 0; y < h; y++) for (let x = 0; x < c.width; x++) {
      const i = (y * c.width + x) * 4;
      if (solid(i) && bowlish(i)) { b0 = Math.min(b0, x); b1 = Math.max(b1, x); bn++; }
    }
    const bowl = bn >= 40 ? [b0, b1] : null;
    const rim = 12 * k;
    let c0 = Infinity, c1 = -1, cn = 0, sum = 0;
    for (let y = 0; y < h; y++) for (let x = 0; x < c.width; x++) {
      if (bowl && x >= bowl[0] - rim && x <= bowl[1] + rim) continue;
      if (!solid((y * c.width + x) * 4)) continue;
      c0 = Math.min(c0, x); c1 = Math.max(c1, x); cn++; sum += x;
    }
    return {
      bowl: bowl && [bowl[0] / k, (bowl[1] + 1) / k],
      cat: cn >= 200 ? [c0 / k, (c1 + 1) / k] : null,
      catCentre: cn >= 200 ? sum / cn / k : null,
    };
  `);
}

/**
 * Where the canvas holds anything in rectangle `r` (CSS px), in cells of `cell` px: a string of
 * '0' and '1', row by row, `cols` cells a row.
 */
async function drawnCells(program, r, cell = 8) {
  return program.eval(`
    const c = document.getElementById('c');
    const k = c.width / innerWidth;
    const [x0, y0, w, h] = [${r.x}, ${r.y}, ${r.width}, ${r.height}].map((v) => Math.round(v * k));
    const d = c.getContext('2d').getImageData(x0, y0, w, h).data;
    const size = ${cell} * k, cols = Math.ceil(w / size), rows = Math.ceil(h / size);
    const cells = new Uint8Array(cols * rows);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++)
      if (d[(y * w + x) * 4 + 3] > 0) cells[Math.floor(y / size) * cols + Math.floor(x / size)] = 1;
    return { cols, rows, cells: cells.join('') };
  `);
}

/** Opens the notification-area icon's menu with a click and chooses `id` with the keyboard. */
async function chooseFromTray(env, id) {
  const icon = await waitFor('the notification-area icon', async () =>
    (await x(env, 'xdotool', ['search', '--onlyvisible', '--classname', '^tray$']).catch(() => '')).split('\n').filter(Boolean)[0], 10000, 100);
  const g = await geometry(env, icon);
  const before = await menuWindows(env);
  await x(env, 'xdotool', ['mousemove', String(g.x + (g.width >> 1)), String(g.y + (g.height >> 1)), 'click', '1']);
  const menu = await waitFor('the menu to open', async () => (await menuWindows(env)).find((w) => !before.includes(w)), SLOW, 50);
  const keys = Array(MENU.indexOf(id) + 1).fill('Down');
  await x(env, 'xdotool', ['key', '--delay', '40', ...keys, 'Return']);
  return menu;
}

/** A plain X window (xev) at `r` that reports what it receives in RUN/NAME.log. */
async function windowBeneath(name, r) {
  const xev = procs.start(name, 'xev', ['-geometry', `${r.width}x${r.height}+${r.x}+${r.y}`, '-name', name], { env: desk.env });
  const id = await waitFor(`the window ${name}`, async () =>
    (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--name', `^${name}$`]).catch(() => '')).split('\n').filter(Boolean)[0], 10000, 100);
  const log = async () => (await import('node:fs/promises')).readFile(join(RUN, `${name}.log`), 'utf8');
  return {
    id: Number(id),
    presses: async () => ((await log()).match(/^ButtonPress event/gm) ?? []).length,
    // The names of the keys pressed while it had the keyboard ("f", "Escape"), in order.
    keys: async () => [...(await log()).matchAll(/^KeyPress event,[^]*?\(keysym 0x[0-9a-f]+, (\w+)\)/gm)].map((m) => m[1]),
    close: () => procs.stop(xev),
  };
}

/** Asserts that window `win` covers the work area exactly; gives the work area. */
async function coversWorkArea(win) {
  const area = await workArea(desk.env);
  const g = await geometry(desk.env, win);
  assert.deepEqual([g.x, g.y, g.width, g.height], [area.x, area.y, area.width, area.height]);
  return area;
}

/**
 * Moves the pointer to about (px, py) until the page hears it at that point divided by `scale`.
 * Events sent before the page has registered its listener are lost, so the pointer keeps moving
 * between two points until one arrives.
 */
async function pointerReaches(program, [px, py], scale = 1) {
  let step = 0;
  await waitFor(`a cursor event at ${px / scale},${py / scale}`, async () => {
    const at = [px + 12 * (step++ % 2), py];
    await x(desk.env, 'xdotool', ['mousemove', String(at[0]), String(at[1])]);
    await sleep(150);
    return (await pageEvents(program)).some((e) => e.type === 'pointermove' && e.x === at[0] / scale && e.y === at[1] / scale);
  }, SLOW, 0).catch(async (e) => { throw new Error(`${e.message}; the page saw ${JSON.stringify((await pageEvents(program)).slice(-5))}`); });
}

async function click(env, px, py) {
  await x(env, 'xdotool', ['mousemove', String(Math.round(px)), String(Math.round(py)), 'click', '1']);
}

/** Whether a repaint ([x, y, width, height, area]) covers the whole of `area`. */
const wholeRepaint = (area) => ([, , w, h]) => w >= area.width && h >= area.height;

/**
 * Collects the window's repaints from now on until `enough(repaints)` holds; resolves with them.
 * How many come in a while depends on how fast the page draws, so the test counts repaints, not
 * time.
 */
async function repaintsUntil(program, what, enough, ms = 30000) {
  const rects = [];
  await waitFor(what, async () => {
    rects.push(...await program.repaints());
    return enough(rects);
  }, ms, 50);
  return rects;
}

/** The child of the root window that holds window `id` (the window manager's frame around it). */
async function topLevel(env, id) {
  for (;;) {
    const tree = await x(env, 'xwininfo', ['-tree', '-id', String(id)]);
    const parent = tree.match(/Parent window id: (0x[0-9a-f]+)( \(the root window\))?/);
    if (parent[2]) return id;
    id = Number(parent[1]);
  }
}

/**
 * Waits until the pointer, moved to (px, py), is over a window other than `win` and its frame,
 * as X sees it through the windows' input shapes: the next click there goes to that window, as it
 * does once `win` has become click-through.
 */
async function pointerPassesThrough(env, win, [px, py]) {
  const frame = await topLevel(env, win);
  await x(env, 'xdotool', ['mousemove', String(px), String(py)]);
  await waitFor(`the window ${win} to let the pointer through at ${px},${py}`, async () => {
    const at = (await x(env, 'xdotool', ['getmouselocation', '--shell'])).match(/^WINDOW=(\d+)$/m);
    return at && Number(at[1]) !== frame;
  }, SLOW, 30);
}

/** Waits until the page's world clock has gone `seconds` on: the page has run frames since. */
async function pageRunsOn(program, seconds) {
  const from = await program.eval('return cat.world.now', { page: true });
  await waitFor(`the page to run ${seconds} s on`, async () =>
    (await program.eval('return cat.world.now', { page: true })) >= from + seconds, SLOW, 50);
}

before(async () => {
  desk = await startDesktop(procs);
});

after(async () => {
  await procs.stopAll();
});

describe('the program on a desktop with a bottom panel', () => {
  let program;
  let win;
  let beneath;

  before(async () => {
    program = Program.start(procs, desk, PROBE_PROGRAM, { env: programEnv(RUN, 'main') });
    win = Number(await program.window());
    await pageReady(program);
  });

  after(async () => {
    if (beneath) await beneath.close();
    if (program) await program.stop();
  });

  test('the window covers the work area, stays above other windows and has no taskbar entry', async () => {
    const area = await workArea(desk.env);
    assert.deepEqual(area, { x: 0, y: 0, width: SCREEN.width, height: SCREEN.height - PANEL_HEIGHT });
    const g = await geometry(desk.env, win);
    assert.deepEqual({ x: g.x, y: g.y, width: g.width, height: g.height }, area);
    assert.deepEqual(await program.eval('return [innerWidth, innerHeight, devicePixelRatio]'), [area.width, area.height, 1]);

    const state = await netWmState(desk.env, win);
    for (const atom of ['_NET_WM_STATE_ABOVE', '_NET_WM_STATE_SKIP_TASKBAR', '_NET_WM_STATE_SKIP_PAGER'])
      assert.ok(state.includes(atom), `${atom} in ${state}`);
    // It did not take the focus when it appeared.
    const active = await x(desk.env, 'xdotool', ['getactivewindow']).catch(() => '');
    assert.notEqual(Number(active), win);

    // A window opened and activated afterwards still lies beneath it.
    beneath = await windowBeneath('beneath', { x: 300, y: 450, width: 680, height: 300 });
    await x(desk.env, 'xdotool', ['windowactivate', '--sync', String(beneath.id)]);
    const order = await stacking(desk.env);
    assert.ok(order.indexOf(win) > order.indexOf(beneath.id), `stacking ${order} has ${win} above ${beneath.id}`);
  });

  test('the page is transparent and shows the cat standing on the bottom edge', async () => {
    // Out of the way of the cat, and off the window beneath for a clean picture.
    await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
    const area = await workArea(desk.env);
    // The part images load in the background and the cat is drawn from them once they are in:
    // both sets in, then the window repainted twice since.
    await waitFor('the cat on the canvas', async () => (await bottomBand(program)).cat, 10000, 100);
    await waitFor('both part sets', () => program.eval('return Object.keys(cat.world.parts).length === 2', { page: true }), SLOW, 100);
    await program.repaints();
    await repaintsUntil(program, 'two repaints of the window after the part images came in', (r) => r.length >= 2);
    await x(desk.env, 'xdotool', ['windowunmap', '--sync', String(beneath.id)]);
    // Above the cat the desktop shows through: the window is transparent, not black. The
    // compositing manager shows the window beneath gone a moment after it was unmapped (on a busy
    // machine, after the first picture), so the picture is taken again until the sky is clear.
    const skyOf = (picture) => foreground(picture, { x: 0, y: 0, width: SCREEN.width, height: area.height - 250 }, ROOT_COLOUR);
    let shot;
    try {
      shot = await waitFor('the desktop to show through above the cat', async () => {
        const picture = await screenshot(desk.env, SCREEN.width, SCREEN.height);
        const sky = skyOf(picture);
        if (sky.count >= 50) throw new Error(`${sky.count} pixels of the upper window differ from the desktop`);
        return picture;
      }, SLOW, 100);
    } finally {
      await x(desk.env, 'xdotool', ['windowmap', '--sync', String(beneath.id)]);
    }
    await savePng(shot, join(SHOTS, 'host-desktop.png'));
    // The cat: a figure in the 150 px above the work area's bottom edge, reaching down to it.
    const band = { x: 0, y: area.height - 150, width: SCREEN.width, height: 150 };
    const cat = foreground(shot, band, ROOT_COLOUR);
    assert.ok(cat.count > 3000, `only ${cat.count} cat pixels above the bottom edge`);
    assert.ok(cat.box.y + cat.box.height >= area.height - 6, `the cat ends at ${cat.box.y + cat.box.height}, the edge is ${area.height}`);
    assert.ok(cat.box.width > 80 && cat.box.width < 500, `the cat is ${cat.box.width} px wide`);
    const margin = 20;
    await savePng(shot, join(SHOTS, 'host-cat.png'), {
      x: Math.max(0, cat.box.x - margin), y: Math.max(0, cat.box.y - margin),
      width: Math.min(SCREEN.width - cat.box.x + margin, cat.box.width + 2 * margin),
      height: Math.min(SCREEN.height - cat.box.y + margin, cat.box.height + 2 * margin + PANEL_HEIGHT),
    }, 2);
  });

  test('at rest the window is repainted around the cat only, and whole now and then', async (t) => {
    await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
    await waitFor('the cat on the canvas', async () => (await bottomBand(program)).cat, 10000, 100);
    const area = await workArea(desk.env);
    const whole = wholeRepaint(area);
    // Past the whole repaints after the window was shown or moved: the first narrowed one.
    await program.repaints();
    await repaintsUntil(program, 'a repaint narrowed to what the page painted', (r) => r.some((rect) => !whole(rect)));
    // One whole repaint every 2 s makes good whatever the narrowing might miss, and in between
    // the page draws the resting cat a few times a second: the narrowed repaints of at least two
    // refreshes, however slowly a busy machine lets the page draw.
    const rects = await repaintsUntil(program, 'two whole repaints and ten narrowed ones',
      (r) => r.filter(whole).length >= 2 && r.filter((rect) => !whole(rect)).length >= 10, 60000);
    const wholes = rects.flatMap((rect, i) => (whole(rect) ? [i] : []));
    const between = rects.slice(wholes[0] + 1, wholes[1]);
    t.diagnostic(`${rects.length} repaints, ${wholes.length} whole; ${between.length} between the first two whole ones`);
    assert.ok(between.length >= 1, `two whole repaints in a row, of ${rects.length}`);
    // The narrowed ones: the cat's part of the window and its mirror image (see repaint.hpp).
    const large = rects.filter((rect) => !whole(rect) && rect[4] > 0.2 * area.width * area.height);
    assert.deepEqual(large, [], 'every other repaint covers a fifth of the window at most');
  });

  test('pointer movements reach the page as cursor events', async () => {
    const seen = (await pageEvents(program)).length;
    for (const [px, py] of [[640, 300], [200, 700], [1000, 790]]) {
      await x(desk.env, 'xdotool', ['mousemove', String(px), String(py)]);
      // The window lies at the origin with a scale of 1: window coordinates are screen ones.
      await waitFor(`a cursor event at ${px},${py}`, async () =>
        (await pageEvents(program)).some((e) => e.type === 'pointermove' && e.x === px && e.y === py), SLOW, 30);
    }
    const events = (await pageEvents(program)).slice(seen);
    // Every one came from the relay (synthetic), none from X: the window ignores the mouse.
    assert.ok(events.every((e) => !e.trusted), JSON.stringify(events));
    // A position below the window (on the panel) is passed on as it is, beyond the window.
    assert.ok(events.some((e) => e.y === 790));
  });

  test('a click over the cat reaches the window beneath', async () => {
    const band = await bottomBand(program);
    assert.ok(band.cat, 'the cat is on the canvas');
    const area = await workArea(desk.env);
    const target = [band.catCentre, area.height - 30];
    const presses = await beneath.presses();
    const seen = (await pageEvents(program)).length;
    await click(desk.env, ...target);
    await waitFor('the press to reach the window beneath', async () => (await beneath.presses()) === presses + 1, SLOW, 30);
    const events = (await pageEvents(program)).slice(seen);
    assert.ok(!events.some((e) => e.type === 'pointerdown'), JSON.stringify(events));
  });

  test('the bridge serves the app page only, and the page cannot leave it', async () => {
    // The host's command through the page's own bridge object: argument errors and unknown names
    // are refused with the shell's texts.
    const rejections = await program.eval(`
      const why = (p) => p.then(() => 'resolved', (e) => String(e && e.message !== undefined ? e.message : e));
      // Arguments nested 80,000 deep, posted as the text the host reads (the web process itself
      // cannot hand over an object that deep).
      const deep = '{"cmd":"set_interactive","args":{"on":' + '['.repeat(80000) + ']'.repeat(80000) + '}}';
      return [await why(shellBridge.invoke('set_interactive', {})),
              await why(shellBridge.invoke('set_interactive', { on: 1 })),
              await why(shellBridge.invoke('no_such_command', {})),
              await why(shellBridge.invoke('no\\u0000such\\u0000command', {})),
              await window.webkit.messageHandlers.shell.postMessage(deep)];`, { page: true });
    assert.deepEqual(rejections, [
      'invalid args `on` for command `set_interactive`: command set_interactive missing required key on',
      'invalid args `on` for command `set_interactive`: invalid type: integer `1`, expected a boolean',
      'Command no_such_command not found',
      'Command no\u0000such\u0000command not found',
      { error: 'invalid args `on` for command `set_interactive`: the arguments nest deeper than 127 levels' },
    ]);
    // The host took all of that and is still there.
    assert.equal(await program.eval('return 1 + 1'), 2);
    // Leaving the app's origin and opening windows are refused; the page stays as it was.
    const decided = () => program.ask({ navigations: true }, SLOW, 'no answer to the navigations request');
    await decided();
    const elsewhere = 'http://127.0.0.1:8123/elsewhere.html';
    const opened = await program.eval(`
      const w = window.open('app://localhost/index.html', '_blank');
      location.href = '${elsewhere}';
      return w === null;`, { page: true });
    assert.equal(opened, true);
    const decisions = [];
    await waitFor('the navigation policy to decide on the other origin', async () => {
      decisions.push(...await decided());
      return decisions.some(([, uri]) => uri === elsewhere);
    }, SLOW, 50);
    assert.deepEqual(decisions.filter(([, uri]) => uri === elsewhere), [['ignore', elsewhere]]);
    assert.equal(await program.eval('return location.href'), 'app://localhost/index.html?desktop=1');
    const ids = (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--pid', String(program.pid), '--name', '.'])).split('\n').filter(Boolean);
    assert.equal(ids.filter((id) => Number(id) === win).length, 1);
  });

  test('the window follows the work area within about 3 s when the panel goes away', async (t) => {
    // The relay refits on every 100th of its passes, 30 ms of sleep and three answers of the
    // main thread each: about 3 s apart, more while the main thread paints on a busy machine. So
    // the window grows within two refits of the panel going away, counted in passes.
    const passes = () => program.ask({ relay: true }, SLOW, 'no answer to the relay request');
    await passes();
    await desk.stopPanel();
    const t0 = performance.now();
    let passed = 0;
    while ((await geometry(desk.env, win)).height !== SCREEN.height) {
      passed += (await passes()).length;
      assert.ok(passed <= 250, `the window still leaves the panel's strip free after ${passed} passes of the relay`);
      await sleep(50);
    }
    const grow = performance.now() - t0;
    await waitFor('the page to grow', async () => (await program.eval('return innerHeight')) === SCREEN.height, SLOW, 50);
    t.diagnostic(`followed the work area in ${grow} ms`);

    // The panel comes back, and with it the notification-area icon.
    await desk.startPanel();
    const t1 = performance.now();
    await waitFor('the icon in the new panel', async () =>
      (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--classname', '^tray$']).catch(() => '')).trim(), SLOW, 100);
    // Back from covering the whole screen, openbox does not always take the smaller size (seen
    // on a loaded machine); that is reported here, not asserted.
    const back = await waitFor('the window to leave the panel\'s strip', async () =>
      (await geometry(desk.env, win)).height === SCREEN.height - PANEL_HEIGHT, 8000, 100).then(() => performance.now() - t1, () => null);
    t.diagnostic(back === null ? 'the window kept the whole screen for 8 s after the panel came back' : `back in the work area after ${back} ms`);
  });

  test('the menu\'s feed puts a bowl down and the cat walks to it', async () => {
    await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
    const start = await bottomBand(program);
    assert.equal(start.bowl, null, 'no bowl before feeding');
    const menu = await chooseFromTray(desk.env, 'feed');
    assert.ok(menu);
    const first = await waitFor('the bowl', async () => {
      const b = await bottomBand(program);
      return b.bowl && b;
    }, SLOW, 50);
    const bowlX = (first.bowl[0] + first.bowl[1]) / 2;
    const from = Math.abs(first.catCentre - bowlX);
    assert.ok(from > 100, `the bowl is put down ${from} px from the cat`);
    // The cat turns, walks over and stops with its head above the bowl, its body beside it.
    const trail = [];
    await waitFor('the cat to reach the bowl', async () => {
      const b = await bottomBand(program);
      trail.push(Math.round(b.catCentre));
      return b.bowl && Math.abs(b.catCentre - bowlX) < 90;
    }, 40000, 100);
    assert.ok(trail.length > 3, `the cat was at the bowl at once: ${trail}`);
    const shot = await screenshot(desk.env, SCREEN.width, SCREEN.height);
    await savePng(shot, join(SHOTS, 'host-feed.png'), { x: 0, y: SCREEN.height - 300, width: SCREEN.width, height: 300 });

    // Where the cat stood before it walked away the desktop shows again: nothing of the cat is
    // left behind on the screen. The columns it covered then, apart from where it and the bowl
    // are now (the page's canvas says where), with room for shadow and fur.
    const now = await bottomBand(program);
    const area = await workArea(desk.env);
    const margin = 30;
    const covered = [now.cat, now.bowl].filter(Boolean);
    const left = [];
    for (let px = Math.max(0, Math.floor(start.cat[0])); px < Math.min(SCREEN.width, Math.ceil(start.cat[1])); px++) {
      if (covered.some(([a, b]) => px > a - margin && px < b + margin)) continue;
      left.push(px);
    }
    assert.ok(left.length >= 20, `the cat moved from ${start.cat} to ${now.cat} (bowl ${now.bowl}): too little of its old place is free`);
    // Behind the window lies the desktop and, over part of it, the white window beneath; it stays
    // (taking it away and back makes the program draw its window anew, which would wipe a trail).
    const under = await geometry(desk.env, beneath.id);
    const white = hex('#ffffff');
    const near = (v, edge) => Math.abs(v - edge) <= 2;  // its frame's border, drawn by the window manager
    const after = await screenshot(desk.env, SCREEN.width, SCREEN.height);
    let stale = 0;
    for (const px of left) {
      if (near(px, under.x - 1) || near(px, under.x + under.width)) continue;
      for (let py = area.height - 180; py < area.height; py++) {
        if (near(py, under.y - 1) || near(py, under.y + under.height)) continue;
        const inside = px >= under.x && px < under.x + under.width && py >= under.y && py < under.y + under.height;
        const [r, g, b] = pixel(after, px, py);
        const [er, eg, eb] = inside ? white : ROOT_COLOUR;
        if (Math.abs(r - er) + Math.abs(g - eg) + Math.abs(b - eb) > 40) stale++;
      }
    }
    await savePng(after, join(SHOTS, 'host-walked-away.png'), { x: 0, y: area.height - 200, width: SCREEN.width, height: 200 + PANEL_HEIGHT });
    assert.ok(stale < 20, `${stale} pixels of the cat are left behind in ${left.length} columns where it stood (${left[0]}-${left.at(-1)})`);
  });

  test('the wand swept fast across the window leaves nothing of itself behind', async () => {
    const area = await workArea(desk.env);
    // Above the window beneath, where the desktop's grey lies behind the window.
    const band = { x: 0, y: 40, width: area.width, height: 360 };
    const cell = 8;
    await chooseFromTray(desk.env, 'wand');
    // The wand hangs from the pointer, which the menu left on the panel.
    await waitFor('the wand', async () => {
      await x(desk.env, 'xdotool', ['mousemove', '60', '90']);
      return (await drawnCells(program, band, cell)).cells.includes('1');
    }, SLOW, 100);
    try {
      // Back and forth at 40 ms a move, each pass checked a frame after the pointer stops:
      // wherever the screen shows anything in the band, away from where the wand hangs now (the
      // stick reaches 70 px left of the hand, and the rope, stretched by the sweep, still swings
      // out to about 250 px from it, or as far as the page drew its toy since the pointer
      // stopped, a frame or two before included), the page's canvas (read just after the
      // picture, widened by two cells) has something drawn there: the cat, it may be.
      const found = [];
      let failed = false;
      const reach = 260;
      // Where the page drew its toy, frame by frame: the picture may lag the canvas read after it
      // by a frame or two, and the toy swings far in a frame.
      await program.eval(`
        globalThis.toyXs = [];
        const update = Object.getPrototypeOf(cat).update;
        cat.update = function (dt) {
          if (cat.world.toy) toyXs.push(cat.world.toy.x);
          return update.call(this, dt);
        };
        return 0`, { page: true });
      const passes = [];
      for (let k = 0; k < 6; k++) passes.push(k % 2 ? [area.width - 60, 60, 90 + 20 * k] : [60, area.width - 60, 90 + 20 * k]);
      for (const [i, [from, to, py]] of passes.entries()) {
        const moves = [];
        const steps = 30;
        for (let k = 0; k <= steps; k++) moves.push('mousemove', String(Math.round(from + ((to - from) * k) / steps)), String(py), 'sleep', '0.04');
        await x(desk.env, 'xdotool', moves, { timeout: 30000 });
        const stopped = Math.max(0, (await program.eval('return toyXs.length', { page: true })) - 3);
        // A frame later: once the page has drawn the wand where the pointer stopped, the next
        // frames to reach the window. (On a busy machine both may lag the pointer.)
        const endCell = Math.floor((to - band.x) / cell);
        await waitFor('the wand where the pointer stopped', async () => {
          const d = await drawnCells(program, band, cell);
          for (let r = 0; r < d.rows; r++) for (let c = Math.max(0, endCell - 10); c <= Math.min(d.cols - 1, endCell + 1); c++) if (d.cells[r * d.cols + c] === '1') return true;
          return false;
        }, SLOW, 20);
        await program.repaints();
        let repainted = 0;
        await waitFor('two repaints of the window', async () => (repainted += (await program.repaints()).length) >= 2, SLOW, 20);
        const shot = await screenshot(desk.env, SCREEN.width, SCREEN.height);
        const drawn = await drawnCells(program, band, cell);
        const near = (cx, cy) => {
          for (let dy = -2; dy <= 2; dy++) for (let dx = -2; dx <= 2; dx++) {
            const nx = cx + dx, ny = cy + dy;
            if (nx >= 0 && ny >= 0 && nx < drawn.cols && ny < drawn.rows && drawn.cells[ny * drawn.cols + nx] === '1') return true;
          }
          return false;
        };
        const toyXs = await program.eval(`return toyXs.slice(${stopped})`, { page: true });
        const swing = Math.max(reach, ...toyXs.map((tx) => Math.abs(tx - to) + 30));
        let stale = 0;
        const at = [];
        for (let sy = band.y; sy < band.y + band.height; sy++) {
          for (let sx = band.x; sx < band.x + band.width; sx++) {
            const [r, g, b] = pixel(shot, sx, sy);
            if (Math.abs(r - ROOT_COLOUR[0]) + Math.abs(g - ROOT_COLOUR[1]) + Math.abs(b - ROOT_COLOUR[2]) <= 40) continue;
            if (Math.abs(sx - to) <= swing) continue;
            if (near(Math.floor((sx - band.x) / cell), Math.floor((sy - band.y) / cell))) continue;
            stale++;
            if (at.length < 5) at.push([sx, sy]);
          }
        }
        await savePng(shot, join(SHOTS, `host-wand-sweep-${i + 1}.png`), { x: 0, y: band.y, width: SCREEN.width, height: band.height });
        found.push(`pass ${i + 1}: ${stale} pixels at ${JSON.stringify(at)} (the toy within ${Math.round(swing)} px)`);
        if (stale >= 20) failed = true;
      }
      assert.ok(!failed, `pixels of the wand are left behind on the screen: ${found.join('; ')}`);
    } finally {
      await program.eval('delete cat.update; return 0', { page: true });
      await chooseFromTray(desk.env, 'wand');
      await x(desk.env, 'xdotool', ['mousemove', '5', '5']);
    }
  });

  test('settings opens the panel and makes the window take clicks; done makes it click-through again', async () => {
    await chooseFromTray(desk.env, 'settings');
    await waitFor('the panel to open', () => program.eval("return document.getElementById('panel').classList.contains('open')"), SLOW, 50);
    // The window now takes the mouse, over its whole area: a click over the window beneath stays
    // in the page.
    const presses = await beneath.presses();
    const seen = (await pageEvents(program)).length;
    await click(desk.env, 320, 470);
    await waitFor('the page to get the press', async () =>
      (await pageEvents(program)).slice(seen).some((e) => e.type === 'pointerdown' && e.trusted && e.x === 320 && e.y === 470), SLOW, 30);
    assert.equal(await beneath.presses(), presses);
    // ... and has the keyboard focus.
    assert.equal(Number(await x(desk.env, 'xdotool', ['getactivewindow'])), win);
    // While the panel is open the window is repainted where the page painted (around the cat,
    // and under the panel while it changes), and whole only now and then.
    const area = await workArea(desk.env);
    const panel = await program.eval(`
      const r = document.getElementById('panel').getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`);
    // Past the whole repaints after the window was focused: the first narrowed one; then between
    // two whole repaints (every 2 s) there are narrowed ones, however slowly the page draws.
    const whole = wholeRepaint(area);
    await program.repaints();
    await repaintsUntil(program, 'a repaint narrowed with the panel open', (r) => r.some((rect) => !whole(rect)));
    const open = await repaintsUntil(program, 'two whole repaints with the panel open', (r) => r.filter(whole).length >= 2, 60000);
    const wholes = open.flatMap((rect, i) => (whole(rect) ? [i] : []));
    assert.ok(wholes[1] - wholes[0] > 1, `two whole repaints in a row, of ${open.length}`);
    const onScreen = { ...panel, x: panel.x + area.x, y: panel.y + area.y };
    const shot = await screenshot(desk.env, SCREEN.width, SCREEN.height);
    await savePng(shot, join(SHOTS, 'host-settings.png'));
    // It shows: above the window beneath, its pixels are all the panel's, none the desktop's.
    const upper = { ...onScreen, height: Math.min(onScreen.height, 440 - onScreen.y) };
    assert.ok(upper.height > 100, `the panel's top at ${onScreen.y}`);
    const shown = foreground(shot, upper, ROOT_COLOUR).count;
    assert.ok(shown > 0.9 * upper.width * upper.height, `${shown} of the panel's ${upper.width * upper.height} pixels show`);
    // A choice in one of its lists shows on the screen, though the cat is drawn far from it.
    const list = await program.eval(`
      const list = document.querySelector('#panel select[name="coat"]');
      list.value = 'black';
      list.dispatchEvent(new Event('change', { bubbles: true }));
      const r = list.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`);
    const changed = async () => {
      const chosen = await screenshot(desk.env, SCREEN.width, SCREEN.height);
      let differ = 0;
      for (let y = list.y; y < list.y + list.height; y++) {
        for (let x0 = list.x; x0 < list.x + list.width; x0++) {
          if (String(pixel(shot, x0 + area.x, y + area.y)) !== String(pixel(chosen, x0 + area.x, y + area.y))) differ++;
        }
      }
      return differ > 20 && chosen;
    };
    await savePng(await waitFor('the choice in the list on the screen', changed, SLOW, 100), join(SHOTS, 'host-settings-chosen.png'));

    const done = await program.eval(`
      const r = document.getElementById('done').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2, r.width, r.height];`);
    assert.ok(done[2] > 0 && done[3] > 0, 'the done button shows');
    await click(desk.env, done[0], done[1]);
    await waitFor('the panel to close', async () => !(await program.eval("return document.getElementById('panel').classList.contains('open')")), SLOW, 50);
    // ... and it is gone from the screen, though the cat goes on repainting only around itself:
    // a picture once the window has been repainted whole since the panel closed. (Two repaints
    // were not enough on a loaded machine: the page's whole drawings after the change can reach
    // the window before the frame without the panel does, which then waits for the next whole
    // repaint, at most 2 s later.)
    await program.repaints();
    await repaintsUntil(program, 'a whole repaint after the panel closed', (r) => r.some(wholeRepaint(area)));
    await x(desk.env, 'xdotool', ['windowunmap', '--sync', String(beneath.id)]);
    let closed;
    try {
      closed = await screenshot(desk.env, SCREEN.width, SCREEN.height);
    } finally {
      await x(desk.env, 'xdotool', ['windowmap', '--sync', String(beneath.id)]);
    }
    await savePng(closed, join(SHOTS, 'host-settings-closed.png'));
    assert.ok(foreground(closed, onScreen, ROOT_COLOUR).count < 50, 'nothing of the panel is left on the screen');
    // Click-through again: the next click over the window beneath reaches it.
    await pointerPassesThrough(desk.env, win, [320, 470]);
    await click(desk.env, 320, 470);
    await waitFor('the press to reach the window beneath', async () => (await beneath.presses()) === presses + 1, SLOW, 30);
  });

  test('a page whose process dies while the panel is open is loaded again, click-through, with the bridge working', async () => {
    await chooseFromTray(desk.env, 'settings');
    await waitFor('the panel to open', () => program.eval("return document.getElementById('panel').classList.contains('open')"), SLOW, 50);
    const children = (await x(desk.env, 'pgrep', ['-P', String(program.pid), '-f', 'WebKitWebProcess'])).split('\n').filter(Boolean);
    assert.equal(children.length, 1, `web processes ${children}`);
    process.kill(Number(children[0]), 'SIGKILL');
    await waitFor('the page to come back', async () => {
      const now = (await x(desk.env, 'pgrep', ['-P', String(program.pid), '-f', 'WebKitWebProcess']).catch(() => '')).trim();
      return now && now !== children[0] && (await program.eval(
        "return location.protocol === 'app:' && document.body.classList.contains('desktop')").catch(() => false));
    }, 15000, 200);
    await waitFor('the cat on the canvas', async () => (await bottomBand(program)).cat, 10000, 100);
    // The new page listens again: pointer movements reach it.
    await x(desk.env, 'xdotool', ['mousemove', '700', '222']);
    await waitFor('a cursor event in the new page', async () =>
      (await pageEvents(program)).some((e) => e.type === 'pointermove' && e.x === 700 && e.y === 222), SLOW, 30);
    // The new page has no panel open, and the window lets clicks through again.
    assert.equal(await program.eval("return document.getElementById('panel').classList.contains('open')"), false);
    const presses = await beneath.presses();
    await click(desk.env, 320, 470);
    await waitFor('the press to reach the window beneath', async () => (await beneath.presses()) === presses + 1, SLOW, 30);
  });

  test('quit ends the program with exit code 0, and its web processes with it', async () => {
    const children = (await x(desk.env, 'pgrep', ['-P', String(program.pid)])).split('\n').filter(Boolean).map(Number);
    assert.ok(children.length >= 2, `web processes ${children}`);
    await chooseFromTray(desk.env, 'quit');
    const { code } = await program.waitExit(5000);
    assert.equal(code, 0, program.log());
    await waitFor('the web processes to end', () => children.every((pid) => {
      try { process.kill(pid, 0); return false; } catch { return true; }
    }), 5000, 100);
    program = null;
  });
});

/** The program's web processes (their process ids, as text). */
async function webProcesses(program) {
  return (await x(desk.env, 'pgrep', ['-P', String(program.pid), '-f', 'WebKitWebProcess']).catch(() => ''))
    .split('\n').filter(Boolean);
}

/** The window that has the keyboard as the window manager says (_NET_ACTIVE_WINDOW); 0 for none. */
async function activeWindow() {
  return Number(await x(desk.env, 'xdotool', ['getactivewindow']).catch(() => '0')) || 0;
}

/**
 * Kills the program's web process once one other than `last` runs a document (WebKit ends the
 * whole program should its web process die before it has fully started); resolves with its id,
 * or null when none came within `ms` or the program ended.
 */
async function killWebProcess(program, last, ms = 15000) {
  const pid = await waitFor('a new web process', async () => {
    if (program.child.exitCode !== null || program.child.signalCode !== null) return 'ended';
    const now = await webProcesses(program);
    return now.length === 1 && now[0] !== last && now[0];
  }, ms, 20).catch(() => 'ended');
  if (pid === 'ended') return null;
  await program.eval('return 1', { timeout: 3000 }).catch(() => {});
  try {
    process.kill(Number(pid), 'SIGKILL');
  } catch { /* it ended by itself */ }
  return pid;
}


describe('the program gives the desktop back', () => {
  let program;
  let win;

  before(async () => {
    program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'giving-back', env: programEnv(RUN, 'giving-back') });
    win = Number(await program.window());
    await pageReady(program);
  });

  after(async () => {
    if (program) await program.stop();
  });

  const panelOpen = () => program.eval("return document.getElementById('panel').classList.contains('open')");

  /** A window that takes the keyboard, as a terminal the user types in would. */
  async function typist(name) {
    const w = await windowBeneath(name, { x: 200, y: 200, width: 400, height: 200 });
    await x(desk.env, 'xdotool', ['windowactivate', '--sync', String(w.id)]);
    await waitFor(`${name} to have the keyboard`, async () => (await activeWindow()) === w.id, SLOW, 50);
    return w;
  }

  async function openPanel() {
    await chooseFromTray(desk.env, 'settings');
    await waitFor('the panel to open', panelOpen, SLOW, 50);
    await waitFor('the cat\'s window to take the keyboard', async () => (await activeWindow()) === win, SLOW, 50);
  }

  async function clickDone() {
    const [dx, dy] = await program.eval(`
      const r = document.getElementById('done').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];`);
    await click(desk.env, dx, dy);
    await waitFor('the panel to close', async () => !(await panelOpen()), SLOW, 50);
  }

  test('"done" gives the keyboard back to the window that had it, or at least takes it from the cat', async () => {
    for (const { gone } of [{ gone: false }, { gone: true }]) {
      const what = gone ? 'the window that had the keyboard closed meanwhile' : 'the window that had the keyboard is there';
      const holder = await typist(gone ? 'typist-gone' : 'typist');
      try {
        await openPanel();
        if (gone) await holder.close();
        await clickDone();
        await waitFor(`the keyboard to leave the cat's window (${what})`, async () => (await activeWindow()) !== win, SLOW, 50);
        if (!gone) assert.equal(await activeWindow(), holder.id, what);
        // A key typed now is not the page's: no bowl is put down.
        await x(desk.env, 'xdotool', ['key', 'f']);
        if (!gone) await waitFor('the key to reach the window that had the keyboard', async () => (await holder.keys()).includes('f'), SLOW, 50);
        // A key the window got would have reached the page, and its bowl the canvas, by the time
        // the page has run a few frames past two answers of the program.
        await pageRunsOn(program, 0.2);
        assert.equal((await bottomBand(program)).bowl, null, what);
      } finally {
        await holder.close();
      }
    }
  });

  test('a right-click shows no menu of the web view, on the panel or beside it', async () => {
    await openPanel();
    try {
      const points = await program.eval(`
        const r = document.getElementById('panel').getBoundingClientRect();
        const beside = r.x > innerWidth / 2 ? r.x / 2 : (r.right + innerWidth) / 2;
        return [[r.x + r.width / 2, r.y + 30], [beside, 100]];`);
      // Any mapped override-redirect window of some size: a menu of one entry is a small one.
      const popups = async () => {
        const out = await x(desk.env, 'xwininfo', ['-root', '-children']);
        const shown = [];
        for (const [, id] of out.matchAll(/^\s+(0x[0-9a-f]+) .*?\s(\d+)x(\d+)\+/gm)) {
          const info = await x(desk.env, 'xwininfo', ['-id', id]).catch(() => '');
          const size = info.match(/Width: (\d+)\s+Height: (\d+)/);
          if (/Override Redirect State: yes/.test(info) && /IsViewable/.test(info) && size && +size[1] > 10 && +size[2] > 10) shown.push(id);
        }
        return shown;
      };
      for (const [px, py] of points) {
        const before = await popups();
        const seen = (await pageEvents(program)).length;
        await x(desk.env, 'xdotool', ['mousemove', String(Math.round(px)), String(Math.round(py)), 'click', '3']);
        // WebKit asks for its menu once the page has had the context-menu event (which took over
        // a second on a loaded machine); a menu it showed is mapped by the time the program has
        // answered once more.
        await waitFor('the right-click to reach the page', async () =>
          (await pageEvents(program)).slice(seen).some((e) => e.type === 'contextmenu'), SLOW, 50);
        await program.eval('return 1');
        const opened = (await popups()).filter((w) => !before.includes(w));
        if (opened.length) await x(desk.env, 'xdotool', ['key', 'Escape']);
        assert.deepEqual(opened, [], `a menu opened on a right-click at ${px},${py}`);
      }
      assert.equal(await panelOpen(), true);
    } finally {
      await clickDone();
    }
  });

  test('every call of the bridge settles, whatever its argument holds', async () => {
    const missing = 'rejected: invalid args `on` for command `set_interactive`: command set_interactive missing required key on';
    const outcomes = await program.eval(`
      const settled = (p) => Promise.race([
        p.then(() => 'resolved', (e) => 'rejected: ' + e),
        new Promise((r) => setTimeout(() => r('pending'), 3000)),
      ]);
      const cyclic = {};
      cyclic.self = cyclic;
      return Promise.all([
        settled(shellBridge.invoke('set_interactive', () => {})),
        settled(shellBridge.invoke('set_interactive', Symbol('s'))),
        settled(shellBridge.invoke('set_interactive', { on: () => {} })),
        settled(shellBridge.invoke('set_interactive', { on: Symbol('s') })),
        settled(shellBridge.invoke('plugin:window|scale_factor', { extra: () => {} })),
        settled(shellBridge.invoke('set_interactive', cyclic)).then((s) => s.split(':')[0]),
      ]);`, { page: true });
    assert.deepEqual(outcomes, [missing, missing, missing, missing, 'resolved', 'rejected']);
  });

  test('a new document makes the window click-through again and gives the keyboard back', async () => {
    const holder = await typist('typist-reload');
    try {
      await openPanel();
      await program.eval('window.oldDocument = true; setTimeout(() => location.reload(), 100); return true', { page: true });
      await waitFor('the new document', () => program.eval(
        "return document.body.classList.contains('desktop') && window.oldDocument === undefined", { page: true }), 15000, 100);
      await waitFor('the keyboard to go back', async () => (await activeWindow()) === holder.id, SLOW, 50);
      const presses = await holder.presses();
      await click(desk.env, 300, 300);
      await waitFor('the press to reach the window beneath', async () => (await holder.presses()) === presses + 1, SLOW, 30);
    } finally {
      await holder.close();
    }
  });

  test('a page whose process dies twice within 10 s comes back both times, and says so each time', async () => {
    const said = ownLines(program).length;
    const deaths = [];
    let last = null;
    for (let i = 0; i < 2; i++) {
      // The second death comes as soon as the page has a process again.
      last = await killWebProcess(program, last);
      assert.ok(last, `no web process to kill\n${program.log()}`);
      deaths.push(performance.now());
    }
    assert.ok(deaths[1] - deaths[0] < 10000, `the deaths came ${deaths[1] - deaths[0]} ms apart`);
    // The second reload waits a second, as the line says.
    await waitFor('a new web process', async () => {
      const now = await webProcesses(program);
      return now.length === 1 && now[0] !== last;
    }, 15000, 20);
    const wait = performance.now() - deaths[1];
    assert.ok(wait >= 900, `the page was loaded again ${wait} ms after its second death`);
    await pageReady(program);
    await waitFor('the cat on the canvas', async () => (await bottomBand(program)).cat, SLOW, 100);
    // The new page hears the menu.
    await chooseFromTray(desk.env, 'feed');
    await waitFor('the bowl', async () => (await bottomBand(program)).bowl, SLOW, 50);
    const lines = ownLines(program).slice(said);
    assert.deepEqual(lines, [
      'mirelo: the page\'s process ended (it crashed); loading the page again',
      'mirelo: the page\'s process ended (it crashed); loading the page again in 1 s',
    ], program.stderr);
  });
});

test('a page whose process keeps dying ends the program with a line and a non-zero exit code', async () => {
  const program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'dying', env: programEnv(RUN, 'dying') });
  try {
    await program.window();
    await pageReady(program);
    let ended = null;
    program.exited.then((r) => { ended = r; });
    let killed = 0;
    // Each web process dies as soon as it runs the page, until the program ends or none comes.
    for (let last = null; !ended && (last = await killWebProcess(program, last, 20000)); killed++);
    if (!ended) await program.waitExit(2000).catch(() => {});
    assert.ok(ended, `still running after ${killed} deaths of its web process\n${program.log()}`);
    assert.equal(ended.code, 101);
    const lines = ownLines(program);
    // Each reload after the first waits twice as long as the one before.
    assert.deepEqual(lines, [
      ...['', ' in 1 s', ' in 2 s', ' in 4 s'].map((wait) => `mirelo: the page's process ended (it crashed); loading the page again${wait}`),
      'mirelo: the page\'s process ended 5 times within a minute; the program ends',
    ], program.stderr);
  } finally {
    await program.stop();
  }
});

describe('on a Wayland session', () => {
  const STOP = 'mirelo: on a Wayland session the window would block clicks to other applications; an X11 session '
    + 'is needed (set MIRELO_ALLOW_WAYLAND=1 to start anyway)\n';

  test('the program stops with exit code 101 and says why in one line', async () => {
    for (const env of [
      { WAYLAND_DISPLAY: 'wayland-0' },
      { XDG_SESSION_TYPE: 'wayland' },
      { WAYLAND_DISPLAY: 'wayland-1', XDG_SESSION_TYPE: 'x11' },
      { WAYLAND_DISPLAY: 'wayland-0', MIRELO_ALLOW_WAYLAND: '0' },
    ]) {
      const program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'wayland', env: { ...programEnv(RUN, 'wayland'), ...env } });
      const { code } = await program.waitExit(10000);
      assert.equal(code, 101, JSON.stringify(env));
      assert.equal(program.stderr, STOP, JSON.stringify(env));
    }
  });

  test('with the override it runs as on X11', async () => {
    const program = Program.start(procs, desk, PROBE_PROGRAM, {
      name: 'wayland-allowed',
      env: { ...programEnv(RUN, 'wayland-allowed'), WAYLAND_DISPLAY: 'wayland-0', XDG_SESSION_TYPE: 'wayland', MIRELO_ALLOW_WAYLAND: '1' },
    });
    try {
      const win = await program.window();
      await pageReady(program);
      await coversWorkArea(win);
      await pointerReaches(program, [411, 222]);
      assert.ok(!program.stderr.includes('Wayland'), program.stderr);
    } finally {
      await program.stop();
    }
  });
});

test('without a compositing manager the window stays hidden, says why once, and shows when one starts', async () => {
  const WHY = 'mirelo: no compositing manager runs on this screen, so the transparent window would show black; '
    + 'it stays hidden until one starts';
  await desk.stopCompositor();
  let program;
  try {
    program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'uncomposited', env: programEnv(RUN, 'uncomposited') });
    await waitFor('the reason on standard error', () => program.stderr.includes(WHY), SLOW, 50);
    // The page runs, in a window that is never mapped, not even by the relay's refit of the
    // window (every 100th of its passes).
    await pageReady(program);
    await program.ask({ relay: true }, SLOW, 'no answer to the relay request');
    let passes = 0;
    await waitFor('a hundred passes of the relay', async () =>
      (passes += (await program.ask({ relay: true }, SLOW, 'no answer to the relay request')).length) >= 100, 30000, 100);
    const mapped = (await x(desk.env, 'xdotool', ['search', '--onlyvisible', '--pid', String(program.pid)]).catch(() => ''))
      .split('\n').filter(Boolean);
    const large = [];
    for (const id of mapped) if ((await geometry(desk.env, id)).width > 100) large.push(id);
    assert.deepEqual(large, []);
  } finally {
    await desk.startCompositor();
  }
  try {
    await coversWorkArea(await program.window());
    assert.equal(program.stderr.split(WHY).length - 1, 1, program.stderr);
  } finally {
    await program.stop();
  }
});

test('a program without its icon stops with "icon" and exit code 101', async () => {
  const program = Program.start(procs, desk, NO_ICON_PROGRAM, { name: 'noicon', env: programEnv(RUN, 'noicon') });
  const { code } = await program.waitExit(15000);
  assert.equal(code, 101);
  assert.equal(program.stderr.split('\n').filter((l) => l && !/^\(mirelo:\d+\)|^$|Gdk|Gtk|dbus/.test(l)).join('\n'), 'icon');
});

describe('on scaled desktops', () => {
  /** Sets the screen's font resolution (Xft.dpi), or takes it away (null), for programs started next. */
  async function setXftDpi(dpi) {
    if (dpi === null) {
      await x(desk.env, 'xrdb', ['-remove']);
      return;
    }
    const xrdb = procs.start('xrdb', 'xrdb', ['-merge'], { env: desk.env, pipeStdio: true });
    xrdb.stdin.end(`Xft.dpi: ${dpi}\n`);
    const { code } = await xrdb.exited;
    assert.equal(code, 0);
  }

  after(() => setXftDpi(null));

  // The pointer at a physical point reaches the page at that point in the page's own pixels:
  // the scale is GDK's window scale times Xft.dpi / 96, whichever of the two sets it.
  for (const { dpi, gdkScale, scale } of [
    { dpi: 96, gdkScale: null, scale: 1 },
    { dpi: 144, gdkScale: null, scale: 1.5 },
    { dpi: 192, gdkScale: null, scale: 2 },
    { dpi: null, gdkScale: '2', scale: 2 },
  ]) {
    const name = dpi ? `Xft.dpi ${dpi}` : `GDK_SCALE=${gdkScale}`;
    test(`at ${name} the window covers the work area and the pointer reaches the page where it points`, async () => {
      await setXftDpi(dpi);
      const env = { ...programEnv(RUN, `scaled-${scale}`) };
      if (gdkScale) env.GDK_SCALE = gdkScale;
      const program = Program.start(procs, desk, PROBE_PROGRAM, { name: `scaled-${dpi ?? gdkScale}`, env });
      try {
        const win = await program.window();
        await pageReady(program);
        const area = await coversWorkArea(win);
        const [w, h, factor] = await program.eval(
          "return [innerWidth, innerHeight, await shellBridge.invoke('plugin:window|scale_factor')]", { page: true });
        assert.deepEqual([w, h, factor], [Math.floor(area.width / scale), Math.floor(area.height / scale), scale]);
        await pointerReaches(program, [600, 450], scale);
      } finally {
        await program.stop();
      }
    });
  }
});

test('with no notification area the program says so, and an Xfce panel started later gets the icon and its menu', async () => {
  const NO_TRAY = 'mirelo: no notification area took the icon (neither an X system tray nor a StatusNotifier host runs), '
    + 'so its menu cannot be reached until a panel with one starts';
  await desk.stopPanel();
  let xfce = null;
  let program = Program.start(procs, desk, PROBE_PROGRAM, { name: 'xfce', env: programEnv(RUN, 'xfce') });
  try {
    await program.window();
    await pageReady(program);
    await waitFor('the program to say that no tray took the icon', () => program.stderr.includes(NO_TRAY), 15000, 100);

    xfce = await startXfcePanel(procs, desk.env, RUN);
    const item = await waitFor('the icon in the panel\'s status tray', async () => {
      for (const it of await registeredItems()) {
        if (await busNameOfProcess(program.pid, [it.service])) return it;
      }
      return null;
    }, SLOW, 200);
    assert.match(await itemProperty(item, 'Title'), /'미렐로'/);
    assert.match(await itemProperty(item, 'Status'), /'Active'/);
    const menu = await menuOf(item);
    assert.deepEqual(menu.entries.map((e) => (e.type === 'separator' ? '-' : e.label)),
      ['밥 주기', '낚싯대 들기 / 내려놓기', '고양이 꾸미기…', '-', '제자리(화면 다시 맞추기)', '종료']);
    assert.ok(menu.entries.every((e) => e.enabled));
    const entry = (label) => menu.entries.find((e) => e.label === label).id;
    // A picture of the panel with the icon in its status tray, for people to look at.
    await sleep(1000);
    const shot = await screenshot(desk.env, SCREEN.width, SCREEN.height);
    await savePng(shot, join(SHOTS, 'host-xfce-panel.png'), { x: 0, y: SCREEN.height - 60, width: 400, height: 60 }, 2);

    // Every entry acts as it does from the X tray's menu.
    await clickMenuEntry(item, menu.path, entry('밥 주기'));
    await waitFor('the bowl', async () => (await bottomBand(program)).bowl, SLOW, 50);
    await clickMenuEntry(item, menu.path, entry('고양이 꾸미기…'));
    await waitFor('the panel to open', () => program.eval("return document.getElementById('panel').classList.contains('open')"), SLOW, 50);
    await program.eval("document.getElementById('done').click(); return true");
    // The program ends before it could answer the click.
    await clickMenuEntry(item, menu.path, entry('종료')).catch(() => {});
    const { code } = await program.waitExit(5000);
    assert.equal(code, 0, program.log());
    assert.equal(program.stderr.split(NO_TRAY).length - 1, 1, program.stderr);
    program = null;
  } finally {
    if (program) await program.stop();
    if (xfce) await xfce.stop();
    await desk.startPanel();
  }
});
