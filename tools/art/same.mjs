#!/usr/bin/env node
// Paints every piece afresh into a scratch directory and compares the result with the committed
// images and anchors.json, so a change to the painter that was not followed by a regeneration (or
// an image edited by hand) is caught. Needs the tool's own dependencies (npm ci here).
//   node tools/art/same.mjs [dir]     compares with web/assets/parts (or dir); exits 1 on a difference
//
// The painting library rasterises with the processor's vector instructions, so another machine
// may round a few edge pixels differently: images that are not identical byte for byte are
// decoded and pass when no channel of any pixel is more than SLACK apart. A real change of the art
// moves whole strokes, far beyond that.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodePng } from './lib/png.mjs';
import { PIECES } from './lib/table.mjs';

const SLACK = 4;

/** How two decoded images differ: null when equal within SLACK, else a short description. */
export function pixelDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${b.width}×${b.height}, fresh ${a.width}×${a.height}`;
  let worst = 0, count = 0;
  for (let i = 0; i < a.data.length; i++) {
    const d = Math.abs(a.data[i] - b.data[i]);
    if (d > SLACK) count++;
    if (d > worst) worst = d;
  }
  return count ? `${count} channel values differ, by up to ${worst}` : null;
}

function main() {
  const here = dirname(fileURLToPath(import.meta.url));
  const committed = process.argv[2] ?? join(here, '..', '..', 'web', 'assets', 'parts');
  const fresh = mkdtempSync(join(tmpdir(), 'mirelo-art-'));
  const problems = [];
  try {
    execFileSync(process.execPath, [join(here, 'gen.mjs'), '--out', fresh], { stdio: ['ignore', 'ignore', 'inherit'] });
    if (!readFileSync(join(fresh, 'anchors.json')).equals(readFileSync(join(committed, 'anchors.json')))) {
      problems.push('anchors.json: differs from what the table gives');
    }
    for (const { key } of PIECES) {
      const a = readFileSync(join(fresh, `${key}.png`));
      let b;
      try {
        b = readFileSync(join(committed, `${key}.png`));
      } catch {
        problems.push(`${key}.png: missing`);
        continue;
      }
      if (a.equals(b)) continue;
      const why = pixelDifference(decodePng(a), decodePng(b));
      if (why) problems.push(`${key}.png: ${why}`);
    }
  } finally {
    rmSync(fresh, { recursive: true, force: true });
  }
  for (const p of problems) console.error(p);
  console.log(problems.length ? `${problems.length} of ${PIECES.length + 1} files are not what the painter makes; run node tools/art/gen.mjs`
    : `all ${PIECES.length} images and anchors.json are what the painter makes`);
  process.exitCode = problems.length ? 1 : 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
