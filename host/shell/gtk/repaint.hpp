// What a window repaints when its web view shows a new frame. GTK 3's WebKit asks for the whole
// web view to be repainted at every frame, so a window over a whole screen goes to the X server,
// and through the compositing manager, whole at every frame, however little of it changed. A page
// that knows what it painted says so (the "damage" message handler), and the repaint is narrowed
// to that. Whatever the page did not vouch for is repainted whole.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <array>
#include <cstdint>
#include <vector>

namespace shell::gtk {

class RepaintLimit {
 public:
  // How long everything is repainted after the window was shown, resized or recomposited, µs.
  static constexpr std::int64_t kSettle = 500'000;
  // The longest time between two whole repaints, µs: whatever the narrowing missed (an expose
  // no one foresaw) is made good within it.
  static constexpr std::int64_t kRefresh = 2'000'000;
  // How long after its last word the page still counts as speaking, µs: a frame with no word of
  // its own within this time is repainted whole.
  static constexpr std::int64_t kLate = 100'000;
  // How many invalidations in a row repaint what a word said. The page's word and the frame it
  // speaks of come by different ways: a page drawing at every frame runs a few frames ahead of
  // the frames the window gets (or behind them), and a frame repainted only where the newest
  // words said would leave unrepainted where an older frame cleared: a wand swept fast would
  // leave copies of itself behind.
  static constexpr int kKept = 8;
  // The most rectangles a narrowed invalidation is made of; words that would need more become
  // their bounding box. What one word or one frame costs is then bounded, however many words a
  // page sends and however scattered they are.
  static constexpr int kMostRectangles = 16;

  RepaintLimit();
  ~RepaintLimit();
  RepaintLimit(const RepaintLimit&) = delete;
  RepaintLimit& operator=(const RepaintLimit&) = delete;

  // A rectangle of the page's canvas, device pixels.
  struct Rect {
    double x, y, width, height;
  };

  // The page's word for one frame, given at `now`: it painted (and cleared) `rects` of its
  // canvas of canvas_width x canvas_height device pixels, which fills `view` (window
  // coordinates); a page whose document changed beside its canvas (a panel over it) names that
  // part too. Anything not a finite, non-negative rectangle on a canvas of some size, and more
  // than kMostRectangles rectangles, asks for everything. True when more frames than words have
  // come: the frame this word speaks of was repainted before it came, and the view is to be
  // invalidated again (at once, before any other invalidation), to repaint what this word says.
  bool painted(const std::vector<Rect>& rects, double canvas_width, double canvas_height,
               const GdkRectangle& view, std::int64_t now);
  // Everything is repainted until `now` + kSettle.
  void settle(std::int64_t now);
  // Narrows a region about to be invalidated at `now` (monotonic µs) to what the words taken in
  // by this invalidation and by the kKept - 1 before it said, with its mirror image about the
  // view's middle; leaves it whole when the page has not spoken within kLate, asked for
  // everything, the window is settling, or the last whole repaint is kRefresh old.
  void narrow(cairo_region_t* region, std::int64_t now);

 private:
  cairo_region_t* said_;  // painted since the last invalidation, window coordinates
  // What the words taken in by the last kKept invalidations said, newest first.
  std::array<cairo_region_t*, kKept> kept_{};
  GdkRectangle view_{};  // where the view was at the last word
  bool everything_ = false;
  // Frames less words since the start, within ±kKept: more than nought, the frames come first.
  int ahead_ = 0;
  bool asked_ = false;  // the next invalidation is the one painted() asked for
  std::int64_t last_word_ = -kLate - 1;
  std::int64_t settle_until_ = 0;
  std::int64_t last_whole_ = 0;
};

}  // namespace shell::gtk
