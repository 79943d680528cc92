// A blank page on the development server's origin with the drawing modules loaded, for the
// drawing tests: window.mods holds draw.js, rig.js and poses.js, and the page has helpers to
// draw a posed cat onto a fresh canvas and read its pixels back. useDrawPage() sets it all up
// (server, browser, page) for one test file.
import { DEFAULT_LOOK, PRESETS as GALLERY_PRESETS } from '../../web/src/main.js';
import { useBrowser } from './harness.mjs';

/** Animation state of a cat standing still with open eyes (what the gallery shows, minus the ear flick). */
export const STILL = { t: 0, blink: 1, breathe: 0, look: { x: 0, y: 0 }, earTwitch: false, purr: 0, tongue: false, air: 0 };

/** The look every page starts with. */
export { DEFAULT_LOOK };

/** The gallery's five preset looks, each laid over the default look. */
export const PRESETS = GALLERY_PRESETS.map((over) => ({ ...DEFAULT_LOOK, ...over }));

export const POSE_NAMES = ['stand', 'sit', 'loaf', 'belly', 'lie', 'sleep', 'crouch', 'pounce', 'stretch', 'eat', 'groom'];

const PAGE = `<!doctype html><meta charset="utf-8"><title>draw test</title>
<body style="margin:0;background:#fff">
<script type="module">
import * as draw from './src/draw.js';
import * as rig from './src/rig.js';
import * as poses from './src/poses.js';
window.mods = { draw, rig, poses };

// Draws one cat onto a new transparent canvas: ground point at (gx, gy) px, scale S px per rig
// unit, facing +1 (right) or -1 (left). Pose overrides and state overrides are laid over the
// named pose and the given state. Returns the canvas.
window.catCanvas = ({ w = 200, h = 160, gx = 100, gy = 120, S = 1.5, facing = 1, look, pose = 'stand', over = {}, st }) => {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  const ctx = c.getContext('2d');
  const m = rig.metrics(look);
  const p = { ...poses.POSES[pose](m), ...over };
  const r = rig.solve(p, m);
  ctx.save();
  ctx.translate(gx, gy);
  ctx.scale(S * facing, S);
  draw.drawCat(ctx, r, p, m, look, st);
  ctx.restore();
  return c;
};

// RGBA bytes of a canvas, base64-encoded so that they cross back to the test cheaply.
window.pixels = (c) => {
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let s = '';
  for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode(...d.subarray(i, i + 0x8000));
  return { width: c.width, height: c.height, b64: btoa(s) };
};
</script>`;

/**
 * Opens the blank drawing page in a browser context against a running development server.
 * @param {import('playwright-core').BrowserContext} context
 * @param {string} url the server's base URL, ending in "/"
 * @returns {Promise<import('playwright-core').Page>}
 */
async function openDrawPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  const address = `${url}__draw_test.html`;
  await page.route(address, (route) => route.fulfill({ contentType: 'text/html', body: PAGE }));
  await page.goto(address);
  await page.waitForFunction(() => window.mods !== undefined, null, { timeout: 10000 }).catch(() => {
    throw new Error(`drawing modules did not load: ${errors.join('; ')}`);
  });
  return page;
}

/**
 * Starts the development server and Chromium before the file's tests and opens the drawing
 * page; closes both after them.
 * @returns {{page: import('playwright-core').Page}} whose page is set once the tests run
 */
export function useDrawPage() {
  return useBrowser(undefined, async (env) => { env.page = await openDrawPage(env.context, env.url); });
}

/** An RGBA image with a pixel reader, from what window.pixels gives. */
export function image({ width, height, b64 }) {
  const data = Buffer.from(b64, 'base64');
  return {
    width,
    height,
    data,
    at(x, y) {
      const i = 4 * (y * width + x);
      return [data[i], data[i + 1], data[i + 2], data[i + 3]];
    },
  };
}

/**
 * Draws one cat in the page (see window.catCanvas for the options) and reads its pixels back.
 * @returns {Promise<ReturnType<typeof image>>}
 */
export async function shoot(page, options) {
  return image(await page.evaluate((o) => window.pixels(window.catCanvas(o)), options));
}

/** "#rrggbb" to [r, g, b]. */
export function rgb(hex) {
  const n = parseInt(hex.slice(1), 16);
  return [n >> 16, (n >> 8) & 255, n & 255];
}

/** Whether a pixel is opaque and within tol of a colour in every channel. */
export function near(px, colour, tol = 3) {
  return px[3] === 255 && Math.abs(px[0] - colour[0]) <= tol && Math.abs(px[1] - colour[1]) <= tol
    && Math.abs(px[2] - colour[2]) <= tol;
}

/** The pixels of an image that satisfy a test, as {x, y} points. */
export function where(img, test) {
  const out = [];
  for (let y = 0; y < img.height; y++) {
    for (let x = 0; x < img.width; x++) if (test(img.at(x, y), x, y)) out.push({ x, y });
  }
  return out;
}

/** Bounding box and mean of a list of points (null for an empty list). */
export function extent(points) {
  if (points.length === 0) return null;
  let x0 = Infinity; let y0 = Infinity; let x1 = -Infinity; let y1 = -Infinity; let sx = 0; let sy = 0;
  for (const { x, y } of points) {
    x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
    sx += x; sy += y;
  }
  return { x0, y0, x1, y1, mx: sx / points.length, my: sy / points.length, n: points.length };
}
