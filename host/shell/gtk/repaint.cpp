#include "repaint.hpp"

#include <algorithm>
#include <cmath>

namespace shell::gtk {
namespace {

// Keeps `region` to at most `most` rectangles: beyond that it becomes its bounding box, which
// covers it. (A cairo region keeps its rectangles in bands, and every union walks them all.)
void bound(cairo_region_t* region, int most) {
  if (cairo_region_num_rectangles(region) <= most) return;
  cairo_rectangle_int_t box;
  cairo_region_get_extents(region, &box);
  cairo_region_subtract(region, region);
  cairo_region_union_rectangle(region, &box);
}

}  // namespace

RepaintLimit::RepaintLimit() : said_(cairo_region_create()) {
  for (cairo_region_t*& kept : kept_) kept = cairo_region_create();
}

RepaintLimit::~RepaintLimit() {
  cairo_region_destroy(said_);
  for (cairo_region_t* kept : kept_) cairo_region_destroy(kept);
}

bool RepaintLimit::painted(const std::vector<Rect>& rects, double canvas_width,
                           double canvas_height, const GdkRectangle& view, std::int64_t now) {
  last_word_ = now;
  const bool again = ahead_ > 0;
  ahead_ = std::max(ahead_ - 1, -kKept);
  asked_ = again;
  bool sound = std::isfinite(canvas_width) && std::isfinite(canvas_height) && canvas_width > 0 &&
               canvas_height > 0 && view.width > 0 && view.height > 0 &&
               rects.size() <= std::size_t(kMostRectangles);
  for (const Rect& r : rects)
    sound = sound && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
            std::isfinite(r.height) && r.width >= 0 && r.height >= 0;
  if (!sound) {
    everything_ = true;
    return again;
  }
  view_ = view;
  const double sx = view.width / canvas_width, sy = view.height / canvas_height;
  const double vx1 = double(view.x) + view.width, vy1 = double(view.y) + view.height;
  for (const Rect& p : rects) {
    // Out to whole pixels and one more: the page's own edges are whole device pixels, but the
    // web view may scale them by a fraction.
    const double x0 = std::floor(view.x + p.x * sx) - 1, y0 = std::floor(view.y + p.y * sy) - 1;
    const double x1 = std::ceil(view.x + (p.x + p.width) * sx) + 1;
    const double y1 = std::ceil(view.y + (p.y + p.height) * sy) + 1;
    const double cx0 = std::fmax(x0, view.x), cy0 = std::fmax(y0, view.y);
    const double cx1 = std::fmin(x1, vx1), cy1 = std::fmin(y1, vy1);
    if (cx1 > cx0 && cy1 > cy0) {
      const cairo_rectangle_int_t r{int(cx0), int(cy0), int(cx1 - cx0), int(cy1 - cy0)};
      cairo_region_union_rectangle(said_, &r);
      bound(said_, kMostRectangles / 2);
    }
  }
  return again;
}

void RepaintLimit::settle(std::int64_t now) { settle_until_ = now + kSettle; }

void RepaintLimit::narrow(cairo_region_t* region, std::int64_t now) {
  const bool said = !cairo_region_is_empty(said_);
  // A frame, unless this is the invalidation a late word asked for.
  if (!asked_) ahead_ = std::min(ahead_ + 1, kKept);
  asked_ = false;
  // The words this invalidation takes in join the kept ones, whole repaint or not: the frames
  // they speak of may be yet to come.
  std::rotate(kept_.rbegin(), kept_.rbegin() + 1, kept_.rend());
  std::swap(kept_[0], said_);
  cairo_region_subtract(said_, said_);
  cairo_region_t* limit = cairo_region_create();
  for (cairo_region_t* kept : kept_) {
    cairo_region_union(limit, kept);
    bound(limit, kMostRectangles / 2);
  }
  const bool heard = said || (now - last_word_ <= kLate && !cairo_region_is_empty(limit));
  const bool whole = everything_ || !heard || now < settle_until_ || now - last_whole_ >= kRefresh;
  everything_ = false;
  if (whole) {
    last_whole_ = now;
  } else {
    // WebKitGTK's GTK 3 painting needs the mirror image too.
    cairo_region_t* mirrored = cairo_region_create();
    for (int i = 0, n = cairo_region_num_rectangles(limit); i < n; i++) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(limit, i, &r);
      r.y = 2 * view_.y + view_.height - r.y - r.height;
      cairo_region_union_rectangle(mirrored, &r);
    }
    cairo_region_union(limit, mirrored);
    cairo_region_destroy(mirrored);
    bound(limit, kMostRectangles);
    cairo_region_intersect(region, limit);
  }
  cairo_region_destroy(limit);
}

}  // namespace shell::gtk
