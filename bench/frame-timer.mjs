// A script for a page, run before the page's own, that times each of the page's frames: its
// animation-frame callbacks, and its timers, which are the frames of a resting cat (the page has
// no other timer). Each frame adds [start, script ms, drew] to `window.__frames`, drew being
// whether `window.__drew` was set during the frame (by whatever the caller wraps).
export const FRAME_TIMER = `
(() => {
  const raf = window.requestAnimationFrame.bind(window);
  const later = window.setTimeout.bind(window);
  window.__frames = [];
  const timed = (cb) => (...args) => {
    window.__drew = false;
    const t0 = performance.now();
    try { cb(...args); } finally { window.__frames.push([t0, performance.now() - t0, window.__drew]); }
  };
  window.requestAnimationFrame = (cb) => raf(timed(cb));
  window.setTimeout = (cb, ms, ...rest) => later(timed(cb), ms, ...rest);
})();
`;
