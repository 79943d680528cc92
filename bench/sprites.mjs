// Costs of the image-part renderer, as ratios measured in the same Chromium run:
//
//  1. A look change: tinting the 14 surfaces a standing long-haired cat draws (tail, body, four
//     near and four far leg pieces, head, ruff, near and far ear) from an empty cache, against
//     reading and writing back the same pixels into new surfaces without tinting.
//  2. A steady frame: one drawCatSprites from a warm tint cache against one drawCat (the vector
//     cat) of the same pose and look.
//
// Usage: node bench/sprites.mjs [rounds]
//
// Chromium's clock is coarse, so every figure times a loop. A 2D canvas records drawing and
// rasterises later; the "rasterised" figures force that work into every call by reading one
// pixel back, the "recorded" ones leave it to Chromium. The canvas clearing around each call is
// timed on its own and taken off.
import { openBrowser, startServer } from '../test/browser/harness.mjs';

const rounds = Number(process.argv[2] ?? 9);

const server = await startServer();
const context = await openBrowser();
try {
  const page = await context.newPage();
  await page.route(`${server.url}__sprites-bench.html`, (r) => r.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: '<!doctype html><meta charset="utf-8"><title>sprites bench</title><body></body>',
  }));
  await page.goto(`${server.url}__sprites-bench.html`);
  const rows = await page.evaluate(async (rounds) => {
    const [sp, rig, poses, draw] = await Promise.all(
      ['sprites', 'rig', 'poses', 'draw'].map((n) => import(`/src/${n}.js`)));
    const set = await sp.loadParts('assets/parts', 'long');
    const look = {
      coat: 'gray', pattern: 'tabby', hair: 'long', ears: 'fold', legs: 'normal', face: 'normal',
      eyeL: 'green', eyeR: 'amber', size: 110, mode: 'taskbar',
    };
    const solid = { ...look, coat: 'cream', pattern: 'solid' };
    const STAND = [['tail', false], ['body', false], ['head-normal', false], ['ruff', false],
      ['ear-fold', false], ['ear-fold', true]];
    for (const leg of ['leg-front-upper', 'leg-front-lower', 'leg-hind-upper', 'leg-hind-lower']) {
      STAND.push([leg, false], [leg, true]);
    }
    let sink = 0;

    const lookChange = (l) => {
      const fresh = { ...set, tinted: new Map() };
      const t0 = performance.now();
      for (const [name, far] of STAND) sink += sp.tint(fresh, name, l, far).width;
      return performance.now() - t0;
    };
    // The same reads, new surfaces and writes as a tint, with no pixel touched in between.
    const copyOnly = () => {
      const t0 = performance.now();
      for (const [name] of STAND) {
        const src = set.imgs[name];
        const px = src.getContext('2d').getImageData(0, 0, src.width, src.height);
        const out = document.createElement('canvas');
        out.width = src.width;
        out.height = src.height;
        out.getContext('2d', { willReadFrequently: true }).putImageData(px, 0, 0);
        sink += out.width;
      }
      return performance.now() - t0;
    };

    // The page's canvas at its usual size, the cat at the default size on the ground line.
    const c = document.createElement('canvas');
    c.width = 1280;
    c.height = 800;
    document.body.append(c);
    const ctx = c.getContext('2d');
    const m = rig.metrics(look);
    const p = poses.POSES.stand(m);
    const r = rig.solve(p, m);
    const st = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };
    const S = 110 / 60;
    const calls = (n, raster, fn) => {
      const t0 = performance.now();
      for (let i = 0; i < n; i++) {
        ctx.clearRect(0, 0, 1280, 800);
        if (fn) {
          ctx.save();
          ctx.translate(640, 752);
          ctx.scale(S, S);
          fn();
          ctx.restore();
        }
        if (raster) sink += ctx.getImageData(640, 700, 1, 1).data[3];
      }
      return (performance.now() - t0) / n;
    };
    const sprites = () => sp.drawCatSprites(ctx, r, p, m, look, st, set);
    const vector = () => draw.drawCat(ctx, r, p, m, look, st);

    // Warm up: compile the hot paths and fill the tint cache of the drawn look.
    for (let i = 0; i < 3; i++) { lookChange(look); copyOnly(); }
    calls(200, true, sprites);
    calls(200, true, vector);

    const out = [];
    for (let k = 0; k < rounds; k++) {
      const copy = copyOnly();
      const tabby = lookChange(look);
      const plain = lookChange(solid);
      const clear = [calls(300, false), calls(200, true)];
      out.push({
        copy, tabby, plain,
        spritesRec: calls(300, false, sprites) - clear[0], vectorRec: calls(300, false, vector) - clear[0],
        spritesRas: calls(200, true, sprites) - clear[1], vectorRas: calls(200, true, vector) - clear[1],
      });
    }
    return { out, sink };
  }, rounds);

  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const col = (k) => median(rows.out.map((r) => r[k]));
  const ratio = (a, b) => median(rows.out.map((r) => r[a] / r[b]));
  console.log(`median of ${rounds} rounds`);
  console.log(`look change, 14 surfaces of a standing long-haired cat:`);
  console.log(`  read + write back only:  ${col('copy').toFixed(2)} ms`);
  console.log(`  tint, gray tabby:        ${col('tabby').toFixed(2)} ms  = ${ratio('tabby', 'copy').toFixed(2)} x read + write`);
  console.log(`  tint, cream solid:       ${col('plain').toFixed(2)} ms  = ${ratio('plain', 'copy').toFixed(2)} x read + write`);
  console.log(`one frame's cat, warm cache, against the vector cat of the same pose:`);
  console.log(`  recorded:   drawCatSprites ${(col('spritesRec') * 1000).toFixed(1)} µs, drawCat `
    + `${(col('vectorRec') * 1000).toFixed(1)} µs  = ${ratio('spritesRec', 'vectorRec').toFixed(2)} x`);
  console.log(`  rasterised: drawCatSprites ${(col('spritesRas') * 1000).toFixed(1)} µs, drawCat `
    + `${(col('vectorRas') * 1000).toFixed(1)} µs  = ${ratio('spritesRas', 'vectorRas').toFixed(2)} x`);
} finally {
  await context.dispose();
  await server.close();
}
