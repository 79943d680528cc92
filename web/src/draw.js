// The cat drawn from canvas shapes, and the two props of the world (food bowl, wand toy); also
// the eye colours, the shadow and the purr heart, which the image-part renderer draws alike.
//
// The cat is a three-quarter view: body, legs and tail from the side, the face turned a little
// toward the viewer. Far-side parts are drawn first and darker, near-side parts over the body.
// drawCat works in rig units (x forward, y down, origin on the ground line); the caller has
// already moved, scaled and mirrored the canvas, so everything here, line widths and the purr
// glyph included, scales and mirrors with the cat.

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

function capsule(ctx, a, b, w, fill, ink, lw) {
  ctx.beginPath();
  ctx.moveTo(a.x, a.y);
  ctx.lineTo(b.x, b.y);
  strokeWith(ctx, ink, w + 2 * lw);
  strokeWith(ctx, fill, w);
}

function leg(ctx, L, c, far, front, look, tuck, haunch) {
  if (tuck > 0.5) return;
  const upper = far ? c.shade : c.base;
  const lower = socks(look) ? (far ? FAR_WHITE : WHITE) : upper;
  const { foot } = L;
  if (!front && haunch > 0.5) {
    // Folded under the haunch: only the hind paw peeks out.
    ellipse(ctx, foot.x + 1, foot.y - 2.2, 6.2, 3);
    ctx.fillStyle = lower;
    ctx.fill();
    strokeWith(ctx, c.ink, 1.3);
    return;
  }
  capsule(ctx, L.root, L.joint, front ? 7.5 : 9, upper, c.ink, 1.3);
  // Drawn after the upper bone, so the lower bone's ink shows as a seam at the knee.
  capsule(ctx, L.joint, foot, front ? 6.2 : 6.5, lower, c.ink, 1.3);
  ellipse(ctx, foot.x + 1.5, foot.y - 1.6, 4.6, 3);
  ctx.fillStyle = lower;
  ctx.fill();
  strokeWith(ctx, c.ink, 1.3);
}

