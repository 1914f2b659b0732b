/*
 * Draws a single mark of any kind with ImGui and converts between page and screen places.
 * paint_mark picks the painter for the mark's kind; the painters work mostly in page points and go
 * through to_screen or page_rect_to_screen, which apply the page matrix, then the zoom, then the
 * origin. Colours travel as ScreenColour and are packed for the toolkit at the draw call. An image
 * mark needs its texture beforehand, which image_mark_texture decodes once, shrinks or enlarges to
 * a fixed fit and caches under the mark's id.
 */
#include "pdf/view/mark_painting.hpp"

// [SECTION] Drawing helpers
// [SECTION] One painter per kind of mark
// [SECTION] Page and screen places, colours
// [SECTION] paint_polyline, paint_mark
// [SECTION] Pictures of image marks

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/utf8.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/view/mark_text.hpp"
#include "pdfedit/content/primitives.hpp"
#include "pdfedit/draw/mark_content.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/forms/tick_symbol.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/model/colour_byte.hpp"
#include "pdfedit/model/mark_kinds.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/textbox/layout.hpp"

namespace pdf::view {

namespace {

using pdfedit::Point;

constexpr float kDegrees = 0.017453292f;
constexpr int kPictureFit = 512;

constexpr ScreenColour kWhite = fixed_colour(255, 255, 255);
constexpr ScreenColour kBlack = fixed_colour(0, 0, 0);
constexpr ScreenColour kGrey = fixed_colour(160, 160, 160);
constexpr ScreenColour kNoteFill = fixed_colour(255, 217, 51);
constexpr ScreenColour kNoteEdge = fixed_colour(180, 140, 0);
constexpr ScreenColour kNoteLines = fixed_colour(140, 105, 0);
constexpr ScreenColour kLinkFill = fixed_colour(2, 6, 14, 15);
constexpr ScreenColour kLinkEdge = fixed_colour(37, 99, 235);
constexpr ScreenColour kSignatureInk = fixed_colour(15, 23, 42);

// [SECTION] Drawing helpers

float nan_min(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
// As in nan_min, NaN means "no value": the other operand wins, and only two NaNs give NaN.
// page_rect_to_screen relies on this to start from an empty rectangle.
float nan_max(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

// Where a stroke lies relative to the rectangle's edge. With width 2 and inside, the rectangle
// shrinks by 1 on each side and the stroke fills the outermost 2 units within it.
enum class Edge { inside, centred, outside };

// The toolkit strokes on the rectangle's edge; inside and outside move the edge by half a width.
void outline(ImDrawList& painter, ImRect r, const ScreenColour& colour, float width, Edge edge,
             float radius = 0) {
  const float half = width * 0.5f;
  if (edge == Edge::inside) r.Expand(-half);
  if (edge == Edge::outside) r.Expand(half);
  painter.AddRect(r.Min, r.Max, toolkit_colour(colour), radius, 0, width);
}

void fill(ImDrawList& painter, const ImRect& r, const ScreenColour& colour, float radius = 0) {
  painter.AddRectFilled(r.Min, r.Max, toolkit_colour(colour), radius);
}

// Lengths are in screen units and the last dash is cut at b: over 25 units, dash 6 and gap 4 give
// 0 to 6, 10 to 16 and 20 to 25. dash + gap must be above zero, or the loop would never end.
void dashed_line(ImDrawList& painter, ImVec2 a, ImVec2 b, const ScreenColour& colour, float width,
                 float dash, float gap) {
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  // Written as a negation so that a NaN length returns too.
  if (!(length > 0)) return;
  const ImVec2 u{(b.x - a.x) / length, (b.y - a.y) / length};
  const ImU32 col = toolkit_colour(colour);
  for (float at = 0; at < length; at += dash + gap) {
    const float end = std::min(at + dash, length);
    painter.AddLine({a.x + u.x * at, a.y + u.y * at}, {a.x + u.x * end, a.y + u.y * end}, col,
                    width);
  }
}

Point offset(Point p, float x, float y) { return {p.x + x, p.y + y}; }

// Dots and lines of strokes, each point mapped by `place`.
template <typename Place>
void paint_strokes(ImDrawList& painter, const PageTransform& transform,
                   const std::vector<pdfedit::Stroke>& strokes, float width_points,
                   const ScreenColour& colour, Place place) {
  for (const pdfedit::Stroke& stroke : strokes) {
    if (stroke.empty()) continue;
    // paint_polyline draws nothing for a single point, so a tap of the pen gets its dot here, at
    // least 1 unit in radius however small the zoom.
    if (stroke.size() == 1) {
      painter.AddCircleFilled(to_screen(transform, place(stroke[0])),
                              std::max(transform.zoom * width_points * 0.5f, 1.0f),
                              toolkit_colour(colour));
      continue;
    }
    std::vector<Point> points;
    points.reserve(stroke.size());
    for (const Point& p : stroke) points.push_back(place(p));
    paint_polyline(painter, transform, points, width_points, colour);
  }
}

// [SECTION] One painter per kind of mark

void paint_text_edit(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                     const pdfedit::TextEdit& edit) {
  // The cover has to come before the words, as it hides what the page shows there. mark.y is the
  // first baseline: for a height of 12 the white reaches from 3 points below it to 12.6 above, and
  // 1 point past each end.
  fill(painter,
       page_rect_to_screen(t, mark.x - 1, mark.y - 0.25f * edit.height, mark.x + edit.width + 1,
                           mark.y + 1.05f * edit.height),
       kWhite);
  const std::vector<std::string> lines = pdfedit::fonts::split_lines(edit.text);
  const ScreenColour colour = mark_colour(edit.color);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each further line drops by 1.15 font sizes, 11.5 points at size 10.
    paint_run_text(painter, t, lines[i],
                   {mark.x, mark.y - static_cast<float>(i) * edit.font_size * 1.15f, 0},
                   edit.font_size, colour, {edit.family, edit.bold, edit.italic, false});
  }
}

// The mark the box's own drawing of its ticked state shows, which is what the saved file shows.
void paint_tick(ImDrawList& painter, const PageTransform& t, const pdfedit::Field& field,
                const ScreenColour& colour) {
  // The tick is sized by the shorter side, so it keeps its proportions in a long field. In a 20 by
  // 10 field side is 10, half is 3 and the lines are 1 point wide.
  const float side = std::min(field.width, field.height);
  const float cx = field.x + field.width / 2, cy = field.y + field.height / 2;
  const float half = 0.3f * side;
  const float line = std::max(0.1f * side, 0.8f);
  // Maps tick units, where -1 to 1 spans the drawing and v grows with page y, to page points
  // around the field's centre.
  auto at = [&](float u, float v) { return Point{cx + u * half, cy + v * half}; };
  // Only convex outlines may go through here, because the toolkit's convex fill does not handle
  // dents. The star is therefore drawn as a line.
  auto filled = [&](const std::vector<Point>& corners) {
    std::vector<ImVec2> screen;
    for (const Point& p : corners) screen.push_back(to_screen(t, p));
    painter.AddConvexPolyFilled(screen.data(), static_cast<int>(screen.size()),
                                toolkit_colour(colour));
  };
  switch (pdfedit::forms::tick_shape(field.tick_symbol)) {
    case pdfedit::forms::TickShape::Check:
      paint_polyline(painter, t, {at(-1, 0), at(-0.3f, -0.8f), at(1, 0.9f)}, line, colour);
      break;
    case pdfedit::forms::TickShape::Cross:
      paint_polyline(painter, t, {at(-1, -1), at(1, 1)}, line, colour);
      paint_polyline(painter, t, {at(-1, 1), at(1, -1)}, line, colour);
      break;
    case pdfedit::forms::TickShape::Disc: {
      std::vector<Point> disc;
      for (int i = 0; i < 24; ++i) {
        // 24 steps of 15 degrees make the full turn; the fill closes the outline itself, so the
        // first point is not repeated.
        const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 12;
        disc.push_back(at(0.8f * std::cos(a), 0.8f * std::sin(a)));
      }
      filled(disc);
      break;
    }
    case pdfedit::forms::TickShape::Square:
      filled({at(-0.8f, -0.8f), at(0.8f, -0.8f), at(0.8f, 0.8f), at(-0.8f, 0.8f)});
      break;
    case pdfedit::forms::TickShape::Diamond:
      filled({at(0, -1), at(0.8f, 0), at(0, 1), at(-0.8f, 0)});
      break;
    case pdfedit::forms::TickShape::Star: {
      std::vector<Point> star;
      // Eleven points for ten corners: the last repeats the first to close the open polyline. Even
      // points are the tips at reach 1, odd ones the notches at 0.4, and the first tip points
      // towards growing page y.
      for (int i = 0; i <= 10; ++i) {
        const float a = std::numbers::pi_v<float> * (0.5f + static_cast<float>(i) / 5);
        const float reach = i % 2 == 0 ? 1.0f : 0.4f;
        star.push_back(at(reach * std::cos(a), reach * std::sin(a)));
      }
      paint_polyline(painter, t, star, line, colour);
      break;
    }
  }
}

// A real text field's value as the saved file draws it (the field's appearance made at save):
// the page's own drawing of the field keeps its border and background, and the words go in
// black Helvetica 2 points in from the left, clipped 1 point inside the field's edge. Only the
// words the file itself held are covered, inside that edge.
void paint_acro_text(ImDrawList& painter, const PageTransform& t, const pdfedit::FormField& form) {
  const pdfedit::Field& f = form.field;
  constexpr float inset = 1, lead = 2;
  const ImRect inner = page_rect_to_screen(t, f.x + inset, f.y + inset, f.x + f.width - inset,
                                           f.y + f.height - inset);
  // A field that was empty, or whose value has not changed, gets no cover, so the page's own
  // background stays visible.
  if (!f.value.empty() && f.value != form.value) fill(painter, inner, kWhite);
  const pdfedit::fonts::MetricsFont helvetica = pdfedit::fonts::standard_font(0, false, false);
  const RunStyle style{pdfedit::Helvetica{}, false, false, false};
  const float size = form.font_size;
  // A very narrow field still leaves 4 points for wrapping and truncating, so the width passed on
  // is never zero or negative.
  const float room = std::max(f.width - 2 * lead, 4.0f);
  std::vector<std::pair<float, std::string>> lines;
  if (f.multiline) {
    // Lines go down from the top until a baseline falls below the field. With height 40 and size
    // 10 the baselines lie 28, 16 and 4 above the bottom; the next would be at -8 and ends the
    // loop.
    float baseline = f.y + f.height - 2 - size;
    for (std::string& line :
         pdfedit::fonts::wrap_text(form.value, helvetica, pdfedit::fonts::no_face, size, room)) {
      if (baseline < f.y) break;
      lines.emplace_back(baseline, std::move(line));
      baseline -= size * 1.2f;
    }
  } else {
    // A single-line field shows its line breaks as spaces. Empty lines at the start add none,
    // since joined is still empty then.
    std::string joined;
    for (const std::string& line : pdfedit::fonts::split_lines(form.value)) {
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    // Centres a band of 0.72 font sizes in the field's height: with height 20 and size 10 the
    // baseline is 6.4 above the bottom.
    lines.emplace_back(
        f.y + (f.height - 0.72f * size) * 0.5f,
        pdfedit::fonts::truncate_to_width(joined, helvetica, pdfedit::fonts::no_face, size, room));
  }
  // The clip is intersected with the one already in force, and each push needs its pop, or later
  // drawing would stay clipped.
  painter.PushClipRect(inner.Min, inner.Max, true);
  for (const auto& [baseline, line] : lines)
    paint_run_text(painter, t, line, {f.x + lead, baseline, 0}, size, kBlack, style);
  painter.PopClipRect();
}

void paint_form_field(ImDrawList& painter, const PageTransform& t, const pdfedit::FormField& form) {
  const pdfedit::Field& field = form.field;
  const ImRect r =
      page_rect_to_screen(t, field.x, field.y, field.x + field.width, field.y + field.height);
  const ScreenColour colour = mark_colour(form.color);
  if (field.kind == pdfedit::FieldKind::AcroCheckbox) {
    // The white goes on first, so whatever the page shows in that place is hidden and the tick
    // follows form.value alone.
    if (field.acro_name) fill(painter, r, kWhite);
    outline(painter, r, kGrey, 1.0f, Edge::inside);
    if (form.value == "on") paint_tick(painter, t, field, colour);
    return;
  }
  // A named field takes this path whatever its colour and font settings are; those apply only to
  // the lines drawn further down.
  if (field.acro_name) {
    paint_acro_text(painter, t, form);
    return;
  }
  // Set as the save sets them, in the words' own face.
  for (const pdfedit::draw::FieldLine& line : pdfedit::draw::field_value_lines(form))
    paint_run_text(painter, t, line.text, {line.x, line.baseline, 0}, line.size, colour,
                   {form.family, form.bold, form.italic, line.underline});
}

// Counts over the whole line, as one line can hold several runs that share its slack. The
// splitting loop in paint_text_box must widen at exactly the same characters, or a justified line
// would miss the right edge.
std::size_t count_spaces(const std::vector<pdfedit::TextRun>& runs) {
  std::size_t n = 0;
  for (const pdfedit::TextRun& run : runs) n += std::count(run.text.begin(), run.text.end(), ' ');
  return n;
}

void paint_text_box(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                    const pdfedit::TextBox& box) {
  const std::vector<pdfedit::textbox::RunLine> lines =
      pdfedit::textbox::split_runs_into_lines(box.runs, box.font_size);
  std::vector<float> widths;
  // The box is as wide as its widest line, and the others are aligned against that. With widths
  // 100 and 60 the second line has a slack of 40 and starts at 20 when centred, at 40 when set
  // right.
  float widest = 0;
  for (const auto& line : lines) {
    widths.push_back(pdfedit::textbox::runs_width(line.runs, box.family, box.font_size));
    widest = std::max(widest, widths.back());
  }
  const float theta = box.rotation * kDegrees;
  const float c = std::cos(theta);
  const float s = std::sin(theta);
  // Lines are laid out unturned, u along the text and v upwards, and turned about the mark's own
  // point here. At 90 degrees (10, 0) lands 10 above that point.
  auto place = [&](float u, float v) -> Point {
    return {mark.x + u * c - v * s, mark.y + u * s + v * c};
  };
  const ScreenColour colour = mark_colour(box.color);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    const float slack = std::max(widest - widths[i], 0.0f);
    float u = 0;
    float widen = 0;
    const std::size_t spaces = count_spaces(line.runs);
    switch (box.align) {
      case pdfedit::TextAlign::Left:
        break;
      case pdfedit::TextAlign::Centre:
        u = slack * 0.5f;
        break;
      case pdfedit::TextAlign::Right:
        u = slack;
        break;
      case pdfedit::TextAlign::Justify:
        // Slack is shared evenly between the spaces: 12 points over 3 spaces add 4 to each. The
        // last line keeps its natural width, and a line without spaces is left alone, which also
        // avoids a division by zero.
        if (i + 1 < lines.size() && spaces > 0) widen = slack / static_cast<float>(spaces);
        break;
    }
    // baseline_offset counts downwards from the mark's point, while v counts upwards.
    const float v = -line.baseline_offset;
    for (const pdfedit::TextRun& run : line.runs) {
      const float size = run.size.value_or(box.font_size);
      const pdfedit::FontChoice family = run.family.value_or(box.family);
      const RunStyle style{family, run.bold, run.italic, run.underline};
      // The font is chosen once from the run's whole text, so every piece of a split run is
      // measured with the same face.
      const pdfedit::fonts::MeasuredFont measured =
          pdfedit::textbox::font_for_text(family, run.bold, run.italic, run.text);
      auto width_of = [&](std::string_view text) {
        return pdfedit::fonts::text_width(measured.font, measured.face, text, size);
      };
      // Without widening the run is painted in one piece. u carries on from run to run, so the
      // next one starts where this one ends.
      if (widen == 0) {
        const Point at = place(u, v);
        paint_run_text(painter, t, run.text, {at.x, at.y, box.rotation}, size, colour, style);
        u += width_of(run.text);
        continue;
      }
      std::string_view rest = run.text;
      // Paints the pieces between spaces and steps over each space by its own width plus the
      // widening. For "a b" it paints "a", moves on, paints "b" and stops. A space at the start or
      // end gives an empty piece, yet still moves u.
      for (bool first = true;; first = false) {
        const std::size_t cut = rest.find(' ');
        const std::string_view piece = rest.substr(0, cut);
        if (!first) u += width_of(" ") + widen;
        const Point at = place(u, v);
        paint_run_text(painter, t, piece, {at.x, at.y, box.rotation}, size, colour, style);
        u += width_of(piece);
        if (cut == std::string_view::npos) break;
        rest = rest.substr(cut + 1);
      }
    }
  }
}

void paint_checkbox(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                    const pdfedit::Checkbox& box) {
  const float x = mark.x, y = mark.y, w = box.width, h = box.height;
  // The inset c is used on both axes, and callers derive it from the width alone.
  auto cross = [&](float c, float width) {
    paint_polyline(painter, t, {{x + c, y + c}, {x + w - c, y + h - c}}, width, kBlack);
    paint_polyline(painter, t, {{x + c, y + h - c}, {x + w - c, y + c}}, width, kBlack);
  };
  // This style has no box and no cover, so an unticked mark draws nothing at all.
  if (box.style == pdfedit::CheckStyle::OverlayX) {
    if (box.checked) cross(0.12f * w, std::max(0.14f * w, 1.0f));
    return;
  }
  // As saved: the cover stays inside the box.
  fill(painter, page_rect_to_screen(t, x, y, x + w, y + h), kWhite);
  // outline takes screen units, so the zoom is applied here, whereas paint_polyline applies it
  // itself. A width of 10 at zoom 2 gives a stroke of 1.6.
  outline(painter, page_rect_to_screen(t, x, y, x + w, y + h), kBlack,
          std::max(0.08f * w * t.zoom, 1.0f), Edge::inside);
  if (!box.checked) return;
  const float c = 0.22f * w;
  const float width = std::max(0.1f * w, 0.8f);
  if (box.style == pdfedit::CheckStyle::BallotCheck) {
    // Three points: the left side at half height, down to the low point at 0.42 of the width, then
    // up to the upper right.
    paint_polyline(painter, t,
                   {{x + c, y + 0.5f * h}, {x + 0.42f * w, y + c}, {x + w - c, y + h - c}}, width,
                   kBlack);
  } else {
    cross(c, width);
  }
}

void paint_shape(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                 const pdfedit::Shape& shape) {
  const float x = mark.x, y = mark.y;
  const ScreenColour colour = mark_colour(shape.color);
  // A NaN extent counts as zero, so the far corner falls on the mark's own coordinate instead of
  // spreading NaN.
  const float x1 = std::isnan(shape.dx) ? x : x + shape.dx;
  const float y1 = std::isnan(shape.dy) ? y : y + shape.dy;
  switch (shape.shape) {
    case pdfedit::ShapeKind::Rect:
      outline(painter, page_rect_to_screen(t, x, y, x1, y1), colour,
              std::max(t.zoom * shape.stroke_width, 1.0f), Edge::centred);
      break;
    case pdfedit::ShapeKind::Ellipse:
      paint_polyline(painter, t, pdfedit::geometry::ellipse_polyline(x, y, shape.dx, shape.dy),
                     shape.stroke_width, colour);
      break;
    case pdfedit::ShapeKind::Cloud:
      // dx and dy are signed, so the cloud gets its lowest corner and positive sizes: x 50 with dx
      // -30 becomes 20 with width 30. The rectangle needs no such step, as page_rect_to_screen
      // sorts its corners.
      paint_polyline(painter, t,
                     pdfedit::geometry::cloud_polyline(std::min(x, x1), std::min(y, y1),
                                                       std::abs(shape.dx), std::abs(shape.dy)),
                     shape.stroke_width, colour);
      break;
    case pdfedit::ShapeKind::Line:
    case pdfedit::ShapeKind::Arrow: {
      const Point tip{x + shape.dx, y + shape.dy};
      paint_polyline(painter, t, {{x, y}, tip}, shape.stroke_width, colour);
      if (shape.shape == pdfedit::ShapeKind::Line) break;
      // Each corner of the head is joined to the tip by a line of its own, in the shaft's width.
      for (const Point& corner :
           pdfedit::content::arrowhead_points(x, y, shape.dx, shape.dy, shape.stroke_width))
        paint_polyline(painter, t, {tip, corner}, shape.stroke_width, colour);
      break;
    }
  }
}

void paint_stamp(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                 const pdfedit::Stamp& stamp) {
  const float x = mark.x, y = mark.y, w = stamp.width, h = stamp.height;
  // The font size, padding and line height used below are those of the layout, not of the stamp,
  // so that the text matches the widths the layout measured.
  const pdfedit::textbox::TextBoxLayout layout = pdfedit::textbox::layout_text_box(
      stamp.lines, stamp.font_size, w, h, stamp.border, stamp.bold_first);
  const ScreenColour colour = mark_colour(stamp.color);
  if (stamp.border)
    outline(painter, page_rect_to_screen(t, x, y, x + w, y + h), colour,
            std::max(1.5f * t.zoom, 1.0f), Edge::centred);
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const pdfedit::textbox::LaidLine& line = layout.lines[i];
    const float dx =
        stamp.align == pdfedit::StampAlign::Left ? layout.padding : (w - line.width) * 0.5f;
    // Counted down from the top edge. With y 0, height 50, padding 4, size 10 and line height 12,
    // the baselines are 37.5 and then 25.5.
    const float baseline = (y + h - layout.padding) - 0.85f * layout.font_size -
                           static_cast<float>(i) * layout.line_height;
    paint_run_text(painter, t, line.text, {x + dx, baseline, 0}, layout.font_size, colour,
                   {pdfedit::Helvetica{}, line.bold, false, false});
  }
  if (!stamp.signature || stamp.signature->strokes.empty()) return;
  // The signature goes on the dotted line that the layout leaves for it; without such a place it
  // is not drawn.
  const auto slot =
      pdfedit::geometry::find_dotted_line_slot(layout, x, y, w, h, stamp.signature->aspect);
  if (!slot) return;
  // The pen follows the slot's height within limits: 20 gives 1 point, 10 is raised to 0.6 and 40
  // is held at 1.4.
  const float width = std::clamp(0.05f * slot->height, 0.6f, 1.4f);
  paint_strokes(painter, t, stamp.signature->strokes, width, kSignatureInk, [&](Point p) {
    // Both axes are scaled by the height, because stroke points are in units of it; scaling x by
    // the width would stretch the signature.
    return Point{p.x * slot->height + slot->x, p.y * slot->height + slot->y};
  });
}

void paint_comment(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark) {
  // A comment has no size of its own: its icon is 20 by 20 page points and grows with the zoom,
  // while the margins of its lines are fixed in screen units.
  const ImRect r = page_rect_to_screen(t, mark.x, mark.y, mark.x + 20, mark.y + 20);
  fill(painter, r, kNoteFill, 3);
  outline(painter, r, kNoteEdge, 1.0f, Edge::inside, 3);
  for (int k = 1; k <= 3; ++k) {
    // On an icon 45 units high the three lines lie 12, 22 and 32 below its top.
    const float at = r.Min.y + 2 + r.GetHeight() * static_cast<float>(k) / 4.5f;
    painter.AddLine({r.Min.x + 4, at}, {r.Max.x - 4, at}, toolkit_colour(kNoteLines), 1.0f);
  }
}

void paint_link(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                const pdfedit::Link& link) {
  const ImRect r =
      page_rect_to_screen(t, mark.x, mark.y, mark.x + link.width, mark.y + link.height);
  fill(painter, r, kLinkFill);
  const ImVec2 tl = r.Min, tr{r.Max.x, r.Min.y}, br = r.Max, bl{r.Min.x, r.Max.y};
  // Each side is dashed separately, so the pattern starts afresh at every corner.
  for (auto [a, b] : {std::pair{tl, tr}, std::pair{tr, br}, std::pair{br, bl}, std::pair{bl, tl}})
    dashed_line(painter, a, b, kLinkEdge, 1.5f, 6.0f, 4.0f);
}

}  // namespace

// [SECTION] Page and screen places, colours

ImVec2 to_screen(const PageTransform& transform, Point point) {
  // The matrix holds its six numbers column by column, with the shift last. With (1, 0, 0, -1, 0,
  // 800), zoom 2 and origin (10, 20), the page point (100, 700) first becomes (100, 100) and then
  // (210, 220).
  const auto& m = transform.matrix;
  const double x = m[0] * point.x + m[2] * point.y + m[4];
  const double y = m[1] * point.x + m[3] * point.y + m[5];
  return {static_cast<float>(x) * transform.zoom + transform.origin.x,
          static_cast<float>(y) * transform.zoom + transform.origin.y};
}

Point to_page(const PageTransform& transform, ImVec2 screen) {
  // Undoes the steps of to_screen in reverse: origin, zoom, shift, then the inverse of the 2 by 2
  // part. With the values of the example there, (210, 220) leads back to (100, 700).
  const auto& m = transform.matrix;
  const double zoom = transform.zoom != 0 ? transform.zoom : 1;
  const double sx = (screen.x - transform.origin.x) / zoom - m[4];
  const double sy = (screen.y - transform.origin.y) / zoom - m[5];
  double det = m[0] * m[3] - m[2] * m[1];
  // A matrix that flattens the page has no inverse; dividing by 1 keeps the result finite, but it
  // is then no true page place. A zoom of zero is treated likewise above.
  if (det == 0) det = 1;
  return {static_cast<float>((m[3] * sx - m[2] * sy) / det),
          static_cast<float>((m[0] * sy - m[1] * sx) / det)};
}

ImRect page_rect_to_screen(const PageTransform& transform, float x0, float y0, float x1, float y1) {
  ImRect r{NAN, NAN, NAN, NAN};
  // All four corners are mapped, because the matrix may flip or turn the page and any of them can
  // end up as the smallest or largest. The two given corners may therefore come in any order.
  for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}) {
    const ImVec2 s = to_screen(transform, p);
    r.Min = {nan_min(r.Min.x, s.x), nan_min(r.Min.y, s.y)};
    r.Max = {nan_max(r.Max.x, s.x), nan_max(r.Max.y, s.y)};
  }
  return r;
}

