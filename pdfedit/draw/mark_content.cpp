/*
 * Draws one mark into its page's content, choosing the writer by the mark's kind.
 * write_mark_content opens a graphics state, visits the kind and closes the state again, so the
 * writers may leave colours, widths and matrices set. Lines and shapes are appended straight to
 * the upper content, while words go through the embedding writer, which takes the whole
 * PageContent. Highlights and images also record the opacity or picture that their operators name.
 * field_value_lines places the words of a form field apart from drawing them, and write_form_field
 * adds the ink and underlines.
 */
#include "pdfedit/draw/mark_content.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "base/utf8.hpp"
#include "pdfedit/content/primitives.hpp"
#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/model/mark_kinds.hpp"
#include "pdfedit/text/white_space.hpp"
#include "pdfedit/textbox/layout.hpp"
#include "pdfedit/textbox/text_box_content.hpp"

namespace pdfedit::draw {

namespace {

using content::fmt_pdf_number;

constexpr Color white{1, 1, 1};
constexpr Color black{0, 0, 0};
constexpr Color signature_ink{0.06f, 0.09f, 0.16f};

// Numbers separated by single blanks, each in the one content-stream form.
void numbers(std::string& out, std::initializer_list<float> values) {
  bool first = true;
  for (float value : values) {
    if (!first) out += ' ';
    out += fmt_pdf_number(value);
    first = false;
  }
}

// Paints a white cover over the old words and then sets the new ones on top; the order matters
// because later operators paint over earlier ones. mark.y is the baseline of the first line.
void write_text_edit(content::PageContent& page, const Mark& mark, const TextEdit& edit) {
  std::string& out = page.over;
  const Rect cover = geometry::text_edit_cover(mark, edit);
  content::write_filled_rect(out, cover.x, cover.y, cover.width, cover.height, white);
  const auto font = textbox::font_for_text(edit.family, edit.bold, edit.italic, edit.text);
  if (edit.stroke) {
    // The inner q and Q keep the text mode to these words. Mode 2 fills and then strokes the
    // glyphs, so the stroke colour and width set here thicken them.
    out += "q\n";
    content::write_stroke_color(out, edit.color);
    out += fmt_pdf_number(*edit.stroke) + " w 2 Tr\n";
  }
  const auto lines = fonts::split_lines(edit.text);
  // Baselines step down by 1.15 times the size: at 12 points the second line sits 13.8 below the
  // first. The font was chosen once from the whole text, so the lines share one face.
  for (std::size_t i = 0; i < lines.size(); ++i)
    embedding::write_text(page, lines[i], font, edit.font_size, mark.x,
                          mark.y - 1.15f * edit.font_size * static_cast<float>(i), edit.color);
  if (edit.stroke) out += "Q\n";
}

// Both insets come from the width, also the vertical one. A box 20 wide gets arms inset by 2.4 and
// 2.8 thick; the thickness never drops below 1.
void write_overlay_cross(std::string& out, float x, float y, float width, float height) {
  const float m = 0.12f * width;
  const float line = std::max(0.14f * width, 1.0f);
  content::write_stroked_line(out, x + m, y + m, x + width - m, y + height - m, line, black, 0);
  content::write_stroked_line(out, x + m, y + height - m, x + width - m, y + m, line, black, 0);
}

void write_form_field(content::PageContent& page, const FormField& form) {
  const Field& field = form.field;
  if (text::is_blank(form.value)) return;
  if (field.kind == FieldKind::AcroCheckbox) {
    // Only the exact value "on" draws the cross; any other value leaves the box as it is.
    if (form.value == "on")
      write_overlay_cross(page.over, field.x, field.y, field.width, field.height);
    return;
  }
  // Chosen from the same inputs as in field_value_lines, so the glyphs drawn here have the widths
  // that the positions were worked out with.
  const auto font = textbox::font_for_text(form.family, form.bold, form.italic, form.value);
  for (const FieldLine& line : field_value_lines(form)) {
    embedding::write_text(page, line.text, font, line.size, line.x, line.baseline, form.color);
    // Only the one-line layout passes the form's underline on; comb cells and wrapped lines keep
    // the default of false. At size 12 the rule lies 1.44 below the baseline and is 0.6 thick.
    if (!line.underline) continue;
    const float width = fonts::text_width(font.font, font.face, line.text, line.size);
    const float y = line.baseline - 0.12f * line.size;
    content::write_stroked_line(page.over, line.x, y, line.x + width, y,
                                std::max(0.05f * line.size, 0.5f), form.color, 0);
  }
}

void write_highlight(content::PageContent& page, const Mark& mark, const Highlight& highlight) {
  const float clamped = std::clamp(highlight.opacity, 0.0f, 1.0f);
  // An opacity that is not a number counts as 0, as a float-to-byte cast would give.
  const float rounded = std::isnan(clamped) ? 0.0f : std::round(clamped * 100);
  const auto percent = static_cast<std::uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
  // An opacity of 0.35 writes "/KqGS35 gs" and records 35 in the page's set, so name and
  // percentage must stay in step. A full 100 needs no graphics state and leaves no entry.
  if (percent <= 99) {
    page.opacities.insert(percent);
    page.over += "/KqGS" + std::to_string(percent) + " gs\n";
  }
  content::write_filled_rect(page.over, mark.x, mark.y, highlight.width, highlight.height,
                             highlight.color);
}

// At height 12 an underline lies 1.8 above mark.y and a strike 6 above it. The thickness would be
// 0.96 and is raised to 1.
void write_strikethrough(std::string& out, const Mark& mark, const Strikethrough& strike) {
  const float y = mark.y + (strike.under ? 0.15f : 0.5f) * strike.height;
  content::write_stroked_line(out, mark.x, y, mark.x + strike.width, y,
                              std::max(0.08f * strike.height, 1.0f), strike.color, 0);
}

// Straight segments only: what the pen passed through, never smoothed.
void write_strokes(std::string& out, const std::vector<Stroke>& strokes, float x, float y,
                   float scale) {
  for (const auto& stroke : strokes) {
    if (stroke.empty()) continue;
    auto point = [&](const Point& p) { numbers(out, {x + p.x * scale, y + p.y * scale}); };
    point(stroke.front());
    out += " m";
    // A single point becomes a line to itself. With the round cap both callers set beforehand this
    // paints a dot; with a butt cap nothing would show.
    if (stroke.size() == 1) {
      out += ' ';
      point(stroke.front());
      out += " l";
    }
    for (std::size_t i = 1; i < stroke.size(); ++i) {
      out += ' ';
      point(stroke[i]);
      out += " l";
    }
    out += " S\n";
  }
}

void write_ink(std::string& out, const Mark& mark, const Ink& ink) {
  content::write_stroke_color(out, ink.color);
  out += fmt_pdf_number(ink.stroke_width) + " w 1 J 1 j\n";
  write_strokes(out, ink.strokes, mark.x, mark.y, 1);
}

void write_checkbox(std::string& out, const Mark& mark, const Checkbox& box) {
  const float x = mark.x, y = mark.y, w = box.width, h = box.height;
  // This style puts its cross on a box that is already on the page, so it paints neither cover nor
  // frame, and nothing at all when unchecked.
  if (box.style == CheckStyle::OverlayX) {
    if (box.checked) write_overlay_cross(out, x, y, w, h);
    return;
  }
  // The cover stays inside the box: print beside it is not ours to rub out.
  content::write_filled_rect(out, x, y, w, h, white);
  // The frame is inset by half its own width, so its outer edge falls on the box: at width 10 the
  // line is 0.8 thick and its path runs from 0.4 to 9.6.
  const float b = std::max(0.08f * w, 0.6f);
  content::write_stroke_color(out, black);
  numbers(out, {b});
  out += " w ";
  numbers(out, {x + b / 2, y + b / 2, w - b, h - b});
  out += " re S\n";
  if (!box.checked) return;
  const float m = 0.22f * w;
  const float t = std::max(0.1f * w, 0.8f);
  // One path of two segments with a round join at the bend. In a box of 10 by 10 it runs from
  // (2.2, 5) down to (4.2, 2.2) and up to (7.8, 7.8).
  if (box.style == CheckStyle::BallotCheck) {
    content::write_stroke_color(out, black);
    numbers(out, {t});
    out += " w 1 J 1 j ";
    numbers(out, {x + m, y + 0.5f * h});
    out += " m ";
    numbers(out, {x + 0.42f * w, y + m});
    out += " l ";
    numbers(out, {x + w - m, y + h - m});
    out += " l S\n";
  } else {
    content::write_stroked_line(out, x + m, y + m, x + w - m, y + h - m, t, black, 0);
    content::write_stroked_line(out, x + m, y + h - m, x + w - m, y + m, t, black, 0);
  }
}

// dx and dy may be negative, depending on how the shape was dragged. Rectangles, ellipses and
// clouds use the normalised corner: x 100 with dx -30 gives left 70 and width 30. Lines and arrows
// keep the signed values, because the head belongs at the far end.
void write_shape(std::string& out, const Mark& mark, const Shape& shape) {
  const float x = mark.x, y = mark.y, x2 = x + shape.dx, y2 = y + shape.dy;
  const float left = std::min(x, x2), bottom = std::min(y, y2);
  const float width = std::fabs(shape.dx), height = std::fabs(shape.dy);
  switch (shape.shape) {
    case ShapeKind::Rect:
      content::write_stroke_color(out, shape.color);
      numbers(out, {shape.stroke_width});
      out += " w ";
      numbers(out, {left, bottom, width, height});
      out += " re S\n";
      break;
    case ShapeKind::Ellipse:
      content::write_stroke_color(out, shape.color);
      out += fmt_pdf_number(shape.stroke_width) + " w\n";
      content::write_ellipse_path(out, left + width / 2, bottom + height / 2, width / 2,
                                  height / 2);
      break;
    case ShapeKind::Line:
    case ShapeKind::Arrow:
      content::write_stroked_line(out, x, y, x2, y2, shape.stroke_width, shape.color, 1);
      // The head is two open strokes, both starting at the tip, where their round caps cover the
      // joint with the shaft.
      if (shape.shape == ShapeKind::Arrow)
        for (const auto& corner :
             content::arrowhead_points(x, y, shape.dx, shape.dy, shape.stroke_width))
          content::write_stroked_line(out, x2, y2, corner.x, corner.y, shape.stroke_width,
                                      shape.color, 1);
      break;
    case ShapeKind::Cloud: {
      content::write_stroke_color(out, shape.color);
      out += fmt_pdf_number(shape.stroke_width) + " w 1 J 1 j\n";
      const auto path = content::cloud_path(left, bottom, width, height);
      numbers(out, {path.start.x, path.start.y});
      out += " m\n";
      for (const auto& s : path.segments) {
        numbers(out, {s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.end.x, s.end.y});
        out += " c\n";
      }
      // Closing the path gives the starting corner the same round join as the other bumps instead
      // of two loose ends.
      out += "h S\n";
      break;
    }
  }
}

// Draws frame, lines and signature in that order. The size, padding and line widths come from
// layout_text_box, so the words follow its font size and not stamp.font_size directly.
void write_stamp(content::PageContent& page, const Mark& mark, const Stamp& stamp) {
  const auto layout = textbox::layout_text_box(stamp.lines, stamp.font_size, stamp.width,
                                               stamp.height, stamp.border, stamp.bold_first);
  if (stamp.border) {
    content::write_stroke_color(page.over, stamp.color);
    page.over += "1.5 w ";
    numbers(page.over, {mark.x, mark.y, stamp.width, stamp.height});
    page.over += " re S\n";
  }
  for (std::size_t i = 0; i < layout.lines.size(); ++i) {
    const auto& line = layout.lines[i];
    const auto font = textbox::font_for_text(Helvetica{}, line.bold, false, line.text);
    const float x = stamp.align == StampAlign::Centre ? mark.x + (stamp.width - line.width) / 2
                                                      : mark.x + layout.padding;
    // The first baseline lies below the top by the padding and 0.85 of the size: with height 50,
    // padding 4 and size 10 it is 37.5 above mark.y.
    const float y = mark.y + stamp.height - layout.padding - 0.85f * layout.font_size -
                    static_cast<float>(i) * layout.line_height;
    embedding::write_text(page, line.text, font, layout.font_size, x, y, stamp.color);
  }
  if (!stamp.signature) return;
  const auto slot = geometry::find_dotted_line_slot(layout, mark.x, mark.y, stamp.width,
                                                    stamp.height, stamp.signature->aspect);
  // Without a dotted line to sign on, the stamp keeps its words and the signature is left out.
  if (!slot) return;
  content::write_stroke_color(page.over, signature_ink);
  // The pen grows with the slot but stays between 0.6 and 1.4; a slot 20 high gives 1.
  page.over +=
      fmt_pdf_number(std::min(std::max(0.05f * slot->height, 0.6f), 1.4f)) + " w 1 J 1 j\n";
  // The slot height is the scale for both axes, so the signature keeps its proportions; stroke
  // points count in units of that height.
  write_strokes(page.over, stamp.signature->strokes, slot->x, slot->y, slot->height);
}

// An image is painted in the unit square, and the matrix written here stretches it to the mark's
// size and place. The matrix lasts until the closing Q of write_mark_content.
void write_image(content::PageContent& page, const Mark& mark, const Image& image,
                 std::uint64_t& picture_counter) {
  // Counted up before use, so a counter starting at 0 names its first picture KqIm1. Marks whose
  // pictures share a page's resources must share the counter, or names would repeat.
  ++picture_counter;
  const std::string name = "KqIm" + std::to_string(picture_counter);
  numbers(page.over, {image.width});
  page.over += " 0 0 ";
  numbers(page.over, {image.height, mark.x, mark.y});
  page.over += " cm /" + name + " Do\n";
  page.pictures.push_back({name, image.image});
}

}  // namespace

// Picks one of three layouts: a comb with a character per cell, wrapped lines for a field over 34
// high, or a single line shrunk to fit. Blank values and checkboxes give no lines.
std::vector<FieldLine> field_value_lines(const FormField& form) {
  const Field& field = form.field;
  const std::string& value = form.value;
  std::vector<FieldLine> out;
  if (text::is_blank(value) || field.kind == FieldKind::AcroCheckbox) return out;
  const auto font = textbox::font_for_text(form.family, form.bold, form.italic, value);
  if (field.comb) {
    const auto [cells, cell_width] = *field.comb;
    const auto chars = base::utf8_code_points(value);
    // Each character is centred in its cell, and characters beyond the last cell are dropped. With
    // x 100, cells 20 wide and a glyph 6 wide, the third one starts at 100 + 40 + 7 = 147.
    for (std::size_t i = 0; i < chars.size() && i < cells; ++i) {
      std::string one;
      base::append_utf8(one, chars[i]);
      const float width = fonts::text_width(font.font, font.face, one, form.font_size);
      const float x = field.x + static_cast<float>(i) * cell_width + (cell_width - width) / 2;
      out.push_back({std::move(one), x, field.baseline, form.font_size});
    }
    return out;
  }
  const float inset = field.kind == FieldKind::Box ? 2.0f : 0.0f;
  const float start = field.x + inset;
  const float usable = std::max(field.width - 2 * inset, 4.0f);
  if (field.height > 34) {
    // A field 60 high at size 10 holds 5 rows of 12. Further lines are left out, but the first is
    // kept even when the field is too low for it.
    const float rows = std::max(1.0f, std::floor(field.height / (1.2f * form.font_size)));
    const auto lines = fonts::wrap_text(value, font.font, font.face, form.font_size, usable);
    for (std::size_t i = 0; i < lines.size() && static_cast<float>(i) < rows; ++i)
      out.push_back({lines[i], start,
                     field.baseline - 1.2f * form.font_size * static_cast<float>(i),
                     form.font_size});
    return out;
  }
  // A low field has one line only, so line breaks in the value turn into blanks.
  std::string line;
  const auto pieces = fonts::split_lines(value);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) line += ' ';
    line += pieces[i];
  }
  // The fit steps down a quarter point at a time: a size that is no number draws nothing, and
  // one past the largest laid-out size starts there, so the steps always end.
  if (!std::isfinite(form.font_size)) return out;
  float size = std::min(form.font_size, textbox::largest_font_size);
  // At size 12 the text may shrink to 9. A size of 5 lies under the floor of 6 already, so it is
  // not shrunk, only cut. An uneven size can end less than a quarter point below the floor.
  const float smallest = std::max(0.75f * size, 6.0f);
  while (size > smallest && fonts::text_width(font.font, font.face, line, size) > usable)
    size -= 0.25f;
  // Text still too wide at the smallest size is cut here to the usable width.
  out.push_back({fonts::truncate_to_width(line, font.font, font.face, size, usable), start,
                 field.baseline, size, form.underline});
  return out;
}

