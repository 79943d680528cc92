// The cat as the page sees it on the ground, drawn by the real renderers in Chromium: where the
// page believes the head is (for petting, the gaze and a caught toy) against where the drawing
// shows it, and the drawing's rise onto the ground line through a change of pose, whose frames
// are laid out as strips in build/shots/tween-*.png for a person to look at.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { test } from 'node:test';
import { shotPath } from './harness.mjs';
import { DEFAULT_LOOK, useDrawPage } from './draw-page.mjs';

const drawing = useDrawPage();

// Installs window.frozenCat in the page: a cat of a look and a renderer held in a named pose
// (its behaviour stopped), standing at (gx, gy) of a fresh canvas, with both part sets loaded.
async function setUp(page) {
  await page.evaluate(async () => {
    if (window.frozenCat) return;
    const { Cat } = await import('/src/cat.js');
    const { loadParts } = await import('/src/sprites.js');
    const parts = { long: await loadParts('assets/parts', 'long'), short: await loadParts('assets/parts', 'short') };
    window.frozenCat = ({ look, renderer, pose, over = {}, gx, gy, w, h }) => {
      const world = {
        width: w, height: h, groundY: gy, now: 0, mouse: null, toy: null, toyMoved: -99, petting: false,
        caught: null, bars: { taskbar: 48 }, shapes: renderer === 'shapes', parts,
      };
      const cat = new Cat(world, look);
      cat.token = -1;
      cat.timers = [];
      cat.x = gx;
      cat.P = { ...window.mods.poses.POSES[pose](cat.m), ...over };
      cat.poseName = pose;
      cat.tw = null;
      // Past the ear's first twitch.
      cat.st.t = 1;
      const canvas = document.createElement('canvas');
      canvas.width = w;
      canvas.height = h;
      return { cat, canvas, ctx: canvas.getContext('2d', { willReadFrequently: true }) };
    };
  });
}

const RENDERERS = ['shapes', 'parts'];
const LOOKS = [
  { ...DEFAULT_LOOK, eyeL: 'blue', eyeR: 'blue' },
  { ...DEFAULT_LOOK, coat: 'cheese', hair: 'short', legs: 'short', ears: 'up', eyeL: 'blue', eyeR: 'blue' },
];

test('the head is where the page believes it is, in every pose of both renderers', async () => {
  const { page } = drawing;
  await setUp(page);
  // Per cell: the blue irises' centre on the canvas, the head the page believes in, and the
  // head's turn. The eyes are opened and the pupils narrowed in every pose so that the irises
  // show; neither changes anything of where the head is drawn.
  const cells = await page.evaluate(({ looks, renderers }) => {
    const out = [];
    const S = 165 / 60;
    for (const [li, base] of looks.entries()) {
      for (const renderer of renderers) {
        for (const pose of ['stand', 'sit', 'loaf', 'belly', 'lie', 'sleep', 'crouch', 'eat', 'groom']) {
          const { cat, canvas, ctx } = window.frozenCat({
            look: { ...base, size: 165 }, renderer, pose, over: { eye: 1, pupil: 0.3 }, gx: 260, gy: 330, w: 520, h: 400,
          });
          cat.update(0);
          cat.draw(ctx);
          const d = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
          let n = 0, sx = 0, sy = 0;
          for (let i = 0; i < d.length; i += 4) {
            if (d[i + 3] === 255 && d[i + 2] > 150 && d[i + 2] - d[i] > 70) {
              n++;
              sx += (i / 4) % canvas.width;
              sy += Math.floor(i / 4 / canvas.width);
            }
          }
          const h = cat.headWorld();
          out.push({
            look: li, renderer, pose, S, n, eyes: { x: sx / n + 0.5, y: sy / n + 0.5 }, head: h,
            turn: -(cat.drawP.tilt + 0.25 * cat.drawP.ba),
          });
        }
      }
    }
    return out;
  }, { looks: LOOKS, renderers: RENDERERS });

  // The eyes' centre in the head's own frame, rig units, from the standing cat of each look and
  // renderer; in every other pose it must lie where that frame, turned and placed at the head the
  // page believes in, puts it.
  const faults = [];
  for (const stand of cells.filter((c) => c.pose === 'stand')) {
    const rot = (v, a) => ({ x: v.x * Math.cos(a) - v.y * Math.sin(a), y: v.x * Math.sin(a) + v.y * Math.cos(a) });
    const own = rot({ x: (stand.eyes.x - stand.head.x) / stand.S, y: (stand.eyes.y - stand.head.y) / stand.S }, -stand.turn);
    for (const c of cells.filter((o) => o.look === stand.look && o.renderer === stand.renderer)) {
      const where = `look ${c.look} ${c.renderer} ${c.pose}`;
      assert.ok(c.n > 40, `${where}: the irises show (${c.n} px)`);
      const off = rot(own, c.turn);
      const dx = c.head.x + off.x * c.S - c.eyes.x, dy = c.head.y + off.y * c.S - c.eyes.y;
      if (Math.hypot(dx, dy) > 3) faults.push(`${where}: the head is drawn ${dx.toFixed(1)}, ${dy.toFixed(1)} px from where the page believes`);
    }
  }
  assert.deepEqual(faults, []);
});

