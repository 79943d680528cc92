// The cat drawn from canvas shapes, and the two props of the world (food bowl, wand toy); also
// the eye colours, the shadow, the purr heart and the rule that keeps a cat on the ground line,
// which the image-part renderer shares.
//
// Three parts: the shapes renderer (`drawCat`, `settleCat`); the drawing both renderers share
// and the props; and the ground model, which measures a renderer's figure on a stand-in canvas
// and keeps the cat's stand on the ground line. The ground model knows neither renderer: it
// takes a figure as drawing functions and gives `makeGround`, `settle` (the owner's step of a
// frame), `keptPlace` and `measuredPlace` (where a drawing puts the figure), `depthOf`,
// `clipToGround` and `drawnFeet`; nothing else of it is reached from outside its section.
//
// The cat is a three-quarter view: body, legs and tail from the side, the face turned a little
// toward the viewer. Far-side parts are drawn first and darker, near-side parts over the body.
// drawCat works in rig units (x forward, y down, origin on the ground line); the caller has
// already moved, scaled and mirrored the canvas, so everything here, line widths and the purr
// glyph included, scales and mirrors with the cat.

import { tailInFront } from './rig.js';

/**
 * Coat colours by the look's `coat`: `base` (body, head, near legs, tail), `shade` (far legs,
 * far ear, thigh line, ear crease), `light` (belly), `stripe` (tabby markings).
 */
export const COATS = Object.freeze({
  white: Object.freeze({ base: '#f7efe4', shade: '#e2d3c0', light: '#fffaf3', stripe: '#ecdcc6' }),
  cream: Object.freeze({ base: '#f6dfc0', shade: '#e3c39c', light: '#fff4e4', stripe: '#e8c08e' }),
  gray: Object.freeze({ base: '#9aa0aa', shade: '#7a808b', light: '#c4c9d0', stripe: '#737985' }),
  cheese: Object.freeze({ base: '#f2a95c', shade: '#d98a3e', light: '#fde3c2', stripe: '#d47a2a' }),
  black: Object.freeze({ base: '#34313a', shade: '#232127', light: '#4d4954', stripe: '#26242a' }),
});

/** Iris colours by the look's `eyeL` / `eyeR`; an unknown name draws as "amber". */
export const EYES = Object.freeze({
  amber: '#e3a634',
  copper: '#d0742a',
  green: '#8cbf4a',
  blue: '#6fb3e8',
  yellow: '#e8d24a',
});

const INK = '#5a3c2e';
const BLACK_INK = '#141216';
const PINK = '#f2a3a8';
const WHITE = '#fbf7f2';
const FAR_WHITE = '#e9e2d8';
const CREAM_PATCH = '#f0d2ab';
const TAU = Math.PI * 2;
const FEATHERS = ['#ff6b8b', '#ffd166', '#6ecbf5'];

// Look values come from storage and the query string: only own keys of the tables count, so
// "constructor" or "__proto__" fall back like any other unknown name.
function lookup(table, key, fallback) {
  return Object.hasOwn(table, key) ? table[key] : table[fallback];
}

/**
 * The iris colour of an eye name, for both renderers.
 * @param {string} name  the look's `eyeL` or `eyeR`
 * @returns {string}  the colour of EYES, that of "amber" for a name the table does not own
 */
export function iris(name) {
  return lookup(EYES, name, 'amber');
}

// Each coat's colours with the ink of its outlines, made once rather than in every frame.
const PALETTES = Object.freeze(Object.fromEntries(Object.entries(COATS).map(([coat, row]) =>
  [coat, Object.freeze({ ...row, ink: coat === 'black' ? BLACK_INK : INK })])));

function colors(look) {
  return lookup(PALETTES, look.coat, 'white');
}

/** "tuxedo" and "patches" wear white socks: white lower legs, paws, neck and ruff. */
function socks(look) {
  return look.pattern === 'tuxedo' || look.pattern === 'patches';
}

/**
 * v limited to [a, b]; when a > b the result is a.
 * @param {number} v
 * @param {number} a  lower bound
 * @param {number} b  upper bound
 * @returns {number}
 */
export function clamp(v, a, b) {
  return Math.max(a, Math.min(b, v));
}

function ellipse(ctx, x, y, a, b, rot = 0) {
  ctx.beginPath();
  ctx.ellipse(x, y, a, b, rot, 0, TAU);
}

function fillEllipse(ctx, x, y, a, b, rot, fill) {
  ellipse(ctx, x, y, a, b, rot);
  ctx.fillStyle = fill;
  ctx.fill();
}

function strokeWith(ctx, colour, width) {
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.stroke();
}

// The private steps below take the cat being drawn as one record, `cat`: its rig, the frame's
// pose `p`, metrics `m`, `look`, animation state `st` and colour set `c`.

/** A limb bone from a to b: `width` of `fill` inside an ink rim `rim` wide, round at both ends. */
function capsule(ctx, a, b, { width, fill, ink, rim }) {
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
  strokeWith(ctx, ink, width + 2 * rim);
  strokeWith(ctx, fill, width);
}

// The paw of a leg drawn in full, about its foot point; its sole lies PAW.dy + PAW.ry below it.
const PAW = Object.freeze({ dx: 1.5, dy: -1.6, rx: 4.6, ry: 3 });

function leg(ctx, cat, L, { far, front }) {
  const { c, look, p } = cat;
  if (p.tuck > 0.5) return;
  const upper = far ? c.shade : c.base;
  const lower = socks(look) ? (far ? FAR_WHITE : WHITE) : upper;
  const { foot } = L;
  if (!front && p.haunch > 0.5) {
    // Folded under the haunch: only the hind paw peeks out.
    ellipse(ctx, foot.x + 1, foot.y - 2.2, 6.2, 3);
    ctx.fillStyle = lower;
    ctx.fill();
    strokeWith(ctx, c.ink, 1.3);
    return;
  }
  const rim = 1.3;
  capsule(ctx, L.root, L.joint, { width: front ? 7.5 : 9, fill: upper, ink: c.ink, rim });
  // Drawn after the upper bone, so the lower bone's ink shows as a seam at the knee. Its round
  // end stops where it meets the paw's sole instead of poking out under the paw.
  const width = front ? 6.2 : 6.5;
  const back = width / 2 + rim - (PAW.dy + PAW.ry);
  const dx = L.joint.x - foot.x, dy = L.joint.y - foot.y;
  const k = Math.min(1, back / (Math.hypot(dx, dy) || 1));
  capsule(ctx, L.joint, { x: foot.x + k * dx, y: foot.y + k * dy }, { width, fill: lower, ink: c.ink, rim });
  ellipse(ctx, foot.x + PAW.dx, foot.y + PAW.dy, PAW.rx, PAW.ry);
  ctx.fillStyle = lower;
  ctx.fill();
  strokeWith(ctx, c.ink, rim);
}

