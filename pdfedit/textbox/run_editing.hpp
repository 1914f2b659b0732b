#pragma once

// Editing a text box's styled runs by character position. Positions count Unicode scalar values
// across the whole run list (not bytes), so a range means the same characters whatever the
// scripts; a range [start, end) whose start is not below its end is empty.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdfedit::textbox {

// A run's style without its text.
struct RunStyle {
  std::optional<float> size = std::nullopt;
  std::optional<FontChoice> family = std::nullopt;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const RunStyle&) const = default;
};

struct CharRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const CharRange&) const = default;
};

// A selection that is empty or reversed counts as none.
using Selection = std::optional<CharRange>;

// Sizes are equal as numbers (a NaN equals nothing); families by kind, and registry families
// by index as well.
bool same_style(const TextRun& a, const TextRun& b);

RunStyle style_of(const TextRun& run);
TextRun run_with_style(std::string text, const RunStyle& style);

std::size_t char_count(std::string_view text);
std::size_t runs_char_count(const std::vector<TextRun>& runs);
std::string joined_text(const std::vector<TextRun>& runs);

std::vector<TextRun> clone_runs(const std::vector<TextRun>& runs);

// The characters of the range with their styles; runs crossing a border are cut at it, and no
// empty run is produced.
std::vector<TextRun> runs_in_range(const std::vector<TextRun>& runs, std::size_t start,
                                   std::size_t end);

// No empty run and no two neighbours of equal style; may be empty.
std::vector<TextRun> merge_equal_runs(std::vector<TextRun> runs);

// What the selected characters (all, without a selection) share; `fallback` when they are none.
RunStyle common_run_style(const std::vector<TextRun>& runs, Selection selection,
                          const RunStyle& fallback);

// Applies a family and/or a size to the selection. Without one the runs give up their own
// family or size, so the box's own value (which the caller sets too) reaches every character.
std::vector<TextRun> restyle_run_range(const std::vector<TextRun>& runs,
                                       std::optional<FontChoice> family, std::optional<float> size,
                                       Selection selection);

// The runs after the edit field's text went from the runs' joined text to `typed`: characters
// outside the changed stretch keep their style; the inserted ones take `typing` when given,
// else the first removed character's style, else the style of the character before them.
std::vector<TextRun> runs_after_typing(const std::vector<TextRun>& runs, std::string_view typed,
                                       const std::optional<RunStyle>& typing);

enum class StyleFlag { bold, italic, underline };

// Sets the flag on the range's characters, or clears it when every one has it already.
std::vector<TextRun> toggle_run_flag(const std::vector<TextRun>& runs, CharRange range,
                                     StyleFlag flag);

}  // namespace pdfedit::textbox
