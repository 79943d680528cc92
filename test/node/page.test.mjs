// The page shell's parts that need no document: the stored look read back, the wand's rope and
// its toy calling the cat to play, the bowl's place, the petting rule and the gallery's grid.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Cat } from '../../web/src/cat.js';
import { POSES } from '../../web/src/poses.js';
import {
  DEFAULT_LOOK, GALLERY_POSES, PRESETS, ROPE_POINTS, buildGallery, damageHint, frameDue, panelSide, gatherRope, isLively,
  isPetting, keyCommand, makeRope, parseLook, placeBowl, placeGallery, stepRope, stepWand, storeLook,
} from '../../web/src/main.js';
import { LOOK, makeWorld, run, scripted, seeded, useRandom } from './cat-sim.mjs';

const DT = 1 / 60;
const quiet = (t) => t.mock.method(console, 'error', () => {});

describe('the stored look', () => {
  // [stored text, look read back]
  const cases = [
    [null, DEFAULT_LOOK],
    ['', DEFAULT_LOOK],
    ['{oops', DEFAULT_LOOK],
    ['null', DEFAULT_LOOK],
    ['42', DEFAULT_LOOK],
    ['"white"', DEFAULT_LOOK],
    ['["black"]', DEFAULT_LOOK],
    ['{"coat":"black","whiskers":"long"}', { ...DEFAULT_LOOK, coat: 'black', whiskers: 'long' }],
    // A list's field keeps only a value its list offers, looked up as the list's own entry.
    ['{"coat":"__proto__","eyeL":"constructor","eyeR":"toString","hair":"constructor","pattern":"__proto__"}', DEFAULT_LOOK],
    ['{"size":150,"legs":"none","face":"round"}', { ...DEFAULT_LOOK, size: 150 }],
    ['{"coat":"Black","pattern":" tabby","ears":["up"],"face":1,"eyeL":null,"eyeR":"blue"}', { ...DEFAULT_LOOK, eyeR: 'blue' }],
    // Values that cannot become text: each would kill the panel's construction or the cat's.
    ['{"coat":{"toString":1},"eyeL":{"valueOf":1,"toString":1}}', DEFAULT_LOOK],
    [`{"coat":${'['.repeat(20000)}${']'.repeat(20000)}}`, DEFAULT_LOOK],
    ['{"size":{"toString":1},"hair":"short"}', { ...DEFAULT_LOOK, hair: 'short' }],
    ['{"mode":{"toString":1}}', DEFAULT_LOOK],
    ['{"mode":"free","extra":[1,{"a":"b"}],"other":true}', { ...DEFAULT_LOOK, mode: 'free', extra: [1, { a: 'b' }], other: true }],
    // An extra field that cannot be stored again is dropped; the rest of the look stands.
    [`{"coat":"gray","deep":${'['.repeat(20000)}${']'.repeat(20000)}}`, { ...DEFAULT_LOOK, coat: 'gray' }],
  ];
  test('is laid over the default look; anything but a JSON object gives the default', (t) => {
    const errors = quiet(t);
    for (const [text, look] of cases) {
      const read = parseLook(text);
      assert.deepEqual(read, look, String(text));
      // Field order is the order the look is stored in: the ten defaults first.
      assert.deepEqual(Object.keys(read), Object.keys(look), String(text));
      // Every value becomes text and the whole look is stored again without a fault.
      for (const value of Object.values(read)) assert.equal(typeof String(value), 'string');
      assert.equal(typeof JSON.stringify(read), 'string');
    }
    assert.deepEqual(errors.mock.calls.map((c) => c.arguments[0]), ['look: stored look ignored'], 'only the text that is no JSON is logged');
  });

  test('a size that is missing, 0 or not a number is 110; any other is brought into 60 to 220', () => {
    // [stored size, size read back]
    const cases = [
      ['1e308', 220], ['1e999', 220], ['500', 220], ['220', 220], ['219.5', 219.5], ['110', 110],
      ['60', 60], ['59.99', 60], ['1e-300', 60], ['-110', 60], ['-1e308', 60],
      ['0', 110], ['-0', 110], [undefined, 110],
      ['"abc"', 110], ['"150"', 110], ['"1e308"', 110], ['"-110"', 110], ['""', 110], ['null', 110],
      ['true', 110], ['false', 110], ['[90]', 110], ['[1e308]', 110], ['{}', 110],
    ];
    for (const [stored, size] of cases) {
      const look = parseLook(stored === undefined ? '{"coat":"black"}' : `{"coat":"black","size":${stored}}`);
      assert.deepEqual(look, { ...DEFAULT_LOOK, coat: 'black', size }, stored);
      assert.ok(Object.is(look.size, size), `${stored}: ${look.size}`);
    }
  });

  test('a fresh record every time, never the frozen default', () => {
    const a = parseLook(null);
    a.coat = 'black';
    assert.equal(parseLook(null).coat, 'white');
    assert.equal(DEFAULT_LOOK.coat, 'white');
  });

  test('a stored "__proto__" stays a plain field and is written back', () => {
    const look = parseLook('{"__proto__":{"coat":"black"},"coat":"gray"}');
    assert.equal(look.coat, 'gray');
    assert.equal(Object.getPrototypeOf(look), Object.prototype);
    assert.ok(JSON.stringify(look).endsWith(',"mode":"taskbar","__proto__":{"coat":"black"}}'));
  });
});

