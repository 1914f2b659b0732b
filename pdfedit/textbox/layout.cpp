/*
 * Lays out text in two ways that share one font choice and measure. Plain lines are wrapped to a
 * box at ever smaller sizes until they fit, and at the smallest size tried are cut instead. Styled
 * runs are only split at their line breaks and given baselines, with no wrapping. Widths come from
 * the font resolved for the exact string, so changed text has to be measured again.
 */
#include "pdfedit/textbox/layout.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"

namespace pdfedit::textbox {

namespace {

constexpr std::string_view ellipsis = "\xE2\x80\xA6";

// A stamp's text is Helvetica where WinAnsi shows it, else whatever the resolver finds.
float measure(std::string_view text, bool bold, float size) {
  // The font depends on the whole string, so one added word can change it; callers measure each
  // candidate afresh instead of adding up word widths.
  const auto font = font_for_text(Helvetica{}, bold, false, text);
  return fonts::text_width(font.font, font.face, text, size);
}

std::vector<std::string> words_of(std::string_view line) {
  // No candidate fits a negative width, so every word comes out alone; lines without words
  // come out empty.
  auto words = fonts::wrap_text(line, 0, 0, 1, -1);
  std::erase_if(words, [](const std::string& word) { return word.empty(); });
  return words;
}

struct Attempt {
  std::vector<LaidLine> lines;
  float padding = 0;
  float line_height = 0;
  float inner_width = 0;
  bool fits = false;
};

Attempt attempt_at(const std::vector<std::string>& source, float size, float width, float height,
                   bool border, bool bold_first) {
  Attempt attempt;
  // With a border, size 10 and width 100 give padding 4.5, line height 12 and inner width 91;
  // three lines then need a height of 45.
  attempt.padding = border ? std::max(0.45f * size, 3.0f) : 0.0f;
  attempt.line_height = 1.2f * size;
  attempt.inner_width = std::max(width - 2 * attempt.padding, 1.0f);
  bool wide = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const bool bold = i == 0 && bold_first;
    auto add = [&](std::string text) {
      const float measured = measure(text, bold, size);
      // Written as a negation so that a NaN width counts as too wide. The 0.01 absorbs rounding.
      if (!(measured <= attempt.inner_width + 0.01f)) wide = true;
      attempt.lines.push_back({std::move(text), measured, bold});
    };
    const auto words = words_of(source[i]);
    // A line without words still takes up a line of height.
    if (words.empty()) {
      add({});
      continue;
    }
    std::string current;
    for (const auto& word : words) {
      if (current.empty()) {
        current = word;
        continue;
      }
      std::string candidate = current + ' ' + word;
      if (measure(candidate, bold, size) <= attempt.inner_width) {
        current = std::move(candidate);
      } else {
        add(std::move(current));
        // A word wider than the box still gets a line of its own; `add` then marks the attempt as
        // too wide, which forces a smaller size.
        current = word;
      }
    }
    add(std::move(current));
  }
  const float needed =
      static_cast<float>(attempt.lines.size()) * attempt.line_height + 2 * attempt.padding;
  attempt.fits = !wide && needed <= height + 0.01f;
  return attempt;
}

// Tries the longest prefix first: "abcd" is tried with 4, 3 and 2 characters, then returned as
// "a…" even if that is too wide. Counting code points keeps a UTF-8 sequence whole.
std::string cut_to_width(const std::string& text, bool bold, float size, float limit) {
  const std::u32string chars = base::utf8_code_points(text);
  for (std::size_t n = chars.size(); n >= 2; --n) {
    std::string candidate = base::utf8_of(std::u32string_view(chars).substr(0, n));
    candidate += ellipsis;
    if (measure(candidate, bold, size) <= limit) return candidate;
  }
  std::string result = base::utf8_of(std::u32string_view(chars).substr(0, 1));
  result += ellipsis;
  return result;
}

}  // namespace

