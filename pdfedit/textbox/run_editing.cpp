/*
 * Edits work by cutting and rejoining. Restyling, flag toggling and typing each use runs_in_range
 * to take the characters before a range and those after it, put a changed middle between them and
 * pass the joined list through merge_equal_runs, which drops empty pieces and fuses equal
 * neighbours. No state is kept between calls, and the source list is left as it was. Positions are
 * code point counts throughout, so char_count and runs_in_range have to agree on what one
 * character is.
 */
#include "pdfedit/textbox/run_editing.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace pdfedit::textbox {

namespace {

bool same_family(const std::optional<FontChoice>& a, const std::optional<FontChoice>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->index() != b->index()) return false;
  // The kinds were found equal above, so b holds an Embedded too and std::get cannot throw.
  if (const auto* e = std::get_if<Embedded>(&*a)) return e->index == std::get<Embedded>(*b).index;
  return true;
}

bool same_size(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || *a == *b;
}

// Both {3, 3} and {5, 2} give false, so restyle_run_range handles them like a missing selection.
bool is_selection(Selection selection) { return selection && selection->start < selection->end; }

void append_runs(std::vector<TextRun>& out, std::vector<TextRun> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Returns a reference into the run, so the same lookup serves toggle_run_flag for reading and for
// writing.
bool& flag_of(TextRun& run, StyleFlag flag) {
  switch (flag) {
    case StyleFlag::bold:
      return run.bold;
    case StyleFlag::italic:
      return run.italic;
    case StyleFlag::underline:
      break;
  }
  return run.underline;
}

}  // namespace

// The text is not compared, which is what lets merge_equal_runs join runs that differ only in
// their characters.
bool same_style(const TextRun& a, const TextRun& b) {
  return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
         same_family(a.family, b.family) && same_size(a.size, b.size);
}

RunStyle style_of(const TextRun& run) {
  return {run.size, run.family, run.bold, run.italic, run.underline};
}

TextRun run_with_style(std::string text, const RunStyle& style) {
  TextRun run;
  run.text = std::move(text);
  run.size = style.size;
  run.family = style.family;
  run.bold = style.bold;
  run.italic = style.italic;
  run.underline = style.underline;
  return run;
}

std::size_t char_count(std::string_view text) {
  // Every byte that does not continue a sequence starts a character; page text and the edit
  // field only hand over valid UTF-8.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // UTF-8 continuation bytes have the top bits 10. "é" is C3 A9: C3 masks to C0 and counts, A9
    // masks to 80 and does not, so the result is 1.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::size_t runs_char_count(const std::vector<TextRun>& runs) {
  std::size_t n = 0;
  for (const TextRun& run : runs) n += char_count(run.text);
  return n;
}

std::string joined_text(const std::vector<TextRun>& runs) {
  std::string text;
  for (const TextRun& run : runs) text += run.text;
  return text;
}

std::vector<TextRun> clone_runs(const std::vector<TextRun>& runs) { return runs; }

std::vector<TextRun> runs_in_range(const std::vector<TextRun>& runs, std::size_t start,
                                   std::size_t end) {
  std::vector<TextRun> out;
  if (start >= end) return out;
  std::size_t p = 0;
  for (const TextRun& run : runs) {
    if (p >= end) break;
    const std::u32string chars = base::utf8_code_points(run.text);
    const std::size_t n = chars.size();
    // p is the position of this run's first character. With runs "abc" and "def" and the range [2,
    // 5), the first run gives lo 2, hi 3 and the piece "c"; the second starts at p 3 and gives lo
    // 3, hi 5 and the piece "de".
    const std::size_t lo = std::max(start, p);
    const std::size_t hi = std::min(p + n, end);
    // False for empty runs and for runs that end at or before start; it also keeps the unsigned hi
    // - lo from wrapping.
    if (lo < hi) {
      TextRun piece = run;
      piece.text = base::utf8_of(std::u32string_view(chars).substr(lo - p, hi - lo));
      out.push_back(std::move(piece));
    }
    p += n;
  }
  return out;
}

std::vector<TextRun> merge_equal_runs(std::vector<TextRun> runs) {
  std::vector<TextRun> out;
  for (TextRun& run : runs) {
    // Skipped before the comparison, so an empty run cannot keep the equal runs on its two sides
    // apart.
    if (run.text.empty()) continue;
    if (!out.empty() && same_style(out.back(), run)) {
      out.back().text += run.text;
    } else {
      out.push_back(std::move(run));
    }
  }
  return out;
}