ScreenColour mark_colour(const pdfedit::Color& color, float opacity) {
  const std::array<std::uint8_t, 3> own{pdfedit::colour_byte(color[0]),
                                        pdfedit::colour_byte(color[1]),
                                        pdfedit::colour_byte(color[2])};
  // The negated test catches NaN as well as negative values. An opacity above 1 is held at 255 by
  // the clamp.
  if (!(opacity >= 0)) opacity = 0;
  auto times = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(
        std::clamp(std::trunc(static_cast<float>(v) * opacity + 0.5f), 0.0f, 255.0f));
  };
  // Keeps both the premultiplied bytes and the colour as chosen. 200 at opacity 0.5 is stored as
  // 100 with alpha 128, next to the original 200.
  return ScreenColour{{times(own[0]), times(own[1]), times(own[2]), times(255)}, own};
}

ImU32 toolkit_colour(const ScreenColour& colour) {
  const auto& [r, g, b, a] = colour.premultiplied;
  // ImGui blends with straight colour, so the colour as chosen is used where it is known; dividing
  // the premultiplied bytes could be a little off through rounding.
  if (colour.straight) {
    const auto& own = *colour.straight;
    return IM_COL32(own[0], own[1], own[2], a);
  }
  // Has to come before the division by alpha.
  if (a == 0) return IM_COL32_BLACK_TRANS;
  auto divide = [a = a](std::uint8_t v) {
    // Adding a / 2 rounds to the nearest value: 14 at alpha 15 gives (3570 + 7) / 15 = 238. The
    // limit holds a byte larger than its alpha at 255.
    return static_cast<unsigned>(std::min(255, (v * 255 + a / 2) / a));
  };
  return IM_COL32(divide(r), divide(g), divide(b), a);
}