/** A leaf of fur of `size` at (x, y), pointing along `turn`, in the current fill colour. */
function tuft(ctx, { x, y, size: s, turn }, ink) {
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(turn);
  ctx.beginPath();
  ctx.moveTo(-0.6 * s, -0.5 * s);
  ctx.quadraticCurveTo(0.8 * s, -0.2 * s, 1.2 * s, 0);
  ctx.quadraticCurveTo(0.8 * s, 0.2 * s, -0.6 * s, 0.5 * s);
  ctx.closePath();
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(0.2 * s, -0.25 * s);
  ctx.quadraticCurveTo(0.8 * s, -0.15 * s, 1.2 * s, 0);
  ctx.quadraticCurveTo(0.8 * s, 0.15 * s, 0.2 * s, 0.25 * s);
  strokeWith(ctx, ink, 0.8);
  ctx.restore();
}

// The body's outline in the body frame: half-length h, chest radius Rc, hip radius Rh, fluff fl.
function bodyOutline(ctx, { h, R, Rc, Rh, fl }) {
  ctx.beginPath();
  ctx.moveTo(-h, -Rh - fl);
  ctx.quadraticCurveTo(0, -0.95 * R - fl, h, -Rc - fl);
  ctx.arc(h, 0, Rc + fl, -Math.PI / 2, Math.PI / 2);
  ctx.quadraticCurveTo(0, 1.12 * R + fl, -h, Rh + fl);
  ctx.arc(-h, 0, Rh + fl, Math.PI / 2, 1.5 * Math.PI);
  ctx.closePath();
}

function bodyMarkings(ctx, { h, R }, c, pattern) {
  if (pattern === 'tabby') {
    ctx.beginPath();
    for (let i = -3; i <= 3; i++) {
      ctx.moveTo(7 * i - 2, -R - 3);
      ctx.quadraticCurveTo(7 * i + 2, -0.3 * R, 7 * i - 1, 0.2 * R);
    }
    strokeWith(ctx, c.stripe, 3.2);
  } else if (pattern === 'tuxedo') {
    fillEllipse(ctx, h + 3, 0.35 * R, 0.8 * R, 0.95 * R, 0, WHITE);
    fillEllipse(ctx, 0, 1.1 * R, 0.8 * h, 0.5 * R, 0, WHITE);
  } else if (pattern === 'patches') {
    // Clipped to the outline, this whitens the whole body, belly highlight included.
    ctx.fillStyle = WHITE;
    ctx.fillRect(-2 * h, -3 * R, 4 * h, 6 * R);
    fillEllipse(ctx, -0.35 * h, -0.75 * R, 0.75 * h, 0.7 * R, -0.08, c.base);
    fillEllipse(ctx, 0.55 * h, -0.8 * R, 0.35 * h, 0.45 * R, 0.2, c.base);
    fillEllipse(ctx, -0.85 * h, -0.55 * R, 0.25 * h, 0.35 * R, 0, CREAM_PATCH);
  }
}

function bodyShape(ctx, cat) {
  const { rig: { B }, m, c, look, st: { breathe } } = cat;
  const R = m.R;
  const shape = {
    h: m.bodyLen / 2,
    R,
    Rc: R * (1.02 + breathe),
    Rh: R * (1.08 + breathe / 2),
    fl: m.long ? 2.2 : 0,
  };
  const { h, Rc } = shape;
  ctx.save();
  ctx.translate((B.S.x + B.H.x) / 2, (B.S.y + B.H.y) / 2);
  ctx.rotate(Math.atan2(B.f.y, B.f.x));

  bodyOutline(ctx, shape);
  ctx.fillStyle = c.base;
  ctx.fill();

  ctx.save();
  ctx.clip();
  fillEllipse(ctx, 0, 1.05 * R, 1.1 * h, 0.55 * R, 0, c.light);
  bodyMarkings(ctx, shape, c, look.pattern);
  ctx.beginPath();
  ctx.arc(-h + 2, 2, 0.8 * R, -0.2, 1.7);
  strokeWith(ctx, c.shade, 1.2);
  ctx.restore();

  bodyOutline(ctx, shape);
  strokeWith(ctx, c.ink, 1.4);

  if (m.long) {
    ctx.fillStyle = socks(look) ? WHITE : c.base;
    for (let i = 0; i <= 4; i++) {
      tuft(ctx, { x: h + 0.5 * Rc + 2 - 2.5 * i, y: 0.55 * Rc + 1.6 * i, size: 4.2, turn: 0.9 + 0.12 * i }, c.ink);
    }
    ctx.fillStyle = look.pattern === 'patches' ? WHITE : c.light;
    for (let i = 0; i <= 3; i++) {
      tuft(ctx, { x: -0.6 * h + 9 * i, y: 1.1 * R + 2, size: 3.6, turn: Math.PI / 2 }, c.ink);
    }
  }
  ctx.restore();
}

function haunchShape(ctx, cat) {
  const { rig: { B }, m: { R }, c, look } = cat;
  const x = B.H.x + 3 * B.f.x;
  // Never lower than 0.75 R above the ground, whatever the body's tilt.
  const y = Math.min(B.H.y + 0.35 * R, -0.75 * R);
  const rot = Math.atan2(B.f.y, B.f.x) / 2;
  fillEllipse(ctx, x, y, 0.85 * R, 0.72 * R, rot, look.pattern === 'patches' ? WHITE : c.base);
  // Only the back and bottom of the thigh are outlined; its front melts into the body.
  ctx.beginPath();
  ctx.ellipse(x, y, 0.85 * R, 0.72 * R, rot, -0.4, 2.2);
  strokeWith(ctx, c.ink, 1.3);
}

function tail(ctx, cat) {
  const { rig: { tail: pts }, c, m, look } = cat;
  const n = pts.length;
  const [w0, w1] = m.long ? [8.5, 6.5] : [5.4, 3.2];
  const widths = [];
  for (let i = 0; i < n - 1; i++) {
    const t = i / (n - 2);
    widths.push(w0 + (w1 - w0) * t + (m.long ? 3 * Math.sin(Math.PI * t) : 0));
  }
  const segment = (i, colour, width) => {
    ctx.beginPath();
    ctx.moveTo(pts[i].x, pts[i].y);
    ctx.lineTo(pts[i + 1].x, pts[i + 1].y);
    strokeWith(ctx, colour, width);
  };
  // All the ink first, then all the colour, so the joints between segments show no seams.
  for (let i = 0; i < n - 1; i++) segment(i, c.ink, widths[i] + 2.8);
  const tabby = look.pattern === 'tabby';
  for (let i = 0; i < n - 1; i++) segment(i, tabby && i % 2 === 1 ? c.stripe : c.base, widths[i]);
}

