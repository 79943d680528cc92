// The frame loop's partial redraw against a full one, in Chromium: the same scenes of a running
// cat (walking to a bowl and eating, the bowl taken away, playing with a wand that swings over
// it, pouncing) painted frame after frame onto two canvases, one cleared and drawn whole every
// frame, the other only where something moved, must hold the same pixels after every frame
// compared. Both use the page's own paintScene; what differs is whether it knows the last frame.
//
// The cat drawn from its part images matches to the last bit. Drawn from shapes, Chromium's
// canvas itself shifts a few pixels by a step or two when the same cat is drawn after part of the
// canvas was cleared rather than all of it (the same drawing twice shows it, with no partial
// redraw involved), so there a difference of up to three steps per channel is let through and counted; a
// pixel left behind or drawn over twice differs by far more.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowser } from './harness.mjs';

const PAGE = `<!doctype html><meta charset="utf-8"><title>redraw test</title>
<body style="margin:0">
<script type="module">
import * as main from './src/main.js';
import * as catModule from './src/cat.js';
import { loadParts } from './src/sprites.js';
window.mods = { main, catModule, loadParts };
</script>`;

const env = useBrowser(undefined, async (e) => {
  e.page = await e.context.newPage();
  const address = `${e.url}__redraw_test.html`;
  await e.page.route(address, (route) => route.fulfill({ contentType: 'text/html', body: PAGE }));
  await e.page.goto(address);
  await e.page.waitForFunction(() => window.mods !== undefined, null, { timeout: 10000 });
});

/**
 * Runs `frames` frames of 1/60 s on two canvases of `width` x `height` px at `dpr` and compares
 * them every `every` frames. Resolves with the first difference of more than `step` in a channel
 * (frame, pixels, their box) or null, and what the run saw: the largest share of the canvas one
 * frame redrew, the frames in which the cat was in the air, whether a bowl and a wand were drawn,
 * and how many pixels differed by no more than `step`.
 */
