// One sheet with every named pose for the gallery's five looks, each with normal and with short
// legs, drawn from shapes in Chromium and saved as build/shots/vector-cats.png for people to
// look at. Each cell is drawn on its own transparent canvas first, so that its pixels can be
// checked: there is a cat, its feet (or its folded body) are on the ground line, its head is
// forward and its rump and tail are behind the ground point.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { test } from 'node:test';
import { shotPath } from './harness.mjs';
import { POSE_NAMES, PRESETS, useDrawPage } from './draw-page.mjs';
import { metrics, solve } from '../../web/src/rig.js';
import { POSES } from '../../web/src/poses.js';

const S = 80 / 60; // size 80
const CW = 220;
const CH = 140;
const GROUND = 0.82; // share of the cell height where the ground line runs
const LEFT = 150;
const TOP = 22;

const drawing = useDrawPage();

test('all poses of the preset looks with both leg lengths read as cats', async () => {
  const rows = PRESETS.flatMap((look, i) => [
    { label: `${i} ${look.coat} ${look.pattern} ${look.hair}`, look: { ...look, legs: 'normal' } },
    { label: `${i} … short legs`, look: { ...look, legs: 'short' } },
  ]);
  const { png, cells } = await drawing.page.evaluate(({ rows, poses, S, CW, CH, GROUND, LEFT, TOP }) => {
    const { drawCat, EYES } = window.mods.draw;
    const { metrics, solve } = window.mods.rig;
    const { POSES } = window.mods.poses;
    const st = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };
    const sheet = document.createElement('canvas');
    sheet.width = LEFT + poses.length * CW;
    sheet.height = TOP + rows.length * CH;
    const sx = sheet.getContext('2d');
    sx.fillStyle = '#eef1f5';
    sx.fillRect(0, 0, sheet.width, sheet.height);
    sx.fillStyle = '#334';
    sx.font = '13px sans-serif';
    poses.forEach((name, c) => sx.fillText(name, LEFT + c * CW + 6, 15));
    const blank = () => {
      const c = document.createElement('canvas');
      c.width = CW;
      c.height = CH;
      return c;
    };
    const cells = [];
    rows.forEach(({ label, look }, r) => {
      const y0 = TOP + r * CH;
      sx.fillStyle = r % 2 ? '#e4e8ee' : '#eef1f5';
      sx.fillRect(0, y0, sheet.width, CH);
      sx.fillStyle = '#334';
      sx.fillText(label, 6, y0 + CH / 2);
      const gy = Math.round(CH * GROUND);
      sx.fillStyle = '#9aa3b0';
      sx.fillRect(LEFT, y0 + gy, poses.length * CW, 1);
      poses.forEach((name, c) => {
        const cell = blank();
        const ctx = cell.getContext('2d');
        const m = metrics(look);
        const p = POSES[name](m);
        const gx = CW / 2;
        ctx.save();
        ctx.translate(gx, gy);
        ctx.scale(S, S);
        drawCat(ctx, solve(p, m), p, m, look, st);
        ctx.restore();
        // Pixels at least half covered are the cat (the shadow is faint).
        const d = ctx.getImageData(0, 0, CW, CH).data;
        let n = 0; let left = CW; let right = -1; let edge = 0;
        const colLow = new Array(CW).fill(-1);
        for (let y = 0; y < CH; y++) {
          for (let x = 0; x < CW; x++) {
            if (d[4 * (y * CW + x) + 3] < 128) continue;
            n++;
            colLow[x] = y;
            left = Math.min(left, x);
            right = Math.max(right, x);
            if (x === 0 || y === 0 || x === CW - 1) edge++;
          }
        }
        // Where the eyes are: the same cat once more, off the sheet, with its eyes wide open.
        const pc = blank().getContext('2d');
        pc.translate(gx, gy);
        pc.scale(S, S);
        const open = { ...p, eye: 1, pupil: 0.3 };
        drawCat(pc, solve(open, m), open, m, look, st);
        const iris = EYES[look.eyeR];
        const want = [1, 3, 5].map((k) => parseInt(iris.slice(k, k + 2), 16));
        const q = pc.getImageData(0, 0, CW, CH).data;
        let ex = 0; let ey = 0; let en = 0;
        for (let i = 0; i < q.length; i += 4) {
          if (q[i + 3] === 255 && Math.abs(q[i] - want[0]) < 3 && Math.abs(q[i + 1] - want[1]) < 3 && Math.abs(q[i + 2] - want[2]) < 3) {
            ex += (i / 4) % CW; ey += Math.floor(i / 4 / CW); en++;
          }
        }
        cells.push({ r, c, name, look, n, edge, colLow: colLow.map((y) => (y < 0 ? null : (y + 1 - gy) / S)), gx, left: (left - gx) / S, right: (right - gx) / S, eye: en ? { x: (ex / en - gx) / S, y: (ey / en - gy) / S } : null });
        sx.drawImage(cell, LEFT + c * CW, y0);
      });
    });
    return { png: sheet.toDataURL('image/png'), cells };
  }, { rows, poses: POSE_NAMES, S, CW, CH, GROUND, LEFT, TOP });

  await writeFile(await shotPath('vector-cats.png'), Buffer.from(png.split(',')[1], 'base64'));
  assert.equal(cells.length, rows.length * POSE_NAMES.length);

  const faults = [];
  for (const cell of cells) {
    const where = `row ${cell.r} ${cell.name} (${cell.look.legs} legs)`;
    if (cell.n < 1500) faults.push(`${where}: only ${cell.n} cat pixels`);
    if (cell.edge > 0) faults.push(`${where}: cat cut off at the cell's edge`);
    const m = metrics(cell.look);
    const p = POSES[cell.name](m);
    const rig = solve(p, m);
    // Lowest opaque pixel below the ground line, in rig units (positive is below), over the
    // columns from x0 to x1 rig units.
    const lowest = (x0, x1) => {
      let y = -Infinity;
      for (let x = Math.round(cell.gx + x0 * S); x <= Math.round(cell.gx + x1 * S); x++) {
        if (cell.colLow[x] !== null) y = Math.max(y, cell.colLow[x]);
      }
      return y;
    };
    const all = lowest(-cell.gx / S, (CW - 1 - cell.gx) / S);
    // The cat on the ground is raised until the paws that stand on it (or, lying, its lowest
    // point) are on the ground line.
    const px = 1 / S;
    if (cell.name === 'pounce') {
      // The leap's pose may hang above the line, never below it.
      if (all > px) faults.push(`${where}: leap ends ${all.toFixed(2)} u below the ground`);
    } else if (Math.abs(all) > px) {
      // Nothing floats and nothing goes below the line.
      faults.push(`${where}: lowest pixel ${all.toFixed(2)} u from the ground line`);
    }
    // Every paw that the rig sets on the ground stands on the ground line.
    if (p.tuck <= 0.5) {
      for (const leg of ['fn', 'ff', 'hn', 'hf']) {
        const foot = rig.legs[leg].foot;
        if (foot.y < -0.01 || (leg[0] === 'h' && p.haunch > 0.5)) continue;
        const y = lowest(foot.x - 0.5, foot.x + 0.5);
        if (Math.abs(y) > px) faults.push(`${where}: paw ${leg} ends ${y.toFixed(2)} u below the ground, not on it`);
      }
    }
    // The head is ahead of the ground point and well above the ground, the rump and tail behind.
    if (cell.eye === null) faults.push(`${where}: no iris found`);
    else if (cell.eye.x < 15 || cell.eye.y > -8) faults.push(`${where}: eyes at (${cell.eye.x.toFixed(1)}, ${cell.eye.y.toFixed(1)}) u`);
    if (cell.left > -20) faults.push(`${where}: nothing behind the hips (left edge ${cell.left.toFixed(1)} u)`);
  }
  assert.deepEqual(faults, []);
});
