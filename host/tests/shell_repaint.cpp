// The repaint limit of the GTK backend: what a new frame of the web view repaints, from what the
// page said it painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "repaint.hpp"

namespace shell::gtk {
namespace {

constexpr GdkRectangle kView{0, 0, 1280, 760};

// What an invalidation of the whole view is narrowed to at `now`; the caller destroys it.
cairo_region_t* repainted(RepaintLimit& limit, std::int64_t now, const GdkRectangle& view = kView) {
  const cairo_rectangle_int_t all{view.x, view.y, view.width, view.height};
  cairo_region_t* region = cairo_region_create_rectangle(&all);
  limit.narrow(region, now);
  return region;
}

bool whole(cairo_region_t* region, const GdkRectangle& view = kView) {
  const cairo_rectangle_int_t all{view.x, view.y, view.width, view.height};
  const bool is = cairo_region_contains_rectangle(region, &all) == CAIRO_REGION_OVERLAP_IN;
  cairo_region_destroy(region);
  return is;
}

// Whether `region` is exactly the rectangle r with its mirror image about the middle of `view`.
testing::AssertionResult is_mirrored(cairo_region_t* region, cairo_rectangle_int_t r,
                                     const GdkRectangle& view = kView) {
  cairo_region_t* expected = cairo_region_create_rectangle(&r);
  r.y = 2 * view.y + view.height - r.y - r.height;
  cairo_region_union_rectangle(expected, &r);
  const bool equal = cairo_region_equal(region, expected);
  cairo_rectangle_int_t e;
  cairo_region_get_extents(region, &e);
  cairo_region_destroy(expected);
  cairo_region_destroy(region);
  if (equal) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "narrowed to extents " << e.x << "," << e.y << " " << e.width << "x" << e.height;
}

// Far from the window's start, from its last whole repaint and from any settling.
constexpr std::int64_t kLater = 100 * RepaintLimit::kRefresh;

TEST(Repaint, NarrowsToWhatThePageSaidAndItsMirrorImageOnceThenRepaintsWholeWhenItSaysNothing) {
  RepaintLimit limit;
  EXPECT_TRUE(whole(repainted(limit, kLater))) << "before the page said anything";
  limit.painted({{100, 600, 200, 150}}, 1280, 760, kView, 0);
  // One pixel more on every side.
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 1), {99, 599, 202, 152}));
  // The word was for one frame: a frame the page said nothing of is repainted whole.
  EXPECT_TRUE(whole(repainted(limit, kLater + 2)));
}

// A page sweeping a box across a small view, one frame after another, each frame's word the
// box's last place and its new one, and a window that repaints from the newest frame it has
// wherever the limit lets it: whatever order the words and the frames come in, the screen ends
// up showing the last frame.
class Sweep {
 public:
  static constexpr GdkRectangle kSmall{0, 0, 320, 200};
  static constexpr int kFrames = 10;

  Sweep() : screen_(kSmall.width * kSmall.height, 0), shown_(0) {
    cairo_region_destroy(repainted(limit_, now_, kSmall));  // whole: frame 0 is on the screen
    paint(0, nullptr);
  }

  // The box of frame n (frame 0 before the first word), in canvas and view pixels alike.
  static cairo_rectangle_int_t box(int n) { return {10 + 28 * n, 150, 20, 20}; }

  // Frame n reaches the window: the web view is invalidated whole, and repainted where the
  // limit leaves.
  void frame(int n) {
    shown_ = n;
    invalidate();
  }
  // The page's word for frame n; a word that asks for it invalidates the view again.
  void word(int n) {
    cairo_rectangle_int_t r = box(n - 1), b = box(n);
    const int x0 = std::min(r.x, b.x), x1 = std::max(r.x + r.width, b.x + b.width);
    now_ += 1000;
    if (limit_.painted({{double(x0), double(r.y), double(x1 - x0), double(r.height)}}, kSmall.width,
                       kSmall.height, kSmall, now_))
      invalidate();
  }
  // Screen pixels that differ from the last frame shown.
  int stale() const {
    int n = 0;
    for (int y = 0; y < kSmall.height; y++)
      for (int x = 0; x < kSmall.width; x++) n += screen_[y * kSmall.width + x] != at(shown_, x, y);
    return n;
  }

