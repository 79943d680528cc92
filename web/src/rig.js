// The cat's skeleton: body measures from a look, the flat pose record, blending,
// and solving a pose into joint positions.
//
// Everything is in rig units with the origin on the ground line under the cat,
// x forward (the way the cat faces; mirroring is the caller's business) and
// y down, so every point above the ground has a negative y.
//
// Two angle conventions meet here. Body, neck and tail angles are mathematical
// (y taken as up): angle θ points along (cos θ, −sin θ). The leg solver works in
// screen orientation as it is: atan2(dy, dx), clockwise positive.
//
// Every function is pure and returns fresh records: the cat solves a new rig
// every frame and nothing here may be shared between frames or cats.

/**
 * @typedef {{x: number, y: number}} Point  A point or vector in rig units.
 *
 * @typedef {object} Metrics  Body measures of one look, all in rig units.
 * @property {number} bodyLen  shoulder point to hip point (46)
 * @property {number} R  body thickness, a radius (14)
 * @property {number} headR  head radius (16)
 * @property {number} legU  upper leg bone, root to joint (16, short legs 9)
 * @property {number} legL  lower leg bone, joint to foot (15, short legs 8)
 * @property {number} L  whole leg, legU + legL (31, short legs 17)
 * @property {boolean} long  long hair
 * @property {number} tailLift  lowest height of any tail point above the ground (7 long hair, 4.5 short)
 *
 * @typedef {{[key: string]: number}} Pose  The 23 numbers of KEYS; a frame pose
 *   may also carry `_t` (the cat's clock, s) and `_tailWave` (tail-wave amplitude, rad).
 *
 * @typedef {object} BodyFrame  Axes and key points of the body, rig units.
 * @property {Point} f  unit vector forward along the body
 * @property {Point} n  unit vector toward the belly (f turned clockwise on screen)
 * @property {Point} S  shoulder point
 * @property {Point} H  hip point
 * @property {Point} rootF  root of both front legs
 * @property {Point} rootH  root of both hind legs
 *
 * @typedef {{root: Point, joint: Point, foot: Point}} LegChain  One solved leg, rig units.
 *
 * @typedef {object} Rig  The solved skeleton of one pose, rig units.
 * @property {BodyFrame} B  body frame
 * @property {{hf: LegChain, ff: LegChain, hn: LegChain, fn: LegChain}} legs
 *   hind far, front far, hind near, front near
 * @property {Point} n0  neck base
 * @property {Point} head  head centre
 * @property {Point[]} tail  ten points, root first, tip last
 */

const BODY_LEN = 46;
const BODY_R = 14;
const HEAD_R = 16;
const TAIL_SEGMENTS = 9;

/**
 * Body measures of a look. Only `legs` and `hair` matter, and only their exact
 * values "short" and "long": anything else gives normal legs and short-hair values.
 * @param {{legs?: string, hair?: string}} look  the look record
 * @returns {Metrics}  lengths in rig units
 */
export function metrics(look) {
  const short = look.legs === 'short';
  const long = look.hair === 'long';
  const legU = short ? 9 : 16;
  const legL = short ? 8 : 15;
  return {
    bodyLen: BODY_LEN,
    R: BODY_R,
    headR: HEAD_R,
    legU,
    legL,
    L: legU + legL,
    long,
    tailLift: long ? 7 : 4.5,
  };
}

/**
 * The 23 pose keys in order. Units: cx, cy and the eight foot coordinates in
 * rig units; ba, neck, tilt, tailA, tailCurl in radians; nlen a factor of 11 rig
 * units; tailFront, eye, ear, mouth, tuck, pupil, haunch plain numbers (0 to 1).
 * @type {readonly string[]}
 */
export const KEYS = Object.freeze([
  'cx', 'cy', 'ba', 'neck', 'nlen', 'tilt', 'tailA', 'tailCurl', 'tailFront',
  'eye', 'ear', 'mouth', 'tuck', 'pupil', 'haunch',
  'fnx', 'fny', 'ffx', 'ffy', 'hnx', 'hny', 'hfx', 'hfy',
]);

/**
 * Blend two poses key by key: a + (b − a) × t. The result holds exactly the
 * keys of KEYS, so frame fields (`_t`, `_tailWave`) never survive a blend.
 * @param {Pose} a  pose at t = 0
 * @param {Pose} b  pose at t = 1
 * @param {number} t  blend factor, not clamped (the cat passes eased 0..1)
 * @returns {Pose}  a new pose
 */
export function lerpPose(a, b, t) {
  const p = {};
  for (const k of KEYS) p[k] = a[k] + (b[k] - a[k]) * t;
  return p;
}

/**
 * The body frame of a pose. Reads only `cx`, `cy` (rig units) and `ba` (rad,
 * mathematical), so a pose whose feet are not yet placed can be measured.
 * @param {Pose} p  pose (only cx, cy, ba are read)
 * @param {Metrics} m  metrics (only bodyLen and R are read)
 * @returns {BodyFrame}  points in rig units
 */
