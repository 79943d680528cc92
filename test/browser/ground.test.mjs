// Inside the host the ground line is the window's bottom edge, so whatever the cat draws below
// it is cut off. Every pose is drawn here for looks that between them wear every coat, pattern,
// hair length, ear kind, leg length and face kind, in both renderers and at three sizes, each on
// a transparent canvas whose ground line is known; the deepest opaque pixel (alpha 128 and up:
// the shadow is fainter) may lie at most 1 px below the line. Where a pose sets a paw on the
// ground, that paw must still reach the line. Each cell is drawn as a renderer draws it afresh,
// and as it draws for a cat that keeps its measure from drawing to drawing: measured while
// breathing out, drawn again while breathing in.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_LOOK, POSE_NAMES, STILL, useDrawPage } from './draw-page.mjs';

const LOOKS = [
  {},
  { coat: 'cream', pattern: 'tabby', hair: 'short', ears: 'up', legs: 'short', face: 'flat' },
  { coat: 'gray', pattern: 'tuxedo', ears: 'up', legs: 'short' },
  { coat: 'cheese', pattern: 'patches', hair: 'short', face: 'flat' },
  { coat: 'black', pattern: 'solid', legs: 'short', face: 'flat' },
].map((over) => ({ ...DEFAULT_LOOK, ...over }));
const SIZES = [60, 110, 220];
// Breathing in swells the body: the deepest moment of the breath.
const STATE = { ...STILL, breathe: 0.035 };

const drawing = useDrawPage();

test('no pose of either renderer reaches more than 1 px below the ground line', async () => {
  const cells = await drawing.page.evaluate(async ({ looks, poses, sizes, st }) => {
    const { drawCat, makeGround, settleCat } = window.mods.draw;
    const { metrics, solve } = window.mods.rig;
    const { POSES } = window.mods.poses;
    const sprites = await import('/src/sprites.js');
    const sets = {
      long: await sprites.loadParts('assets/parts', 'long'),
      short: await sprites.loadParts('assets/parts', 'short'),
    };
    // Each renderer's drawing, and its owner's step that settles a kept stand before it.
    const renderers = {
      shapes: [
        (ctx, r, p, m, look, s, ground) => drawCat(ctx, r, p, m, look, s, ground),
        (ground, r, p, m, look, s) => settleCat(ground, r, p, m, look, s),
      ],
      parts: [
        (ctx, r, p, m, look, s, ground) => sprites.drawCatSprites(ctx, r, p, m, look, s, sets[look.hair], ground),
        (ground, r, p, m, look, s) => sprites.settleCatSprites(ground, r, p, m, look, s, sets[look.hair]),
      ],
    };
    const variants = Object.entries(renderers).flatMap(([name, [draw, settle]]) => [[name, draw, null], [`${name} kept`, draw, settle]]);
    const out = [];
    for (const size of sizes) {
      const S = size / 60;
      const W = Math.ceil(170 * S), H = Math.ceil(120 * S);
      const gx = Math.round(90 * S), gy = Math.round(90 * S);
      const canvas = document.createElement('canvas');
      canvas.width = W;
      canvas.height = H;
      const ctx = canvas.getContext('2d', { willReadFrequently: true });
      for (const [li, look] of looks.entries()) {
        const m = metrics(look);
        for (const pose of poses) {
          const p = POSES[pose](m);
          const r = solve(p, m);
          for (const [renderer, draw, settle] of variants) {
            const ground = settle ? makeGround() : null;
            // A kept stand is measured once, between two breaths, and drawn from at the deepest.
            for (const s of settle ? [{ ...st, breathe: -st.breathe }, st] : [st]) {
              if (ground) {
                ground.pose = [p, look, renderer];
                settle(ground, r, p, m, look, s);
              }
              ctx.clearRect(0, 0, W, H);
              ctx.save();
              ctx.translate(gx, gy);
              ctx.scale(S, S);
              draw(ctx, r, p, m, look, s, ground);
              ctx.restore();
            }
            const d = ctx.getImageData(0, 0, W, H).data;
            // Per column, the bottom edge of its lowest opaque pixel, px below the ground line.
            const low = new Array(W).fill(null);
            for (let y = 0; y < H; y++) {
              for (let x = 0; x < W; x++) if (d[4 * (y * W + x) + 3] >= 128) low[x] = y + 1 - gy;
            }
            const edge = low[0] !== null || low[W - 1] !== null || low.some((y) => y !== null && y >= H - gy);
            // How far each paw on the ground reaches: the lowest pixel within 3 units of it. (A
            // foot whose target lies out of its leg's reach stops a little above the ground.)
            const paws = {};
            for (const leg of ['fn', 'ff', 'hn', 'hf']) {
              if (r.legs[leg].foot.y < -0.01 || p.tuck > 0.5 || (leg[0] === 'h' && p.haunch > 0.5)) continue;
              const fx = gx + r.legs[leg].foot.x * S;
              let y = -Infinity;
              for (let x = Math.round(fx - 3 * S); x <= Math.round(fx + 3 * S); x++) if (low[x] !== null) y = Math.max(y, low[x]);
              paws[leg] = y;
            }
            out.push({ size, look: li, pose, renderer, deep: Math.max(...low.filter((y) => y !== null)), edge, paws });
          }
        }
      }
    }
    return out;
  }, { looks: LOOKS, poses: POSE_NAMES, sizes: SIZES, st: STATE });

  assert.equal(cells.length, SIZES.length * LOOKS.length * POSE_NAMES.length * 4);
  // The table: for each pose the deepest pixel below the ground over every look, per renderer
  // and size (px; negative is above the line).
  const table = POSE_NAMES.map((pose) => {
    const row = { pose };
    for (const renderer of ['shapes', 'parts', 'shapes kept', 'parts kept']) {
      for (const size of SIZES) {
        const mine = cells.filter((c) => c.pose === pose && c.renderer === renderer && c.size === size);
        row[`${renderer} ${size}`] = Math.max(...mine.map((c) => c.deep));
      }
    }
    return row;
  });
  console.table(table);

  const faults = [];
  for (const c of cells) {
    const where = `${c.renderer} size ${c.size} look ${c.look} ${c.pose}`;
    if (c.edge) faults.push(`${where}: the cat reaches its canvas's edge`);
    if (c.deep > 1) faults.push(`${where}: ${c.deep} px below the ground line`);
    for (const [leg, y] of Object.entries(c.paws)) {
      if (y < -1) faults.push(`${where}: paw ${leg} stands ${-y} px above the ground line`);
    }
  }
  assert.deepEqual(faults, []);
});