// The head frame's measures: half-width rx and half-height ry of the face, and fx, the face's
// centre line, 3 units ahead of the head point because the face is turned toward the viewer.
function faceOf(m) {
  return { rx: m.long ? 17.5 : 16, ry: m.long ? 14.8 : 13.8, fx: 3 };
}

// One ear on side s (-1 the far ear, +1 the near one).
/**
 * How far the ear at the back of the skull slides forward over the crown toward the other ear,
 * as a fraction of the way: 0 for a head held up, up to a half for a head tilted far back (a cat
 * lying on its side), whose turn would otherwise swing that ear down onto the cheek.
 * @param {{tilt: number, ba: number}} p  the pose
 * @returns {number}
 */
export function backEarSlide(p) {
  return Math.min(0.5, Math.max(0, p.tilt + 0.25 * p.ba - 0.35));
}

function ear(ctx, cat, { rx, ry, fx }, s) {
  const { p, c, look, st } = cat;
  const x = 0.4 * fx + 0.52 * (s < 0 ? s + 2 * backEarSlide(p) : s) * rx;
  const y = -0.72 * ry;
  let turn = s * (0.32 + 0.6 * Math.max(0, p.ear));
  if (s > 0 && st.earTwitch) turn -= 0.25;
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(turn);
  const fold = look.ears === 'fold';
  ctx.beginPath();
  if (fold) {
    ctx.moveTo(-5.5, 2);
    ctx.quadraticCurveTo(-4, -5.5, 1, -5.2);
    ctx.quadraticCurveTo(5.5, -4.8, 5, 1.5);
    ctx.quadraticCurveTo(1, -0.5, -5.5, 2);
  } else {
    ctx.moveTo(-6, 3);
    ctx.quadraticCurveTo(-3, -9, 0.5, -12);
    ctx.quadraticCurveTo(4, -7, 6.5, 3);
  }
  ctx.closePath();
  ctx.fillStyle = s < 0 ? c.shade : c.base;
  ctx.fill();
  strokeWith(ctx, c.ink, 1.3);
  ctx.beginPath();
  if (fold) {
    ctx.moveTo(-3, 0);
    ctx.quadraticCurveTo(0, -2.5, 3.5, 0);
    strokeWith(ctx, c.shade, 1.3);
  } else {
    ctx.moveTo(-3, 2);
    ctx.quadraticCurveTo(-1, -6, 0.5, -8);
    ctx.quadraticCurveTo(2.5, -4, 3.6, 2);
    ctx.closePath();
    ctx.fillStyle = PINK;
    ctx.fill();
  }
  ctx.restore();
}

function facePath(ctx, { rx, ry }, long) {
  ctx.beginPath();
  ctx.moveTo(-rx, 0);
  ctx.bezierCurveTo(-rx, -1.2 * ry, rx, -1.2 * ry, rx, -1);
  if (long) {
    // Cheek ruffs down to the chin and up the other side.
    ctx.lineTo(rx + 2.5, 2);
    ctx.lineTo(rx - 0.5, 4.5);
    ctx.lineTo(rx + 1.5, 7.5);
    ctx.lineTo(rx - 3, 9.5);
    ctx.quadraticCurveTo(0, 1.12 * ry, -rx + 3, 9.5);
    ctx.lineTo(-rx - 1.5, 7.5);
    ctx.lineTo(-rx + 0.5, 4.5);
    ctx.lineTo(-rx - 2.5, 2);
  } else {
    ctx.bezierCurveTo(rx, 0.95 * ry, -rx, 0.95 * ry, -rx, 0);
  }
  ctx.closePath();
}

function faceMarkings(ctx, { fx, ry }, c, pattern) {
  if (pattern === 'tabby') {
    ctx.beginPath();
    for (const d of [-3, 0, 3]) {
      ctx.moveTo(fx + d, -ry);
      ctx.lineTo(fx + 0.7 * d, -0.55 * ry);
    }
    strokeWith(ctx, c.stripe, 2);
  } else if (pattern === 'tuxedo') {
    ctx.beginPath();
    ctx.moveTo(fx, -0.35 * ry);
    ctx.quadraticCurveTo(fx + 9, 3, fx + 9, 12);
    ctx.lineTo(fx - 9, 12);
    ctx.quadraticCurveTo(fx - 9, 3, fx, -0.35 * ry);
    ctx.closePath();
    ctx.fillStyle = WHITE;
    ctx.fill();
  } else if (pattern === 'patches') {
    // Clipped to the face, this whitens all of it under the patches.
    ctx.fillStyle = WHITE;
    ctx.fillRect(-2 * ry, -2 * ry, 4 * ry, 4 * ry);
    fillEllipse(ctx, fx - 8, -0.6 * ry, 9, 8, 0.3, c.base);
    fillEllipse(ctx, fx + 9, -0.62 * ry, 8, 7, -0.3, c.base);
    fillEllipse(ctx, fx + 1, -0.85 * ry, 3, 4, 0, CREAM_PATCH);
  }
}

// One eye on side s (-1 the far eye, +1 the near one). In the three-quarter face the far eye
// lies beyond the face's centre line, toward the nose, and the near eye before it, as the
// image parts' head art has them: each eye colour keeps its side whichever renderer draws.
function eye(ctx, cat, { fx }, s) {
  const { p, look, st, c } = cat;
  const flat = look.face === 'flat';
  const eyeY = flat ? -1.2 : -2;
  const ex = fx - s * (flat ? 6.6 : 6.2);
  const ew = (s < 0 ? 3.2 : 3.7) * (flat ? 1.12 : 1);
  const eh = 3.9 * (flat ? 1.1 : 1);
  const o = clamp(p.eye * st.blink, 0, 1);
  if (o < 0.22) {
    ctx.beginPath();
    ctx.arc(ex, eyeY - 0.5, 0.9 * ew, 0.25, Math.PI - 0.25);
    strokeWith(ctx, c.ink, 1.3);
    return;
  }
  const d = clamp(p.pupil, 0.12, 1);
  const gx = 1.1 * st.look.x;
  const gy = 0.9 * st.look.y;
  ctx.save();
  ellipse(ctx, ex, eyeY, ew, eh * o);
  ctx.clip();
  ctx.fillStyle = iris(s < 0 ? look.eyeL : look.eyeR);
  ctx.fillRect(ex - ew - 1, eyeY - eh - 1, 2 * ew + 2, 2 * eh + 2);
  // The pupil keeps its full height; the lids (the clip) cut it as the eye closes.
  fillEllipse(ctx, ex + gx, eyeY + gy, ew * (0.18 + 0.55 * d), 0.92 * eh, 0, '#1b1414');
  fillEllipse(ctx, ex + gx + 1.2, eyeY + gy - 1.4, 1.05, 1.05, 0, '#fff');
  ctx.restore();
  ellipse(ctx, ex, eyeY, ew, eh * o);
  strokeWith(ctx, c.ink, 1.2);
}