export function body(p, m) {
  const h = m.bodyLen / 2;
  const f = { x: Math.cos(p.ba), y: -Math.sin(p.ba) };
  const n = { x: Math.sin(p.ba), y: Math.cos(p.ba) };
  const S = { x: p.cx + h * f.x, y: p.cy + h * f.y };
  const H = { x: p.cx - h * f.x, y: p.cy - h * f.y };
  const rootF = {
    x: S.x + 0.75 * m.R * n.x - 3 * f.x,
    y: S.y + 0.75 * m.R * n.y - 3 * f.y,
  };
  const rootH = {
    x: H.x + 0.6 * m.R * n.x + 2 * f.x,
    y: H.y + 0.6 * m.R * n.y + 2 * f.y,
  };
  return { f, n, S, H, rootF, rootH };
}

/**
 * Two-bone leg. A target beyond 0.999 of the full reach pulls the foot back
 * along the same line, so the leg never locks straight; a target within reach
 * is met exactly. Bend +1 puts the joint clockwise on screen from the
 * root-to-foot line (a hanging leg's joint points back, as a front leg's elbow),
 * −1 the other way (a hind leg's knee).
 * @param {Point} root  leg root, rig units
 * @param {Point} target  wanted foot position, rig units
 * @param {number} a  upper bone length, rig units
 * @param {number} b  lower bone length, rig units
 * @param {number} bend  +1 or −1
 * @returns {LegChain}  fresh points, rig units
 */
export function ik(root, target, a, b, bend) {
  let dx = target.x - root.x;
  let dy = target.y - root.y;
  let d = Math.hypot(dx, dy);
  const reach = 0.999 * (a + b);
  if (d > reach) {
    dx *= reach / d;
    dy *= reach / d;
    d = reach;
  }
  // A foot tucked closer than the bones can fold stays where it is; only the
  // joint angle is taken as if it were just far enough out.
  const dd = Math.max(d, Math.abs(a - b) + 0.01);
  const cosA = Math.min(1, Math.max(-1, (a * a + dd * dd - b * b) / (2 * a * dd)));
  const ang = Math.atan2(dy, dx) + bend * Math.acos(cosA);
  return {
    root: { x: root.x, y: root.y },
    joint: { x: root.x + a * Math.cos(ang), y: root.y + a * Math.sin(ang) },
    foot: { x: root.x + dx, y: root.y + dy },
  };
}

/**
 * Solve a pose into the skeleton both renderers draw from. A frame pose may
 * carry `_t` (s) and `_tailWave` (rad) to wave the tail; missing, they count as 0.
 * @param {Pose} p  named, blended or frame pose
 * @param {Metrics} m  metrics of the cat's look
 * @returns {Rig}  points in rig units
 */
export function solve(p, m) {
  const B = body(p, m);
  const legs = {
    hf: ik(B.rootH, { x: p.hfx, y: p.hfy }, m.legU, m.legL, -1),
    ff: ik(B.rootF, { x: p.ffx, y: p.ffy }, m.legU, m.legL, 1),
    hn: ik(B.rootH, { x: p.hnx, y: p.hny }, m.legU, m.legL, -1),
    fn: ik(B.rootF, { x: p.fnx, y: p.fny }, m.legU, m.legL, 1),
  };
  const up = { x: -B.n.x, y: -B.n.y };
  const n0 = {
    x: B.S.x + 3 * B.f.x + 0.45 * m.R * up.x,
    y: B.S.y + 3 * B.f.y + 0.45 * m.R * up.y,
  };
  const na = p.ba + p.neck;
  const nl = 11 * p.nlen;
  const head = { x: n0.x + nl * Math.cos(na), y: n0.y - nl * Math.sin(na) };
  return { B, legs, n0, head, tail: tailChain(p, m, B, up) };
}

// The tail hangs from behind the hips and curls segment by segment; a wave
// runs along it toward the tip. It may not sink below tailLift (half its
// thickness), so a tail that reaches the ground lies along it instead of
// passing through: forward when strongly curled (wrapping round the front),
// otherwise whichever way it was heading.
function tailChain(p, m, B, up) {
  const seg = m.long ? 4.2 : 4.4;
  const wave = p._tailWave ?? 0;
  const t = p._t ?? 0;
  let x = B.H.x - 0.7 * m.R * B.f.x + 3 * up.x;
  let y = B.H.y - 0.7 * m.R * B.f.y + 3 * up.y;
  const tail = [{ x, y }];
  let phi = Math.PI - p.tailA + p.ba;
  for (let i = 0; i < TAIL_SEGMENTS; i++) {
    phi += p.tailCurl * (0.6 + 0.12 * i) + wave * Math.sin(2.2 * t - 0.5 * i) * i / TAIL_SEGMENTS;
    let ny = y - Math.sin(phi) * seg;
    if (ny > -m.tailLift) {
      ny = -m.tailLift;
      phi = p.tailCurl > 0.2 || Math.cos(phi) >= 0 ? 0 : Math.PI;
    }
    x += Math.cos(phi) * seg;
    y = ny;
    tail.push({ x, y });
  }
  return tail;
}