// [SECTION] paint_polyline, paint_mark

void paint_polyline(ImDrawList& painter, const PageTransform& transform,
                    const std::vector<Point>& points, float width, const ScreenColour& colour) {
  if (points.size() < 2) return;
  std::vector<ImVec2> screen;
  screen.reserve(points.size());
  // A resting pointer repeats its point; the toolkit thickens and frays a line at a segment of
  // no length, so the screen would show a heavier stroke than the saved page.
  for (const Point& p : points) {
    const ImVec2 at = to_screen(transform, p);
    // The comparison is with the last point kept, not the last one seen, so many tiny steps still
    // add up to a segment.
    if (screen.empty() || std::abs(at.x - screen.back().x) > 0.01f ||
        std::abs(at.y - screen.back().y) > 0.01f)
      screen.push_back(at);
  }
  // All points fell on one place, so a dot stands for the line. The first point is always kept,
  // hence front() exists.
  if (screen.size() < 2) {
    painter.AddCircleFilled(screen.front(), std::max(width * transform.zoom * 0.5f, 1.0f),
                            toolkit_colour(colour));
    return;
  }
  // The line is left open; callers that want a closed shape repeat its first point. It stays at
  // least 1 unit wide when zoomed far out.
  painter.AddPolyline(screen.data(), static_cast<int>(screen.size()), toolkit_colour(colour), 0,
                      std::max(width * transform.zoom, 1.0f));
}