 private:
  static std::uint8_t at(int n, int x, int y) {
    const cairo_rectangle_int_t b = box(n);
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
  }
  void invalidate() {
    now_ += 1000;
    cairo_region_t* region = repainted(limit_, now_, kSmall);
    paint(shown_, region);
    cairo_region_destroy(region);
  }
  void paint(int n, cairo_region_t* region) {
    for (int y = 0; y < kSmall.height; y++)
      for (int x = 0; x < kSmall.width; x++)
        if (!region || cairo_region_contains_point(region, x, y))
          screen_[y * kSmall.width + x] = at(n, x, y);
  }

  RepaintLimit limit_;
  std::int64_t now_ = kLater;
  std::vector<std::uint8_t> screen_;
  int shown_;
};

TEST(Repaint, WhateverOrderWordsAndFramesComeInTheScreenEndsUpShowingTheLastFrame) {
  // lag: how many frames later than its word a frame comes (less than nought: earlier).
  for (int lag : {-2, -1, 0, 1, 2, 3}) {
    Sweep sweep;
    // Word n at step 2n, frame n at step 2(n + lag) + 1.
    for (int step = 2 * std::min(1, 1 + lag) - 1;
         step <= 2 * (Sweep::kFrames + std::max(0, lag)) + 1; step++) {
      const int n = step % 2 == 0 ? step / 2 : (step - 1) / 2 - lag;
      if (n < 1 || n > Sweep::kFrames) continue;
      if (step % 2 == 0)
        sweep.word(n);
      else
        sweep.frame(n);
    }
    EXPECT_EQ(sweep.stale(), 0) << "frames " << lag << " later than their words";
  }
  // Words and frames changing order from frame to frame.
  Sweep sweep;
  for (int n = 1; n <= Sweep::kFrames; n++) {
    if (n % 3 == 0) {
      sweep.frame(n);
      sweep.word(n);
    } else {
      sweep.word(n);
      sweep.frame(n);
    }
  }
  EXPECT_EQ(sweep.stale(), 0) << "in changing order";
}

TEST(Repaint, AWordThatComesAfterItsFrameAsksForARepaintAndOneThatComesBeforeDoesNot) {
  RepaintLimit limit;
  const auto contains = [](cairo_region_t* region, const cairo_rectangle_int_t& r) {
    const bool in = cairo_region_contains_rectangle(region, &r) == CAIRO_REGION_OVERLAP_IN;
    cairo_region_destroy(region);
    return in;
  };
  // A frame, whole since the page has said nothing yet, and then its word.
  EXPECT_TRUE(whole(repainted(limit, kLater)));
  EXPECT_TRUE(limit.painted({{100, 600, 100, 100}}, 1280, 760, kView, kLater + 10));
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 11), {99, 599, 102, 102}));
  // A word and then its frame.
  EXPECT_FALSE(limit.painted({{300, 600, 100, 100}}, 1280, 760, kView, kLater + 20));
  EXPECT_TRUE(contains(repainted(limit, kLater + 21), {299, 599, 102, 102}));
  // A frame before its word: the words before it stand in for it, and its word asks again.
  cairo_region_t* before = repainted(limit, kLater + 30);
  const cairo_rectangle_int_t next{499, 599, 102, 102};
  EXPECT_NE(cairo_region_contains_rectangle(before, &next), CAIRO_REGION_OVERLAP_IN);
  EXPECT_FALSE(whole(before));
  EXPECT_TRUE(limit.painted({{500, 600, 100, 100}}, 1280, 760, kView, kLater + 31));
  EXPECT_TRUE(contains(repainted(limit, kLater + 32), next));
  // A page silent for longer than kLate: a frame is repainted whole.
  EXPECT_TRUE(whole(repainted(limit, kLater + 32 + RepaintLimit::kLate + 1)));
  // A word that is no rectangle asks for a whole repaint, once.
  const std::int64_t t = kLater + 400'000;
  limit.painted({{120, 600, 100, 100}}, 1280, 760, kView, t);
  EXPECT_FALSE(whole(repainted(limit, t + 1)));
  limit.painted({{std::nan(""), 600, 100, 100}}, 1280, 760, kView, t + 2);
  EXPECT_TRUE(whole(repainted(limit, t + 3)));
  limit.painted({{120, 600, 100, 100}}, 1280, 760, kView, t + 4);
  EXPECT_FALSE(whole(repainted(limit, t + 5)));
}