describe('what a look carries along of fields it does not know', () => {
  const nested = (depth) => `${'['.repeat(depth)}${']'.repeat(depth)}`;
  const text = (n) => JSON.stringify('x'.repeat(n));
  // [what, stored text, the unknown fields read back]
  const cases = [
    ['a value larger than storage holds', `{"coat":"black","big":${text(100_000)}}`, {}],
    ['a value nested 100,000 deep', `{"coat":"black","deep":${nested(100_000)}}`, {}],
    ['an array of a million numbers', `{"coat":"black","many":[${Array(1e6).fill(7).join(',')}]}`, {}],
    ['a name larger than storage holds', `{"coat":"black",${text(100_000)}:1}`, {}],
    ['nested 32 deep', `{"coat":"black","deep":${nested(32)}}`, { deep: JSON.parse(nested(32)) }],
    ['nested 33 deep', `{"coat":"black","deep":${nested(33)}}`, {}],
    ['nested 33 deep in an object', `{"coat":"black","deep":{"a":${nested(32)}}}`, {}],
    // In their stored order, while about 4,096 characters of JSON last (a field's name, quoted, with
    // its colon and comma, and its value): "a" takes 3,007 of them, "b" would take 1,107.
    ['fields past the bound', `{"coat":"black","a":${text(3000)},"b":${text(1100)},"c":[1,2,3]}`,
      { a: 'x'.repeat(3000), c: [1, 2, 3] }],
    ['many small fields', `{"coat":"black",${Array.from({ length: 600 }, (_, i) => `"k${i}":${i}`).join(',')}}`,
      // 10 fields of 7 characters, 90 of 9, then 292 of 11: 4,092.
      Object.fromEntries(Array.from({ length: 392 }, (_, i) => [`k${i}`, i]))],
  ];
  test('only small values, nested no deeper than 32, and never stringified to find out', (t) => {
    for (const [what, stored, extra] of cases) {
      const stringify = t.mock.method(JSON, 'stringify');
      const look = parseLook(stored);
      assert.equal(stringify.mock.callCount(), 0, `${what}: no value is written out to be measured`);
      stringify.mock.restore();
      assert.deepEqual(look, { ...DEFAULT_LOOK, coat: 'black', ...extra }, what);
      assert.ok(JSON.stringify(look).length < 4096 + 200, `${what}: small enough to store again`);
    }
  });

  /** A storage that holds `quota` characters of key and value, and refuses more as a browser does. */
  function storage(quota) {
    const items = new Map();
    return {
      items,
      setItem(key, value) {
        if (key.length + value.length > quota) throw Object.assign(new Error('full'), { name: 'QuotaExceededError' });
        items.set(key, value);
      },
    };
  }
  const own = JSON.stringify({ ...DEFAULT_LOOK, coat: 'cheese' });

  test('a look that does not fit is stored with its own fields alone, and lets the others go', (t) => {
    const errors = quiet(t);
    // [storage's quota, the look's unknown fields, stored text, fields the look keeps, logged]
    const cases = [
      [1e6, { whiskers: 'long' }, JSON.stringify({ ...DEFAULT_LOOK, coat: 'cheese', whiskers: 'long' }), { whiskers: 'long' }, []],
      [1000, { big: 'x'.repeat(2000) }, own, {}, ['look: stored without the fields the page does not know']],
      [1000, { __proto__: null, ['__proto__']: 'x'.repeat(2000) }, own, {}, ['look: stored without the fields the page does not know']],
      [100, { big: 'x'.repeat(2000) }, undefined, {}, ['look: stored without the fields the page does not know', 'look: not stored']],
      [100, {}, undefined, {}, ['look: not stored']],
    ];
    for (const [quota, extra, text, keeps, logged] of cases) {
      errors.mock.resetCalls();
      const look = { ...DEFAULT_LOOK, coat: 'cheese' };
      for (const [key, value] of Object.entries(extra)) Object.defineProperty(look, key, { value, enumerable: true, writable: true, configurable: true });
      const store = storage(quota);
      storeLook(store, look);
      assert.equal(store.items.get('mirelo.look'), text, `${quota}: ${Object.keys(extra)}`);
      assert.deepEqual({ ...look }, { ...DEFAULT_LOOK, coat: 'cheese', ...keeps });
      assert.deepEqual(errors.mock.calls.map((c) => c.arguments[0]), logged);
    }
  });
});