RunStyle common_run_style(const std::vector<TextRun>& runs, Selection selection,
                          const RunStyle& fallback) {
  const std::vector<TextRun> taken =
      selection ? runs_in_range(runs, selection->start, selection->end) : runs;
  // Reached for a selection that covers no characters as well as for an empty run list.
  if (taken.empty()) return fallback;
  const TextRun& model = taken.front();
  RunStyle style;
  style.bold = std::all_of(taken.begin(), taken.end(), [](const TextRun& r) { return r.bold; });
  style.italic = std::all_of(taken.begin(), taken.end(), [](const TextRun& r) { return r.italic; });
  style.underline =
      std::all_of(taken.begin(), taken.end(), [](const TextRun& r) { return r.underline; });
  // A family or size left unset in the result means either that the runs differ or that they all
  // leave it to the box.
  if (std::all_of(taken.begin(), taken.end(),
                  [&](const TextRun& r) { return same_family(r.family, model.family); }))
    style.family = model.family;
  if (model.size && std::all_of(taken.begin(), taken.end(),
                                [&](const TextRun& r) { return same_size(r.size, model.size); }))
    style.size = model.size;
  return style;
}

std::vector<TextRun> restyle_run_range(const std::vector<TextRun>& runs,
                                       std::optional<FontChoice> family, std::optional<float> size,
                                       Selection selection) {
  const bool whole = !is_selection(selection);
  const std::size_t n = runs_char_count(runs);
  const std::size_t start = whole ? 0 : selection->start;
  // An end beyond n needs no clamping: runs_in_range stops at the last character, and the tail
  // taken from end to n is then empty.
  const std::size_t end = whole ? n : selection->end;
  std::vector<TextRun> middle = runs_in_range(runs, start, end);
  for (TextRun& run : middle) {
    // Asking for size 14 without a selection clears each run's size instead of writing 14 into it.
    if (family) run.family = whole ? std::nullopt : family;
    if (size) run.size = whole ? std::nullopt : size;
  }
  std::vector<TextRun> out = runs_in_range(runs, 0, start);
  append_runs(out, std::move(middle));
  append_runs(out, runs_in_range(runs, end, n));
  return merge_equal_runs(std::move(out));
}

std::vector<TextRun> runs_after_typing(const std::vector<TextRun>& runs, std::string_view typed,
                                       const std::optional<RunStyle>& typing) {
  const std::u32string old_chars = base::utf8_code_points(joined_text(runs));
  const std::u32string new_chars = base::utf8_code_points(typed);
  const std::size_t n = old_chars.size();
  const std::size_t m = new_chars.size();
  std::size_t p = 0;
  while (p < n && p < m && old_chars[p] == new_chars[p]) ++p;
  std::size_t q = 0;
  // The common suffix may not reach into the common prefix. For "aa" becoming "aaa", p is 2 and
  // the limit 0, so one "a" is inserted at the end; without the limit q would reach 2 and m - q -
  // p would wrap.
  const std::size_t q_limit = std::min(n, m) - p;
  while (q < q_limit && old_chars[n - 1 - q] == new_chars[m - 1 - q]) ++q;

  RunStyle style;
  if (typing) {
    style = *typing;
  } else if (p < n - q) {
    // Characters p to n - q were removed. A range of one character lies in a single run, so the
    // common style is exactly that run's style.
    style = common_run_style(runs, CharRange{p, p + 1}, {});
  } else if (auto before = runs_in_range(runs, 0, p); !before.empty()) {
    // runs_in_range returns no empty run, so the last one holds character p - 1. Typing at the
    // very start with nothing removed keeps the default style.
    style = style_of(before.back());
  }
  std::vector<TextRun> out = runs_in_range(runs, 0, p);
  // After a pure deletion this run has no text, and merge_equal_runs drops it.
  out.push_back(
      run_with_style(base::utf8_of(std::u32string_view(new_chars).substr(p, m - q - p)), style));
  append_runs(out, runs_in_range(runs, n - q, n));
  return merge_equal_runs(std::move(out));
}

std::vector<TextRun> toggle_run_flag(const std::vector<TextRun>& runs, CharRange range,
                                     StyleFlag flag) {
  const std::size_t n = runs_char_count(runs);
  std::vector<TextRun> middle = runs_in_range(runs, range.start, range.end);
  // A mixed range is set first and cleared by the next toggle: bold plus plain becomes all bold,
  // then all plain. The lambda copies the run because flag_of needs one it could modify.
  const bool value =
      !std::all_of(middle.begin(), middle.end(), [&](TextRun run) { return flag_of(run, flag); });
  for (TextRun& run : middle) flag_of(run, flag) = value;
  std::vector<TextRun> out = runs_in_range(runs, 0, range.start);
  append_runs(out, std::move(middle));
  append_runs(out, runs_in_range(runs, range.end, n));
  return merge_equal_runs(std::move(out));
}

}  // namespace pdfedit::textbox
