// What a window repaints when its web view shows a new frame. GTK 3's WebKit asks for the whole
// web view to be repainted at every frame, so a window over a whole screen goes to the X server,
// and through the compositing manager, whole at every frame, however little of it changed. A page
// that knows what it painted says so (the "damage" message handler), and the repaint is narrowed
// to that. Whatever the page did not vouch for is repainted whole.
#pragma once

#include <cairo.h>
#include <gdk/gdk.h>

#include <cstdint>

namespace shell::gtk {

class RepaintLimit {
 public:
  // How long everything is repainted after the window was shown, resized or recomposited, µs.
  static constexpr std::int64_t kSettle = 500'000;
  // The longest time between two whole repaints, µs: whatever the narrowing missed (an expose
  // no one foresaw) is made good within it.
  static constexpr std::int64_t kRefresh = 2'000'000;
  // How long after its last word the page still counts as speaking, µs. The page's word and the
  // frame it speaks of come by different ways, and the frame now and then comes first: a frame
  // with no word of its own within this time of the last word is repainted where the last word
  // said, and its own word, when it comes, is repainted at once.
  static constexpr std::int64_t kLate = 100'000;

  RepaintLimit();
  ~RepaintLimit();
  RepaintLimit(const RepaintLimit&) = delete;
  RepaintLimit& operator=(const RepaintLimit&) = delete;

  // The page's word for one frame, given at `now`: it painted the rectangle (x, y, width, height)
  // of its canvas of canvas_width x canvas_height device pixels, which fills `view` (window
  // coordinates). Anything not a finite, non-negative rectangle on a canvas of some size asks for
  // everything. True when the frame was already repainted on the last word's say: the view is
  // then to be invalidated again, to repaint what this word says.
  bool painted(double x, double y, double width, double height, double canvas_width,
               double canvas_height, const GdkRectangle& view, std::int64_t now);
  // Everything is repainted until `now` + kSettle.
  void settle(std::int64_t now);
  // Narrows a region about to be invalidated at `now` (monotonic µs) to what the page said it
  // painted since the last one (or, failing that within kLate of its last word, to what its last
  // word said), with its mirror image about the view's middle; leaves it whole when the page
  // has not spoken, asked for everything, the window is settling, or the last whole repaint is
  // kRefresh old.
  void narrow(cairo_region_t* region, std::int64_t now);

 private:
  cairo_region_t* said_;  // painted since the last invalidation, window coordinates
  cairo_region_t* last_;  // what the last narrowed invalidation was narrowed to, unmirrored
  GdkRectangle view_{};   // where the view was at the last word
  bool everything_ = false;
  bool guessed_ = false;  // the last invalidation was narrowed on an older word
  std::int64_t last_word_ = -kLate - 1;
  std::int64_t settle_until_ = 0;
  std::int64_t last_whole_ = 0;
};

}  // namespace shell::gtk