void paint_mark(ImDrawList& painter, const PageTransform& t, const pdfedit::Mark& mark,
                ImTextureID texture) {
  const float x = mark.x, y = mark.y;
  // The branches are chosen at compile time for each kind in the variant, and the last one stops
  // the build when a kind has none. A new kind must therefore get its look here before it
  // compiles.
  std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, pdfedit::TextEdit>) {
          paint_text_edit(painter, t, mark, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::FormField>) {
          paint_form_field(painter, t, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::TextBox>) {
          paint_text_box(painter, t, mark, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::Highlight>) {
          // The highlight passes its opacity on, so the page stays readable beneath it; the other
          // branches use the mark's colour at the default opacity.
          fill(painter, page_rect_to_screen(t, x, y, x + kind.width, y + kind.height),
               mark_colour(kind.color, kind.opacity));
        } else if constexpr (std::is_same_v<K, pdfedit::Strikethrough>) {
          // An underline lies at 0.15 of the height and a strikethrough at the middle: 3 or 10
          // points up for a height of 20, both 1.6 points thick.
          const float at = y + kind.height * (kind.under ? 0.15f : 0.5f);
          paint_polyline(painter, t, {{x, at}, {x + kind.width, at}},
                         std::max(0.08f * kind.height, 1.0f), mark_colour(kind.color));
        } else if constexpr (std::is_same_v<K, pdfedit::Ink>) {
          // Ink points are relative to the mark, so moving the mark moves the drawing without
          // touching the strokes.
          paint_strokes(painter, t, kind.strokes, kind.stroke_width, mark_colour(kind.color),
                        [&](Point p) { return offset(p, x, y); });
        } else if constexpr (std::is_same_v<K, pdfedit::Checkbox>) {
          paint_checkbox(painter, t, mark, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::Shape>) {
          paint_shape(painter, t, mark, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::Stamp>) {
          paint_stamp(painter, t, mark, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::Comment>) {
          paint_comment(painter, t, mark);
        } else if constexpr (std::is_same_v<K, pdfedit::Redact>) {
          fill(painter, page_rect_to_screen(t, x, y, x + kind.width, y + kind.height), kBlack);
        } else if constexpr (std::is_same_v<K, pdfedit::Link>) {
          paint_link(painter, t, mark, kind);
        } else if constexpr (std::is_same_v<K, pdfedit::Image>) {
          const ImRect r = page_rect_to_screen(t, x, y, x + kind.width, y + kind.height);
          // An image without a texture, for instance one that did not decode, shows as a grey
          // frame, so it can still be seen and selected.
          if (texture) {
            painter.AddImage(texture, r.Min, r.Max, {0, 0}, {1, 1}, IM_COL32_WHITE);
          } else {
            outline(painter, r, kGrey, 1.0f, Edge::inside);
          }
        } else {
          static_assert(pdfedit::unhandled_kind<K>, "how this kind looks on screen");
        }
      },
      mark.kind);
}

// [SECTION] Pictures of image marks

std::array<int, 2> fitted_picture_size(int width, int height) {
  // The longer side becomes 512 and small pictures are enlarged: 2048 by 1024 and 100 by 50 both
  // give 512 by 256. The inner limits avoid division by zero, and the outer ones keep a thin
  // picture at 1 pixel: 5000 by 2 gives 512 by 1.
  const double ratio = std::min(static_cast<double>(kPictureFit) / std::max(width, 1),
                                static_cast<double>(kPictureFit) / std::max(height, 1));
  return {std::max(1, static_cast<int>(std::lround(width * ratio))),
          std::max(1, static_cast<int>(std::lround(height * ratio)))};
}

namespace {

// Each output pixel samples the source bilinearly at its centre.
std::vector<std::uint8_t> resample(const pdfedit::RgbaImage& image, int width, int height) {
  // Four bytes per pixel, row after row. The source needs at least one pixel, and width and height
  // must be above zero.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 4);
  const double sx = static_cast<double>(image.width) / width;
  const double sy = static_cast<double>(image.height) / height;
  auto at = [&](int x, int y, int c) {
    // Neighbours past the border repeat the edge pixel, so the sampling below may ask for -1 or
    // for one past the end.
    x = std::clamp(x, 0, image.width - 1);
    y = std::clamp(y, 0, image.height - 1);
    return static_cast<double>(
        image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + c]);
  };
  for (int y = 0; y < height; ++y) {
    // Pixel centres lie at half coordinates. Going from 4 rows to 2, output row 0 samples at 0.5 ×
    // 2 - 0.5 = 0.5, halfway between source rows 0 and 1.
    const double fy = (y + 0.5) * sy - 0.5;
    // When enlarging, the first position can be negative. -0.25 must go down to -1 with weight
    // 0.75; a plain cast would give 0 and a negative weight.
    const int y0 = static_cast<int>(std::floor(fy));
    const double wy = fy - y0;
    for (int x = 0; x < width; ++x) {
      const double fx = (x + 0.5) * sx - 0.5;
      const int x0 = static_cast<int>(std::floor(fx));
      const double wx = fx - x0;
      for (int c = 0; c < 4; ++c) {
        // Blends left and right on both rows first, then the two rows.
        const double v = (at(x0, y0, c) * (1 - wx) + at(x0 + 1, y0, c) * wx) * (1 - wy) +
                         (at(x0, y0 + 1, c) * (1 - wx) + at(x0 + 1, y0 + 1, c) * wx) * wy;
        out[(static_cast<std::size_t>(y) * width + x) * 4 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
      }
    }
  }
  return out;
}

}  // namespace

// Returns null for other kinds and for pictures that cannot be shown. The cache is looked up by
// mark id alone, so new picture bytes under the same id keep the old texture until the entry is
// removed.
ImTextureID image_mark_texture(state::App& app, shell::Shell& shell, const pdfedit::Mark& mark) {
  const auto* image = std::get_if<pdfedit::Image>(&mark.kind);
  if (!image) return nullptr;
  // A picture that did not decode stays in the cache without a texture.
  if (auto found = app.render.image_textures.find(mark.id);
      found != app.render.image_textures.end())
    return found->second.texture;
  ImTextureID texture = nullptr;
  if (image->image.bytes) {
    if (auto decoded = pdfedit::save::decode_picture(*image->image.bytes)) {
      const auto [width, height] = fitted_picture_size(decoded->width, decoded->height);
      texture = shell.create_texture(width, height, resample(*decoded, width, height));
    }
  }
  // Stored even when the texture is null, so a picture with missing or unreadable bytes is not
  // decoded again at every paint.
  app.render.image_textures[mark.id] = render::PageTexture{1, 0, texture};
  return texture;
}

}  // namespace pdf::view