describe('the rope', () => {
  /** Steps a rope under a hand for `seconds`, moving the hand along `path(i)` first. */
  function settle(rope, hand, seconds, groundY = 752) {
    for (let i = 0; i < seconds / DT; i++) stepRope(rope, hand, DT, groundY, null);
    return rope;
  }
  const length = (rope) => rope.slice(1).reduce((sum, p, i) => sum + Math.hypot(p.x - rope[i].x, p.y - rope[i].y), 0);

  test('comes out gathered in the tip, 70 px left of and 60 px above the pointer', () => {
    const rope = makeRope();
    assert.equal(rope.length, ROPE_POINTS);
    gatherRope(rope, { x: 600, y: 300 });
    for (const p of rope) assert.deepEqual(p, { x: 530, y: 240, px: 530, py: 240 });
    stepRope(rope, { x: 600, y: 300 }, 0.016, 752, null);
    // One frame later it has only begun to unfold.
    const end = rope.at(-1);
    assert.ok(Math.hypot(end.x - 530, end.y - 240) < 12, `the toy at ${end.x}, ${end.y}`);
  });

  test('hangs straight down its 13 segments of 9 px, or lies on the floor 2 px above the ground', () => {
    // [hand, where the toy comes to rest, tolerance]
    const cases = [
      [{ x: 300, y: 200 }, { x: 230, y: 140 + 117 }, 3],
      [{ x: 1100, y: 732 }, { y: 750 }, 0.5],
    ];
    for (const [hand, toy, tol] of cases) {
      const rope = makeRope();
      gatherRope(rope, { x: hand.x - 40, y: hand.y });
      settle(rope, hand, 10);
      const end = rope.at(-1);
      assert.deepEqual([rope[0].x, rope[0].y], [hand.x - 70, hand.y - 60], 'the tip is pinned');
      if (toy.x !== undefined) assert.ok(Math.abs(end.x - toy.x) < 1, `toy x ${end.x}`);
      assert.ok(Math.abs(end.y - toy.y) < tol, `toy y ${end.y}, expected ${toy.y}`);
      // Gravity stretches it a little on the last passes.
      assert.ok(length(rope) > 116 && length(rope) <= 117 * 1.03, `length ${length(rope)}`);
    }
  });

  test('two points in one place are not pushed apart by the passes, and gravity parts them', () => {
    const rope = makeRope();
    // Everything at the origin, the tip far away: the segments from point 2 on have no length.
    stepRope(rope, { x: 0, y: 0 }, 0, 752, null);
    assert.ok(rope.every((p) => Number.isFinite(p.x) && Number.isFinite(p.y)));
    settle(rope, { x: 300, y: 200 }, 10);
    assert.ok(length(rope) > 116 && length(rope) <= 117 * 1.03, `unfolded to its full length: ${length(rope)}`);
  });

  test('a held end is put at the mouth before the passes, which pull it part of the way back', () => {
    const rope = settle(makeRope(), { x: 300, y: 200 }, 10);
    const mouth = { x: 300, y: 200 };
    for (let i = 0; i < 30; i++) stepRope(rope, { x: 300, y: 200 }, DT, 752, mouth);
    const held = rope.at(-1);
    // The rope reaches: held close to the mouth, not exactly at it.
    assert.ok(Math.hypot(held.x - mouth.x, held.y - mouth.y) < 12, `${held.x}, ${held.y}`);
    for (let i = 0; i < 30; i++) stepRope(rope, { x: 300, y: 200 }, DT, 752, null);
    assert.ok(Math.hypot(rope.at(-1).x - mouth.x, rope.at(-1).y - mouth.y) > 30, 'let go, it swings away');
  });
});

