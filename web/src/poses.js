// The cat's eleven named poses and the way between two of them.
//
// Poses are computed from the metrics, not stored: heights and reaches follow
// the leg length, and feet are placed from the leg roots of each pose's own
// body frame, so one description fits both leg lengths. Hair never changes a
// pose (only the tail, when solved).

import { body } from './rig.js';

// Values every pose starts from, with the pose's own values laid over them;
// each pose then places its feet. Keys are laid out in pose-record order.
function base(values) {
  return Object.assign({
    cx: 0, cy: 0, ba: 0, neck: 0, nlen: 1, tilt: 0, tailA: 0, tailCurl: 0, tailFront: 0,
    eye: 1, ear: 0, mouth: 0, tuck: 0, pupil: 0.3, haunch: 0,
    fnx: 0, fny: 0, ffx: 0, ffy: 0, hnx: 0, hny: 0, hfx: 0, hfy: 0,
  }, values);
}

function feet(p, fnx, fny, ffx, ffy, hnx, hny, hfx, hfy) {
  Object.assign(p, { fnx, fny, ffx, ffy, hnx, hny, hfx, hfy });
  return p;
}

// All four feet on the ground under the pose's own body frame: the front pair
// a ahead of the front root, the hind pair b behind the hind root, each far
// foot 3 toward the middle of the body from its near foot.
function feetUnder(p, m, a, b) {
  const { rootF, rootH } = body(p, m);
  const fn = rootF.x + a;
  const hn = rootH.x - b;
  return feet(p, fn, 0, fn - 3, 0, hn, 0, hn + 3, 0);
}

// Standing height: the legs nearly straight under a level body.
const standY = (m) => -(0.95 * m.L + 0.68 * m.R);

// The steepest body angle, pivoting on a fixed hip point, at which the front
// legs still reach the ground. Candidates are taken as 0.2 + k × 0.01 so that
// no rounding creeps in from repeated addition.
function sitAngle(m) {
  let chosen = 0.3;
  for (let k = 0; ; k++) {
    const b = 0.2 + k * 0.01;
    if (b >= 1.2) break;
    const { rootF } = body(sitBody(m, b), m);
    if (-rootF.y > 0.96 * m.L) break;
    chosen = b;
  }
  return chosen;
}

// Defaults tilted by b about the hip point (−10, −0.75 R).
function sitBody(m, b) {
  const h = m.bodyLen / 2;
  return base({ cx: -10 + h * Math.cos(b), cy: -0.75 * m.R - h * Math.sin(b), ba: b });
}

function stand(m) {
  const p = base({ cy: standY(m), neck: 0.85, tailA: 0.9, tailCurl: -0.16 });
  return feetUnder(p, m, 1, 0);
}

function sit(m) {
  const p = sitBody(m, sitAngle(m));
  Object.assign(p, { neck: 0.25, tailA: -0.9, tailCurl: 0.1, haunch: 1 });
  const { rootF } = body(p, m);
  // The hind feet sit on fixed spots ahead of the fixed hip point.
  return feet(p, rootF.x + 2, 0, rootF.x - 1, 0, 7, 0, 3, 0);
}

function loaf(m) {
  const p = base({
    cy: -m.R + 0.5, ba: 0.02, neck: 0.55, nlen: 0.55, tailA: -0.75, tailCurl: 0.08,
    eye: 0.55, tuck: 1, haunch: 1,
  });
  const { rootF, rootH } = body(p, m);
  return feet(p, rootF.x - 2, -1, rootF.x - 4, -1, rootH.x + 6, -1, rootH.x + 4, -1);
}

function belly(m) {
  const p = base({
    cy: -m.R + 1, ba: 0.04, neck: 0.3, nlen: 0.7, tailA: -0.2, tailCurl: 0.1,
    eye: 0.8, haunch: 1,
  });
  const { rootF, rootH } = body(p, m);
  const reach = rootF.x + 0.96 * m.L;
  return feet(p, reach, -2, reach - 5, -3, rootH.x + 15, -1.5, rootH.x + 12, -2);
}

function lie(m) {
  const p = base({
    cy: -0.82 * m.R, ba: -0.03, neck: 0.05, nlen: 0.65, tilt: 0.95, tailA: -0.15,
    tailCurl: 0.04, eye: 0.15,
  });
  const { rootF, rootH } = body(p, m);
  const front = rootF.x + 0.97 * m.L;
  const hind = rootH.x - 0.97 * m.L;
  return feet(p, front, -4, front - 5, -7, hind, -3, hind + 5, -6);
}