/**
 * Whether the tail is drawn in front of the body: when the pose asks for it (`tailFront` 0.5
 * and up), and wherever the tail has wrapped round to lie in front of the body, its tip ahead
 * of the hip point along the body's axis (a cat sitting on long legs curls it round its front
 * paws); behind the body would hide it there.
 * @param {Rig} rig  the solved skeleton of the pose
 * @param {{tailFront: number}} p  the pose
 * @returns {boolean}
 */
export function tailInFront(rig, p) {
  if (p.tailFront >= 0.5) return true;
  const { H, f } = rig.B;
  const tip = rig.tail[rig.tail.length - 1];
  return (tip.x - H.x) * f.x + (tip.y - H.y) * f.y > 0;
}

/**
 * @typedef {object} Shape  What a pose change carries over from the skeleton drawn when it
 *   begins: its tail and the direction of each upper leg bone.
 * @property {Point[]} tail  the tail's points, root first, rig units
 * @property {{hf: number, ff: number, hn: number, fn: number}} knees  the angle from each leg's
 *   root to its joint, rad (atan2 in rig coordinates)
 */

/**
 * The shape of a solved skeleton, for `blendShape`.
 * @param {Rig} rig
 * @returns {Shape}  fresh records
 */
export function shapeOf(rig) {
  const knees = {};
  for (const [name, L] of Object.entries(rig.legs)) {
    knees[name] = Math.atan2(L.joint.y - L.root.y, L.joint.x - L.root.x);
  }
  return { tail: rig.tail.map((q) => ({ x: q.x, y: q.y })), knees };
}

// Solving a blended pose jumps where the blend crosses a point at which the solver is not
// continuous: the tail's ground rule turns a tail lying behind the cat to run forward at once,
// and a foot passing close under its leg's root swings the joint round in a frame or two. So in
// a change of pose the tail's shape and the upper leg bones go their own way, from the shape
// drawn when the change began (shapeOf) to that of the pose it heads for.

/**
 * The tail of one frame of a change of pose: each point slides from where it was drawn when
 * the change began to where the pose it heads for puts it, and the tail stays hung from this
 * frame's tail root: the root's offset from the slide is shared out along the tail, all of it at
 * the root and none at the tip. No point but the root goes below the ground rule's lift line.
 * @param {Point} root  this frame's tail root, rig units
 * @param {Point[]} from  the tail drawn when the change began, root first, rig units
 * @param {Point[]} to  the tail of the pose it heads for, root first, rig units
 * @param {number} u  progress, 0 to 1
 * @param {Metrics} m  metrics (tailLift is read)
 * @returns {Point[]}  fresh points, root first
 */
export function blendTail(root, from, to, u, m) {
  const last = to.length - 1;
  const dx = root.x - (from[0].x + (to[0].x - from[0].x) * u);
  const dy = root.y - (from[0].y + (to[0].y - from[0].y) * u);
  return to.map((q, i) => {
    if (i === 0) return { x: root.x, y: root.y };
    const hang = 1 - i / last;
    return {
      x: from[i].x + (q.x - from[i].x) * u + dx * hang,
      y: Math.min(-m.tailLift, from[i].y + (q.y - from[i].y) * u + dy * hang),
    };
  });
}

/**
 * The legs of one frame of a change of pose: each upper bone turns from its angle when the
 * change began to that of the pose it heads for, the shorter way round at the start; the goal's
 * angle is then followed as it moves (`goals`), never taken the other way round. Roots and
 * feet stay those of `legs`, so planted feet stay planted; a lower bone spans whatever lies
 * between its joint and its foot.
 * @param {Rig['legs']} legs  this frame's legs, solved from the blended pose
 * @param {Shape['knees']} from  the upper bones' angles when the change began
 * @param {Rig['legs']} to  the legs of the pose it heads for
 * @param {number} k  progress, 0 to 1
 * @param {Metrics} m  metrics (legU is read)
 * @param {Shape['knees']|null} goals  the goal angles of the frame before, or null in the
 *   change's first frame
 * @returns {{legs: Rig['legs'], goals: Shape['knees']}}  fresh leg chains, and this frame's
 *   goal angles
 */
export function blendKnees(legs, from, to, k, m, goals) {
  const out = {};
  const next = {};
  for (const [name, L] of Object.entries(legs)) {
    const goal = to[name];
    const a = from[name];
    const near = goals ? goals[name] : a;
    const b = Math.atan2(goal.joint.y - goal.root.y, goal.joint.x - goal.root.x);
    // The goal's angle taken as near as it lies to the one before: a difference in [−π, π).
    next[name] = b - 2 * Math.PI * Math.floor((b - near + Math.PI) / (2 * Math.PI));
    const ang = a + (next[name] - a) * k;
    out[name] = {
      root: { ...L.root },
      joint: { x: L.root.x + m.legU * Math.cos(ang), y: L.root.y + m.legU * Math.sin(ang) },
      foot: { ...L.foot },
    };
  }
  return { legs: out, goals: next };
}