test('the drawing glides through a change of pose that tucks the paws away or puts them down', async () => {
  const { page } = drawing;
  await setUp(page);
  const changes = [['sit', 'loaf'], ['loaf', 'sit'], ['belly', 'lie'], ['lie', 'belly']];
  const runs = await page.evaluate(({ looks, renderers, changes }) => {
    const out = [];
    const W = 300, H = 300, gx = 150, gy = 270, frames = 60, every = 4;
    for (const renderer of renderers) {
      for (const [from, to] of changes) {
        for (const [li, base] of looks.entries()) {
          const { cat, canvas, ctx } = window.frozenCat({ look: { ...base, size: 165 }, renderer, pose: from, gx, gy, w: W, h: H });
          const strip = document.createElement('canvas');
          strip.width = W * Math.ceil(frames / every);
          strip.height = H;
          const sctx = strip.getContext('2d');
          sctx.fillStyle = '#fff';
          sctx.fillRect(0, 0, strip.width, strip.height);
          const gaps = [];
          for (let f = 0; f <= frames; f++) {
            if (f === 1) cat.setPose(to, 0.95);
            cat.update(f === 0 ? 0 : 1 / 60);
            ctx.clearRect(0, 0, W, H);
            cat.draw(ctx);
            // The top of the drawing around the head, against the head point of the skeleton,
            // which moves smoothly through the tween: what is left is the drawing's rise.
            const hx = Math.round(gx + cat.rig.head.x * cat.S);
            const d = ctx.getImageData(hx - 40, 0, 80, H).data;
            let top = H;
            for (let i = 3; i < d.length; i += 4) {
              if (d[i] >= 128) {
                top = Math.floor((i >> 2) / 80);
                break;
              }
            }
            gaps.push(top - (gy + cat.rig.head.y * cat.S));
            if (f % every === 0 && f < frames) {
              sctx.drawImage(canvas, (f / every) * W, 0);
              sctx.fillStyle = '#c33';
              sctx.fillRect((f / every) * W, gy, W, 1);
            }
          }
          out.push({ renderer, from, to, look: li, gaps, png: li === 0 ? strip.toDataURL('image/png') : null });
        }
      }
    }
    return out;
  }, { looks: LOOKS, renderers: RENDERERS, changes });

  const faults = [];
  for (const r of runs) {
    if (r.png) await writeFile(await shotPath(`tween-${r.renderer}-${r.from}-${r.to}.png`), Buffer.from(r.png.split(',')[1], 'base64'));
    let worst = 0;
    for (let i = 1; i < r.gaps.length; i++) worst = Math.max(worst, Math.abs(r.gaps[i] - r.gaps[i - 1]));
    // Whole pixels of the top row, and the head's own turn, move a little from frame to frame.
    if (worst > 2) faults.push(`${r.renderer} look ${r.look} ${r.from} to ${r.to}: the drawing jumps ${worst.toFixed(1)} px in one frame`);
  }
  assert.deepEqual(faults, []);
});