function sleep(m) {
  return Object.assign(loaf(m), { neck: 0.1, nlen: 0.45, eye: 0, tilt: 0.25, tailCurl: 0.12 });
}

function crouch(m) {
  const p = base({
    cy: -(0.5 * m.L + 0.68 * m.R), ba: -0.06, neck: 0.25, nlen: 0.9, tailA: -0.05,
    tailCurl: -0.05, ear: -0.4, pupil: 1,
  });
  return feetUnder(p, m, 4, -3);
}

function pounce(m) {
  const p = base({
    cy: -(m.L + 10), ba: 0.22, neck: 0.3, tailA: 0.2, tailCurl: 0, ear: -0.3, pupil: 1,
  });
  const { rootF, rootH } = body(p, m);
  const L = m.L;
  return feet(p,
    rootF.x + 0.8 * L, rootF.y + 0.45 * L, rootF.x + 0.7 * L, rootF.y + 0.55 * L,
    rootH.x - 0.75 * L, rootH.y + 0.55 * L, rootH.x - 0.65 * L, rootH.y + 0.6 * L);
}

function stretch(m) {
  const p = base({
    cy: -(0.62 * m.L + 8), ba: -0.32, neck: 0.55, nlen: 0.9, tailA: 1.1, tailCurl: -0.05,
    eye: 0.2, mouth: 0.25,
  });
  const { rootF, rootH } = body(p, m);
  return feet(p, rootF.x + 0.75 * m.L, 0, rootF.x + 0.65 * m.L, 0, rootH.x - 1, 0, rootH.x + 2, 0);
}

function eat(m) {
  const p = stand(m);
  Object.assign(p, {
    ba: -0.12, cy: p.cy + 2, neck: -1.25, nlen: 1.45, tilt: -0.25, eye: 0.6,
    tailA: 0.35, tailCurl: 0.05,
  });
  // The head-down body tilts, so the feet go under its own frame, not the stand's.
  return feetUnder(p, m, 0, 2);
}

function groom(m) {
  return Object.assign(sit(m), { neck: 0.1, tilt: -0.35, eye: 0.15 });
}

/**
 * The eleven named poses, each a function of the metrics that builds a fresh
 * pose record (lengths in rig units, angles in radians). Frozen and without a
 * prototype, so a name such as "constructor" finds no entry.
 * @type {Readonly<Record<string, (m: import('./rig.js').Metrics) => import('./rig.js').Pose>>}
 */
export const POSES = Object.freeze(Object.assign(Object.create(null), {
  stand, sit, loaf, belly, lie, sleep, crouch, pounce, stretch, eat, groom,
}));

/**
 * The lying poses; every other name, "sit" included, counts as standing.
 * @type {ReadonlySet<string>}
 */
export const LOW = new Set(['loaf', 'belly', 'lie', 'sleep']);

/**
 * Whether a pose name is one of the lying poses. Any value is accepted.
 * @param {*} name  pose name
 * @returns {boolean}
 */
export function isLow(name) {
  return LOW.has(name);
}

/**
 * The pose names to tween through, in order, from pose `from` to pose `to`:
 * one to three names, ending with `to`. Standing and lying meet through "sit",
 * sleep is reached through the loaf, and lying on the side through the belly.
 * Any names are accepted; unknown ones count as standing.
 * @param {*} from  current pose name
 * @param {*} to  goal pose name
 * @returns {string[]}  a new list
 */
export function route(from, to) {
  if (from === to) return [to];
  const fromLow = isLow(from);
  const toLow = isLow(to);
  if (fromLow && toLow) {
    const oneLies = (from === 'lie') !== (to === 'lie');
    const viaBelly = oneLies && from !== 'belly' && to !== 'belly';
    return viaBelly ? ['belly', to] : [to];
  }
  if (!fromLow && toLow) {
    const steps = from === 'sit' ? [] : ['sit'];
    if (to === 'lie') steps.push('belly', 'lie');
    else if (to === 'sleep') steps.push('loaf', 'sleep');
    else steps.push(to);
    return steps;
  }
  if (fromLow && !toLow) {
    const steps = from === 'lie' ? ['belly', 'sit'] : ['sit'];
    if (to !== 'sit') steps.push(to);
    return steps;
  }
  return [to];
}