function run(page, { dpr, width = 900, height = 420, frames = 1200, every = 4, strip, shapes, seed, look = {} }) {
  return page.evaluate(async (o) => {
    const { main, catModule, loadParts } = window.mods;
    const parts = Object.create(null);
    if (!o.shapes) parts.long = await loadParts('assets/parts', 'long');
    const dt = 1 / 60;

    // One page's worth of state, run on its own seeded source of chance, so that two of them go
    // through the same frames without sharing anything (drawing may keep state in the cat).
    function simulation() {
      let s = o.seed >>> 0;
      const random = () => {
        // mulberry32: a small seeded generator.
        s = (s + 0x6d2b79f5) >>> 0;
        let t = s;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
      };
      const world = {
        width: o.width, height: o.height, groundY: o.strip ? o.height - 48 : o.height, now: 0,
        mouse: null, toy: null, toyMoved: -99, petting: false, caught: null, bars: { taskbar: 48 },
        shapes: o.shapes, parts,
      };
      const c = document.createElement('canvas');
      c.width = Math.round(o.width * o.dpr);
      c.height = Math.round(o.height * o.dpr);
      const ctx = c.getContext('2d', { willReadFrequently: true });
      ctx.setTransform(o.dpr, 0, 0, o.dpr, 0, 0);
      const previous = catModule.setRandom(random);
      const cat = new catModule.Cat(world, { ...main.DEFAULT_LOOK, ...o.look });
      catModule.setRandom(previous);
      const rope = main.makeRope();
      let bowl = null;
      let wandOn = false;
      return {
        ctx, cat,
        /** Frame f: the world steps, the cat updates; returns the scene to draw and a closing step. */
        frame(f) {
          const before = catModule.setRandom(random);
          try {
            world.now += dt;
            if (f === 20) {
              bowl = { x: main.placeBowl(cat.x, world.width, () => 0.9), food: 1, done: false, born: world.now };
              cat.start('feed', bowl);
            }
            if (f === 420) {
              // The meal is cut short: the bowl goes and the wand comes out.
              bowl = null;
              cat.start('idle');
              wandOn = true;
              world.mouse = { x: cat.x + 120, y: world.groundY - 60 };
              main.gatherRope(rope, world.mouse);
            }
            if (wandOn) {
              // The hand drifts slowly with the toy low over the ground, jiggling it: the cat
              // comes, crouches and pounces.
              const u = (f - 420) * dt;
              world.mouse = { x: world.width / 2 + 150 * Math.sin(0.4 * u), y: world.groundY - 40 + 4 * Math.sin(3 * u) };
              main.stepWand(world, rope, cat, dt);
            }
            cat.update(dt);
          } finally {
            catModule.setRandom(before);
          }
          return {
            world, cat, bowl, strip: o.strip ? 'rgba(30,32,40,.88)' : null,
            wand: wandOn ? { hand: world.mouse, rope, s: Math.max(0.8, cat.S * 0.6) } : null,
          };
        },
        after() {
          const before = catModule.setRandom(random);
          try {
            if (bowl && bowl.done && world.now - bowl.born > 3) bowl = null;
            cat.afterFrame();
          } finally {
            catModule.setRandom(before);
          }
        },
      };
    }

    const whole = simulation();
    const partial = simulation();
    let last = null;
    let widest = 0;
    let airborne = 0;
    let sawBowl = false;
    let sawWand = false;
    let steps = 0;
    for (let f = 0; f < o.frames; f++) {
      main.paintScene(whole.ctx, whole.frame(f), null);
      const scene = partial.frame(f);
      last = main.paintScene(partial.ctx, scene, last);
      whole.after();
      partial.after();
      if (partial.cat.st.air > 1 || partial.cat.air > 1) airborne++;
      sawBowl ||= scene.bowl !== null;
      sawWand ||= scene.wand !== null;
      const { width: w, height: h } = partial.ctx.canvas;
      const r = main.deviceRect(last.box, o.dpr, w, h);
      if (r) widest = Math.max(widest, (r.width * r.height) / (w * h));
      if (f % o.every !== 0 && f !== o.frames - 1) continue;
      const a = whole.ctx.getImageData(0, 0, w, h).data;
      const b = partial.ctx.getImageData(0, 0, w, h).data;
      let n = 0, x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1, drawn = 0, first = null, step = 0;
      for (let i = 0; i < a.length; i += 4) {
        if (a[i + 3]) drawn++;
        const most = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]), Math.abs(a[i + 3] - b[i + 3]));
        if (most === 0) continue;
        if (most <= o.step) { step++; continue; }
        n++;
        first ??= [[...a.subarray(i, i + 4)], [...b.subarray(i, i + 4)]];
        const px = (i / 4) % w, py = Math.floor(i / 4 / w);
        x0 = Math.min(x0, px); y0 = Math.min(y0, py); x1 = Math.max(x1, px); y1 = Math.max(y1, py);
      }
      steps += step;
      if (drawn < 2000) return { difference: { frame: f, reason: `only ${drawn} pixels drawn` } };
      if (n) return { difference: { frame: f, pixels: n, box: [x0, y0, x1, y1], whole: first[0], partial: first[1], redrawn: r } };
    }
    return { difference: null, widest, airborne, sawBowl, sawWand, steps };
  }, { dpr, width, height, frames, every, strip, shapes, seed, look, step: shapes ? 3 : 0 });
}

describe('redrawing only what moved leaves the same pixels as redrawing everything', () => {
  const cases = [
    { name: 'desktop, image parts, 1 px per px', dpr: 1, strip: false, shapes: false, seed: 1 },
    { name: 'browser with the taskbar strip, image parts, 1.5 px per px', dpr: 1.5, strip: true, shapes: false, seed: 2 },
    { name: 'desktop, shapes, 2 px per px, the largest cat', dpr: 2, width: 1600, height: 500, every: 10, strip: false, shapes: true, seed: 3, look: { size: 220 } },
    { name: 'browser, shapes, 1.25 px per px, the smallest cat', dpr: 1.25, strip: true, shapes: true, seed: 4, look: { size: 60, hair: 'short' } },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const r = await run(env.page, c);
      assert.equal(r.difference, null, `${c.name}: ${JSON.stringify(r.difference)}`);
      // The run went through what it is meant to: the bowl, the wand, a leap; and the redraw was
      // partial, which is what it is for.
      assert.ok(r.sawBowl && r.sawWand, JSON.stringify(r));
      assert.ok(r.airborne > 0, `the cat never left the ground: ${JSON.stringify(r)}`);
      assert.ok(r.widest < 0.6, `a frame redrew ${(100 * r.widest).toFixed(0)} % of the canvas`);
    });
  }
});
