/*
 * Computes the box a mark covers on its page, and the outlines of text boxes, clouds and ellipses,
 * in page space with y pointing up. mark_bounds picks the rule by the mark's kind; for a text box
 * it takes the turned corners from text_box_quad and boxes them in. Text is measured with the font
 * and layout helpers, so its boxes follow the real line breaks and widths. The functions keep no
 * state between calls, and much of the code deals with coordinates that are NaN, so that one bad
 * number does not spoil a whole box.
 */
#include "pdfedit/geometry/mark_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.hpp"
#include "pdfedit/content/primitives.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/model/mark_kinds.hpp"

namespace pdfedit::geometry {

namespace {

constexpr float degrees_to_radians = 0.017453292f;

Bounds box(float x, float y, float width, float height) { return {x, y, x + width, y + height}; }

// Grows `rect` to hold the point; points that are not numbers are left out.
void include(Bounds& rect, float x, float y) {
  // Each axis is tested by itself: a point with a NaN x still grows the box in y.
  if (!std::isnan(x)) {
    rect.min_x = std::min(rect.min_x, x);
    rect.max_x = std::max(rect.max_x, x);
  }
  if (!std::isnan(y)) {
    rect.min_y = std::min(rect.min_y, y);
    rect.max_y = std::max(rect.max_y, y);
  }
}

// An inside-out box, its minimum above its maximum, so the first point included sets all four
// sides. If no point follows, it stays inside out.
Bounds empty_rect() {
  constexpr float big = std::numeric_limits<float>::max();
  return {big, big, -big, -big};
}

Bounds grown(Bounds rect, float by) {
  return {rect.min_x - by, rect.min_y - by, rect.max_x + by, rect.max_y + by};
}

}  // namespace

// Runs from a quarter of the height below mark.y to 1.05 heights above it, the same top as
// text_edit_bounds. For a height of 10 that is 2.5 below to 10.5 above.
Rect text_edit_cover(const Mark& mark, const TextEdit& edit) {
  return {mark.x - 1, mark.y - 0.25f * edit.height, edit.width + 2, 1.3f * edit.height};
}

namespace {

Bounds text_edit_bounds(const Mark& mark, const TextEdit& edit) {
  const auto font = fonts::metrics_font_for(edit.family, edit.bold, edit.italic);
  const auto lines = fonts::split_lines(edit.text);
  // The box is never narrower than the edit's own width, and fmax passes over a measured width
  // that is NaN.
  float widest = edit.width;
  for (const auto& line : lines)
    widest = std::fmax(widest, fonts::text_width(font.font, font.face, line, edit.font_size));
  const float n = static_cast<float>(std::max<std::size_t>(lines.size(), 1));
  // The first line stays in place and further lines hang below it, 1.15 font sizes each. Three
  // lines at size 10 reach 23 points lower than one.
  return {mark.x - 1, mark.y - 0.25f * edit.height - (n - 1) * 1.15f * edit.font_size,
          mark.x + widest + 1, mark.y + 1.05f * edit.height};
}

Bounds form_field_bounds(const FormField& form) {
  const Field& f = form.field;
  if (f.kind == FieldKind::Underscore || f.kind == FieldKind::DotLeader ||
      f.kind == FieldKind::Rule) {
    // These kinds are placed by their baseline, not by y and height. At size 12 the box starts 3
    // below the baseline and is 15 high; at size 8 the minimum of 12 applies instead of 10.
    const float bottom = f.baseline - 0.25f * f.font_size;
    return {f.x, bottom, f.x + f.width, bottom + std::max(1.25f * f.font_size, 12.0f)};
  }
  return box(f.x, f.y, f.width, f.height);
}

Bounds ink_bounds(const Mark& mark, const Ink& ink) {
  Bounds rect = empty_rect();
  for (const auto& stroke : ink.strokes)
    for (const auto& p : stroke) {
      const float x = p.x + mark.x, y = p.y + mark.y;
      // Unlike include, this drops the whole point when either coordinate is NaN.
      if (std::isnan(x) || std::isnan(y)) continue;
      include(rect, x, y);
    }
  return grown(rect, ink.stroke_width / 2);
}

Bounds shape_bounds(const Mark& mark, const Shape& shape) {
  float x2 = mark.x + shape.dx, y2 = mark.y + shape.dy;
  // A far corner that is not a number shrinks the shape to the mark's own point. The deltas may be
  // negative, hence the min and max below.
  if (std::isnan(x2) || std::isnan(y2)) {
    x2 = mark.x;
    y2 = mark.y;
  }
  return grown(
      {std::min(mark.x, x2), std::min(mark.y, y2), std::max(mark.x, x2), std::max(mark.y, y2)},
      shape.stroke_width / 2);
}

// A point on a cubic Bézier curve, t from 0 at p0 to 1 at end; the four weights add up to 1.
Point cubic_at(Point p0, Point c1, Point c2, Point end, float t) {
  const float u = 1 - t;
  const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return {a * p0.x + b * c1.x + c * c2.x + d * end.x, a * p0.y + b * c1.y + c * c2.y + d * end.y};
}

}  // namespace

Bounds mark_bounds(const Mark& mark) {
  return std::visit(
      [&](const auto& kind) -> Bounds {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, TextEdit>) {
          return text_edit_bounds(mark, kind);
        } else if constexpr (std::is_same_v<Kind, FormField>) {
          return form_field_bounds(kind);
        } else if constexpr (std::is_same_v<Kind, TextBox>) {
          Bounds rect = empty_rect();
          const auto quad = text_box_quad(mark);
          // The quad has a value here, since text_box_quad returns nothing only for other kinds.
          for (const auto& corner : *quad) include(rect, corner.x, corner.y);
          return rect;
        } else if constexpr (std::is_same_v<Kind, Ink>) {
          return ink_bounds(mark, kind);
        } else if constexpr (std::is_same_v<Kind, Shape>) {
          return shape_bounds(mark, kind);
        } else if constexpr (std::is_same_v<Kind, Comment>) {
          return box(mark.x, mark.y, 20, 20);
        } else if constexpr (is_kind_of<Kind, Highlight, Strikethrough, Checkbox, Stamp, Redact,
                                        Link, Image>) {
          return box(mark.x, mark.y, kind.width, kind.height);
        } else {
          // Reached only by a kind that no branch above names, so a new kind of mark needs a
          // branch here.
          static_assert(unhandled_kind<Kind>, "how far this kind reaches on its page");
        }
      },
      mark.kind);
}