// The head about the head point hp.
function head(ctx, cat, hp) {
  const { p, c, m, look, st } = cat;
  const face = faceOf(m);
  const { fx } = face;
  ctx.save();
  ctx.translate(hp.x, hp.y);
  ctx.rotate(-(p.tilt + 0.25 * p.ba));

  ear(ctx, cat, face, -1);
  ear(ctx, cat, face, 1);

  facePath(ctx, face, m.long);
  ctx.fillStyle = c.base;
  ctx.fill();
  ctx.save();
  ctx.clip();
  faceMarkings(ctx, face, c, look.pattern);
  ctx.restore();
  facePath(ctx, face, m.long);
  strokeWith(ctx, c.ink, 1.4);

  eye(ctx, cat, face, -1);
  eye(ctx, cat, face, 1);

  const nx = fx + 0.3;
  const ny = look.face === 'flat' ? 3 : 3.8;
  ctx.beginPath();
  ctx.moveTo(nx - 1.9, ny - 1);
  ctx.lineTo(nx + 1.9, ny - 1);
  ctx.lineTo(nx, ny + 1);
  ctx.closePath();
  ctx.fillStyle = PINK;
  ctx.fill();
  strokeWith(ctx, c.ink, 0.9);

  if (p.mouth > 0.12) {
    fillEllipse(ctx, nx, ny + 3.6, 2.6, 2.8 * p.mouth + 0.6, 0, '#7a2e35');
    fillEllipse(ctx, nx, ny + 4.4 + p.mouth, 1.7, 1.2, 0, PINK);
  } else {
    ctx.beginPath();
    ctx.moveTo(nx, ny + 1);
    ctx.quadraticCurveTo(nx - 0.4, ny + 3, nx - 2.2, ny + 2.6);
    ctx.moveTo(nx, ny + 1);
    ctx.quadraticCurveTo(nx + 0.4, ny + 3, nx + 2.2, ny + 2.6);
    strokeWith(ctx, c.ink, 0.9);
    if (st.tongue) fillEllipse(ctx, nx, ny + 3.6, 1.2, 1.4, 0, PINK);
  }

  const whisker = look.coat === 'black' ? 'rgba(255,255,255,.55)' : 'rgba(90,60,46,.45)';
  for (const s of [-1, 1]) {
    for (let i = 0; i < 3; i++) {
      ctx.beginPath();
      ctx.moveTo(nx + 3.5 * s, ny + 1.6 + 0.9 * i);
      ctx.lineTo(nx + 12 * s, ny + 0.2 + 2.2 * i);
      strokeWith(ctx, whisker, 0.5);
    }
  }
  ctx.restore();
}

function farLegs(ctx, cat) {
  leg(ctx, cat, cat.rig.legs.hf, { far: true, front: false });
  leg(ctx, cat, cat.rig.legs.ff, { far: true, front: true });
}

// The four legs alone, as the figure draws them.
function legs(ctx, cat) {
  farLegs(ctx, cat);
  leg(ctx, cat, cat.rig.legs.hn, { far: false, front: false });
  leg(ctx, cat, cat.rig.legs.fn, { far: false, front: true });
}

// Everything of the cat from the tail to the near front leg, the head excepted; the neck
// reaches up to the head point hp.
function figure(ctx, cat, hp) {
  const { rig, p, m, look, c } = cat;
  const front = tailInFront(rig, p);
  if (!front) tail(ctx, cat);
  farLegs(ctx, cat);
  bodyShape(ctx, cat);
  leg(ctx, cat, rig.legs.hn, { far: false, front: false });
  if (p.haunch > 0.5) haunchShape(ctx, cat);
  if (p.tuck > 0.5) {
    ellipse(ctx, rig.B.rootF.x + 4, -2.6, 5, 2.6);
    ctx.fillStyle = socks(look) ? WHITE : c.base;
    ctx.fill();
    strokeWith(ctx, c.ink, 1.2);
  }
  fillEllipse(ctx, (rig.n0.x + hp.x) / 2, (rig.n0.y + hp.y) / 2 + 3,
    0.62 * m.R, 0.72 * m.R, 0, socks(look) ? WHITE : c.base);
  if (front) tail(ctx, cat);
  leg(ctx, cat, rig.legs.fn, { far: false, front: true });
}

// The shapes' figure as the ground rule measures it; `cat` as `figure` takes it.
function shapeFigure(cat) {
  const { rig, p, st } = cat;
  return {
    body: (g, at) => figure(g, cat, at),
    head: (g, at) => head(g, cat, at),
    legs: (g) => legs(g, cat),
    feet: drawnFeet(rig, p),
    face: [p.tilt, p.ba, p.ear, p.mouth, st.earTwitch, st.tongue],
  };
}

/**
 * Draws one posed cat from shapes. The canvas must already be moved to the cat's ground point
 * and scaled to rig units (mirrored when it faces left); every transform and clip applied here
 * is undone before returning. The cat is drawn standing on the ground line (see
 * `measuredPlace`). Changes nothing but the canvas.
 * @param {CanvasRenderingContext2D} ctx
 * @param {object} rig solved skeleton (rig units)
 * @param {object} p pose of the frame
 * @param {object} m metrics of the look
 * @param {object} look look record (coat, pattern, ears, face, eyeL, eyeR)
 * @param {object} st animation state (t in s, blink, breathe, look, earTwitch, purr, tongue, air in rig units)
 * @param {Ground|null} [ground]  the stand on the ground that the cat's owner settled for this
 *   frame (see `settleCat`); without it the figure is measured afresh
 */
