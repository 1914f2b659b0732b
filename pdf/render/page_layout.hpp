#pragma once

// Where the document view puts its pages, as plain arithmetic so it can be checked without a
// window: rows of pages, their rectangles in the scroll area's content, which of them the view
// sees, and the zoom that fits the pages to the view.

#include <cstddef>
#include <optional>
#include <vector>

#include "pdfedit/model/rect.hpp"

namespace pdf::render {

// Space above the first row, between rows and between the pages of a row.
inline constexpr float page_gap = 24.0f;
// Total margin left and right when fitting the zoom.
inline constexpr float fit_margin = 48.0f;
inline constexpr float min_zoom = 0.05f;
inline constexpr float max_zoom = 3.0f;
// Pages either side of the visible ones whose pictures are kept.
inline constexpr std::size_t kept_page_margin = 2;

struct Size {
  float width = 0;
  float height = 0;
  bool operator==(const Size&) const = default;
};

using pdfedit::Point;
using pdfedit::Rect;

// Every writer of the zoom keeps it in range and at a thousandth.
float clamp_zoom(float zoom);

// Page indices row by row: the cover page alone and then pairs, pairs, or one page a row.
std::vector<std::vector<std::size_t>> split_page_rows(std::size_t page_count, bool two_pages,
                                                      bool cover_page);

struct PageLayout {
  // In the scroll area's content coordinates, one per page in page order.
  std::vector<Rect> pages;
  // The content's size: at least the available width, wider when a row does not fit.
  Size content;
  bool operator==(const PageLayout&) const = default;
};

// `displayed` holds each page's size in points as shown (turns applied); the rectangles are
// those sizes times the zoom.
PageLayout layout_pages(const std::vector<Size>& displayed, float zoom, bool two_pages,
                        bool cover_page, float available_width);

struct VisiblePage {
  std::size_t index = 0;
  Rect rect;
  bool operator==(const VisiblePage&) const = default;
};

struct Visibility {
  std::vector<VisiblePage> pages;  // in page order
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  std::optional<std::size_t> most_visible;  // the first of equally visible pages wins
  bool operator==(const Visibility&) const = default;
};

// `view` is the visible part of the content, in the same coordinates as the layout.
Visibility visible_pages(const PageLayout& layout, const Rect& view);

// The page indices whose pictures stay: the visible ones and two either side.
std::vector<std::size_t> kept_page_indices(const Visibility& visibility, std::size_t page_count);

// The kept pages that are not visible, in the order to ask for their pictures: the renderer
// serves the newest request first, so the pages behind the direction of travel come first and
// the page just ahead last; the visible pages, asked for after these, are drawn before them all.
std::vector<std::size_t> pages_ahead(const Visibility& visibility, std::size_t page_count,
                                     bool backwards);

// The zoom for "Fit width" (fit_page false) or "Fit page"; sizes that are not numbers are
// ignored. Two pages a row fit two of the widest page side by side.
float fit_zoom(const std::vector<Size>& displayed, Size viewport, bool two_pages, bool fit_page);

// The scroll offset that keeps `fraction` of `page` (laid out at the new zoom) under `pointer`,
// the pointer given relative to the view's top-left.
Point anchored_scroll(const Rect& page, Point fraction, Point pointer);

// The index of the rectangle nearest to the point (0 inside); the first of equal ones.
std::optional<std::size_t> nearest_page(const std::vector<VisiblePage>& pages, Point point);

// Keeps a scroll offset within what the content allows in a view of `view` size.
Point clamp_scroll(Point offset, Size content, Size view);

}  // namespace pdf::render
