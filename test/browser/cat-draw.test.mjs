// The cat's drawing dispatch in Chromium: every frame draws from the part set of the
// cat's hair length when it is loaded and shapes are not asked for, else with shapes.
// Each frame is compared pixel for pixel with the renderer called directly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withCatPage } from './cat-page.mjs';

const PAGE = `<!doctype html><meta charset="utf-8"><title>cat draw</title>
<script type="module">
import { Cat, setRandom } from './src/cat.js';
import { drawCat } from './src/draw.js';
import { drawCatSprites, loadParts } from './src/sprites.js';
setRandom(() => 0.5);

const world = {
  width: 400, height: 240, groundY: 200, now: 0, mouse: null, toy: null, toyMoved: -99,
  petting: false, caught: null, bars: { taskbar: 48 }, shapes: false, parts: {},
};
const look = {
  coat: 'gray', pattern: 'tabby', hair: 'long', ears: 'up', legs: 'normal', face: 'normal',
  eyeL: 'green', eyeR: 'blue', size: 110, mode: 'taskbar',
};
const cat = new Cat(world, look);
const sets = {};

function canvas() {
  const c = document.createElement('canvas');
  c.width = 400; c.height = 240;
  return c;
}
function pixels(c) { return c.getContext('2d').getImageData(0, 0, c.width, c.height).data; }
function same(a, b) {
  let differ = 0;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) differ += 1;
  return differ;
}

// Draws one frame through the cat and through each renderer by hand, each given the stand on
// the ground that the cat kept from its last drawing; says which one it matched, and checks
// that the context comes back as it went in.
function frame() {
  world.now += 1 / 60;
  cat.update(1 / 60);
  const kept = { ...cat.ground };
  const byCat = canvas();
  const ctx = byCat.getContext('2d');
  ctx.translate(3, 4);
  const before = ctx.getTransform().toString();
  cat.draw(ctx);
  const restored = ctx.getTransform().toString() === before;
  cat.afterFrame();
  const out = { restored, shapes: 0, long: 0, short: 0 };
  const ground = () => ({ ...kept, pose: cat.ground.pose, step: cat.ground.step });
  const direct = (render) => {
    const c = canvas();
    const k = c.getContext('2d');
    k.translate(3, 4);
    k.translate(cat.x, world.groundY);
    k.scale(cat.S * cat.flip, cat.S);
    render(k);
    return same(pixels(byCat), pixels(c));
  };
  out.shapes = direct((k) => drawCat(k, cat.rig, cat.drawP, cat.m, cat.look, cat.st, ground()));
  for (const hair of ['long', 'short']) {
    out[hair] = sets[hair] ? direct((k) => drawCatSprites(k, cat.rig, cat.drawP, cat.m, cat.look, cat.st, sets[hair], ground())) : -1;
  }
  out.painted = pixels(byCat).some((v, i) => i % 4 === 3 && v > 0);
  return out;
}

window.scenario = async () => {
  const log = [];
  const note = (what) => log.push({ what, ...frame() });
  sets.long = await loadParts('assets/parts', 'long');
  sets.short = await loadParts('assets/parts', 'short');
  note('nothing loaded');
  world.parts.long = sets.long;
  note('long arrived');
  world.shapes = true;
  note('shapes asked for');
  world.shapes = false;
  cat.setLook({ ...look, hair: 'short' });
  note('short hair, not loaded');
  world.parts.short = sets.short;
  note('short arrived');
  cat.setLook({ ...look, hair: '__proto__' });
  note('a stored hair value that names no set');
  cat.setLook({ ...look, hair: 'long' });
  cat.facing = -1;
  note('turning');
  return log;
};
</script>`;

test('the drawing dispatch chooses parts or shapes anew on every frame', async () => {
  await withCatPage('__cat-draw.html', PAGE, 'scenario', async ({ page, errors }) => {
    const log = await page.evaluate(() => window.scenario());
    assert.deepEqual(errors, []);
    const want = {
      'nothing loaded': 'shapes',
      'long arrived': 'long',
      'shapes asked for': 'shapes',
      'short hair, not loaded': 'shapes',
      'short arrived': 'short',
      'a stored hair value that names no set': 'shapes',
      turning: 'long',
    };
    for (const f of log) {
      assert.ok(f.painted, `${f.what}: something is drawn`);
      assert.ok(f.restored, `${f.what}: the context is restored`);
      const matched = ['shapes', 'long', 'short'].filter((k) => f[k] === 0);
      assert.deepEqual(matched, [want[f.what]], `${f.what}: ${JSON.stringify(f)}`);
    }
  });
});