export function drawCat(ctx, rig, p, m, look, st, ground = null) {
  const cat = { rig, p, m, look, st, c: colors(look) };
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';

  drawShadow(ctx, p.cx, 0.7 * m.bodyLen, st.air, 'rgba(0,0,0,0.16)');

  const { rise, head: hp, flat } = ground ? keptPlace(ground, st.air) : measuredPlace(st.air, rig.head, shapeFigure(cat));
  ctx.translate(0, -rise);
  if (flat) clipToGround(ctx, rise);
  figure(ctx, cat, hp);
  head(ctx, cat, hp);

  if (st.purr > 0) drawPurrHeart(ctx, hp, st);
  ctx.restore();
}

/**
 * Moves the stand on the ground kept in `ground` on to this frame of a cat drawn from shapes
 * (see `settle`): the owner's step before it draws the frame with `drawCat`. Same arguments as
 * `drawCat` but the canvas.
 * @param {Ground} ground  its `pose` and `step` set for this frame
 */
export function settleCat(ground, rig, p, m, look, st) {
  // A measure kept over many frames is taken at rest between two breaths.
  const cat = { rig, p, m, look, st: { ...st, breathe: 0 }, c: colors(look) };
  settle(ground, st.air, rig.head, shapeFigure(cat));
}

// ---------------------------------------------------------------------------------------------
// Drawing both renderers share, and the props of the world

/**
 * Lays a cat's shadow on the ground line (rig units, in the frame that is not lifted). It stays
 * there while the cat leaps and narrows with the height, to 40 % of its width at 36 units up.
 * Shared by both renderers, each with its own width and shade; only the fill style changes.
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} cx  centre x, rig units
 * @param {number} halfWidth  half-width with the cat on the ground, rig units
 * @param {number} air  height of the cat above the ground, rig units
 * @param {string} fill
 */
export function drawShadow(ctx, cx, halfWidth, air, fill) {
  fillEllipse(ctx, cx, 0.5, halfWidth * (1 - Math.min(0.6, air / 60)), 3.2, 0, fill);
}

/**
 * Draws the purr heart of both renderers at 0.7 × `purr` opacity, placed from the head point
 * (rig units, in the lifted frame) but not turned with the head: it rises 6 units a second from
 * 18 to 26 units above that point and starts again every 4/3 s. The canvas state is left as it was.
 * @param {CanvasRenderingContext2D} ctx
 * @param {{x: number, y: number}} head  the rig's head point
 * @param {{t: number, purr: number}} st  animation state (t in s, never negative)
 */
export function drawPurrHeart(ctx, head, st) {
  ctx.save();
  ctx.font = '9px sans-serif';
  ctx.textAlign = 'start';
  ctx.textBaseline = 'alphabetic';
  ctx.globalAlpha = 0.7 * st.purr;
  ctx.fillStyle = 'rgb(240,120,140)';
  ctx.fillText('♥', head.x + 10, head.y - 18 - ((6 * st.t) % 8));
  ctx.restore();
}

/**
 * Draws the food bowl standing on (x, y), scaled by s, holding the share `food` of a full
 * bowl. The canvas state is left as it was.
 * @param {CanvasRenderingContext2D} ctx
 * @param {number} x bottom centre, screen px
 * @param {number} y bottom centre (the ground line), screen px
 * @param {number} s scale, screen px per bowl unit (the bowl is 26 units wide)
 * @param {number} food 0 (empty) to 1 (full)
 */
export function drawBowl(ctx, x, y, s, food) {
  ctx.save();
  ctx.translate(x, y);
  ctx.scale(s, s);
  ctx.beginPath();
  ctx.moveTo(-13, -8);
  ctx.lineTo(13, -8);
  ctx.lineTo(10, 0);
  ctx.lineTo(-10, 0);
  ctx.closePath();
  ctx.fillStyle = '#e46a5a';
  ctx.fill();
  ctx.lineJoin = 'miter';
  strokeWith(ctx, '#5a3c2e', 1.4);
  if (food > 0) {
    // The row of kibble on the rim shortens from the right as the bowl empties.
    const n = Math.ceil(7 * food);
    for (let i = 0; i < n; i++) fillEllipse(ctx, -9 + 3 * i, -8.5 - (i % 2), 2, 2, 0, '#9b6233');
  }
  ctx.restore();
}

/**
 * Draws the wand: the stick from `hand` to the rope's first point, the string through every
 * rope point, and the feathered toy at the rope's free end. Points are screen pixels; s scales
 * the stick's width and the toy, never the string. The canvas state is left as it was.
 * @param {CanvasRenderingContext2D} ctx
 * @param {{x: number, y: number}} hand
 * @param {{x: number, y: number}[]} rope at least two points, pinned end first
 * @param {number} s scale of the stick's width and the toy
 */
export function drawWand(ctx, hand, rope, s) {
  ctx.save();
  ctx.beginPath();
  ctx.moveTo(hand.x, hand.y);
  ctx.lineTo(rope[0].x, rope[0].y);
  ctx.lineCap = 'round';
  strokeWith(ctx, '#8a5a34', 3 * s);

  ctx.lineCap = 'butt';
  ctx.beginPath();
  ctx.moveTo(rope[0].x, rope[0].y);
  for (let i = 1; i < rope.length; i++) ctx.lineTo(rope[i].x, rope[i].y);
  strokeWith(ctx, 'rgba(60,60,60,.8)', 1);

  const end = rope[rope.length - 1];
  const before = rope[rope.length - 2];
  const a = Math.atan2(end.y - before.y, end.x - before.x);
  ctx.translate(end.x, end.y);
  // The toy's +y axis continues the string beyond its end.
  ctx.rotate(a - Math.PI / 2);
  for (let i = 0; i < 3; i++) {
    ctx.save();
    ctx.rotate((i - 1) * 0.35);
    fillEllipse(ctx, 0, 9 * s, 3 * s, 10 * s, 0, FEATHERS[i]);
    ctx.restore();
  }
  fillEllipse(ctx, 0, 0, 3 * s, 3 * s, 0, '#ffeb7a');
  ctx.restore();
}

// ---------------------------------------------------------------------------------------------
// The ground model: standing on the ground line
//
// Shared by both renderers and by the cat, which keeps a stand per frame; kept apart from the
// skeleton (rig.js) since it measures drawings, images included, on a stand-in canvas.

// Inside the host the ground line is the window's bottom edge: whatever a renderer draws below
// it is cut off. Both renderers therefore measure what they are about to draw and lift it onto
// the line, by running their own drawing code once on a Probe: a stand-in for the canvas that
// paints nothing but follows every transform and path and keeps the lowest point that a fill,
// a stroke (half its width further) or an image would cover.

