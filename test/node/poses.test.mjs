import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { metrics, KEYS, body, solve } from '../../web/src/rig.js';
import { POSES, LOW, route, isLow } from '../../web/src/poses.js';

function near(actual, expected, tol = 0.006, what = '') {
  assert.ok(Number.isFinite(actual), `${what} is not finite: ${actual}`);
  assert.ok(Math.abs(actual - expected) <= tol, `${what}: ${actual} is not ${expected} ± ${tol}`);
}

const NAMES = ['stand', 'sit', 'loaf', 'belly', 'lie', 'sleep', 'crouch', 'pounce', 'stretch', 'eat', 'groom'];
const NORMAL = metrics({ legs: 'normal', hair: 'long' });
const SHORT = metrics({ legs: 'short', hair: 'long' });
const BOTH = [['normal', NORMAL], ['short', SHORT]];

// Names that would find something on an ordinary object's prototype.
const ODD_NAMES = ['__proto__', 'constructor', 'toString', 'hasOwnProperty', 'valueOf', '', 'Sit', 'LIE', undefined, null, 42];

describe('POSES table', () => {
  test('holds the eleven names in order and nothing inherited', () => {
    assert.deepEqual(Object.keys(POSES), NAMES);
    for (const name of ODD_NAMES.filter((n) => typeof n === 'string')) {
      assert.equal(POSES[name], undefined, `POSES[${JSON.stringify(name)}]`);
      assert.equal(Object.hasOwn(POSES, name), false);
    }
  });

  test('every pose is a full, finite record in key order, built afresh', () => {
    for (const [legs, m] of BOTH) {
      for (const name of NAMES) {
        const p = POSES[name](m);
        assert.deepEqual(Object.keys(p), [...KEYS], `${legs} ${name}`);
        for (const k of KEYS) assert.ok(Number.isFinite(p[k]), `${legs} ${name}.${k}`);
        p.cy = 1000;
        p.fnx = 1000;
        const again = POSES[name](m);
        assert.notEqual(again.cy, 1000, `${legs} ${name} shares its record`);
        assert.notEqual(again.fnx, 1000, `${legs} ${name} shares its record`);
      }
    }
  });

  test('hair never changes a pose', () => {
    for (const legs of ['normal', 'short']) {
      const long = metrics({ legs, hair: 'long' });
      const short = metrics({ legs, hair: 'short' });
      for (const name of NAMES) assert.deepEqual(POSES[name](long), POSES[name](short), `${legs} ${name}`);
    }
  });
});

describe('head and flag values', () => {
  // neck, nlen, tilt, tailA, tailCurl, eye, ear, mouth, tuck, pupil, haunch
  const TABLE = {
    stand: [0.85, 1, 0, 0.9, -0.16, 1, 0, 0, 0, 0.3, 0],
    sit: [0.25, 1, 0, -0.9, 0.1, 1, 0, 0, 0, 0.3, 1],
    loaf: [0.55, 0.55, 0, -0.75, 0.08, 0.55, 0, 0, 1, 0.3, 1],
    belly: [0.3, 0.7, 0, -0.2, 0.1, 0.8, 0, 0, 0, 0.3, 1],
    lie: [0.05, 0.65, 0.95, -0.15, 0.04, 0.15, 0, 0, 0, 0.3, 0],
    sleep: [0.1, 0.45, 0.25, -0.75, 0.12, 0, 0, 0, 1, 0.3, 1],
    crouch: [0.25, 0.9, 0, -0.05, -0.05, 1, -0.4, 0, 0, 1, 0],
    pounce: [0.3, 1, 0, 0.2, 0, 1, -0.3, 0, 0, 1, 0],
    stretch: [0.55, 0.9, 0, 1.1, -0.05, 0.2, 0, 0.25, 0, 0.3, 0],
    eat: [-1.25, 1.45, -0.25, 0.35, 0.05, 0.6, 0, 0, 0, 0.3, 0],
    groom: [0.1, 1, -0.35, -0.9, 0.1, 0.15, 0, 0, 0, 0.3, 1],
  };
  const FIELDS = ['neck', 'nlen', 'tilt', 'tailA', 'tailCurl', 'eye', 'ear', 'mouth', 'tuck', 'pupil', 'haunch'];
  for (const [legs, m] of BOTH) {
    test(`${legs} legs`, () => {
      for (const name of NAMES) {
        const p = POSES[name](m);
        FIELDS.forEach((k, i) => assert.equal(p[k], TABLE[name][i], `${name}.${k}`));
        assert.equal(p.tailFront, 0, `${name}.tailFront`);
      }
    });
  }
});