TEST(Repaint, AWordIsRepaintedAtKeptInvalidationsAndNoMore) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  std::int64_t t = kLater;
  limit.painted({{100, 600, 100, 100}}, 1280, 760, kView, ++t);
  const cairo_rectangle_int_t first{99, 599, 102, 102};
  for (int i = 0; i < RepaintLimit::kKept; i++) {
    // Later words elsewhere, one an invalidation.
    limit.painted({{700, 600, 100, 100}}, 1280, 760, kView, ++t);
    cairo_region_t* region = repainted(limit, ++t);
    EXPECT_EQ(cairo_region_contains_rectangle(region, &first), CAIRO_REGION_OVERLAP_IN) << i;
    cairo_region_destroy(region);
  }
  limit.painted({{700, 600, 100, 100}}, 1280, 760, kView, ++t);
  EXPECT_TRUE(is_mirrored(repainted(limit, ++t), {699, 599, 102, 102}));
}

TEST(Repaint, WordsGivenBetweenTwoRepaintsAddUp) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  limit.painted({{100, 600, 100, 100}}, 1280, 760, kView, 0);
  limit.painted({{500, 600, 100, 100}}, 1280, 760, kView, 0);
  cairo_region_t* region = repainted(limit, kLater + 1);
  const cairo_rectangle_int_t a{99, 599, 102, 102}, b{499, 599, 102, 102};
  EXPECT_EQ(cairo_region_contains_rectangle(region, &a), CAIRO_REGION_OVERLAP_IN);
  EXPECT_EQ(cairo_region_contains_rectangle(region, &b), CAIRO_REGION_OVERLAP_IN);
  const cairo_rectangle_int_t between{201, 599, 298, 102};
  EXPECT_EQ(cairo_region_contains_rectangle(region, &between), CAIRO_REGION_OVERLAP_OUT);
  cairo_region_destroy(region);
}

TEST(Repaint, AWordOfSeveralRectanglesRepaintsEachAndNothingBetween) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  // The cat's part of the canvas, low on the left, and a panel over the canvas on the right.
  limit.painted({{100, 600, 100, 100}, {900, 200, 300, 400}}, 1280, 760, kView, kLater + 1);
  cairo_region_t* region = repainted(limit, kLater + 2);
  const cairo_rectangle_int_t cat{99, 599, 102, 102}, panel{899, 199, 302, 402};
  EXPECT_EQ(cairo_region_contains_rectangle(region, &cat), CAIRO_REGION_OVERLAP_IN);
  EXPECT_EQ(cairo_region_contains_rectangle(region, &panel), CAIRO_REGION_OVERLAP_IN);
  const cairo_rectangle_int_t between{201, 599, 698, 102};
  EXPECT_EQ(cairo_region_contains_rectangle(region, &between), CAIRO_REGION_OVERLAP_OUT);
  cairo_region_destroy(region);
}

TEST(Repaint, ScalesFromTheCanvasToTheViewAndKeepsInsideIt) {
  struct Case {
    const char* what;
    double x, y, w, h, canvas_w, canvas_h;
    GdkRectangle view;
    cairo_rectangle_int_t expected;
  };
  const std::vector<Case> cases = {
      // A canvas of twice the view's pixels (a scale of 2 in GDK's units).
      {"scale 2", 200, 1200, 400, 300, 2560, 1520, kView, {99, 599, 202, 152}},
      // A zoom of 1.5: edges that fall between pixels are taken out to whole ones.
      {"zoom 1.5", 101, 301, 151, 100, 1920, 1140, kView, {66, 199, 103, 70}},
      // A view placed inside its window.
      {"offset view", 0, 0, 10, 10, 100, 100, {20, 30, 100, 100}, {20, 30, 11, 11}},
      // Reaching past the canvas: cut to the view.
      {"cut", 1200, 700, 200, 200, 1280, 760, kView, {1199, 699, 81, 61}},
  };
  for (const Case& c : cases) {
    RepaintLimit limit;
    cairo_region_destroy(repainted(limit, kLater, c.view));
    limit.painted({{c.x, c.y, c.w, c.h}}, c.canvas_w, c.canvas_h, c.view, 0);
    EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 1, c.view), c.expected, c.view)) << c.what;
  }
}