describe('the wand step', () => {
  /** A page's frame with the wand out: clock, wand step, cat, after-frame. */
  function frames(world, rope, cat, n, each) {
    for (let i = 0; i < n; i++) {
      world.now += DT;
      stepWand(world, rope, cat, DT);
      cat.update(DT);
      cat.afterFrame();
      each?.(i);
    }
  }
  function setup(t) {
    useRandom(t, seeded(3));
    const world = makeWorld();
    const cat = new Cat(world, LOOK);
    const starts = [];
    const start = cat.start;
    cat.start = function (mode, arg) {
      starts.push(mode);
      return start.call(this, mode, arg);
    };
    const rope = makeRope();
    return { world, cat, rope, starts };
  }

  test('the first step never counts as a movement; a moving toy calls the cat to play', (t) => {
    const { world, cat, rope, starts } = setup(t);
    world.mouse = { x: 300, y: 300 };
    gatherRope(rope, world.mouse);
    stepWand(world, rope, cat, 0);
    assert.equal(world.toyMoved, -99);
    assert.deepEqual(world.toy, { x: rope.at(-1).x, y: rope.at(-1).y });
    assert.deepEqual(starts, []);
    world.mouse = { x: 400, y: 300 };
    frames(world, rope, cat, 1);
    assert.equal(world.toyMoved, world.now);
    assert.deepEqual(starts, ['play']);
  });

  test('a toy that comes to rest ends play, and nothing starts it again while it hangs still', (t) => {
    const { world, cat, rope, starts } = setup(t);
    // Swung across high above the cat's reach, then left to hang.
    world.mouse = { x: 500, y: 432 };
    gatherRope(rope, world.mouse);
    for (let i = 1; i <= 10; i++) {
      world.mouse = { x: 500 + 30 * i, y: 432 };
      frames(world, rope, cat, 2);
    }
    assert.equal(cat.mode, 'play');
    frames(world, rope, cat, 30 / DT, () => {});
    assert.equal(cat.mode, 'idle', 'play ends');
    const settled = world.toyMoved;
    assert.ok(world.now - settled > 5, `the toy last moved ${world.now - settled} s ago`);
    frames(world, rope, cat, 4 / DT);
    assert.equal(world.toyMoved, settled);
    assert.deepEqual(starts, ['play', 'idle']);
    // A pointer creeping 0.4 px a frame moves the toy by less than 1.5 px a frame (the rope
    // lags and swings, at most about twice the pointer's pace): still no movement. Three pixels
    // a frame soon is one, and the cat comes to play again.
    for (const [px, n] of [[0.4, 60], [3, 40]]) {
      for (let i = 0; i < n; i++) {
        world.mouse = { x: world.mouse.x - px, y: 432 };
        frames(world, rope, cat, 1);
      }
      if (px < 1) {
        assert.equal(world.toyMoved, settled);
        assert.deepEqual(starts, ['play', 'idle']);
      }
    }
    assert.deepEqual(starts, ['play', 'idle', 'play']);
  });

  test('a caught toy is held at the cat\'s mouth until the catch ends', (t) => {
    const { world, cat, rope } = setup(t);
    cat.start('feed', { x: cat.x + 200, food: 1, done: false, born: 0 });
    const mouth = () => {
      const h = cat.headWorld();
      return { x: h.x + cat.facing * 8 * cat.S, y: h.y + 6 * cat.S };
    };
    const gap = () => Math.hypot(world.toy.x - mouth().x, world.toy.y - mouth().y);
    // The wand's tip 100 px behind the head and 30 px above it: within the rope's reach of the
    // mouth, while the free toy falls to the floor there.
    // A cat at its bowl keeps its head in one place.
    for (let i = 0; i < 20 / DT && !cat.st.chew; i++) {
      world.now += DT;
      cat.update(DT);
      cat.afterFrame();
    }
    assert.equal(cat.st.chew, 1, 'the cat eats');
    const h = cat.headWorld();
    world.mouse = { x: h.x - 100 + 70, y: h.y - 30 + 60 };
    gatherRope(rope, world.mouse);
    frames(world, rope, cat, 90);
    assert.ok(gap() > 50, `hanging free, ${gap()} px from the mouth`);
    world.caught = { until: world.now + 1.2 };
    // The rope is drawn in over a few frames, then holds it there.
    frames(world, rope, cat, 12);
    frames(world, rope, cat, 48, () => assert.ok(gap() < 12, `held, ${gap()} px from the mouth`));
    // The catch ends 0.2 s later; then the rope swings the toy away from the mouth.
    frames(world, rope, cat, 12);
    let away = 0;
    frames(world, rope, cat, 60, () => { away = Math.max(away, gap()); });
    assert.ok(away > 30, `let go, at most ${away} px from the mouth`);
    assert.equal(cat.mode, 'feed', 'a cat at its bowl is not called away to play');
  });
});

