/*
 * Draws a text box as PDF operators. The runs are split into lines and each line is measured,
 * because alignment depends on the gap between a line and the widest one; then the runs are
 * written from left to right with a shared pen position. All output is first appended to
 * content.over. For a box that is not flat, that stretch is afterwards cut out and stored with its
 * description as a separate stream.
 */
#include "pdfedit/textbox/text_box_content.hpp"

#include <algorithm>
#include <cmath>

#include "pdfedit/content/primitives.hpp"
#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/textbox/description.hpp"
#include "pdfedit/textbox/layout.hpp"

namespace pdfedit::textbox {

namespace {

using content::fmt_pdf_number;

struct LinePlacement {
  float offset = 0;
  float extra_space = 0;  // added to every space of a justified line
};

// Slack is measured against the widest line of the box. With a slack of 12, centring shifts the
// line by 6, and justifying a line with three spaces adds 4 to each.
LinePlacement place_line(TextAlign align, const RunLine& line, bool last, float slack) {
  switch (align) {
    case TextAlign::Centre:
      return {slack / 2, 0};
    case TextAlign::Right:
      return {slack, 0};
    case TextAlign::Justify: {
      std::size_t spaces = 0;
      for (const auto& run : line.runs)
        spaces += static_cast<std::size_t>(std::count(run.text.begin(), run.text.end(), ' '));
      // The last line keeps its natural spacing, and a line without spaces would otherwise divide
      // by zero.
      if (last || spaces == 0) return {};
      return {0, slack / static_cast<float>(spaces)};
    }
    case TextAlign::Left:
      break;
  }
  return {};
}

// Leaves pen at the right end of the run, where the next run of the line starts.
void write_run(content::PageContent& content, const TextRun& run, const TextBox& box, float& pen,
               float baseline, float extra_space) {
  const float size = run.size.value_or(box.font_size);
  const auto font = font_for_text(run.family.value_or(box.family), run.bold, run.italic, run.text);
  if (extra_space <= 0) {
    embedding::write_text(content, run.text, font, size, pen, baseline, box.color);
    const float width = fonts::text_width(font.font, font.face, run.text, size);
    if (run.underline) {
      // At size 12 the line lies 1.44 below the baseline and is 0.6 thick; below size 10 the
      // minimum of 0.5 takes over.
      const float y = baseline - 0.12f * size;
      content::write_stroked_line(content.over, pen, y, pen + width, y,
                                  std::max(0.05f * size, 0.5f), box.color, 0);
    }
    pen += width;
    return;
  }
  // Justified: each space is widened, so the pieces between spaces are placed one by one.
  const float space = fonts::text_width(font.font, font.face, " ", size);
  // Without a further space find returns npos, which min turns into the end of the text. Cutting
  // at the space byte cannot split a UTF-8 character.
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t end = std::min(run.text.find(' ', start), run.text.size());
    const std::string_view piece = std::string_view(run.text).substr(start, end - start);
    // Spaces are not drawn, only stepped over. Two in a row enclose an empty piece, so the pen
    // advances once for each space that place_line counted.
    if (!first) pen += space + extra_space;
    embedding::write_text(content, piece, font, size, pen, baseline, box.color);
    pen += fonts::text_width(font.font, font.face, piece, size);
    if (end == run.text.size()) break;
    start = end + 1;
  }
}

}  // namespace

void write_text_box_content(content::PageContent& content, const Mark& mark, const TextBox& box) {
  // Must be taken before anything is written, since it marks where this box's operators begin.
  const std::size_t begin = content.over.size();
  if (box.rotation != 0) {
    const float a = box.rotation * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    content.over += "q ";
    // The last two numbers make the rotation turn about the mark's own position: (mark.x, mark.y)
    // maps to itself.
    for (float value :
         {c, s, -s, c, mark.x - mark.x * c + mark.y * s, mark.y - mark.x * s - mark.y * c})
      content.over += fmt_pdf_number(value) + " ";
    content.over += "cm\n";
  }
  const auto lines = split_runs_into_lines(box.runs, box.font_size);
  std::vector<float> widths;
  float widest = 0;
  for (const auto& line : lines) {
    widths.push_back(runs_width(line.runs, box.family, box.font_size));
    // fmax ignores a NaN width, so one such line does not spoil the widest value.
    widest = std::fmax(widest, widths.back());
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float baseline = mark.y - lines[i].baseline_offset;
    const float slack = std::max(widest - widths[i], 0.0f);
    const auto placement = place_line(box.align, lines[i], i + 1 == lines.size(), slack);
    float pen = mark.x + placement.offset;
    for (const auto& run : lines[i].runs)
      write_run(content, run, box, pen, baseline, placement.extra_space);
  }
  // Written before the cut below, so that "q" and its "Q" end up in the same stream.
  if (box.rotation != 0) content.over += "Q\n";
  if (box.flat) return;
  content::PageTextBox stream;
  stream.content = content.over.substr(begin);
  // Takes the copied operators back out of the page's content; otherwise the box would be drawn
  // twice.
  content.over.resize(begin);
  stream.description = write_text_box_description(mark.id, mark.x, mark.y, box);
  content.text_boxes.push_back(std::move(stream));
}

}  // namespace pdfedit::textbox
