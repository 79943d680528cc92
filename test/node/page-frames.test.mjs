// Whether a frame would look different from the one on the canvas, told from the scene's state
// without drawing: every change that shows, and no move under half a device pixel.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Cat } from '../../web/src/cat.js';
import { looksAlike, makeRope, sceneView } from '../../web/src/main.js';
import { LOOK, makeWorld, useRandom } from './cat-sim.mjs';

/**
 * Whether a scene looks the same after `change` as after `setup`: a cat of one px per rig unit,
 * updated once, with a full bowl and no wand; both alter the cat or the scene in place.
 */
function alike(change, { setup = () => {}, dpr = 1 } = {}) {
  const world = makeWorld();
  const cat = new Cat(world, LOOK);
  cat.update(1 / 30);
  const scene = { world, cat, bowl: { x: 400, food: 1 }, wand: null, strip: null };
  setup(cat, scene);
  const shown = sceneView(scene, dpr);
  change(cat, scene);
  return looksAlike(shown, sceneView(scene, dpr));
}

const purringWithWand = (cat, scene) => {
  cat.st.purr = 0.5;
  scene.wand = { hand: { x: 300, y: 200 }, rope: makeRope(), s: 1 };
};
const asleep = (cat) => { cat.drawP.eye = 0; };
// The wand out, its rope hanging straight down from the stick's tip.
const hanging = (cat, scene) => {
  scene.wand = { hand: { x: 300, y: 200 }, rope: makeRope().map((q, i) => ({ ...q, x: 230, y: 140 + 9 * i })), s: 1 };
};

describe('a frame looks different', () => {
  test('when anything drawn changes: the cat, the bowl, the wand, the renderer', (t) => {
    useRandom(t, () => 0.5);
    // [what changes, the change, the scene before it]
    const cases = [
      ['the cat moved along the ground by half a pixel', (cat) => { cat.x += 0.5; }],
      ['the cat turned a little', (cat) => { cat.flip = 0.99; }],
      ['the cat rose in a leap', (cat) => { cat.st.air = 0.5; }],
      ['a paw moved', (cat) => { cat.rig.legs.fn.foot.x += 0.6; }],
      ['the tail tip moved', (cat) => { cat.rig.tail.at(-1).y -= 0.6; }],
      ['the head turned', (cat) => { cat.drawP.tilt += 0.02; }],
      ['the body tilted', (cat) => { cat.drawP.ba += 0.015; }],
      ['a breath', (cat) => { cat.st.breathe += 0.02; }],
      ['the eyes shut', (cat) => { cat.st.blink = 0; }],
      ['the eyes half shut', (cat) => { cat.drawP.eye -= 0.2; }],
      ['the pupils widened', (cat) => { cat.drawP.pupil += 0.3; }],
      ['the gaze moved', (cat) => { cat.st.look.x += 0.5; }],
      ['the mouth opened', (cat) => { cat.drawP.mouth = 0.2; }],
      ['the tongue came out', (cat) => { cat.st.tongue = true; }],
      ['an ear twitched or settled', (cat) => { cat.st.earTwitch = !cat.st.earTwitch; }],
      ['the ears went back', (cat) => { cat.drawP.ear += 0.1; }],
      ['the purr heart appeared', (cat) => { cat.st.purr = 0.01; }],
      ['the paws tucked or put out', (cat) => { cat.drawP.tuck = cat.drawP.tuck > 0.5 ? 0 : 1; }],
      ['the haunch folded or unfolded', (cat) => { cat.drawP.haunch = cat.drawP.haunch > 0.5 ? 0 : 1; }],
      ['the drawing rose onto the ground by half a pixel', (cat) => { cat.ground.rest += 0.5; }],
      ['the head was raised on its neck by half a pixel', (cat) => { cat.ground.head = { ...cat.ground.head, y: cat.ground.head.y - 0.5 }; }],
      ['a new look', (cat) => { cat.look = { ...cat.look }; }],
      ['a new size', (cat) => { cat.S *= 1.01; }],
      ['the part images arrived', (cat) => { cat.world.parts = { long: {} }; }],
      ['the bowl went', (cat, scene) => { scene.bowl = null; }],
      ['a kibble eaten', (cat, scene) => { scene.bowl.food = 0.85; }],
      ['the bowl emptied', (cat, scene) => { scene.bowl.food = 0; }],
      ['the wand came out', (cat, scene) => { scene.wand = { hand: { x: 300, y: 200 }, rope: makeRope(), s: 1 }; }],
      ['the purr heart rose', (cat) => { cat.st.t += 0.1; }, purringWithWand],
      ['the purr heart faded', (cat) => { cat.st.purr -= 0.01; }, purringWithWand],
      ['the rope swung', (cat, scene) => { scene.wand.rope.at(-1).x += 0.6; }, purringWithWand],
      ['the hand moved', (cat, scene) => { scene.wand.hand = { x: 300.6, y: 200 }; }, purringWithWand],
      // Both ends of the last segment move 0.4 px, the toy turns by 0.09 rad: its feathers' tips 1.7 px.
      ['the toy turned', (cat, scene) => { scene.wand.rope.at(-2).x -= 0.4; scene.wand.rope.at(-1).x += 0.4; }, hanging],
    ];
    for (const [name, change, setup] of cases) assert.equal(alike(change, { setup }), false, name);
    // The same scene on a screen of another density.
    const world = makeWorld();
    const cat = new Cat(world, LOOK);
    cat.update(1 / 30);
    const scene = { world, cat, bowl: null, wand: null };
    assert.equal(looksAlike(sceneView(scene, 1), sceneView(scene, 2)), false, 'the window scaled');
  });
});

describe('a frame looks the same', () => {
  test('while nothing moved by half a device pixel since the frame on the canvas', (t) => {
    useRandom(t, () => 0.5);
    // [device pixels per px, how far the cat moves (px), alike]
    const cases = [
      [1, 0, true], [1, 0.49, true], [1, 0.5, false],
      [2, 0.24, true], [2, 0.25, false],
    ];
    for (const [dpr, dx, same] of cases) {
      assert.equal(alike((cat) => { cat.x += dx; }, { dpr }), same, `${dx} px at ${dpr} device px per px`);
    }
    // Small steps add up: each is measured from the frame on the canvas, not from the last one.
    const world = makeWorld();
    const cat = new Cat(world, LOOK);
    cat.update(1 / 30);
    const scene = { world, cat, bowl: null, wand: null };
    const shown = sceneView(scene, 1);
    cat.x += 0.3;
    assert.equal(looksAlike(shown, sceneView(scene, 1)), true);
    cat.x += 0.3;
    assert.equal(looksAlike(shown, sceneView(scene, 1)), false);
  });

  test('when what changed does not show: a gaze or a breath too small, a blink with the eyes shut', (t) => {
    useRandom(t, () => 0.5);
    // [what changes, the change, the scene before it]
    const cases = [
      ['a gaze too small', (cat) => { cat.st.look.x += 0.1; }],
      ['a breath too small', (cat) => { cat.st.breathe += 0.005; }],
      ['a head turn too small', (cat) => { cat.drawP.tilt += 0.01; }],
      ['a blink with the eyes shut in sleep', (cat) => { cat.st.blink = 0; }, asleep],
    ];
    for (const [name, change, setup] of cases) assert.equal(alike(change, { setup }), true, name);
  });

  test('never before the cat\'s first frame', () => {
    const world = makeWorld();
    const scene = { world, cat: new Cat(world, LOOK), bowl: null, wand: null };
    assert.equal(sceneView(scene, 1), null);
    assert.equal(looksAlike(null, null), false);
  });
});