// Alpha above which an image pixel counts, as when the part images are trimmed.
const SEEN = 24;
const outlines = new WeakMap();

// The opaque pixels' extremes of an image, in bands of a few pixels (at most BANDS across each
// side): per band of columns its top and bottom edge, per band of rows its left and right edge,
// the outermost of the band, in image pixels. Computed once per image.
const BANDS = 48;

function outlineOf(img) {
  let o = outlines.get(img);
  if (o) return o;
  const W = img.width, H = img.height;
  const bx = Math.max(1, Math.ceil(W / BANDS)), by = Math.max(1, Math.ceil(H / BANDS));
  const nx = Math.ceil(W / bx), ny = Math.ceil(H / by);
  o = {
    W, H, bx, by,
    top: new Float64Array(nx).fill(Infinity), bottom: new Float64Array(nx).fill(-Infinity),
    left: new Float64Array(ny).fill(Infinity), right: new Float64Array(ny).fill(-Infinity),
  };
  const readable = typeof img.getContext === 'function' && W > 0 && H > 0;
  const d = readable ? img.getContext('2d').getImageData(0, 0, W, H).data : null;
  for (let y = 0, i = 3; y < H; y++) {
    for (let x = 0; x < W; x++, i += 4) {
      // An image that cannot be read counts whole.
      if (d && d[i] <= SEEN) continue;
      const cx = Math.floor(x / bx), cy = Math.floor(y / by);
      if (y < o.top[cx]) o.top[cx] = y;
      if (y + 1 > o.bottom[cx]) o.bottom[cx] = y + 1;
      if (x < o.left[cy]) o.left[cy] = x;
      if (x + 1 > o.right[cy]) o.right[cy] = x + 1;
    }
  }
  outlines.set(img, o);
  return o;
}

// Keeps the lowest point of everything drawn on it; with windows [x0, x1] (rig units) also the
// lowest within each window.
class Probe {
  constructor(windows = []) {
    this.windows = windows;
    this.m = [1, 0, 0, 1, 0, 0];
    this.stack = [];
    this.clipped = false;
    this.lineWidth = 1;
    this.low = -Infinity;
    this.lows = windows.map(() => -Infinity);
    this.beginPath();
  }

  save() { this.stack.push({ m: this.m, clipped: this.clipped, lineWidth: this.lineWidth }); }
  restore() {
    const s = this.stack.pop();
    if (s) ({ m: this.m, clipped: this.clipped, lineWidth: this.lineWidth } = s);
  }

  transform(a, b, c, d, e, f) {
    const m = this.m;
    this.m = [m[0] * a + m[2] * b, m[1] * a + m[3] * b, m[0] * c + m[2] * d, m[1] * c + m[3] * d,
      m[0] * e + m[2] * f + m[4], m[1] * e + m[3] * f + m[5]];
  }
  translate(x, y) { this.transform(1, 0, 0, 1, x, y); }
  scale(x, y) { this.transform(x, 0, 0, y, 0, 0); }
  rotate(a) { this.transform(Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0); }
  getTransform() {
    const [a, b, c, d, e, f] = this.m;
    return { a, b, c, d, e, f };
  }
  setTransform(a, b, c, d, e, f) {
    this.m = typeof a === 'object' ? [a.a, a.b, a.c, a.d, a.e, a.f] : [a, b, c, d, e, f];
  }

  // Points of a path are kept in canvas coordinates: curves are sampled there, which is exact
  // enough since the transforms here are affine. `at` marks a point given in the current frame.
  at(x, y) {
    const m = this.m;
    this.mark(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
  }
  mark(x, y) {
    this.cx = x;
    this.cy = y;
    if (y > this.pathLow) this.pathLow = y;
    for (let i = 0; i < this.windows.length; i++) {
      const w = this.windows[i];
      if (x >= w[0] && x <= w[1] && y > this.pathLows[i]) this.pathLows[i] = y;
    }
  }
  beginPath() {
    this.pathLow = -Infinity;
    if (this.windows.length) this.pathLows = this.windows.map(() => -Infinity);
    this.cx = null;
  }
  closePath() {}
  moveTo(x, y) { this.at(x, y); }
  lineTo(x, y) { this.at(x, y); }
  quadraticCurveTo(cx, cy, x, y) {
    const m = this.m;
    const x1 = m[0] * cx + m[2] * cy + m[4], y1 = m[1] * cx + m[3] * cy + m[5];
    const x2 = m[0] * x + m[2] * y + m[4], y2 = m[1] * x + m[3] * y + m[5];
    const x0 = this.cx ?? x1, y0 = this.cx === null ? y1 : this.cy;
    for (let k = 1; k <= 12; k++) {
      const t = k / 12, u = 1 - t;
      this.mark(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
    }
  }
  bezierCurveTo(ax, ay, bx, by, x, y) {
    const m = this.m;
    const x1 = m[0] * ax + m[2] * ay + m[4], y1 = m[1] * ax + m[3] * ay + m[5];
    const x2 = m[0] * bx + m[2] * by + m[4], y2 = m[1] * bx + m[3] * by + m[5];
    const x3 = m[0] * x + m[2] * y + m[4], y3 = m[1] * x + m[3] * y + m[5];
    const x0 = this.cx ?? x1, y0 = this.cx === null ? y1 : this.cy;
    for (let k = 1; k <= 16; k++) {
      const t = k / 16, u = 1 - t;
      const a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      this.mark(a * x0 + b * x1 + c * x2 + d * x3, a * y0 + b * y1 + c * y2 + d * y3);
    }
  }
  arc(x, y, r, a0, a1, ccw) { this.ellipse(x, y, r, r, 0, a0, a1, ccw); }
  ellipse(x, y, rx, ry, rot, a0, a1, ccw = false) {
    let sweep = ccw ? a0 - a1 : a1 - a0;
    if (sweep >= TAU) sweep = TAU;
    else sweep = ((sweep % TAU) + TAU) % TAU;
    const dir = ccw ? -1 : 1;
    const cr = Math.cos(rot), sr = Math.sin(rot);
    const point = (t) => {
      const ex = rx * Math.cos(t), ey = ry * Math.sin(t);
      this.at(x + ex * cr - ey * sr, y + ex * sr + ey * cr);
    };
    if (this.windows.length === 0) {
      // Without windows only the lowest point counts: a point of the ellipse is C + A cos t +
      // B sin t, lowest where t turns (A.y, B.y) toward y; that point if the arc passes it,
      // and the arc's ends.
      const m = this.m;
      const ay = (m[1] * cr + m[3] * sr) * rx, by = (-m[1] * sr + m[3] * cr) * ry;
      const low = Math.atan2(by, ay);
      const into = (((dir * (low - a0)) % TAU) + TAU) % TAU;
      if (into <= sweep) point(low);
      point(a0);
      point(a0 + dir * sweep);
      return;
    }
    for (let k = 0; k <= 32; k++) point(a0 + (dir * sweep * k) / 32);
  }
  rect(x, y, w, h) {
    this.at(x, y);
    this.at(x + w, y);
    this.at(x + w, y + h);
    this.at(x, y + h);
  }

  // The path drawn, reaching `extra` beyond its points.
  paint(extra) {
    if (this.clipped) return;
    this.low = Math.max(this.low, this.pathLow + extra);
    for (let i = 0; i < this.lows.length; i++) this.lows[i] = Math.max(this.lows[i], this.pathLows[i] + extra);
  }
  fill() { this.paint(0); }
  stroke() {
    const m = this.m;
    this.paint((this.lineWidth / 2) * Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2])));
  }
  // What is drawn inside a clip stays inside the clip's path, which the cat always fills itself.
  clip() { this.clipped = true; }
  fillRect(x, y, w, h) {
    this.beginPath();
    this.rect(x, y, w, h);
    this.fill();
  }
  fillText() {}

  drawImage(img, ...args) {
    if (this.clipped) return;
    const o = outlineOf(img);
    const [sx, sy, sw, sh, dx, dy, dw, dh] = args.length >= 8 ? args
      : [0, 0, o.W, o.H, args[0], args[1], args[2] ?? o.W, args[3] ?? o.H];
    const kx = dw / sw, ky = dh / sh;
    const clampX = (x) => Math.min(sx + sw, Math.max(sx, x));
    const clampY = (y) => Math.min(sy + sh, Math.max(sy, y));
    this.beginPath();
    const to = (px, py) => this.at(dx + (clampX(px) - sx) * kx, dy + (clampY(py) - sy) * ky);
    for (let b = 0; b < o.top.length; b++) {
      const x = (b + 0.5) * o.bx;
      if (o.top[b] === Infinity || x + o.bx / 2 <= sx || x - o.bx / 2 >= sx + sw) continue;
      to(x, o.top[b]);
      to(x, o.bottom[b]);
    }
    for (let b = 0; b < o.left.length; b++) {
      const y = (b + 0.5) * o.by;
      if (o.left[b] === Infinity || o.right[b] <= sx || o.left[b] >= sx + sw) continue;
      if (y + o.by / 2 <= sy || y - o.by / 2 >= sy + sh) continue;
      to(o.left[b], y);
      to(o.right[b], y);
    }
    this.fill();
  }
}

