// What every part image must be: its place, its sizes and its anchor points. The generator
// paints to these numbers and writes anchors.json from them; check.mjs holds the committed
// files to them. Plain data, no dependencies.

/** Longest side of a trimmed image, px. */
export const MAXPX = 320;
/** Alpha at or below this is margin; above it a pixel belongs to the figure. */
export const ALPHA_EDGE = 24;
/** Width of the margin around every figure, px: at least, at most. */
export const MARGIN = [5, 43];

/**
 * The 21 pieces: key (directory/name), stored size, box of alpha above 24, trimmed size (px).
 * @type {{key: string, stored: [number, number], box: [number, number], trimmed: [number, number]}[]}
 */
export const PIECES = [
  ['common/head-normal', 512, 415, 429, 349, 320, 260],
  ['common/head-flat', 512, 437, 429, 368, 320, 274],
  ['common/ear-up', 475, 512, 398, 430, 296, 320],
  ['common/ear-fold', 512, 306, 431, 259, 320, 192],
  ['long/body', 512, 249, 430, 209, 320, 156],
  ['long/haunch', 508, 512, 426, 430, 317, 320],
  ['long/leg-front-upper', 321, 512, 269, 430, 200, 320],
  ['long/leg-front-lower', 274, 512, 229, 430, 170, 320],
  ['long/leg-hind-upper', 321, 512, 269, 430, 200, 320],
  ['long/leg-hind-lower', 316, 512, 265, 430, 197, 320],
  ['long/paw-tucked', 512, 270, 430, 228, 320, 170],
  ['long/tail', 512, 132, 430, 111, 320, 83],
  ['long/ruff', 512, 375, 430, 316, 320, 235],
  ['short/body', 512, 233, 430, 195, 320, 145],
  ['short/haunch', 512, 465, 430, 391, 320, 291],
  ['short/leg-front-upper', 268, 512, 226, 430, 168, 320],
  ['short/leg-front-lower', 264, 512, 222, 430, 165, 320],
  ['short/leg-hind-upper', 326, 512, 274, 430, 204, 320],
  ['short/leg-hind-lower', 276, 512, 232, 430, 173, 320],
  ['short/paw-tucked', 512, 270, 431, 228, 320, 169],
  ['short/tail', 512, 74, 430, 64, 320, 48],
].map(([key, sw, sh, bw, bh, tw, th]) => ({ key, stored: [sw, sh], box: [bw, bh], trimmed: [tw, th] }));

// key, point, u, v: fractions of the trimmed image (= of the box), in the file's order.
const ANCHOR_ROWS = [
  ['common/ear-fold', 'attach', 0.5512, 0.9605],
  ['common/ear-up', 'attach', 0.5556, 0.9632],
  ['common/head-flat', 'earFar', 0.7964, 0.1964],
  ['common/head-flat', 'earNear', 0.2774, 0.2024],
  ['common/head-flat', 'eyeFar', 0.9338, 0.3304],
  ['common/head-flat', 'eyeNear', 0.5064, 0.3452],
  ['common/head-flat', 'neck', 0.486, 0.9286],
  ['common/head-flat', 'noseTip', 0.7684, 0.506],
  ['common/head-normal', 'earFar', 0.7764, 0.2582],
  ['common/head-normal', 'earNear', 0.3029, 0.2671],
  ['common/head-normal', 'eyeFar', 0.887, 0.3739],
  ['common/head-normal', 'eyeNear', 0.6106, 0.3828],
  ['common/head-normal', 'neck', 0.4639, 0.9288],
  ['common/head-normal', 'noseTip', 0.8726, 0.6172],
  ['long/body', 'frontHip', 0.9171, 0.6085],
  ['long/body', 'hindHip', 0.2314, 0.6085],
  ['long/body', 'neck', 0.9292, 0.2883],
  ['long/body', 'tailRoot', 0.0501, 0.4093],
  ['long/haunch', 'attach', 0.5545, 0.3874],
  ['long/leg-front-lower', 'sole', 0.7701, 1.0859],
  ['long/leg-front-lower', 'upperJoint', 0.4828, 0.1411],
  ['long/leg-front-upper', 'lowerJoint', 0.5778, 0.9724],
  ['long/leg-front-upper', 'upperJoint', 0.5556, 0.1448],
  ['long/leg-hind-lower', 'sole', 0.78, 1.0859],
  ['long/leg-hind-lower', 'upperJoint', 0.49, 0.1411],
  ['long/leg-hind-upper', 'lowerJoint', 0.5196, 0.9693],
  ['long/leg-hind-upper', 'upperJoint', 0.5588, 0.1411],
  ['long/paw-tucked', 'attach', 0.551, 0.3846],
  ['long/ruff', 'neck', 0.5192, 0.4984],
  ['long/tail', 'root', 0.0509, 0.5556],
  ['long/tail', 'tip', 1.0686, 0.5556],
  ['short/body', 'frontHip', 0.9171, 0.6084],
  ['short/body', 'hindHip', 0.2314, 0.6084],
  ['short/body', 'neck', 0.9292, 0.289],
  ['short/body', 'tailRoot', 0.0501, 0.4106],
  ['short/haunch', 'attach', 0.5556, 0.3874],
  ['short/leg-front-lower', 'sole', 0.7738, 1.0859],
  ['short/leg-front-lower', 'upperJoint', 0.4881, 0.1411],
  ['short/leg-front-upper', 'lowerJoint', 0.5789, 0.9724],
  ['short/leg-front-upper', 'upperJoint', 0.5526, 0.1448],
  ['short/leg-hind-lower', 'sole', 0.7727, 1.0859],
  ['short/leg-hind-lower', 'upperJoint', 0.4886, 0.1411],
  ['short/leg-hind-upper', 'lowerJoint', 0.5192, 0.9693],
  ['short/leg-hind-upper', 'upperJoint', 0.5577, 0.1411],
  ['short/paw-tucked', 'attach', 0.551, 0.3846],
  ['short/tail', 'root', 0.0509, 0.5606],
  ['short/tail', 'tip', 1.0686, 0.5606],
];

/** The anchor table as anchors.json holds it: key → point name → [u, v], in the file's order. */
export const ANCHORS = {};
for (const [key, point, u, v] of ANCHOR_ROWS) (ANCHORS[key] ??= {})[point] = [u, v];

/** The text of anchors.json: one entry per line, so a change shows as a one-line diff. */
export function anchorsJson() {
  const lines = Object.entries(ANCHORS).map(([key, entry]) => `  ${JSON.stringify(key)}: ${JSON.stringify(entry)}`);
  return `{\n${lines.join(',\n')}\n}\n`;
}
