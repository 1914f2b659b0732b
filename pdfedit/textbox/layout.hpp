#pragma once

// Lines of a text box's styled runs and the wrapped, shrunk lines of a stamp: one layout for
// the screen and the saved file, so both put every line in the same place.

#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::textbox {

struct RunLine {
  std::vector<TextRun> runs;  // pieces of the source runs; none is empty
  float max_size = 0;
  float baseline_offset = 0;  // below the mark's y, positive downwards
  bool operator==(const RunLine&) const = default;
};

struct LaidLine {
  std::string text;
  float width = 0;
  bool bold = false;
  bool operator==(const LaidLine&) const = default;
};

struct TextBoxLayout {
  std::vector<LaidLine> lines;
  float font_size = 0;
  float line_height = 0;
  float padding = 0;
  bool operator==(const TextBoxLayout&) const = default;
};

// The selector and face that really draw `text` chosen in `family` with this style.
fonts::MeasuredFont font_for_text(const FontChoice& family, bool bold, bool italic,
                                  std::string_view text);

// Never empty: a run list without text still gives one line.
std::vector<RunLine> split_runs_into_lines(const std::vector<TextRun>& runs, float default_size);

// Runs are measured one by one, so no kerning crosses a run boundary.
float runs_width(const std::vector<TextRun>& runs, const FontChoice& default_family,
                 float default_size);

// Sizes above this are laid out at it: the size steps down a quarter point at a time, and from
// here to 5 points that is at most 3,980 attempts.
inline constexpr float largest_font_size = 1000;

// Wraps to the box, shrinks the size in quarter points down to 5 until all fits, then keeps
// the lines that fit and cuts over-wide ones with an ellipsis. A size that is not finite gives
// no lines at size 0.
TextBoxLayout layout_text_box(const std::vector<std::string>& lines, float font_size, float width,
                              float height, bool border, bool bold_first);

}  // namespace pdfedit::textbox
