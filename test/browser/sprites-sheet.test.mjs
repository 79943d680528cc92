// A contact sheet of the cat drawn from its part images, for people to look at: the gallery's
// five preset looks in all eleven poses, at the page's default size (110) and at twice that
// pixel density, on the page's sky colour. Written to build/shots/sprites-sheet.png (both
// densities), with one picture per look at 2x beside it for a closer look.
//
// What a test can judge here is that each cat stays inside its cell and holds together as one
// figure: an opaque part left floating apart (a leg off its joint, an ear off the head, a tail
// off the body) shows up as a second blob.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { POSE_NAMES, PRESETS, STILL, useDrawPage } from './draw-page.mjs';
import { shotPath } from './harness.mjs';

const drawing = useDrawPage();

test('the five preset looks in all eleven poses, drawn from parts at 1x and 2x', async () => {
  const { page } = drawing;
  const result = await page.evaluate(async ({ looks, poses, STILL }) => {
    const [sprites, rig, P] = await Promise.all(['sprites', 'rig', 'poses'].map((n) => import(`/src/${n}.js`)));
    const sets = {
      long: await sprites.loadParts('assets/parts', 'long'),
      short: await sprites.loadParts('assets/parts', 'short'),
    };

    // Cells of 150 × 100 rig units, ground line 18 units above the cell's foot, cat a bit left
    // of centre since the tail reaches further back than the head forward.
    const CW = 150, CH = 100, GX = 84, GY = 82, TOP = 16, LEFT = 40;
    const block = (scale) => {
      const S = (looks[0].size / 60) * scale;
      const cw = Math.round(CW * S), ch = Math.round(CH * S);
      const c = document.createElement('canvas');
      c.width = LEFT * scale + cw * poses.length;
      c.height = TOP * scale + ch * looks.length;
      const ctx = c.getContext('2d');
      const sky = ctx.createLinearGradient(0, 0, 0, c.height);
      sky.addColorStop(0, '#b9d3e8');
      sky.addColorStop(1, '#e9eef3');
      ctx.fillStyle = sky;
      ctx.fillRect(0, 0, c.width, c.height);
      ctx.fillStyle = '#334';
      ctx.font = `${11 * scale}px sans-serif`;
      poses.forEach((name, col) => ctx.fillText(name, LEFT * scale + col * cw + 6 * scale, 12 * scale));
      const cells = [];
      looks.forEach((look, row) => {
        ctx.fillStyle = '#334';
        ctx.fillText(String(row), 8 * scale, TOP * scale + row * ch + ch / 2);
        const m = rig.metrics(look);
        for (const [col, name] of poses.entries()) {
          // Each cat on its own transparent cell first, to judge it alone.
          const cell = document.createElement('canvas');
          cell.width = cw;
          cell.height = ch;
          const cc = cell.getContext('2d', { willReadFrequently: true });
          const p = P.POSES[name](m);
          cc.translate(GX * S, GY * S);
          cc.scale(S, S);
          sprites.drawCatSprites(cc, rig.solve(p, m), p, m, look, STILL, sets[look.hair]);
          cells.push({ row, name, ...judge(cc.getImageData(0, 0, cw, ch)) });
          ctx.drawImage(cell, LEFT * scale + col * cw, TOP * scale + row * ch);
        }
      });
      return { canvas: c, cells };
    };

    // Opaque pixels (alpha above 128: the shadow is fainter) grouped into 8-connected blobs;
    // and the box of everything drawn, which must not touch the cell's border.
    function judge({ data, width, height }) {
      const seen = new Uint8Array(width * height);
      const blobs = [];
      let x0 = width, y0 = height, x1 = -1, y1 = -1;
      for (let i = 0; i < width * height; i++) {
        const x = i % width, y = (i - x) / width;
        if (data[i * 4 + 3]) {
          x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
        }
        if (seen[i] || data[i * 4 + 3] <= 128) continue;
        let n = 0;
        const stack = [i];
        seen[i] = 1;
        while (stack.length) {
          const j = stack.pop();
          n++;
          const jx = j % width, jy = (j - jx) / width;
          for (let dy = -1; dy <= 1; dy++) {
            for (let dx = -1; dx <= 1; dx++) {
              const kx = jx + dx, ky = jy + dy, k = ky * width + kx;
              if (kx < 0 || ky < 0 || kx >= width || ky >= height || seen[k] || data[k * 4 + 3] <= 128) continue;
              seen[k] = 1;
              stack.push(k);
            }
          }
        }
        blobs.push(n);
      }
      blobs.sort((a, b) => b - a);
      const edge = x0 === 0 || y0 === 0 || x1 === width - 1 || y1 === height - 1;
      return { edge, box: [x0, y0, x1, y1, width, height], blobs: blobs.slice(0, 4), opaque: blobs.reduce((s, n) => s + n, 0) };
    }

    const one = block(1), two = block(2);
    const sheet = document.createElement('canvas');
    sheet.width = two.canvas.width;
    sheet.height = one.canvas.height + two.canvas.height;
    const sc = sheet.getContext('2d');
    sc.fillStyle = '#e9eef3';
    sc.fillRect(0, 0, sheet.width, sheet.height);
    sc.drawImage(one.canvas, 0, 0);
    sc.drawImage(two.canvas, 0, one.canvas.height);
    const rowsAt2x = looks.map((_, row) => {
      const h = (two.canvas.height - 32) / looks.length;
      const c = document.createElement('canvas');
      c.width = two.canvas.width;
      c.height = h + 32;
      const x = c.getContext('2d');
      x.drawImage(two.canvas, 0, 0, c.width, 32, 0, 0, c.width, 32);
      x.drawImage(two.canvas, 0, 32 + row * h, c.width, h, 0, 32, c.width, h);
      return c.toDataURL('image/png');
    });
    return { sheet: sheet.toDataURL('image/png'), rowsAt2x, cells: [...one.cells, ...two.cells] };
  }, { looks: PRESETS, poses: POSE_NAMES, STILL }).catch((e) => ({ error: e.message }));
  assert.equal(result.error, undefined);

  const png = (url) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');
  await writeFile(await shotPath('sprites-sheet.png'), png(result.sheet));
  for (const [i, url] of result.rowsAt2x.entries()) await writeFile(await shotPath(`sprites-sheet-2x-${i}.png`), png(url));

  assert.equal(result.cells.length, 2 * PRESETS.length * POSE_NAMES.length);
  for (const c of result.cells) {
    const where = `look ${c.row} ${c.name}`;
    assert.ok(c.opaque > 0, `${where}: something is drawn`);
    assert.equal(c.edge, false, `${where}: the cat stays inside its cell ${c.box}`);
    // Eye highlights and the pupil sit inside the head and count with it; anything apart from
    // the main figure beyond a few stray edge pixels is a piece that came loose.
    const loose = c.opaque - c.blobs[0];
    assert.ok(loose <= 0.002 * c.opaque, `${where}: one figure, not ${JSON.stringify(c.blobs)}`);
  }
});
