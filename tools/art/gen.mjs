#!/usr/bin/env node
// Paints the part images into web/assets/parts and writes anchors.json beside them.
// A developer tool: its output is committed and nothing in the build runs it.
//   node gen.mjs                  every piece
//   node gen.mjs long/body ...    only these (anchors.json is written every time)
//   node gen.mjs --out DIR ...    into DIR instead of web/assets/parts
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { paintFitted } from './lib/paint.mjs';
import { encodePng } from './lib/png.mjs';
import { anchorsJson } from './lib/table.mjs';
import { ALL } from './pieces/index.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const at = args.indexOf('--out');
const out = at >= 0 ? args.splice(at, 2)[1] : join(here, '..', '..', 'web', 'assets', 'parts');
if (!out) {
  console.error('--out needs a directory');
  process.exit(2);
}
const wanted = args;
const unknown = wanted.filter((k) => !ALL.some((p) => p.key === k));
if (unknown.length) {
  console.error(`unknown piece: ${unknown.join(', ')}`);
  process.exit(2);
}
mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'anchors.json'), anchorsJson());
for (const p of ALL.filter((q) => !wanted.length || wanted.includes(q.key))) {
  const t0 = Date.now();
  const { rgba, inset, passes } = paintFitted(p, (m) => process.env.VERBOSE && console.log(`  ${m}`));
  const file = join(out, `${p.key}.png`);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, encodePng(p.stored[0], p.stored[1], rgba));
  console.log(`${p.key}: ${passes} passes, fur past the silhouette ${inset.map((x) => x.toFixed(0)).join('/')} px, ${Date.now() - t0} ms`);
}