void write_mark_content(content::PageContent& content, const Mark& mark,
                        std::uint64_t& mark_counter) {
  // Written for each kind, so a mark that draws nothing here leaves an empty q and Q pair. The
  // pair must enclose the whole visit, or one mark's matrix and opacity would reach the next.
  content.over += "q\n";
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, TextEdit>) {
          write_text_edit(content, mark, kind);
        } else if constexpr (std::is_same_v<Kind, FormField>) {
          write_form_field(content, kind);
        } else if constexpr (std::is_same_v<Kind, TextBox>) {
          textbox::write_text_box_content(content, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Highlight>) {
          write_highlight(content, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Strikethrough>) {
          write_strikethrough(content.over, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Ink>) {
          write_ink(content.over, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Checkbox>) {
          write_checkbox(content.over, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Shape>) {
          write_shape(content.over, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Stamp>) {
          write_stamp(content, mark, kind);
        } else if constexpr (std::is_same_v<Kind, Image>) {
          write_image(content, mark, kind, mark_counter);
        } else if constexpr (is_kind_of<Kind, Comment, Redact, Link>) {
          // Annotations and redaction areas: the save writes them itself.
        } else {
          static_assert(unhandled_kind<Kind>, "how this kind is drawn into the page");
        }
      },
      mark.kind);
  content.over += "Q\n";
}

}  // namespace pdfedit::draw