TEST(Repaint, AWordThatIsNoRectangleRepaintsWhole) {
  const double nan = std::nan("");
  const double cases[][6] = {
      {nan, 0, 10, 10, 1280, 760}, {0, 0, -5, 10, 1280, 760},       {0, 0, 10, 10, 0, 760},
      {0, 0, 10, 10, 1280, -1},    {0, 0, INFINITY, 10, 1280, 760},
  };
  for (const auto& c : cases) {
    RepaintLimit limit;
    cairo_region_destroy(repainted(limit, kLater));
    // A sound word beside it does not make up for it.
    limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
    limit.painted({{c[0], c[1], c[2], c[3]}}, c[4], c[5], kView, 0);
    EXPECT_TRUE(whole(repainted(limit, kLater + 1))) << c[0] << " " << c[2] << " " << c[4];
    // ... and it holds for that frame only.
    limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
    EXPECT_FALSE(whole(repainted(limit, kLater + 2)));
  }
}

TEST(Repaint, AWordWithAnyRectangleUnsoundOrTooManyRepaintsWhole) {
  const double nan = std::nan("");
  std::vector<RepaintLimit::Rect> too_many;
  for (int i = 0; i <= RepaintLimit::kMostRectangles; i++) too_many.push_back({10.0 * i, 0, 5, 5});
  const std::vector<std::vector<RepaintLimit::Rect>> cases = {
      {{10, 10, 10, 10}, {nan, 0, 10, 10}},
      {{10, 10, 10, 10}, {0, 0, 10, -1}},
      too_many,
  };
  for (const auto& rects : cases) {
    RepaintLimit limit;
    cairo_region_destroy(repainted(limit, kLater));
    limit.painted(rects, 1280, 760, kView, 0);
    EXPECT_TRUE(whole(repainted(limit, kLater + 1))) << rects.size() << " rectangles";
  }
  // As many as a word may hold are taken.
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  too_many.pop_back();
  limit.painted(too_many, 1280, 760, kView, 0);
  EXPECT_FALSE(whole(repainted(limit, kLater + 1)));
}

TEST(Repaint, WholeWhileSettlingAndAtLeastEveryRefresh) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  limit.settle(kLater);
  limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
  EXPECT_TRUE(whole(repainted(limit, kLater + RepaintLimit::kSettle - 1))) << "settling";
  limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
  const std::int64_t settled = kLater + RepaintLimit::kSettle;
  EXPECT_FALSE(whole(repainted(limit, settled))) << "settled";
  // The last whole repaint was at the end of the settling: one more comes kRefresh after it,
  // whatever the page says.
  limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
  EXPECT_FALSE(whole(repainted(limit, settled - 1 + RepaintLimit::kRefresh - 1)));
  limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
  EXPECT_TRUE(whole(repainted(limit, settled - 1 + RepaintLimit::kRefresh)));
  limit.painted({{10, 10, 10, 10}}, 1280, 760, kView, 0);
  EXPECT_FALSE(whole(repainted(limit, settled + RepaintLimit::kRefresh)));
}

TEST(Repaint, ACheckerboardOfWordsCostsAFewRectangles) {
  // Cells of 8 pixels, every other one painted, over the whole view: thousands of words in one
  // frame, and again over the frames after it, kept.
  for (int frames : {1, RepaintLimit::kKept}) {
    RepaintLimit limit;
    cairo_region_destroy(repainted(limit, kLater));
    std::int64_t t = kLater;
    std::vector<cairo_rectangle_int_t> cells;
    for (int f = 0; f < frames; f++) {
      for (int y = 0; y < kView.height; y += 8)
        for (int x = (y / 8 + f) % 2 * 8; x < kView.width; x += 16) {
          limit.painted({{double(x), double(y), 8, 8}}, 1280, 760, kView, ++t);
          cells.push_back({x, y, 8, 8});
        }
      cairo_region_t* region = repainted(limit, ++t);
      EXPECT_LE(cairo_region_num_rectangles(region), RepaintLimit::kMostRectangles) << frames;
      // Bounded, but every cell painted in this frame is still repainted.
      int missed = 0;
      for (std::size_t i = cells.size() - kView.height / 8 * (kView.width / 16); i < cells.size();
           i++)
        missed += cairo_region_contains_rectangle(region, &cells[i]) != CAIRO_REGION_OVERLAP_IN;
      EXPECT_EQ(missed, 0) << frames;
      cairo_region_destroy(region);
    }
  }
}

}  // namespace
}  // namespace shell::gtk
