// Every piece, in the table's order.
import { PIECES } from '../lib/table.mjs';
import body from './body.mjs';
import legs from './legs.mjs';
import trunk from './trunk.mjs';
import head from './head.mjs';
import ears from './ears.mjs';

const made = [...body, ...legs, ...trunk, ...head, ...ears];
export const ALL = PIECES.map((row) => made.find((p) => p.key === row.key)).filter(Boolean);