/**
 * How far below the ground line a drawing reaches: `draw(probe)` runs the drawing on a stand-in
 * canvas, in rig units with the origin on the ground line, and nothing is painted.
 * @param {(ctx: CanvasRenderingContext2D) => void} draw
 * @returns {number} rig units below the line (negative: all of it above), -Infinity for nothing
 */
export function depthOf(draw) {
  const probe = new Probe();
  draw(probe);
  return probe.low;
}

/**
 * What a cat's owner keeps of its stand on the ground from one frame to the next, so that the
 * figure need not be measured again while the pose holds, and so that the owner learns where
 * the head is drawn. Made empty; `settle` fills it in at every frame, and the frame's drawing
 * only reads it.
 * @typedef {object} Ground
 * @property {unknown[]|null} pose  what the figure's measure depends on beyond a frame's small
 *   motions (breathing, the tail's wave), compared item by item; set by the owner before each
 *   `settle`
 * @property {unknown[]|null} key  what the kept measure was taken for
 * @property {number} step  most the rise may change from one frame to the next, rig units
 *   (Infinity: at once); set by the owner before each `settle`
 * @property {{whole: number, paws: number}|null} measure  the figure's depth and the paws'
 * @property {number|null} rest  the rise of the frame settled, the leap's `air` aside, rig units
 * @property {boolean} glides  whether that rise still lags behind the figure's stand, so that
 *   the next frame will move it even if nothing else moves
 * @property {{x: number, y: number}|null} head  where the frame settled puts its head before
 *   the rise
 * @property {Map<string, number>} faces  how low the head reaches, by its state and place
 * @property {unknown} faceLook  the look the kept depths of the head belong to
 * @property {unknown} faceSet  the part set they belong to
 * @property {string|null} faceKey  the head's state at its last measure
 * @property {number} face  how low the head reached below its point then, rig units
 * @property {{x: number, y: number}|null} faceAt  the head point it was measured at
 */

/** @returns {Ground} */
export function makeGround() {
  return {
    pose: null, key: null, step: Infinity, measure: null, rest: null, glides: false, head: null,
    faces: new Map(), faceLook: null, faceSet: null, faceKey: null, face: 0, faceAt: null,
  };
}

// How far above the ground (rig units) a head must stay for its depth to be known from its point.
const CLEAR = 1;

function sameKey(a, b) {
  return a !== null && b !== null && a.length === b.length && a.every((item, i) => item === b[i]);
}

// Steps per unit in which the head's state (its turn, ears, mouth) is told apart when its depth
// is kept: a turn of 1/50 rad moves no part of the head by more than a few tenths of a unit, and
// the figure kept this way is clipped at the ground line.
const FACE_STEPS = 50;
// How many head states and places a cat keeps the depth of: the few that a chewing, licking or
// blinking cat goes through again and again.
const FACES = 64;

/**
 * How low the head reaches at `head`, kept in the ground record for the look and part set (what
 * the owner's pose holds besides the pose record) and the head's state. A depth holds for the
 * same place; and wherever the head is moved while all of it stays clear of the ground, as it is
 * drawn the same there (near the ground a part of it may rest on the floor).
 */
function headDepth(ground, head, faceKey, measure) {
  const [, look, set] = ground.pose ?? [];
  if (ground.faceLook !== look || ground.faceSet !== set || ground.faces.size >= FACES) {
    ground.faces = new Map();
    ground.faceLook = look;
    ground.faceSet = set;
    ground.faceKey = null;
  }
  const state = faceKey.map((v) => (typeof v === 'number' ? Math.round(v * FACE_STEPS) : v)).join();
  const place = `${state}|${head.x}|${head.y}`;
  const here = ground.faces.get(place);
  if (here !== undefined) return here;
  if (ground.faceKey === state && ground.face + ground.faceAt.y < -CLEAR && ground.face + head.y < -CLEAR) {
    return ground.face + head.y;
  }
  const depth = measure();
  ground.faces.set(place, depth);
  ground.faceKey = state;
  ground.faceAt = head;
  ground.face = depth - head.y;
  return depth;
}

