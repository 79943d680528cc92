// The partial redraw's arithmetic: boxes joined, and grown out to whole device pixels within
// the canvas; the cat's box following it where it goes. (Whether the boxes hold everything that
// is drawn is checked with pixels in the browser tests.)
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Cat } from '../../web/src/cat.js';
import { catBox, deviceRect, unionBox } from '../../web/src/main.js';
import { LOOK, makeWorld } from './cat-sim.mjs';

describe('redraw boxes', () => {
  test('two boxes join into the smallest box holding both; nothing joins to the other', () => {
    const a = { x0: 10, y0: 20, x1: 30, y1: 40 };
    const b = { x0: -5, y0: 25, x1: 12, y1: 60 };
    assert.deepEqual(unionBox(a, b), { x0: -5, y0: 20, x1: 30, y1: 60 });
    assert.equal(unionBox(null, b), b);
    assert.equal(unionBox(a, null), a);
    assert.equal(unionBox(null, null), null);
  });

  test('a box becomes whole device pixels, grown outward and cut to the canvas', () => {
    // [box (px), device pixels per px, canvas width, height, rect or null]
    const cases = [
      [{ x0: 10, y0: 20, x1: 30, y1: 40 }, 1, 100, 100, { x: 10, y: 20, width: 20, height: 20 }],
      [{ x0: 10.2, y0: 20.7, x1: 29.1, y1: 39.9 }, 1, 100, 100, { x: 10, y: 20, width: 20, height: 20 }],
      [{ x0: 10.2, y0: 20.7, x1: 29.1, y1: 39.9 }, 1.5, 100, 100, { x: 15, y: 31, width: 29, height: 29 }],
      [{ x0: 10, y0: 20, x1: 30, y1: 40 }, 2, 100, 100, { x: 20, y: 40, width: 40, height: 40 }],
      [{ x0: -50, y0: 90, x1: 20, y1: 300 }, 1, 100, 100, { x: 0, y: 90, width: 20, height: 10 }],
      [{ x0: 120, y0: 10, x1: 150, y1: 20 }, 1, 100, 100, null],
      [{ x0: 10, y0: -40, x1: 20, y1: -1 }, 1, 100, 100, null],
    ];
    for (const [box, dpr, w, h, want] of cases) assert.deepEqual(deviceRect(box, dpr, w, h), want, JSON.stringify(box));
  });

  test('the cat\'s box goes with it: along the ground, mirrored, and up in a leap', () => {
    const world = makeWorld();
    const cat = new Cat(world, { ...LOOK });
    assert.equal(catBox(cat), null, 'nothing drawn before the first update');
    cat.update(1 / 60);
    const here = catBox(cat);
    assert.ok(here.x0 < cat.x && cat.x < here.x1 && here.y0 < world.groundY && world.groundY < here.y1, JSON.stringify(here));
    cat.x += 100;
    const moved = catBox(cat);
    assert.ok(Math.abs(moved.x0 - here.x0 - 100) < 1e-9 && Math.abs(moved.x1 - here.x1 - 100) < 1e-9);
    cat.flip = -cat.flip;
    const turned = catBox(cat);
    assert.ok(Math.abs((turned.x0 + turned.x1) / 2 - cat.x + ((moved.x0 + moved.x1) / 2 - cat.x)) < 1e-9, 'mirrored about the ground point');
    cat.st.air = 40;
    const up = catBox(cat);
    assert.ok(Math.abs(up.y0 - (turned.y0 - 40 * cat.S)) < 1e-9, 'the top rises with the cat');
    assert.ok(up.y1 >= world.groundY, 'the shadow stays on the ground');
  });
});