describe('body and foot values for both leg lengths', () => {
  // [cx, cy, ba, fnx, fny, ffx, ffy, hnx, hny, hfx, hfy]
  const WORKED = {
    normal: {
      stand: [0, -38.97, 0, 21, 0, 18, 0, -21, 0, -18, 0],
      sit: [7.88, -24.96, 0.68, 32.04, 0, 29.04, 0, 7, 0, 3, 0],
      loaf: [0, -13.5, 0.02, 18.21, -1, 16.21, -1, -14.83, -1, -16.83, -1],
      belly: [0, -13, 0.04, 50.16, -2, 45.16, -3, -5.65, -1.5, -8.65, -2],
      lie: [0, -11.48, -0.03, 49.75, -4, 44.75, -7, -51.31, -3, -46.31, -6],
      crouch: [0, -25.02, -0.06, 23.33, 0, 20.33, 0, -18.47, 0, -15.47, 0],
      pounce: [0, -41, 0.22, 46.61, -21.17, 43.51, -18.07, -41.91, -11.17, -38.81, -9.62],
      stretch: [0, -27.22, -0.32, 38.93, 0, 35.83, 0, -23.58, 0, -20.58, 0],
      eat: [0, -36.97, -0.12, 18.60, 0, 15.60, 0, -23.85, 0, -20.85, 0],
    },
    short: {
      stand: [0, -25.67, 0, 21, 0, 18, 0, -21, 0, -18, 0],
      sit: [11.44, -18.82, 0.37, 35.89, 0, 32.89, 0, 7, 0, 3, 0],
      loaf: [0, -13.5, 0.02, 18.21, -1, 16.21, -1, -14.83, -1, -16.83, -1],
      belly: [0, -13, 0.04, 36.72, -2, 31.72, -3, -5.65, -1.5, -8.65, -2],
      lie: [0, -11.48, -0.03, 36.17, -4, 31.17, -7, -37.73, -3, -32.73, -6],
      crouch: [0, -18.02, -0.06, 23.33, 0, 20.33, 0, -18.47, 0, -15.47, 0],
      pounce: [0, -27, 0.22, 35.41, -13.47, 33.71, -11.77, -31.41, -4.87, -29.71, -4.02],
      stretch: [0, -18.54, -0.32, 28.43, 0, 26.73, 0, -23.58, 0, -20.58, 0],
      eat: [0, -23.67, -0.12, 18.60, 0, 15.60, 0, -23.85, 0, -20.85, 0],
    },
  };
  const FIELDS = ['cx', 'cy', 'ba', 'fnx', 'fny', 'ffx', 'ffy', 'hnx', 'hny', 'hfx', 'hfy'];
  for (const [legs, m] of BOTH) {
    for (const [name, want] of Object.entries(WORKED[legs])) {
      test(`${legs} legs, ${name}`, () => {
        const p = POSES[name](m);
        FIELDS.forEach((k, i) => near(p[k], want[i], 0.006, `${name}.${k}`));
      });
    }
  }

  test('groom has the sit\'s body, tail and feet; sleep the loaf\'s body and feet', () => {
    const same = (a, b, keys, what) => keys.forEach((k) => assert.equal(a[k], b[k], `${what}.${k}`));
    const bodyFeet = ['cx', 'cy', 'ba', 'fnx', 'fny', 'ffx', 'ffy', 'hnx', 'hny', 'hfx', 'hfy'];
    for (const [, m] of BOTH) {
      same(POSES.groom(m), POSES.sit(m), [...bodyFeet, 'tailA', 'tailCurl', 'haunch'], 'groom');
      same(POSES.sleep(m), POSES.loaf(m), [...bodyFeet, 'tuck', 'haunch'], 'sleep');
    }
  });

  test('eat stands 2 lower than stand, its feet under its own tilted frame', () => {
    for (const [legs, m] of BOTH) {
      const s = POSES.stand(m);
      const e = POSES.eat(m);
      near(e.cy, s.cy + 2, 1e-12, `${legs} cy`);
      assert.notEqual(e.fnx, s.fnx);
      assert.notEqual(e.hnx, s.hnx);
      const B = body(e, m);
      near(e.fnx, B.rootF.x, 1e-12, `${legs} fnx under rootF`);
      near(e.hnx, B.rootH.x - 2, 1e-12, `${legs} hnx behind rootH`);
    }
  });
});

