// The repaint limit of the GTK backend: what a new frame of the web view repaints, from what the
// page said it painted.
#include <gtest/gtest.h>

#include <cmath>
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
  limit.painted(100, 600, 200, 150, 1280, 760, kView, 0);
  // One pixel more on every side.
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 1), {99, 599, 202, 152}));
  // The word was for one frame: a frame the page said nothing of is repainted whole.
  EXPECT_TRUE(whole(repainted(limit, kLater + 2)));
}

TEST(Repaint, AFrameBeforeItsWordIsRepaintedOnTheLastWordAndItsOwnWordRightAfter) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  EXPECT_FALSE(limit.painted(100, 600, 100, 100, 1280, 760, kView, kLater + 10));
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 11), {99, 599, 102, 102}));
  // The next frame comes before its word: the last word stands in for it ...
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 20), {99, 599, 102, 102}));
  // ... and its word, when it comes, asks for a repaint of what it says.
  EXPECT_TRUE(limit.painted(110, 600, 100, 100, 1280, 760, kView, kLater + 21));
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 22), {109, 599, 102, 102}));
  // A word in its time asks for nothing more.
  EXPECT_FALSE(limit.painted(120, 600, 100, 100, 1280, 760, kView, kLater + 40));
  EXPECT_TRUE(is_mirrored(repainted(limit, kLater + 41), {119, 599, 102, 102}));
  // A page silent for longer than kLate: a frame is repainted whole.
  EXPECT_TRUE(whole(repainted(limit, kLater + 41 + RepaintLimit::kLate)));
  // After a whole repaint no older word stands in for a missing one.
  const std::int64_t t = kLater + 200'000;
  EXPECT_FALSE(limit.painted(120, 600, 100, 100, 1280, 760, kView, t));
  EXPECT_FALSE(whole(repainted(limit, t + 1)));
  EXPECT_FALSE(limit.painted(std::nan(""), 600, 100, 100, 1280, 760, kView, t + 2));
  EXPECT_TRUE(whole(repainted(limit, t + 3)));
  EXPECT_TRUE(whole(repainted(limit, t + 4)));
}

TEST(Repaint, WordsGivenBetweenTwoRepaintsAddUp) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  limit.painted(100, 600, 100, 100, 1280, 760, kView, 0);
  limit.painted(500, 600, 100, 100, 1280, 760, kView, 0);
  cairo_region_t* region = repainted(limit, kLater + 1);
  const cairo_rectangle_int_t a{99, 599, 102, 102}, b{499, 599, 102, 102};
  EXPECT_EQ(cairo_region_contains_rectangle(region, &a), CAIRO_REGION_OVERLAP_IN);
  EXPECT_EQ(cairo_region_contains_rectangle(region, &b), CAIRO_REGION_OVERLAP_IN);
  const cairo_rectangle_int_t between{201, 599, 298, 102};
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
    limit.painted(c.x, c.y, c.w, c.h, c.canvas_w, c.canvas_h, c.view, 0);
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
    limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
    limit.painted(c[0], c[1], c[2], c[3], c[4], c[5], kView, 0);
    EXPECT_TRUE(whole(repainted(limit, kLater + 1))) << c[0] << " " << c[2] << " " << c[4];
    // ... and it holds for that frame only.
    limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
    EXPECT_FALSE(whole(repainted(limit, kLater + 2)));
  }
}

TEST(Repaint, WholeWhileSettlingAndAtLeastEveryRefresh) {
  RepaintLimit limit;
  cairo_region_destroy(repainted(limit, kLater));
  limit.settle(kLater);
  limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
  EXPECT_TRUE(whole(repainted(limit, kLater + RepaintLimit::kSettle - 1))) << "settling";
  limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
  const std::int64_t settled = kLater + RepaintLimit::kSettle;
  EXPECT_FALSE(whole(repainted(limit, settled))) << "settled";
  // The last whole repaint was at the end of the settling: one more comes kRefresh after it,
  // whatever the page says.
  limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
  EXPECT_FALSE(whole(repainted(limit, settled - 1 + RepaintLimit::kRefresh - 1)));
  limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
  EXPECT_TRUE(whole(repainted(limit, settled - 1 + RepaintLimit::kRefresh)));
  limit.painted(10, 10, 10, 10, 1280, 760, kView, 0);
  EXPECT_FALSE(whole(repainted(limit, settled + RepaintLimit::kRefresh)));
}

}  // namespace
}  // namespace shell::gtk