describe('the bowl', () => {
  test('150 to 400 px to the side drawn first, kept 80 px inside the window', () => {
    // [cat x, window width, side draw, distance draw, bowl x]
    const cases = [
      [600, 1280, 0.49, 0, 450],
      [600, 1280, 0.5, 0, 750],
      [600, 1280, 0.5, 0.999, 600 + 150 + 249.75],
      [600, 1280, 0, 0.999, 600 - 150 - 249.75],
      [100, 1280, 0, 0.5, 80],
      [1200, 1280, 0.9, 0.5, 1200],
      [75, 150, 0.9, 0, 80],
      [75, 150, 0, 0, 80],
      [10, 100, 0.7, 0.3, 80],
    ];
    for (const [x, width, side, distance, bowl] of cases) {
      const random = scripted([side, distance, 0.5]);
      assert.ok(Math.abs(placeBowl(x, width, random) - bowl) < 1e-9, `${[x, width, side, distance]}`);
      assert.equal(random.left(), 1, 'two draws');
    }
  });
});

describe('keys', () => {
  test('"w" and "f" by the letter, case-sensitively, or by the physical key behind an input method', () => {
    // [key, code, shift, command, composing (false when left out)]
    const cases = [
      ['w', 'KeyW', false, 'w'], ['f', 'KeyF', false, 'f'],
      // Modifiers are not looked at while the letter is typed.
      ['w', 'KeyW', true, 'w'],
      ['W', 'KeyW', true, null], ['F', 'KeyF', true, null], ['W', 'KeyW', false, null],
      // The letter wherever a Latin layout puts it, and nothing on the W and F keys when they
      // type another ASCII character (AZERTY's "z", Dvorak's "," and "u").
      ['w', 'KeyZ', false, 'w'], ['z', 'KeyW', false, null], [',', 'KeyW', false, null], ['u', 'KeyF', false, null],
      // A Korean input method: W reads "ㅈ" (shifted "ㅉ"), F reads "ㄹ" (shifted too).
      ['ㅈ', 'KeyW', false, 'w'], ['ㄹ', 'KeyF', false, 'f'], ['ㅉ', 'KeyW', true, null], ['ㄹ', 'KeyF', true, null],
      ['Process', 'KeyW', false, 'w'], ['Process', 'KeyF', false, 'f'], ['Unidentified', 'KeyF', false, 'f'],
      // Any key while an input method composes, and Hangul or CJK letters on the W and F keys.
      ['w', 'KeyW', false, 'w', true], ['ㅈ', 'KeyW', false, 'w', true], ['x', 'KeyF', false, 'f', true],
      ['を', 'KeyW', false, 'w'], ['中', 'KeyF', false, 'f'], ['ㄈ', 'KeyW', false, 'w'],
      // Characters a layout types without an input method (Option or AltGr on W and F, a
      // Cyrillic layout) are no stand-in for the letter.
      ['ƒ', 'KeyF', false, null], ['å', 'KeyW', false, null], ['∑', 'KeyW', false, null], ['ц', 'KeyW', false, null],
      ['Ω', 'KeyW', false, null], ['é', 'KeyF', false, null],
      ['ㅁ', 'KeyA', false, null], ['ㅁ', 'KeyA', false, null, true], ['Process', 'KeyQ', false, null], ['Process', '', false, null],
      ['Enter', 'Enter', false, null], ['Dead', 'KeyW', false, null], ['', 'KeyW', false, null],
    ];
    for (const [key, code, shiftKey, command, isComposing = false] of cases) {
      assert.equal(keyCommand({ key, code, shiftKey, isComposing }), command,
        `${key} on ${code}${shiftKey ? ' with shift' : ''}${isComposing ? ' composing' : ''}`);
    }
  });
});