describe('sit search', () => {
  // The hip is pinned at (-10, -10.5) and the body tips up about it.
  const rootAt = (m, b) => body({ cx: -10 + 23 * Math.cos(b), cy: -10.5 - 23 * Math.sin(b), ba: b }, m).rootF;
  const cases = [
    ['normal', NORMAL, 0.68, 29.37, 29.77, 29.76],
    ['short', SHORT, 0.37, 16.26, 16.70, 16.32],
  ];
  for (const [legs, m, angle, height, nextHeight, limit] of cases) {
    test(`${legs} legs tip up to ${angle}, the steepest the front legs allow`, () => {
      const p = POSES.sit(m);
      near(p.ba, angle, 1e-9, 'ba');
      const B = body(p, m);
      near(B.H.x, -10, 1e-9, 'hip x');
      near(B.H.y, -10.5, 1e-9, 'hip y');
      near(-B.rootF.y, height, 0.006, 'front root height');
      near(0.96 * m.L, limit, 1e-9, 'limit');
      assert.ok(-B.rootF.y <= limit);
      const next = -rootAt(m, angle + 0.01).y;
      near(next, nextHeight, 0.006, 'next candidate height');
      assert.ok(next > limit, 'the next step up would lift the front feet');
      // Front feet go on the ground just ahead of and behind the root.
      near(p.fnx, B.rootF.x + 2, 1e-12, 'fnx');
      near(p.ffx, B.rootF.x - 1, 1e-12, 'ffx');
    });
  }

  test('stops at the first failing candidate, never tries 1.2, and falls back to 0.3', () => {
    // Leg lengths other than the look's two, to reach the search's ends: the front root
    // stands 8.75 high at 0.20 and 9.19 high at 0.21.
    const cases = [
      // L, chosen angle
      [5, 0.3], // 0.96 L = 4.8: not even 0.20 passes
      [9.375, 0.2], // 0.96 L = 9: only 0.20 passes
      [1000, 1.19], // every candidate passes; the last one below 1.2 is chosen
    ];
    for (const [L, angle] of cases) {
      const m = { ...NORMAL, L };
      const p = POSES.sit(m);
      near(p.ba, angle, 1e-9, `L ${L}`);
      near(body(p, m).H.x, -10, 1e-9, `L ${L} hip x`);
      assert.equal(POSES.groom(m).ba, p.ba, `L ${L} groom`);
    }
  });

  test('the normal sit puts the body centre ahead of the ground point', () => {
    const p = POSES.sit(NORMAL);
    near(p.cx, 7.88, 0.006, 'cx');
    near(p.cy, -24.96, 0.006, 'cy');
  });
});

describe('feet meet their targets once solved', () => {
  // The only feet the legs cannot reach, each stopping a fraction above the ground.
  const SHORT_OF_REACH = new Set([
    'normal eat hn', 'normal eat hf',
    'short stand hn', 'short stand hf', 'short stretch hn', 'short stretch hf',
    'short eat hn', 'short eat hf',
  ]);
  for (const [legs, m] of BOTH) {
    test(`${legs} legs`, () => {
      for (const name of NAMES) {
        const p = POSES[name](m);
        const rig = solve(p, m);
        for (const leg of ['fn', 'ff', 'hn', 'hf']) {
          const { foot } = rig.legs[leg];
          const tx = p[`${leg}x`];
          const ty = p[`${leg}y`];
          const id = `${legs} ${name} ${leg}`;
          if (SHORT_OF_REACH.has(id)) {
            assert.ok(foot.y < ty && foot.y > ty - 1, `${id}: foot at ${foot.y} should stop just above ${ty}`);
          } else {
            near(foot.x, tx, 1e-9, `${id} x`);
            near(foot.y, ty, 1e-9, `${id} y`);
          }
        }
      }
    });
  }
});

