#include "repaint.hpp"

#include <cmath>

namespace shell::gtk {

RepaintLimit::RepaintLimit() : said_(cairo_region_create()), last_(cairo_region_create()) {}

RepaintLimit::~RepaintLimit() {
  cairo_region_destroy(said_);
  cairo_region_destroy(last_);
}

bool RepaintLimit::painted(double x, double y, double width, double height, double canvas_width,
                           double canvas_height, const GdkRectangle& view, std::int64_t now) {
  last_word_ = now;
  const bool again = guessed_;
  guessed_ = false;
  const bool sound = std::isfinite(x) && std::isfinite(y) && std::isfinite(width) &&
                     std::isfinite(height) && std::isfinite(canvas_width) &&
                     std::isfinite(canvas_height) && width >= 0 && height >= 0 &&
                     canvas_width > 0 && canvas_height > 0 && view.width > 0 && view.height > 0;
  if (!sound) {
    everything_ = true;
    return again;
  }
  view_ = view;
  const double sx = view.width / canvas_width, sy = view.height / canvas_height;
  // Out to whole pixels and one more: the page's own edges are whole device pixels, but the
  // web view may scale them by a fraction.
  const double x0 = std::floor(view.x + x * sx) - 1, y0 = std::floor(view.y + y * sy) - 1;
  const double x1 = std::ceil(view.x + (x + width) * sx) + 1;
  const double y1 = std::ceil(view.y + (y + height) * sy) + 1;
  const double vx1 = double(view.x) + view.width, vy1 = double(view.y) + view.height;
  const double cx0 = std::fmax(x0, view.x), cy0 = std::fmax(y0, view.y);
  const double cx1 = std::fmin(x1, vx1), cy1 = std::fmin(y1, vy1);
  if (cx1 > cx0 && cy1 > cy0) {
    const cairo_rectangle_int_t r{int(cx0), int(cy0), int(cx1 - cx0), int(cy1 - cy0)};
    cairo_region_union_rectangle(said_, &r);
  }
  return again;
}

void RepaintLimit::settle(std::int64_t now) { settle_until_ = now + kSettle; }

void RepaintLimit::narrow(cairo_region_t* region, std::int64_t now) {
  const bool said = !cairo_region_is_empty(said_);
  const bool late = !said && !cairo_region_is_empty(last_) && now - last_word_ <= kLate;
  const bool whole =
      everything_ || (!said && !late) || now < settle_until_ || now - last_whole_ >= kRefresh;
  guessed_ = false;
  if (whole) {
    last_whole_ = now;
    cairo_region_subtract(last_, last_);
  } else {
    if (said) {
      cairo_region_subtract(last_, last_);
      cairo_region_union(last_, said_);
    } else {
      guessed_ = true;
    }
    cairo_region_t* limit = cairo_region_copy(last_);
    for (int i = 0, n = cairo_region_num_rectangles(last_); i < n; i++) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(last_, i, &r);
      r.y = 2 * view_.y + view_.height - r.y - r.height;
      cairo_region_union_rectangle(limit, &r);
    }
    cairo_region_intersect(region, limit);
    cairo_region_destroy(limit);
  }
  cairo_region_subtract(said_, said_);
  everything_ = false;
}
}  // namespace shell::gtk