describe('petting', () => {
  test('within 22 rig units of the head, never on the first movement nor with the wand out', () => {
    const head = { x: 600, y: 700 };
    const S = 2;
    // [previous, pointer, wand out, petting]
    const cases = [
      [{ x: 0, y: 0 }, { x: 600, y: 700 }, false, true],
      [null, { x: 600, y: 700 }, false, false],
      [{ x: 0, y: 0 }, { x: 600, y: 700 }, true, false],
      [{ x: 0, y: 0 }, { x: 643.9, y: 700 }, false, true],
      [{ x: 0, y: 0 }, { x: 644, y: 700 }, false, false],
      [{ x: 0, y: 0 }, { x: 556.1, y: 700 }, false, true],
      [{ x: 0, y: 0 }, { x: 600, y: 744 }, false, false],
      [{ x: 0, y: 0 }, { x: 630, y: 730 }, false, true],
      [{ x: 0, y: 0 }, { x: 632, y: 732 }, false, false],
    ];
    for (const [previous, point, wand, pets] of cases) {
      assert.equal(isPetting(previous, point, head, S, wand), pets, `${JSON.stringify({ previous, point, wand })}`);
    }
  });
});

describe('the gallery', () => {
  const world = makeWorld({ width: 1280, height: 800 });
  const gallery = (query) => buildGallery(new URLSearchParams(query), world);
  const lookOf = (cell) => Object.fromEntries(Object.keys(DEFAULT_LOOK).filter((k) => k !== 'size').map((k) => [k, cell.cat.look[k]]));
  const preset = (i) => lookOf({ cat: { look: { ...DEFAULT_LOOK, ...PRESETS[i] } } });

  test('by default: the five presets in order by the ten poses, row by row, at size 70, frozen', () => {
    const g = gallery('gallery');
    assert.deepEqual([g.rows, g.cols, g.cells.length], [5, 10, 50]);
    g.cells.forEach((cell, i) => {
      const r = Math.floor(i / 10);
      const c = i % 10;
      assert.deepEqual([cell.r, cell.c, cell.name], [r, c, GALLERY_POSES[c]]);
      assert.deepEqual(lookOf(cell), preset(r), `row ${r}`);
      assert.equal(cell.cat.look.size, 70);
      assert.equal(cell.cat.poseName, cell.name);
      assert.deepEqual(cell.cat.P, POSES[cell.name](cell.cat.m));
      assert.deepEqual([cell.cat.token, cell.cat.timers, cell.cat.tw], [-1, [], null]);
    });
  });

  test('frozen cells stay in their pose, at clock 0, while the page\'s world goes on', (t) => {
    useRandom(t, seeded(1));
    const g = gallery('gallery&looks=0&poses=stand,groom');
    placeGallery(g, 1280, 800);
    for (let i = 0; i < 120; i++) {
      world.now += DT;
      for (const cell of g.cells) {
        cell.cat.update(0);
        cell.cat.afterFrame();
      }
    }
    for (const cell of g.cells) {
      assert.deepEqual([cell.cat.st.t, cell.cat.st.blink, cell.cat.st.breathe, cell.cat.poseName], [0, 1, 0, cell.name]);
      assert.deepEqual(cell.cat.P, POSES[cell.name](cell.cat.m));
    }
    world.now = 0;
  });

  test('looks: each piece an index 0 to 4, anything else the default look', () => {
    // [looks, rows' presets]
    const cases = [
      ['2,2', [2, 2]],
      ['4,0,3', [4, 0, 3]],
      ['9', [0]],
      ['-1,1.5,__proto__,constructor,,x', [0, 0, 0, 0, 0, 0]],
      ['', [0]],
    ];
    for (const [looks, rows] of cases) {
      const g = gallery(`gallery&looks=${looks}&poses=pounce`);
      assert.deepEqual([g.rows, g.cols], [rows.length, 1], looks);
      g.cells.forEach((cell, r) => assert.deepEqual(lookOf(cell), preset(rows[r]), `${looks}: row ${r}`));
    }
  });

  test('poses: the names in order; one that is no pose (none by inherited names) keeps its column without a cat', () => {
    const g = gallery('gallery&looks=0&poses=stand,nope,constructor,__proto__,toString');
    assert.deepEqual(g.cells.map((c) => [c.name, c.cat === null]),
      [['stand', false], ['nope', true], ['constructor', true], ['__proto__', true], ['toString', true]]);
    assert.deepEqual(gallery('gallery&looks=0&poses=').cells.map((c) => c.name), GALLERY_POSES);
  });

  test('gs: absent or empty is 70; 0 or not a number is the scale of 110', () => {
    // [query, size in the look, scale]
    const cases = [
      ['', 70, 70 / 60], ['&gs', 70, 70 / 60], ['&gs=', 70, 70 / 60], ['&gs=140', 140, 140 / 60],
      ['&gs=0', 0, 110 / 60], ['&gs=abc', NaN, 110 / 60],
    ];
    for (const [query, size, S] of cases) {
      const [cell] = gallery(`gallery&looks=0&poses=stand${query}`).cells;
      assert.ok(Object.is(cell.cat.look.size, size), `${query}: size ${cell.cat.look.size}`);
      assert.equal(cell.cat.S, S, query);
    }
  });

  test('placed in the window below a top band: a column each, the ground 0.82 of the way down each row', () => {
    const g = gallery('gallery&looks=2,2&poses=pounce,sit');
    assert.deepEqual(placeGallery(g, 1280, 800), { cw: 640, ch: 400 });
    assert.deepEqual(g.cells.map((c) => [c.cat.x, c.cat.world.groundY]), [[320, 400 * 0.82], [960, 400 * 0.82], [320, 400 * (1 + 0.82)], [960, 400 * (1 + 0.82)]]);
    // Below a band at the top, the rows share what is left.
    assert.deepEqual(placeGallery(g, 1280, 844, 44), { cw: 640, ch: 400 });
    assert.deepEqual(g.cells.map((c) => c.cat.world.groundY), [44 + 400 * 0.82, 44 + 400 * 0.82, 44 + 400 * (1 + 0.82), 44 + 400 * (1 + 0.82)]);
    // Each cell holds its own ground line and reads the rest of the page's world through.
    world.mouse = { x: 5, y: 6 };
    assert.equal(g.cells[3].cat.world.mouse, world.mouse);
    assert.equal(world.groundY, 752);
    world.mouse = null;
  });
});

