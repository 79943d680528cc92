// One cat, one pair of eyes: an odd-eyed cat shows each eye colour on the same side whichever
// renderer draws it (the part images replace the shapes once they load, and ?shapes keeps the
// shapes), facing either way. `eyeL` is the far eye and `eyeR` the near one; in the three-quarter
// face the far eye lies ahead of the near one, toward the nose.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_LOOK, STILL, useDrawPage } from './draw-page.mjs';

const LOOKS = [
  {},
  { hair: 'short', face: 'flat', ears: 'up' },
  { coat: 'black', pattern: 'tuxedo', legs: 'short', face: 'flat' },
].map((over) => ({ ...DEFAULT_LOOK, ...over, eyeL: 'blue', eyeR: 'yellow' }));

const drawing = useDrawPage();

test('both renderers put eyeL and eyeR on the same sides of the face, facing either way', async () => {
  const cells = await drawing.page.evaluate(async ({ looks, st }) => {
    const { drawCat, EYES } = window.mods.draw;
    const { metrics, solve } = window.mods.rig;
    const { POSES } = window.mods.poses;
    const sprites = await import('/src/sprites.js');
    const sets = {
      long: await sprites.loadParts('assets/parts', 'long'),
      short: await sprites.loadParts('assets/parts', 'short'),
    };
    const rgb = (hex) => [1, 3, 5].map((k) => parseInt(hex.slice(k, k + 2), 16));
    const S = 3, W = 420, H = 300, gx = 210, gy = 270;
    const out = [];
    for (const [li, look] of looks.entries()) {
      const m = metrics(look);
      for (const pose of ['stand', 'sit']) {
        const p = POSES[pose](m);
        const r = solve(p, m);
        for (const renderer of ['shapes', 'parts']) {
          for (const facing of [1, -1]) {
            const c = document.createElement('canvas');
            c.width = W;
            c.height = H;
            const ctx = c.getContext('2d');
            ctx.translate(gx, gy);
            ctx.scale(S * facing, S);
            if (renderer === 'shapes') drawCat(ctx, r, p, m, look, st);
            else sprites.drawCatSprites(ctx, r, p, m, look, st, sets[look.hair]);
            const d = ctx.getImageData(0, 0, W, H).data;
            // The centre of the pixels of each iris colour (the pupil and the lid shading cover
            // the rest), in px from the ground point.
            const centre = (hex) => {
              const want = rgb(hex);
              let sx = 0, n = 0;
              for (let i = 0; i < d.length; i += 4) {
                if (d[i + 3] === 255 && want.every((v, k) => Math.abs(d[i + k] - v) <= 3)) {
                  sx += (i / 4) % W;
                  n++;
                }
              }
              return { x: n ? sx / n - gx : null, n };
            };
            out.push({ look: li, pose, renderer, facing, left: centre(EYES.blue), right: centre(EYES.yellow) });
          }
        }
      }
    }
    return out;
  }, { looks: LOOKS, st: STILL });

  assert.equal(cells.length, LOOKS.length * 2 * 2 * 2);
  const faults = [];
  for (const c of cells) {
    const where = `${c.renderer} look ${c.look} ${c.pose} facing ${c.facing > 0 ? 'right' : 'left'}`;
    if (c.left.n < 20 || c.right.n < 20) {
      faults.push(`${where}: irises of ${c.left.n} and ${c.right.n} px`);
      continue;
    }
    // Both eyes on the head, ahead of the ground point; eyeL the one further ahead.
    if (c.facing * c.right.x <= 0 || c.facing * c.left.x <= 0) faults.push(`${where}: eyes behind the ground point`);
    if (c.facing * (c.left.x - c.right.x) < 2) faults.push(`${where}: eyeL at ${c.left.x.toFixed(1)}, eyeR at ${c.right.x.toFixed(1)} px`);
  }
  assert.deepEqual(faults, []);
});
