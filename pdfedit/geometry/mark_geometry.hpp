#pragma once

// Where each mark lies on its page, computed as the save draws it, so that the view's
// painting, hit-testing and handles agree with the saved file.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"
#include "pdfedit/textbox/layout.hpp"

namespace pdfedit::geometry {

// Lower left corner and height of a picture set on a stamp's dotted line.
struct DottedLineSlot {
  float x = 0;
  float y = 0;
  float height = 0;
  bool operator==(const DottedLineSlot&) const = default;
};

// The page order with the counter the document keeps beside it.
struct PageList {
  std::vector<PageEntry> pages;
  std::uint64_t next_page_key = 0;
  bool operator==(const PageList&) const = default;
};

Bounds mark_bounds(const Mark& mark);

// The white cover a text edit lays over the words it replaces, in page space.
Rect text_edit_cover(const Mark& mark, const TextEdit& edit);

// Top left, top right, bottom right, bottom left, each turned about the mark position.
std::optional<std::array<Point, 4>> text_box_quad(const Mark& mark);

// The first line of at least four dots and nothing else; `aspect` is width over height.
std::optional<DottedLineSlot> find_dotted_line_slot(const textbox::TextBoxLayout& layout, float x,
                                                    float y, float width, float height,
                                                    float aspect);

std::vector<Point> cloud_polyline(float x, float y, float width, float height);

// 49 points, the last closing the outline at the first.
std::vector<Point> ellipse_polyline(float x, float y, float dx, float dy);

PageList entries_on_pages(const PageList& list, const std::vector<std::uint64_t>& keys);

}  // namespace pdfedit::geometry