describe('frame pacing', () => {
  /** Frames run in `seconds` of a display at `hz`, each frame's stamp wobbling by up to 2 ms. */
  function framesRun(hz, lively, seconds = 4) {
    const wobble = seeded(7);
    let last = 0;
    let ran = 0;
    for (let i = 1; i <= hz * seconds; i++) {
      const now = (1000 * i) / hz + 4 * (wobble() - 0.5);
      if (frameDue(now, last, lively)) {
        last = now;
        ran++;
      }
    }
    return ran / seconds;
  }

  test('a calm scene runs about 30 frames a second whatever the display; a lively one every frame', () => {
    // [display Hz, lowest and highest calm frames a second]
    const cases = [[30, 30, 30], [60, 30, 30], [75, 24, 40], [120, 24, 40], [144, 24, 40], [240, 24, 40]];
    for (const [hz, lo, hi] of cases) {
      const calm = framesRun(hz, false);
      assert.ok(calm >= lo && calm <= hi, `${hz} Hz: ${calm} calm frames a second`);
      assert.equal(framesRun(hz, true), hz, `${hz} Hz lively`);
    }
  });

  test('a frame stamped before the last one run waits, and the next due one takes the whole step', () => {
    assert.equal(frameDue(990, 1000, false), false);
    assert.equal(frameDue(1016.7, 1000, false), false);
    assert.equal(frameDue(1033.3, 1000, false), true);
  });

  test('the cat walking to a bowl, in the air, the wand out and a moving pointer make the scene lively', (t) => {
    useRandom(t, () => 0.5);
    const cat = new Cat(makeWorld(), LOOK);
    cat.x = 300;
    assert.equal(isLively(cat, false, Infinity), false, 'a cat idling where it was made');
    assert.equal(isLively(cat, true, Infinity), true, 'the wand in hand');
    assert.equal(isLively(cat, false, 0.1), true, 'the pointer moved 0.1 s ago');
    assert.equal(isLively(cat, false, 0.5), false, 'the pointer still for 0.5 s');

    cat.start('feed', { x: 700, food: 0, done: false, born: 0 });
    let walking = 0;
    let calmWhileAway = 0;
    run(cat, 25, 1 / 60, {
      each: (c) => {
        const lively = isLively(c, false, Infinity);
        if (Math.abs(c.x - 300) > 20 && Math.abs(c.x - 700) > 120) {
          if (lively) walking++;
          else calmWhileAway++;
        }
      },
    });
    assert.ok(walking > 30, `lively frames on the way: ${walking}`);
    assert.equal(calmWhileAway, 0, 'no calm frame half way to the bowl');
    assert.equal(isLively(cat, false, Infinity), false, `at the empty bowl: mode ${cat.mode}, gait weight ${cat.gait.w}`);

    cat.air = 0.01;
    assert.equal(isLively(cat, false, Infinity), true, 'in the air');
  });
});