test('a rise that lags behind the pose says so until the updates have brought it onto the ground', async () => {
  const { page } = drawing;
  await setUp(page);
  const runs = await page.evaluate(({ looks, renderers }) => {
    const out = [];
    for (const renderer of renderers) {
      for (const [from, to] of [['sit', 'loaf'], ['belly', 'lie']]) {
        const args = { look: { ...looks[0], size: 165 }, renderer, gx: 150, gy: 270, w: 300, h: 300 };
        // The pose changes at once, with nothing moving after it: only the updates move the rise.
        const { cat, ctx } = window.frozenCat({ ...args, pose: from });
        cat.update(0);
        cat.draw(ctx);
        cat.P = { ...window.mods.poses.POSES[to](cat.m) };
        const glides = [];
        for (let i = 0; i < 40; i++) {
          cat.update(0);
          const rest = cat.ground.rest;
          // Drawing, even again, moves nothing.
          cat.draw(ctx);
          cat.draw(ctx);
          glides.push(cat.ground.rest === rest ? cat.ground.glides : 'moved by drawing');
        }
        // Where a cat drawn in that pose from the start stands.
        const fresh = window.frozenCat({ ...args, pose: to });
        fresh.cat.update(0);
        out.push({ renderer, from, to, glides, rest: cat.ground.rest, stand: fresh.cat.ground.rest });
      }
    }
    return out;
  }, { looks: LOOKS, renderers: RENDERERS });
  for (const r of runs) {
    const what = `${r.renderer} ${r.from} to ${r.to}`;
    const settled = r.glides.indexOf(false);
    // The change moves the rise by more than one update's glide, and the last updates rest.
    assert.equal(r.glides[0], true, `${what}: the first update after the change says nothing lags`);
    assert.ok(settled > 0 && r.glides.slice(settled).every((g) => g === false), `${what}: ${r.glides}`);
    assert.ok(Math.abs(r.rest - r.stand) < 1e-9, `${what}: rests at ${r.rest}, stands at ${r.stand}`);
  }
});

test('drawing a frame twice gives the same pixels and leaves the cat as it was, in both renderers', async () => {
  const { page } = drawing;
  await setUp(page);
  // [renderer, pose drawn first, pose changed to before the frame (its rise still gliding), what
  // changes after the frame's update]
  const cases = [
    ['shapes', 'sit', 'loaf', null],
    ['shapes', 'belly', 'lie', null],
    ['parts', 'sit', 'loaf', null],
    ['parts', 'belly', 'lie', null],
    ['parts', 'loaf', 'loaf', 'purring'],
    ['shapes', 'sit', 'loaf', 'purring'],
    // The stand settled for one renderer, the frame drawn by the other (a look worn after the update).
    ['parts', 'sit', 'loaf', 'shapes asked for'],
  ];
  const runs = await page.evaluate(({ look, cases }) => {
    // The cat's own state, its world and its part set aside (drawing may colour pieces into the
    // set's cache), with Maps as their entries.
    const stateOf = (cat) => JSON.stringify(cat, (key, value) => {
      if (key === 'world') return undefined;
      if (value instanceof Map) return [...value];
      if (value && value.tinted instanceof Map) return `part set ${value.hair}`;
      return value;
    });
    const out = [];
    for (const [renderer, from, to, after] of cases) {
      const { cat, canvas, ctx } = window.frozenCat({ look: { ...look, size: 165 }, renderer, pose: from, gx: 150, gy: 270, w: 300, h: 300 });
      cat.update(0);
      cat.draw(ctx);
      cat.P = { ...window.mods.poses.POSES[to](cat.m) };
      cat.update(1 / 30);
      if (after === 'purring') cat.st.purr = 0.8;
      if (after === 'shapes asked for') cat.world.shapes = true;
      const before = stateOf(cat);
      const drawn = [];
      for (let i = 0; i < 2; i++) {
        ctx.clearRect(0, 0, canvas.width, canvas.height);
        cat.draw(ctx);
        drawn.push(ctx.getImageData(0, 0, canvas.width, canvas.height).data);
      }
      let differ = 0, painted = 0;
      for (let i = 0; i < drawn[0].length; i++) {
        if (drawn[0][i] !== drawn[1][i]) differ++;
        if (i % 4 === 3 && drawn[0][i] > 0) painted++;
      }
      out.push({ renderer, from, to, after, glides: cat.ground.glides, differ, painted, same: stateOf(cat) === before });
    }
    return out;
  }, { look: LOOKS[0], cases });
  const faults = [];
  for (const r of runs) {
    const what = `${r.renderer} ${r.from} to ${r.to}${r.after ? `, ${r.after}` : ''}`;
    assert.ok(r.painted > 1000, `${what}: the cat is drawn (${r.painted} px)`);
    if (!r.after) assert.equal(r.glides, true, `${what}: the frame's rise is still gliding`);
    if (r.differ) faults.push(`${what}: the second drawing differs in ${r.differ} channel values`);
    if (!r.same) faults.push(`${what}: drawing changed the cat`);
  }
  assert.deepEqual(faults, []);
});
