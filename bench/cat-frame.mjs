// Cost of one cat frame (update plus drawing with the vector renderer) as a multiple of
// one skeleton solve of the same pose, both measured in the same Chromium run.
//
// Usage: node bench/cat-frame.mjs [rounds]
//
// Ratios keep the figure comparable across machines. Chromium's clock is coarse (tens of
// microseconds), so every figure times a loop of many frames. A 2D canvas records drawing
// and rasterises later; the "rasterised" figure forces that work into every frame by
// reading one pixel back, the "recorded" one leaves it to Chromium. The clearing of the
// canvas that the page's frame loop does is timed on its own and taken off.
import { withCatPage } from '../test/browser/cat-page.mjs';

const rounds = Number(process.argv[2] ?? 15);

const PAGE = `<!doctype html><meta charset="utf-8"><title>cat frame bench</title>
<canvas id="c" width="1280" height="800"></canvas>
<script type="module">
import { Cat, setRandom } from './src/cat.js';
import { solve } from './src/rig.js';
let seed = 1;
setRandom(() => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646);

const world = {
  width: 1280, height: 800, groundY: 752, now: 0, mouse: { x: 900, y: 500 }, toy: null,
  toyMoved: -99, petting: false, caught: null, bars: { taskbar: 48 }, shapes: true, parts: {},
};
const look = {
  coat: 'gray', pattern: 'tabby', hair: 'long', ears: 'up', legs: 'normal', face: 'normal',
  eyeL: 'green', eyeR: 'amber', size: 110, mode: 'taskbar',
};
const ctx = document.getElementById('c').getContext('2d');
const cat = new Cat(world, look);
const DT = 1 / 60;
let sink = 0;

function frames(n, raster, withCat) {
  const t0 = performance.now();
  for (let i = 0; i < n; i++) {
    ctx.clearRect(0, 0, 1280, 800);
    if (withCat) {
      world.now += DT;
      cat.update(DT);
      cat.draw(ctx);
      cat.afterFrame();
    }
    if (raster) sink += ctx.getImageData(640, 700, 1, 1).data[3];
  }
  return (performance.now() - t0) / n;
}
function solves(n) {
  const p = cat.drawP;
  const t0 = performance.now();
  for (let i = 0; i < n; i++) sink += solve(p, cat.m).head.x;
  return (performance.now() - t0) / n;
}

window.bench = (rounds) => {
  const rows = [];
  // Warm up: the cat settles into its routine, the engine compiles the hot paths.
  frames(600, false, true);
  frames(300, true, true);
  solves(20000);
  for (let r = 0; r < rounds; r++) {
    const solve = solves(20000);
    const recorded = frames(400, false, true) - frames(400, false, false);
    const rasterised = frames(300, true, true) - frames(300, true, false);
    rows.push({ solve, recorded, rasterised });
  }
  return { rows, sink };
};
</script>`;

await withCatPage('__cat-bench.html', PAGE, 'bench', async ({ page, errors }) => {
  const { rows } = await page.evaluate((n) => window.bench(n), rounds);
  if (errors.length) throw new Error(`the bench page failed: ${errors.join('; ')}`);
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const solveMs = median(rows.map((r) => r.solve));
  const recorded = median(rows.map((r) => r.recorded / r.solve));
  const rasterised = median(rows.map((r) => r.rasterised / r.solve));
  console.log(`one solve: ${(solveMs * 1000).toFixed(2)} µs (median of ${rounds} rounds)`);
  console.log(`one frame, update + vector draw, recorded:   ${recorded.toFixed(0)} solves`
    + ` (${(median(rows.map((r) => r.recorded)) * 1000).toFixed(1)} µs)`);
  console.log(`one frame, update + vector draw, rasterised: ${rasterised.toFixed(0)} solves`
    + ` (${(median(rows.map((r) => r.rasterised)) * 1000).toFixed(1)} µs)`);
});