// How low the figure reaches (`whole`), and how far to raise it for its lowest paw to stand on
// the line (`paws`), rig units: how low each paw reaches (what the legs draw within 2 units of
// its foot point), more, the higher the paw's foot.
function measureFigure(head, { body, legs, feet }) {
  const whole = depthOf((g) => body(g, head));
  const probe = new Probe(feet.map((foot) => [foot.x - 2, foot.x + 2]));
  if (feet.length) legs(probe);
  let paws = Infinity;
  feet.forEach((foot, i) => { paws = Math.min(paws, probe.lows[i] + 4 * Math.max(0, -foot.y)); });
  return { whole, paws };
}

// The head point moved up until the head, `depth` low at its point, reaches no lower than the
// ground line under a figure raised by `rise`.
function raisedHead(head, depth, rise) {
  const sink = depth - rise;
  return sink > 0 ? { x: head.x, y: head.y - sink } : head;
}

/**
 * A renderer's figure as the ground rule measures it, in three parts, each drawn on the canvas
 * given to it in rig units.
 * @typedef {object} Figure
 * @property {(ctx: CanvasRenderingContext2D, head: {x: number, y: number}) => void} body
 *   all of the figure but the head, for a head at the given point
 * @property {(ctx: CanvasRenderingContext2D, head: {x: number, y: number}) => void} head
 *   the head at the given point
 * @property {(ctx: CanvasRenderingContext2D) => void} legs  the legs as the body draws them
 * @property {{x: number, y: number}[]} feet  the foot points of the legs that are drawn (none
 *   while the paws are tucked)
 * @property {unknown[]} [face]  what the head's drawing depends on besides its point and the
 *   look (its turn, ears, mouth): its depth is measured again only when this or the point changes
 */

/**
 * Where a renderer puts a cat so that nothing of it but the shadow goes below the ground line,
 * while paws set on the ground still stand on it.
 *
 * A cat on its paws is raised until its paws stand on the line; whatever else of it still
 * reaches lower (the rump of a sitting cat, the elbows of a stretch, the knees of a crouch)
 * rests on the floor, flattened against the line (`flat`: clip the figure there). A cat whose
 * paws are off the ground or tucked away (lying, rolling on its side) is raised whole until its
 * lowest point lies on the line; in between, the higher its lowest paw, the more of the cat is
 * raised rather than flattened, so that the drawing moves smoothly through a change of pose. The
 * leap's `air` raises it anyway. A head reaching lower than that, such as that of a short-legged
 * cat eating, is raised on its neck instead of lifting the paws off the ground.
 *
 * Measures the figure afresh and keeps nothing: for a drawing with no stand kept (see `settle`).
 * @param {number} air  height of the cat above the ground, rig units
 * @param {{x: number, y: number}} head  the rig's head point
 * @param {Figure} figure
 * @returns {{rise: number, head: {x: number, y: number}, flat: boolean}}  how far to raise the
 *   figure (rig units), where to draw the head before that rise, and whether to clip the raised
 *   figure at the ground line
 */
export function measuredPlace(air, head, figure) {
  const { whole, paws } = measureFigure(head, figure);
  const rise = Math.max(air, Math.max(0, Math.min(whole, paws)));
  return { rise, head: raisedHead(head, depthOf((g) => figure.head(g, head)), rise), flat: whole > rise };
}

/**
 * Moves the stand a cat's owner keeps on to this frame, in the owner's update: the figure is
 * placed as `measuredPlace` places it, but measured only when its `pose` differs from the kept
 * one (the renderer measures it at rest between two breaths, and a drawing from the kept stand
 * is always clipped at the line, since what changes from frame to frame under the same pose,
 * breathing or the tail's wave, may reach a little lower), and its rise, the leap's aside, moves
 * by at most the record's `step` from the last frame's (a change of pose that draws other parts,
 * such as paws tucked away or put down, must not make the drawing jump), so it may lag below
 * what the figure needs (`glides`). A drawing of the frame reads the stand (see `keptPlace`)
 * and changes nothing.
 * @param {Ground} ground  its `pose` and `step` set by the owner for this frame
 * @param {number} air  height of the cat above the ground, rig units
 * @param {{x: number, y: number}} head  the rig's head point
 * @param {Figure} figure
 */
export function settle(ground, air, head, figure) {
  if (!sameKey(ground.key, ground.pose)) {
    ground.key = ground.pose;
    ground.measure = measureFigure(head, figure);
  }
  const { whole, paws } = ground.measure;
  const stand = Math.max(0, Math.min(whole, paws));
  const last = ground.rest;
  const rest = last === null ? stand : clamp(stand, last - ground.step, last + ground.step);
  const depth = headDepth(ground, head, figure.face ?? [], () => depthOf((g) => figure.head(g, head)));
  ground.rest = rest;
  ground.glides = rest !== stand;
  ground.head = raisedHead(head, depth, Math.max(air, rest));
}

/**
 * Where the kept stand puts this frame's drawing (see `settle` and `measuredPlace`).
 * @param {Ground} ground  settled for the frame drawn
 * @param {number} air  height of the cat above the ground, rig units
 * @returns {{rise: number, head: {x: number, y: number}, flat: boolean}}
 */
export function keptPlace(ground, air) {
  return { rise: Math.max(air, ground.rest), head: ground.head, flat: true };
}

/**
 * Clips the canvas to what lies above the ground line, for a figure raised by `rise` (see
 * `settle`); in the raised frame the line runs at y = rise.
 * @param {CanvasRenderingContext2D} ctx @param {number} rise  rig units
 */
export function clipToGround(ctx, rise) {
  ctx.beginPath();
  ctx.rect(-1e4, -1e4, 2e4, 1e4 + rise);
  ctx.clip();
}

/**
 * The foot points of a rig whose legs a renderer draws with their paws: none while the paws are
 * tucked, and only the front ones while the hind legs are folded under the haunch.
 * @param {object} rig @param {{tuck: number, haunch: number}} p
 * @returns {{x: number, y: number}[]}
 */
export function drawnFeet(rig, p) {
  if (p.tuck > 0.5) return [];
  const { fn, ff, hn, hf } = rig.legs;
  return (p.haunch > 0.5 ? [fn, ff] : [fn, ff, hn, hf]).map((L) => L.foot);
}
