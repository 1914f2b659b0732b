/*
 * Prints lines to stdout that tell a benchmark what each frame showed, when the environment
 * variable asks for it. The note functions set flags while a frame is drawn; report_frame_shown,
 * called once after it, prints them, clears them and says whether to close.
 */
#include "pdf/shell/bench_marks.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pdf::shell {
namespace {

enum class Marks { off, print, exit_after_first };

Marks marks() {
  // Read once, at the first call; later changes to the variable have no effect. Unset or empty
  // means off.
  static const Marks chosen = [] {
    const char* value = std::getenv(BENCH_MARKS_VARIABLE);
    if (!value || !*value) return Marks::off;
    return std::strcmp(value, "exit") == 0 ? Marks::exit_after_first : Marks::print;
  }();
  return chosen;
}

struct FrameMarks {
  bool first_page_drawn = false;
  bool first_page_reported = false;
  bool blank_drawn = false;
  bool stretched_drawn = false;
  bool settling = false;  // a page was shown stretched and none sharp since
};

FrameMarks& frame_marks() {
  static FrameMarks state;
  return state;
}

}  // namespace

void note_first_page_drawn() {
  if (marks() != Marks::off) frame_marks().first_page_drawn = true;
}

void note_blank_page_drawn() {
  if (marks() != Marks::off) frame_marks().blank_drawn = true;
}

void note_stretched_page_drawn() {
  if (marks() != Marks::off) frame_marks().stretched_drawn = true;
}

bool report_frame_shown() {
  if (marks() == Marks::off) return false;
  FrameMarks& state = frame_marks();
  bool close = false;
  if (state.first_page_drawn && !state.first_page_reported) {
    state.first_page_reported = true;
    std::fputs("page 1 shown\n", stdout);
    close = marks() == Marks::exit_after_first;
  }
  if (state.blank_drawn) std::fputs("page blank\n", stdout);
  if (state.stretched_drawn) {
    std::fputs("page stretched\n", stdout);
    // Stays set across frames: stretched, then blank, then neither prints "pages sharp" only on
    // the third.
    state.settling = true;
  } else if (state.settling && !state.blank_drawn) {
    std::fputs("pages sharp\n", stdout);
    state.settling = false;
  }
  std::fflush(stdout);
  state.first_page_drawn = false;
  state.blank_drawn = false;
  state.stretched_drawn = false;
  return close;
}

}  // namespace pdf::shell
