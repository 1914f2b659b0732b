/*
 * Turns page sizes and a zoom into rectangles, then answers scrolling questions from those
 * rectangles. A layout first splits the page indices into rows and places each row below the last;
 * visibility is the overlap of that result with the view, and the picture-keeping lists are
 * derived from the visibility alone. Nothing is stored between calls, so a result is stale once
 * the zoom, width or page list it came from changes. Gaps between pages are fixed lengths that do
 * not grow with the zoom, which both the layout and the fitting rely on.
 */
#include "pdf/render/page_layout.hpp"

#include <algorithm>
#include <cmath>

namespace pdf::render {

namespace {

constexpr float default_zoom = 1.4f;

// Rounding down keeps a fitted page from growing past the space it was fitted to: 0.7733 becomes
// 0.77.
double hundredths_down(double value) { return std::floor(value * 100.0) / 100.0; }

float distance_to(const Rect& rect, Point p) {
  float dx = std::max({rect.x - p.x, 0.0f, p.x - rect.right()});
  float dy = std::max({rect.y - p.y, 0.0f, p.y - rect.bottom()});
  return std::hypot(dx, dy);
}

}  // namespace

// Infinity as well as NaN gives the default, not a limit. Both limits are whole thousandths, so
// rounding after the clamp cannot leave the range.
float clamp_zoom(float zoom) {
  if (!std::isfinite(zoom)) return default_zoom;
  double clamped = std::clamp(static_cast<double>(zoom), double{min_zoom}, double{max_zoom});
  return static_cast<float>(std::round(clamped * 1000.0) / 1000.0);
}

std::vector<std::vector<std::size_t>> split_page_rows(std::size_t page_count, bool two_pages,
                                                      bool cover_page) {
  std::vector<std::vector<std::size_t>> rows;
  std::size_t next = 0;
  // Five pages in pairs give {0} {1,2} {3,4} with a cover and {0,1} {2,3} {4} without.
  if (two_pages && cover_page && page_count > 0) rows.push_back({next++});
  std::size_t per_row = two_pages ? 2 : 1;
  while (next < page_count) {
    std::vector<std::size_t> row;
    for (std::size_t i = 0; i < per_row && next < page_count; ++i) row.push_back(next++);
    rows.push_back(std::move(row));
  }
  return rows;
}

PageLayout layout_pages(const std::vector<Size>& displayed, float zoom, bool two_pages,
                        bool cover_page, float available_width) {
  PageLayout layout;
  layout.pages.resize(displayed.size());
  float y = page_gap;
  float widest = std::max(available_width, 0.0f);
  for (const auto& row : split_page_rows(displayed.size(), two_pages, cover_page)) {
    // Rows are never empty, so the unsigned subtraction cannot wrap.
    float row_width = page_gap * static_cast<float>(row.size() - 1);
    float row_height = 0;
    for (std::size_t index : row) {
      row_width += displayed[index].width * zoom;
      row_height = std::max(row_height, displayed[index].height * zoom);
    }
    // A row wider than the view starts at its left edge and the view scrolls sideways.
    float x = std::max(0.0f, (available_width - row_width) * 0.5f - page_gap);
    for (std::size_t index : row) {
      Size size{displayed[index].width * zoom, displayed[index].height * zoom};
      // A shorter page is centred in its row: 600 high in a row of 800, it starts 100 lower.
      layout.pages[index] = Rect{x, y + (row_height - size.height) * 0.5f, size.width, size.height};
      x += size.width + page_gap;
    }
    // The loop leaves x one gap past the last page's right edge.
    widest = std::max(widest, x - page_gap);
    y += row_height + page_gap;
  }
  layout.content = Size{widest, y};
  return layout;
}

Visibility visible_pages(const PageLayout& layout, const Rect& view) {
  Visibility seen;
  float best_height = 0;
  for (std::size_t index = 0; index < layout.pages.size(); ++index) {
    const Rect& page = layout.pages[index];
    if (!page.meets(view)) continue;
    seen.pages.push_back({index, page});
    if (!seen.first) seen.first = index;
    seen.last = index;
    // Only the vertical overlap counts; how much of the width shows is ignored.
    float height = std::min(page.bottom(), view.bottom()) - std::max(page.y, view.y);
    if (!seen.most_visible || height > best_height) {
      seen.most_visible = index;
      best_height = height;
    }
  }
  return seen;
}

std::vector<std::size_t> kept_page_indices(const Visibility& visibility, std::size_t page_count) {
  std::vector<std::size_t> kept;
  if (!visibility.first || !visibility.last || page_count == 0) return kept;
  std::size_t from =
      *visibility.first > kept_page_margin ? *visibility.first - kept_page_margin : 0;
  std::size_t to = std::min(*visibility.last + kept_page_margin, page_count - 1);
  for (std::size_t index = from; index <= to; ++index) kept.push_back(index);
  return kept;
}

std::vector<std::size_t> pages_ahead(const Visibility& visibility, std::size_t page_count,
                                     bool backwards) {
  std::vector<std::size_t> before;  // nearest first
  std::vector<std::size_t> after;
  if (!visibility.first || !visibility.last || page_count == 0) return {};
  // With pages 4 and 5 visible of ten, `before` is 3, 2 and `after` is 6, 7; travelling forwards
  // the result is 2, 3, 7, 6.
  for (std::size_t step = 1; step <= kept_page_margin; ++step) {
    if (*visibility.first >= step) before.push_back(*visibility.first - step);
    if (*visibility.last + step < page_count) after.push_back(*visibility.last + step);
  }
  std::vector<std::size_t>& ahead = backwards ? before : after;
  std::vector<std::size_t>& behind = backwards ? after : before;
  std::vector<std::size_t> order(behind.rbegin(), behind.rend());
  order.insert(order.end(), ahead.rbegin(), ahead.rend());
  return order;
}

float fit_zoom(const std::vector<Size>& displayed, Size viewport, bool two_pages, bool fit_page) {
  double widest = 0;
  double tallest = 0;
  for (const Size& size : displayed) {
    if (std::isfinite(size.width)) widest = std::max(widest, double{size.width});
    if (std::isfinite(size.height)) tallest = std::max(tallest, double{size.height});
  }
  double per_row = two_pages ? 2.0 : 1.0;
  double available = double{viewport.width} - fit_margin;
  double width_fit = default_zoom;
  if (widest > 0 && available > 0) {
    // The gap is taken off before dividing because it is not zoomed. Two pages 600 wide in a
    // viewport of 1000: (952 - 24) / 1200, so 0.77.
    double fit = hundredths_down((available - page_gap * (per_row - 1)) / (widest * per_row));
    width_fit = std::clamp(fit, double{min_zoom}, double{max_zoom});
  }
  double zoom = width_fit;
  double available_height = double{viewport.height} - fit_margin;
  if (fit_page && tallest > 0 && available_height > 0) {
    // Fitting the page can only shrink the width fit, so the wider limit still holds; without a
    // usable width, the default zoom is the cap.
    zoom = std::max(double{min_zoom},
                    std::min(width_fit, hundredths_down(available_height / tallest)));
  }
  return clamp_zoom(static_cast<float>(zoom));
}

// Only the lower bound is applied here; `clamp_scroll` knows the content size needed for the upper
// one. A page at x 100, 800 wide, held at its middle under pointer x 300 scrolls to 500 - 300 =
// 200.
Point anchored_scroll(const Rect& page, Point fraction, Point pointer) {
  return Point{std::max(0.0f, page.x + page.width * fraction.x - pointer.x),
               std::max(0.0f, page.y + page.height * fraction.y - pointer.y)};
}

std::optional<std::size_t> nearest_page(const std::vector<VisiblePage>& pages, Point point) {
  std::optional<std::size_t> best;
  float best_distance = 0;
  for (const auto& page : pages) {
    float distance = distance_to(page.rect, point);
    if (!best || distance < best_distance) {
      best = page.index;
      best_distance = distance;
    }
  }
  return best;
}

Point clamp_scroll(Point offset, Size content, Size view) {
  auto clamp_axis = [](float value, float extent, float visible) {
    float most = std::max(0.0f, extent - visible);
    // Content smaller than the view allows only offset 0. The finite test comes first because a
    // NaN would pass through the clamp.
    return std::isfinite(value) ? std::clamp(value, 0.0f, most) : 0.0f;
  };
  return Point{clamp_axis(offset.x, content.width, view.width),
               clamp_axis(offset.y, content.height, view.height)};
}

}  // namespace pdf::render