function tuft(ctx, x, y, s, a, ink) {
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(a);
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

function bodyOutline(ctx, h, R, Rc, Rh, fl) {
  ctx.beginPath();
  ctx.moveTo(-h, -Rh - fl);
  ctx.quadraticCurveTo(0, -0.95 * R - fl, h, -Rc - fl);
  ctx.arc(h, 0, Rc + fl, -Math.PI / 2, Math.PI / 2);
  ctx.quadraticCurveTo(0, 1.12 * R + fl, -h, Rh + fl);
  ctx.arc(-h, 0, Rh + fl, Math.PI / 2, 1.5 * Math.PI);
  ctx.closePath();
}

function bodyMarkings(ctx, h, R, c, pattern) {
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

function bodyShape(ctx, B, m, p, c, look, breathe) {
  const h = m.bodyLen / 2;
  const R = m.R;
  const Rc = R * (1.02 + breathe);
  const Rh = R * (1.08 + breathe / 2);
  const fl = m.long ? 2.2 : 0;
  ctx.save();
  ctx.translate((B.S.x + B.H.x) / 2, (B.S.y + B.H.y) / 2);
  ctx.rotate(Math.atan2(B.f.y, B.f.x));

  bodyOutline(ctx, h, R, Rc, Rh, fl);
  ctx.fillStyle = c.base;
  ctx.fill();

  ctx.save();
  ctx.clip();
  fillEllipse(ctx, 0, 1.05 * R, 1.1 * h, 0.55 * R, 0, c.light);
  bodyMarkings(ctx, h, R, c, look.pattern);
  ctx.beginPath();
  ctx.arc(-h + 2, 2, 0.8 * R, -0.2, 1.7);
  strokeWith(ctx, c.shade, 1.2);
  ctx.restore();

  bodyOutline(ctx, h, R, Rc, Rh, fl);
  strokeWith(ctx, c.ink, 1.4);

  if (m.long) {
    ctx.fillStyle = socks(look) ? WHITE : c.base;
    for (let i = 0; i <= 4; i++) {
      tuft(ctx, h + 0.5 * Rc + 2 - 2.5 * i, 0.55 * Rc + 1.6 * i, 4.2, 0.9 + 0.12 * i, c.ink);
    }
    ctx.fillStyle = look.pattern === 'patches' ? WHITE : c.light;
    for (let i = 0; i <= 3; i++) {
      tuft(ctx, -0.6 * h + 9 * i, 1.1 * R + 2, 3.6, Math.PI / 2, c.ink);
    }
  }
  ctx.restore();
}

function haunchShape(ctx, B, R, c, look) {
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

function tail(ctx, pts, c, m, look) {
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

function ear(ctx, s, rx, ry, fx, p, c, look, st) {
  const x = 0.4 * fx + 0.52 * s * rx;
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

function facePath(ctx, rx, ry, long) {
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

function faceMarkings(ctx, fx, ry, c, pattern) {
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

function eye(ctx, s, fx, p, look, st, c) {
  const flat = look.face === 'flat';
  const eyeY = flat ? -1.2 : -2;
  const ex = fx + s * (flat ? 6.6 : 6.2);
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

function head(ctx, hp, p, c, m, look, st) {
  const rx = m.long ? 17.5 : 16;
  const ry = m.long ? 14.8 : 13.8;
  const fx = 3; // the face's centre line, turned a little toward the viewer
  ctx.save();
  ctx.translate(hp.x, hp.y);
  ctx.rotate(-(p.tilt + 0.25 * p.ba));

  ear(ctx, -1, rx, ry, fx, p, c, look, st);
  ear(ctx, 1, rx, ry, fx, p, c, look, st);

  facePath(ctx, rx, ry, m.long);
  ctx.fillStyle = c.base;
  ctx.fill();
  ctx.save();
  ctx.clip();
  faceMarkings(ctx, fx, ry, c, look.pattern);
  ctx.restore();
  facePath(ctx, rx, ry, m.long);
  strokeWith(ctx, c.ink, 1.4);

  eye(ctx, -1, fx, p, look, st, c);
  eye(ctx, 1, fx, p, look, st, c);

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

/**
 * Draws one posed cat from shapes. The canvas must already be moved to the cat's ground point
 * and scaled to rig units (mirrored when it faces left); every transform and clip applied here
 * is undone before returning.
 * @param {CanvasRenderingContext2D} ctx
 * @param {object} rig solved skeleton (rig units)
 * @param {object} p pose of the frame
 * @param {object} m metrics of the look
 * @param {object} look look record (coat, pattern, ears, face, eyeL, eyeR)
 * @param {object} st animation state (t in s, blink, breathe, look, earTwitch, purr, tongue, air in rig units)
 */
export function drawCat(ctx, rig, p, m, look, st) {
  const c = colors(look);
  const B = rig.B;
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';

  drawShadow(ctx, p.cx, 0.7 * m.bodyLen, st.air, 'rgba(0,0,0,0.16)');

  ctx.translate(0, -st.air);
  if (p.tailFront < 0.5) tail(ctx, rig.tail, c, m, look);
  leg(ctx, rig.legs.hf, c, true, false, look, p.tuck, p.haunch);
  leg(ctx, rig.legs.ff, c, true, true, look, p.tuck, p.haunch);
  bodyShape(ctx, B, m, p, c, look, st.breathe);
  leg(ctx, rig.legs.hn, c, false, false, look, p.tuck, p.haunch);
  if (p.haunch > 0.5) haunchShape(ctx, B, m.R, c, look);
  if (p.tuck > 0.5) {
    ellipse(ctx, B.rootF.x + 4, -2.6, 5, 2.6);
    ctx.fillStyle = socks(look) ? WHITE : c.base;
    ctx.fill();
    strokeWith(ctx, c.ink, 1.2);
  }
  fillEllipse(ctx, (rig.n0.x + rig.head.x) / 2, (rig.n0.y + rig.head.y) / 2 + 3,
    0.62 * m.R, 0.72 * m.R, 0, socks(look) ? WHITE : c.base);
  if (p.tailFront >= 0.5) tail(ctx, rig.tail, c, m, look);
  leg(ctx, rig.legs.fn, c, false, true, look, p.tuck, p.haunch);
  head(ctx, rig.head, p, c, m, look, st);

  if (st.purr > 0) drawPurrHeart(ctx, rig.head, st);
  ctx.restore();
}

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