describe('the word to the host on a frame', () => {
  test('the painted parts when only they changed, the whole canvas otherwise, nothing for nothing', () => {
    const rect = { x: 10, y: 500, width: 300, height: 200 };
    const panel = { x: 500, y: 100, width: 260, height: 380 };
    // [parts, quiet, word]
    const cases = [
      [[rect], true, [10, 500, 300, 200, 1280, 760]],
      [[null], true, null],
      [[], true, null],
      [[null, null], true, null],
      // The looks panel beside the canvas's part, or alone when the canvas painted nothing.
      [[rect, panel], true, [10, 500, 300, 200, 1280, 760, 500, 100, 260, 380]],
      [[null, panel], true, [500, 100, 260, 380, 1280, 760]],
      [[rect], false, [0, 0, 1280, 760, 1280, 760]],
      [[rect, panel], false, [0, 0, 1280, 760, 1280, 760]],
      [[null], false, [0, 0, 1280, 760, 1280, 760]],
    ];
    for (const [r, quiet, word] of cases) assert.deepEqual(damageHint(r, 1280, 760, quiet), word, `${JSON.stringify(r)} ${quiet}`);
  });
});

describe('the side the looks panel stands on beside the cat', () => {
  test('it stays until the cat comes under it, then goes to the side away from the cat\'s middle', () => {
    // A window 800 px wide, the panel 256 px with its margin: [side, cat from, cat to, side then].
    const cases = [
      ['left', 300, 500, 'left'],
      ['right', 300, 500, 'right'],
      ['left', 200, 400, 'right'],
      ['left', 0, 150, 'right'],
      ['right', 450, 650, 'left'],
      ['right', 700, 800, 'left'],
      // Under it with its middle on the other half: a cat too wide to pass; it stays.
      ['left', 100, 800, 'left'],
      // Touching its edge is not under it.
      ['left', 256, 456, 'left'],
      ['right', 344, 544, 'right'],
    ];
    for (const [side, x0, x1, then] of cases) {
      assert.equal(panelSide(side, { x0, y0: 200, x1, y1: 360 }, 256, 800), then, `${side} ${x0}-${x1}`);
    }
  });
});
