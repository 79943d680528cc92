// Changes of pose drawn frame by frame at 30 frames a second and size 110 in Chromium, by both
// renderers: the drawing's outline moves smoothly, and every frame is laid out in
// build/shots/pose-strip.png for a person to look at (one row per change, every second frame).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { shotPath } from './harness.mjs';
import { withCatPage } from './cat-page.mjs';

// [from, to, seconds, legs, hair, shapes]
const CHANGES = [
  ['sit', 'loaf', 0.75, 'normal', 'long', false],
  ['loaf', 'sit', 0.75, 'normal', 'short', false],
  ['stand', 'sit', 0.35, 'normal', 'long', false],
  ['sit', 'crouch', 0.35, 'normal', 'short', true],
  ['sit', 'groom', 0.5, 'normal', 'long', false],
  ['groom', 'sit', 0.5, 'short', 'long', false],
  ['belly', 'lie', 0.95, 'normal', 'long', false],
  ['lie', 'belly', 0.95 / 1.6, 'normal', 'short', true],
];

const PAGE = `<!doctype html><meta charset="utf-8"><title>pose strip</title>
<body style="margin:0;background:#fff">
<script type="module">
import { Cat, setRandom } from './src/cat.js';
import { POSES } from './src/poses.js';
import { loadParts } from './src/sprites.js';

setRandom(() => 0.5);
const W = 600, H = 260, G = 230, DT = 1 / 30, CW = 230, CH = 170;
class Still extends Cat { *idle(tok) { yield* this.wait(1e9, tok); } }

// The box of the pixels a drawing covers, in canvas pixels.
function extent(ctx) {
  const d = ctx.getImageData(0, 0, W, H).data;
  let x0 = W, x1 = -1, y0 = H;
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      if (d[(y * W + x) * 4 + 3] > 40) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
      }
    }
  }
  return { x0, x1, y0 };
}

window.runChanges = async (changes) => {
  const parts = { long: await loadParts('assets/parts', 'long'), short: await loadParts('assets/parts', 'short') };
  const rows = [];
  const moves = [];
  for (const [from, to, dur, legs, hair, shapes] of changes) {
    const world = {
      width: W, height: H, groundY: G, now: 0, mouse: null, toy: null, toyMoved: -99, petting: false,
      caught: null, bars: { taskbar: 48 }, shapes, parts,
    };
    const cat = new Still(world, { coat: 'cheese', pattern: 'tabby', hair, legs, size: 110 });
    cat.x = W / 2;
    cat.P = POSES[from](cat.m);
    cat.poseName = from;
    cat.tw = null;
    cat.nextBlink = Infinity;
    const scene = document.createElement('canvas');
    scene.width = W; scene.height = H;
    const ctx = scene.getContext('2d');
    const frame = () => {
      world.now += DT;
      cat.update(DT);
      ctx.clearRect(0, 0, W, H);
      cat.draw(ctx);
      cat.afterFrame();
    };
    // Settled on the ground in the first pose.
    for (let i = 0; i < 60; i++) frame();
    const row = [];
    const shot = (caption) => {
      const c = document.createElement('canvas');
      c.width = CW; c.height = CH;
      const p = c.getContext('2d');
      p.fillStyle = '#fff'; p.fillRect(0, 0, CW, CH);
      p.drawImage(scene, W / 2 - CW / 2, G - CH + 25, CW, CH, 0, 0, CW, CH);
      p.strokeStyle = '#bbb'; p.beginPath(); p.moveTo(0, CH - 24.5); p.lineTo(CW, CH - 24.5); p.stroke();
      p.fillStyle = '#333'; p.font = '11px sans-serif'; p.fillText(caption, 4, CH - 6);
      row.push(c);
    };
    shot(from + ' (' + legs + ' legs, ' + hair + (shapes ? ', shapes' : '') + ')');
    let last = extent(ctx);
    let most = { px: 0, at: 0 };
    cat.setPose(to, dur);
    for (let n = 1; cat.tw || cat.trail || n < 4; n++) {
      frame();
      const now = extent(ctx);
      const px = Math.max(Math.abs(now.x0 - last.x0), Math.abs(now.x1 - last.x1), Math.abs(now.y0 - last.y0));
      if (px > most.px) most = { px, at: n };
      last = now;
      if (n % 2 === 0) shot('+' + n + ' f');
    }
    shot(to + ', +' + Math.round(world.now * 30 - 60) + ' f');
    rows.push(row);
    moves.push(from + ' → ' + to + ' (' + legs + ', ' + hair + (shapes ? ', shapes' : '') + '): ' + most.px + ' px at frame ' + most.at);
  }
  const strip = document.createElement('canvas');
  strip.width = Math.max(...rows.map((r) => r.length)) * (CW + 4);
  strip.height = rows.length * (CH + 4);
  const s = strip.getContext('2d');
  s.fillStyle = '#ddd'; s.fillRect(0, 0, strip.width, strip.height);
  rows.forEach((r, i) => r.forEach((c, j) => s.drawImage(c, j * (CW + 4), i * (CH + 4))));
  return { moves, png: strip.toDataURL('image/png') };
};
</script>`;

test('changes of pose drawn frame by frame: the outline never jumps; the strip is saved for looking at', async () => {
  await withCatPage('__pose-strip.html', PAGE, 'runChanges', async ({ page, errors }) => {
    const { moves, png } = await page.evaluate((changes) => window.runChanges(changes), CHANGES);
    await writeFile(await shotPath('pose-strip.png'), Buffer.from(png.split(',')[1], 'base64'));
    assert.deepEqual(errors, []);
    // The drawing's left, right and top edges, frame to frame.
    const jumps = moves.filter((m) => Number(m.split(': ')[1].split(' ')[0]) > 15);
    assert.deepEqual(jumps, [], moves.join('\n'));
  });
});