describe('isLow and LOW', () => {
  test('the four lying poses and nothing else', () => {
    assert.deepEqual([...LOW], ['loaf', 'belly', 'lie', 'sleep']);
    for (const name of NAMES) assert.equal(isLow(name), ['loaf', 'belly', 'lie', 'sleep'].includes(name), name);
  });

  test('any other value is standing', () => {
    for (const name of ODD_NAMES) assert.equal(isLow(name), false, String(name));
  });
});

describe('route', () => {
  const OTHER = ['stand', 'crouch', 'pounce', 'stretch', 'eat', 'groom'];
  // Rows are the goal, columns the starting pose; X is the goal when it is one of OTHER.
  const TABLE = {
    X: { sit: 'X', other: 'X', loaf: 'sit X', belly: 'sit X', sleep: 'sit X', lie: 'belly sit X' },
    sit: { sit: 'sit', other: 'sit', loaf: 'sit', belly: 'sit', sleep: 'sit', lie: 'belly sit' },
    loaf: { sit: 'loaf', other: 'sit loaf', loaf: 'loaf', belly: 'loaf', sleep: 'loaf', lie: 'belly loaf' },
    belly: { sit: 'belly', other: 'sit belly', loaf: 'belly', belly: 'belly', sleep: 'belly', lie: 'belly' },
    lie: { sit: 'belly lie', other: 'sit belly lie', loaf: 'belly lie', belly: 'lie', sleep: 'belly lie', lie: 'lie' },
    sleep: { sit: 'loaf sleep', other: 'sit loaf sleep', loaf: 'sleep', belly: 'sleep', sleep: 'sleep', lie: 'belly sleep' },
  };

  test('the whole table', () => {
    for (const to of NAMES) {
      for (const from of NAMES) {
        const cell = TABLE[OTHER.includes(to) ? 'X' : to][OTHER.includes(from) ? 'other' : from];
        const want = cell.split(' ').map((s) => (s === 'X' ? to : s));
        assert.deepEqual(route(from, to), want, `${from} -> ${to}`);
      }
    }
  });

  test('worked cases', () => {
    const cases = [
      ['stand', 'sleep', ['sit', 'loaf', 'sleep']],
      ['lie', 'stand', ['belly', 'sit', 'stand']],
      ['sit', 'lie', ['belly', 'lie']],
      ['loaf', 'lie', ['belly', 'lie']],
      ['belly', 'lie', ['lie']],
      ['lie', 'sit', ['belly', 'sit']],
      ['groom', 'loaf', ['sit', 'loaf']],
      ['eat', 'stand', ['stand']],
      ['sleep', 'sleep', ['sleep']],
      ['loaf', 'pounce', ['sit', 'pounce']],
    ];
    for (const [from, to, want] of cases) assert.deepEqual(route(from, to), want, `${from} -> ${to}`);
  });

  test('never holds the start, always ends at the goal, one to three steps', () => {
    for (const from of NAMES) {
      for (const to of NAMES) {
        const r = route(from, to);
        assert.ok(r.length >= 1 && r.length <= 3, `${from} -> ${to}`);
        assert.equal(r.at(-1), to);
        if (from !== to) assert.ok(!r.includes(from), `${from} -> ${to} holds ${from}`);
        // no step drops straight between standing and lying on the side
        const path = [from, ...r];
        for (let i = 1; i < path.length; i++) {
          const pair = [path[i - 1], path[i]];
          if (pair.includes('lie')) assert.ok(pair.includes('belly') || pair[0] === pair[1], `${path.join(' ')}`);
        }
      }
    }
  });

  test('unknown names count as standing', () => {
    for (const odd of ODD_NAMES) {
      assert.deepEqual(route(odd, 'sleep'), ['sit', 'loaf', 'sleep'], `${String(odd)} -> sleep`);
      assert.deepEqual(route('lie', odd), ['belly', 'sit', odd], `lie -> ${String(odd)}`);
      assert.deepEqual(route('loaf', odd), ['sit', odd], `loaf -> ${String(odd)}`);
      assert.deepEqual(route('stand', odd), [odd], `stand -> ${String(odd)}`);
      assert.deepEqual(route(odd, odd), [odd]);
    }
  });

  test('each call gives a new list', () => {
    const a = route('stand', 'sleep');
    a.push('lie');
    assert.deepEqual(route('stand', 'sleep'), ['sit', 'loaf', 'sleep']);
  });
});
