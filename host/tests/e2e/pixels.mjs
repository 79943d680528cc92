// Screenshots of the test desktop, as the compositor shows it, and what tests read from them.
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname } from 'node:path';
import { x } from './xenv.mjs';

/** The root window as shown (the compositor paints onto it): {width, height, rgb}. */
export async function screenshot(env, width, height) {
  const rgb = await x(env, 'import', ['-silent', '-window', 'root', '-depth', '8', 'rgb:-'],
    { encoding: 'buffer', timeout: 20000 });
  if (rgb.length !== width * height * 3) throw new Error(`screenshot of ${rgb.length} bytes`);
  return { width, height, rgb };
}

/** Writes the image, or the rectangle `crop` of it, as a PNG for people to look at. */
export function savePng(img, path, crop = null, scale = 1) {
  mkdirSync(dirname(path), { recursive: true });
  const args = ['-size', `${img.width}x${img.height}`, '-depth', '8', 'rgb:-'];
  if (crop) args.push('-crop', `${crop.width}x${crop.height}+${crop.x}+${crop.y}`, '+repage');
  if (scale !== 1) args.push('-filter', 'point', '-resize', `${scale * 100}%`);
  args.push(`png:${path}`);
  return new Promise((resolve, reject) => {
    const p = spawn('convert', args, { stdio: ['pipe', 'ignore', 'pipe'] });
    let err = '';
    p.stderr.on('data', (d) => { err += d; });
    p.on('exit', (code) => (code === 0 ? resolve(path) : reject(new Error(`convert: ${err}`))));
    p.stdin.end(img.rgb);
  });
}

export function pixel(img, px, py) {
  const i = (py * img.width + px) * 3;
  return [img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]];
}

export function hex(color) {
  const n = parseInt(color.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

const far = (a, b, tolerance) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]) > tolerance;

/**
 * The pixels of rectangle `r` that differ from `background`: their count and bounding box
 * ({x, y, width, height} in screen pixels, null when none).
 */
export function foreground(img, r, background, tolerance = 40) {
  let count = 0, x0 = Infinity, y0 = Infinity, x1 = -1, y1 = -1;
  for (let py = r.y; py < r.y + r.height; py++) {
    for (let px = r.x; px < r.x + r.width; px++) {
      if (!far(pixel(img, px, py), background, tolerance)) continue;
      count++;
      x0 = Math.min(x0, px); y0 = Math.min(y0, py); x1 = Math.max(x1, px); y1 = Math.max(y1, py);
    }
  }
  return { count, box: count ? { x: x0, y: y0, width: x1 - x0 + 1, height: y1 - y0 + 1 } : null };
}
