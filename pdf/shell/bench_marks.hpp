#pragma once

// Lines for a benchmark that times the window from outside: with CORVEL_PDF_BENCH_MARKS set,
// the first frame shown with page 1's picture prints "page 1 shown" on standard output, and
// every frame shown while a visible page still waits for its picture prints "page blank", every
// frame that shows a page's picture of another zoom stretched over it "page stretched", and the
// first frame after those whose pages all show their own pictures "pages sharp". With
// the value "exit" the window also closes after that first frame. Without the variable nothing
// is printed. Timings only: tests look at what the window draws, not at these lines.
//
// GUI thread only.

namespace pdf::shell {

inline constexpr const char* BENCH_MARKS_VARIABLE = "CORVEL_PDF_BENCH_MARKS";

// Called while a frame is drawn.
void note_first_page_drawn();
void note_blank_page_drawn();
void note_stretched_page_drawn();

// Called after the frame went to the screen; true when the window is to close.
bool report_frame_shown();

}  // namespace pdf::shell
