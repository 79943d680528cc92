// The cat held in a pose in the middle of the window, its routines stopped, the living details of
// every frame (breathing, tail, blinks) going on: a rest that is the same on every screen, in
// every run and in every phase of a benchmark, where the cat idling on its own walks further on a
// wider screen, and by chance.

/**
 * Page script (run as an async function's body in the program's page) that holds the page's cat
 * in `pose`; the caller's own lines follow it.
 * @param {string} pose  a named pose
 */
export const holdCat = (pose) => `
  const { POSES } = await import(new URL('src/poses.js', location.href).href);
  cat.token = -1;
  cat.timers = [];
  cat.gait.target = null;
  cat.gait.w = 0;
  cat.tw = null;
  cat.P = POSES[${JSON.stringify(pose)}](cat.m);
  cat.poseName = ${JSON.stringify(pose)};
  cat.x = cat.world.width / 2;`;