fonts::MeasuredFont font_for_text(const FontChoice& family, bool bold, bool italic,
                                  std::string_view text) {
  return fonts::metrics_font_for(fonts::resolve_run_font(family, bold, italic, text), bold, italic);
}

std::vector<RunLine> split_runs_into_lines(const std::vector<TextRun>& runs, float default_size) {
  std::vector<RunLine> lines(1);
  for (const auto& run : runs) {
    const auto pieces = fonts::split_lines(run.text);
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      // The first piece continues the current line and each later one opens a new line: "a\nb"
      // followed by "c" gives "a" and "bc". Empty pieces add no run, but their line stays.
      if (j > 0) lines.emplace_back();
      if (pieces[j].empty()) continue;
      TextRun piece = run;
      piece.text = pieces[j];
      lines.back().runs.push_back(std::move(piece));
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto& line = lines[i];
    if (line.runs.empty()) {
      line.max_size = default_size;
    } else {
      // `fmax` passes over NaN, so starting from NaN leaves the largest real size.
      float largest = NAN;
      for (const auto& run : line.runs)
        largest = std::fmax(largest, run.size.value_or(default_size));
      line.max_size = largest;
    }
    // Offsets count from where a first line of default size would sit: with default 12, a first
    // line of 18 gets 6, and a following line of 12 gets 6 + 13.8 = 19.8.
    line.baseline_offset = i == 0 ? line.max_size - default_size
                                  : lines[i - 1].baseline_offset + 1.15f * line.max_size;
  }
  return lines;
}

float runs_width(const std::vector<TextRun>& runs, const FontChoice& default_family,
                 float default_size) {
  // Each run is measured in its own font and size, and the widths are added as if on one line.
  float width = 0;
  for (const auto& run : runs) {
    const auto font =
        font_for_text(run.family.value_or(default_family), run.bold, run.italic, run.text);
    width += fonts::text_width(font.font, font.face, run.text, run.size.value_or(default_size));
  }
  return width;
}

TextBoxLayout layout_text_box(const std::vector<std::string>& lines, float font_size, float width,
                              float height, bool border, bool bold_first) {
  // A size that is not a number, or infinite, lays nothing out; a huge one would step down by
  // 0.25 for ever, as that step vanishes in a float above some millions.
  if (!std::isfinite(font_size)) return {{}, 0, 0, 0};
  float size = std::min(font_size, largest_font_size);
  for (;;) {
    Attempt attempt = attempt_at(lines, size, width, height, border, bold_first);
    if (attempt.fits) return {std::move(attempt.lines), size, attempt.line_height, attempt.padding};
    const float next = size - 0.25f;
    // Sizes below 5 are not stepped to, though a smaller starting size is tried once. From 12 the
    // last attempt is at 5, and its lines are then cut.
    if (next < 5 || std::isnan(next)) {
      float keep = std::floor((height - 2 * attempt.padding) / attempt.line_height + 0.001f);
      if (std::isnan(keep) || keep < 0) keep = 0;
      // Compared as floats first, since converting a float too large for `size_t` is undefined.
      std::size_t kept = keep >= static_cast<float>(attempt.lines.size())
                             ? attempt.lines.size()
                             : static_cast<std::size_t>(keep);
      if (kept == 0) kept = 1;
      // Keeps at least one line, but the minimum stops `resize` from adding one when there was no
      // source line.
      attempt.lines.resize(std::min(kept, attempt.lines.size()));
      for (auto& line : attempt.lines) {
        // Only lines that are too wide get an ellipsis; those dropped for height leave no mark.
        if (line.width <= attempt.inner_width) continue;
        line.text = cut_to_width(line.text, line.bold, size, attempt.inner_width);
        line.width = measure(line.text, line.bold, size);
      }
      return {std::move(attempt.lines), size, attempt.line_height, attempt.padding};
    }
    size = next;
  }
}

}  // namespace pdfedit::textbox
