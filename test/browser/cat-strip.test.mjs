// A cat lives for a few simulated minutes in Chromium: it idles, is fed, chases and
// pounces on a dangled toy. Frames are drawn by the real renderers (from image parts,
// with shapes where a row says so) and laid out as a strip in build/shots/cat-strip.png
// for a person to look at: walk and trot frames on a fixed ground with tick marks every
// 10 px (a planted foot stays by its tick), and the pounce as ghosts along its arc.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { shotPath } from './harness.mjs';
import { withCatPage } from './cat-page.mjs';
import { seeded } from '../node/cat-sim.mjs';

const PAGE = `<!doctype html><meta charset="utf-8"><title>cat strip</title>
<body style="margin:0;background:#fff">
<script type="module">
import { Cat, setRandom } from './src/cat.js';
import { drawBowl, drawWand } from './src/draw.js';
import { loadParts } from './src/sprites.js';

// A seeded source (the node tests' own) so that the strip is the same on every run.
setRandom((${seeded})(20240611));

const W = 1400, H = 260, G = 230, DT = 1 / 60, PW = 300, PH = 220;
const world = {
  width: W, height: H, groundY: G, now: 0, mouse: null, toy: null, toyMoved: -99, petting: false,
  caught: null, bars: { taskbar: 48 }, shapes: false, parts: {},
};
const scene = document.createElement('canvas');
scene.width = W; scene.height = H;
const ctx = scene.getContext('2d');
const strip = document.createElement('canvas');
const rows = [];
let bowl = null;
const report = { caught: false, fed: false, peak: 0, flights: 0, errors: [] };

function draw() {
  ctx.clearRect(0, 0, W, H);
  if (bowl) drawBowl(ctx, bowl.x, G, cat.S * 1.1, bowl.food);
  cat.draw(ctx);
  if (world.toy) {
    const hand = { x: world.toy.x + 40, y: world.toy.y - 120 };
    drawWand(ctx, hand, [{ x: hand.x - 20, y: hand.y - 10 }, world.toy], Math.max(0.8, cat.S * 0.6));
  }
}
function step() {
  world.now += DT;
  cat.update(DT);
  draw();
  cat.afterFrame();
  if (cat.air > 0) report.peak = Math.max(report.peak, cat.air);
  if (world.caught) report.caught = true;
}
function until(fn, limit) {
  for (let i = 0; i < limit / DT && !fn(); i++) step();
  return fn();
}
function frames(n) { for (let i = 0; i < n; i++) step(); }

// A panel: the scene cropped around x0 (or the cat), on a white card, with the
// ground line, ticks every 10 px and a caption.
function panel(row, caption, x0 = cat.x - PW / 2, ghosts, trace) {
  const c = document.createElement('canvas');
  c.width = ghosts ? PW * 2 : PW; c.height = PH;
  const p = c.getContext('2d');
  p.fillStyle = '#fff'; p.fillRect(0, 0, c.width, PH);
  p.strokeStyle = '#999'; p.beginPath(); p.moveTo(0, PH - 30.5); p.lineTo(c.width, PH - 30.5); p.stroke();
  for (let x = Math.ceil(x0 / 10) * 10; x < x0 + c.width; x += 10) {
    p.beginPath(); p.moveTo(x - x0 + 0.5, PH - 30); p.lineTo(x - x0 + 0.5, PH - (x % 50 ? 26 : 22)); p.stroke();
  }
  const shots = ghosts ?? [scene];
  shots.forEach((img, i) => {
    p.globalAlpha = i === shots.length - 1 ? 1 : 0.3;
    p.drawImage(img, x0, G - (PH - 30), c.width, PH, 0, 0, c.width, PH);
  });
  p.globalAlpha = 1;
  p.fillStyle = '#d22';
  for (const h of trace ?? []) p.fillRect(h.x - x0 - 1.5, h.y - (G - (PH - 30)) - 1.5, 3, 3);
  p.fillStyle = '#333'; p.font = '12px sans-serif';
  p.fillText(caption, 6, PH - 8);
  (rows[row] ??= []).push(c);
}
function snapshot() {
  const c = document.createElement('canvas');
  c.width = W; c.height = H;
  c.getContext('2d').drawImage(scene, 0, 0);
  return c;
}

let cat;
window.runStrip = async () => {
  try {
    world.parts.long = await loadParts('assets/parts', 'long');
  } catch (e) {
    report.errors.push('parts: ' + e.message);
  }
  cat = new Cat(world, {
    coat: 'cheese', pattern: 'tabby', hair: 'long', ears: 'up', legs: 'normal', face: 'normal',
    eyeL: 'amber', eyeR: 'green', size: 110, mode: 'taskbar',
  });
  cat.x = 400;

  // A minute of idling.
  for (let i = 0; i < 6; i++) {
    frames(600);
    panel(0, 'idle ' + Math.round(world.now) + ' s: ' + cat.poseName);
  }

  // Fed: the approach, then the meal.
  cat.start('idle');
  until(() => cat.poseName === 'stand' && !cat.tw, 5);
  bowl = { x: cat.x + 420, food: 1, done: false, born: world.now };
  cat.start('feed', bowl);
  until(() => cat.gait.target && cat.gait.w === 1, 10);
  frames(20);
  // About one step cycle (1.7 s), on a ground that does not follow the cat.
  const fixed = cat.x - 110;
  for (let i = 0; i < 8; i++) { panel(1, 'walk +' + (i * 12) + ' f', fixed); frames(12); }
  until(() => cat.poseName === 'eat' && !cat.tw, 30);
  frames(30);
  panel(2, 'eating, food ' + bowl.food.toFixed(2));
  until(() => cat.st.tongue, 15);
  panel(2, 'lip lick');
  until(() => cat.poseName === 'groom' && !cat.tw, 10);
  frames(10);
  panel(2, 'grooming');
  until(() => cat.mode === 'idle', 15);
  report.fed = bowl.done;
  panel(2, 'fed, idle again');
  frames(3 * 60);
  bowl = null;

  // The toy dangled far ahead and low: a trot, then a pounce.
  cat.start('idle');
  until(() => !cat.tw, 5);
  const toyAt = () => (cat.x < W / 2 ? W - 200 : 200);
  let tx = toyAt();
  const dangle = () => {
    world.toy = { x: tx + 6 * Math.sin(world.now * 3), y: G - 14 * cat.S };
    world.toyMoved = world.now;
  };
  dangle();
  cat.start('play');
  until(() => { dangle(); return cat.gait.target && cat.gait.w === 1; }, 10);
  for (let i = 0; i < 4; i++) { dangle(); step(); }
  const tfix = cat.x - (cat.facing > 0 ? 110 : 190);
  for (let i = 0; i < 8; i++) {
    panel(3, (cat.gait.kind) + ' +' + (i * 8) + ' f', tfix);
    for (let k = 0; k < 8; k++) { dangle(); step(); }
  }
  until(() => { dangle(); return cat.st.wiggle === 1; }, 20);
  panel(4, 'wiggle');
  until(() => { dangle(); return cat.air > 0; }, 5);
  const ghosts = [];
  const trace = [];
  const x0 = cat.x - (cat.facing > 0 ? 150 : 450);
  for (let k = 0; cat.air > 0; k++) {
    if (k % 6 === 0) ghosts.push(snapshot());
    trace.push(cat.headWorld());
    dangle();
    step();
  }
  report.flights += 1;
  trace.push(cat.headWorld());
  ghosts.push(snapshot());
  panel(4, 'pounce: every 6th frame, the head in red', x0, ghosts, trace);
  until(() => { dangle(); return world.caught; }, 1);
  panel(4, world.caught ? 'caught' : 'missed');
  until(() => { dangle(); return cat.poseName === 'sit' && !cat.tw; }, 5);
  panel(4, 'after');

  // The wand put away, then more idling; the last row in shapes.
  world.toy = null;
  cat.start('idle');
  world.shapes = true;
  for (let i = 0; i < 6; i++) {
    frames(900);
    panel(5, 'shapes ' + Math.round(world.now) + ' s: ' + cat.poseName);
  }

  const width = Math.max(...rows.map((r) => r.reduce((s, c) => s + c.width + 4, 0)));
  strip.width = width; strip.height = rows.length * (PH + 4);
  const s = strip.getContext('2d');
  s.fillStyle = '#ddd'; s.fillRect(0, 0, strip.width, strip.height);
  rows.forEach((r, i) => { let x = 0; for (const c of r) { s.drawImage(c, x, i * (PH + 4)); x += c.width + 4; } });
  report.minutes = world.now / 60;
  report.png = strip.toDataURL('image/png');
  return report;
};
</script>`;

test('a cat lives a few minutes in Chromium; the strip is saved for looking at', async () => {
  await withCatPage('__cat-strip.html', PAGE, 'runStrip', async ({ page, errors }) => {
    const report = await page.evaluate(() => window.runStrip());
    const png = Buffer.from(report.png.split(',')[1], 'base64');
    await writeFile(await shotPath('cat-strip.png'), png);
    assert.deepEqual(errors, []);
    assert.deepEqual(report.errors, []);
    assert.ok(report.minutes > 3, `${report.minutes} minutes`);
    assert.equal(report.fed, true, 'the bowl was eaten');
    assert.equal(report.flights, 1);
    assert.ok(Math.abs(report.peak - 16.6) < 0.1, `pounce peak ${report.peak}`);
    assert.equal(report.caught, true, 'the low toy was caught');
  });
});
