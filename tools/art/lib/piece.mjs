// A piece: its key, the sizes the table gives it, its anchor entry and how it is painted.
import { PIECES, ANCHORS } from './table.mjs';

/**
 * @param {string} key directory/name
 * @param {(ctx: any, T: object, at: Function, frame: Function) => void} render paints in design units
 * @param {number} [overhang] first guess of how far (px) the fur reaches past the silhouette
 */
export function piece(key, render, overhang) {
  const row = PIECES.find((p) => p.key === key);
  if (!row) throw new Error(`no such piece ${key}`);
  return { key, stored: row.stored, box: row.box, anchors: ANCHORS[key] ?? {}, render, overhang };
}

/** The anchor entry of a key, for pieces that shape themselves around their anchors. */
export const anchorsOf = (key) => ANCHORS[key] ?? {};

/**
 * Silhouette points in design units. [u, v] is a place in the frame (the box less the fur that
 * grows past the silhouette); {at: [u, v]} is a place fixed to the box, for points that must keep
 * their distance to an anchor; {x: [u], y: [v]} mixes the two per coordinate.
 */
export function shape(frame, at, pts) {
  return pts.map((p) => {
    if (Array.isArray(p)) return frame(p[0], p[1]);
    if (p.at) return at(p.at[0], p.at[1]);
    const x = Array.isArray(p.x) ? at(p.x[0], 0)[0] : frame(p.x.frame, 0)[0];
    const y = Array.isArray(p.y) ? at(0, p.y[0])[1] : frame(0, p.y.frame)[1];
    return [x, y];
  });
}