std::optional<std::array<Point, 4>> text_box_quad(const Mark& mark) {
  const auto* text_box = std::get_if<TextBox>(&mark.kind);
  if (!text_box) return std::nullopt;
  const auto lines = textbox::split_runs_into_lines(text_box->runs, text_box->font_size);
  // Starting from the font size leaves an empty box one font size wide.
  float width = text_box->font_size;
  for (const auto& line : lines)
    width = std::fmax(width, textbox::runs_width(line.runs, text_box->family, text_box->font_size));
  // t and d are the top and bottom edges relative to mark.y, before turning. If the last line has
  // offset 14 and size 12, d is -(14 + 3) = -17.
  const float t = text_box->font_size;
  const float d = lines.empty() ? -0.25f * text_box->font_size
                                : -(lines.back().baseline_offset + 0.25f * lines.back().max_size);
  const float a = text_box->rotation * degrees_to_radians;
  const float c = std::cos(a), s = std::sin(a);
  auto at = [&](float vx, float vy) { return Point{mark.x + vx, mark.y + vy}; };
  // Turns each corner counterclockwise about the mark position. At 90 degrees with t = 10, the top
  // left corner lands 10 to the left of the mark.
  return std::array<Point, 4>{at(-t * s, t * c), at(width * c - t * s, width * s + t * c),
                              at(width * c - d * s, width * s + d * c), at(-d * s, d * c)};
}

std::optional<DottedLineSlot> find_dotted_line_slot(const textbox::TextBoxLayout& layout, float x,
                                                    float y, float width, float height,
                                                    float aspect) {
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const auto chars = base::utf8_code_points(layout.lines[i].text);
    if (chars.size() < 4 ||
        std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c != U'.'; }))
      continue;
    DottedLineSlot slot;
    slot.x = x + layout.padding;
    // The baseline of line i, counted down from the top edge. With y 0, height 100, padding 4,
    // font size 10, line height 12 and i = 2 it is 100 - 4 - 8.5 - 24 = 63.5.
    slot.y = y + height - layout.padding - 0.85f * layout.font_size -
             static_cast<float>(i) * layout.line_height;
    const float tallest = 2.4f * layout.line_height;
    // The height at which the picture just fills the width inside the padding: 108 wide, padding 4
    // and aspect 5 give 20. The lower limits avoid a division by zero, and a NaN result falls back
    // to the tallest height.
    const float by_width = std::max(width - 2 * layout.padding, 1.0f) / std::max(aspect, 0.01f);
    slot.height = std::isnan(by_width) ? tallest : std::min(tallest, by_width);
    return slot;
  }
  return std::nullopt;
}

std::vector<Point> cloud_polyline(float x, float y, float width, float height) {
  const auto path = content::cloud_path(x, y, width, height);
  std::vector<Point> points{path.start};
  points.reserve(1 + 6 * path.segments.size());
  Point from = path.start;
  for (const auto& segment : path.segments) {
    // Six points for each segment. The last is the segment's stored end, not a computed one, so
    // rounding opens no gap before the next segment.
    for (int k = 1; k <= 6; ++k)
      points.push_back(
          k == 6 ? segment.end
                 : cubic_at(from, segment.c1, segment.c2, segment.end, static_cast<float>(k) / 6));
    from = segment.end;
  }
  return points;
}

std::vector<Point> ellipse_polyline(float x, float y, float dx, float dy) {
  const float cx = x + dx / 2, cy = y + dy / 2;
  // The deltas may be negative: the centre is still the midpoint, but the radii need absolute
  // values.
  const float rx = std::fabs(dx) / 2, ry = std::fabs(dy) / 2;
  constexpr float two_pi = 6.2831855f;
  std::vector<Point> points;
  points.reserve(49);
  for (int i = 0; i <= 48; ++i) {
    const float angle = two_pi * static_cast<float>(i) / 48;
    points.push_back({cx + rx * std::cos(angle), cy + ry * std::sin(angle)});
  }
  return points;
}

// The result follows the order of the list, not of the keys. Keys without a page are ignored, and
// the page key counter is carried over unchanged.
PageList entries_on_pages(const PageList& list, const std::vector<std::uint64_t>& keys) {
  PageList out{{}, list.next_page_key};
  for (const auto& entry : list.pages)
    if (std::find(keys.begin(), keys.end(), entry.page_key) != keys.end())
      out.pages.push_back(entry);
  return out;
}

}  // namespace pdfedit::geometry
