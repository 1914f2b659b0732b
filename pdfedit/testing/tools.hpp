#pragma once

// The independent checkers (qpdf, pdftotext, pdfinfo, mutool, pdftoppm) run on bytes held in
// memory. A checker that cannot read the file fails the test: an empty answer from a reader that
// gave up would otherwise pass every "the word is absent" check.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/testing/temp_dir.hpp"

namespace pdfedit::testing {

struct ToolRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error, in the order written
  bool operator==(const ToolRun&) const = default;
};

// Writes `pdf` to a private temporary file and runs `argv` with every "{}" argument replaced by
// that file's path.
ToolRun run_tool_on(std::span<const std::uint8_t> pdf, std::vector<std::string> argv);

// What an outside program printed; the test fails when the program is missing, dies or exits
// with another code than `accepted`, so that a check of what it did not print cannot pass on
// a program that printed nothing.
std::string program_output(const std::vector<std::string>& argv, int accepted = 0);
// The same for a reader of `pdf`, written as for run_tool_on.
std::string read_with(std::span<const std::uint8_t> pdf, std::vector<std::string> argv,
                      int accepted = 0);

// `qpdf --check`; passes when the exit code is 0 (qpdf gives 3 for warnings).
ToolRun qpdf_check(std::span<const std::uint8_t> pdf);
// Text of pages first..last (1-based; 0 for all) in reading order.
std::string pdftotext(std::span<const std::uint8_t> pdf, int first = 0, int last = 0);
ToolRun pdfinfo(std::span<const std::uint8_t> pdf, std::vector<std::string> extra_args = {});
// One field of pdfinfo's report ("Pages", "Title", ...), trimmed; empty when missing.
std::string pdfinfo_field(const std::string& report, const std::string& field);

enum class Renderer { Mutool, Poppler };

// A page as another reader draws it, with pixels found by PDF user-space points of the page's
// MediaBox (origin bottom left, unturned page).
struct DrawnPage {
  int width = 0, height = 0;
  double dpi = 72;
  double page_height = 0;  // in points
  std::vector<std::uint8_t> rgb;
  std::array<int, 3> at(double x, double y) const;
};

// Page `page` (1-based) drawn at `dpi`; the test fails when the renderer fails. `degrees` turns
// the picture clockwise (mutool only); `at` then no longer follows the page's points.
std::optional<DrawnPage> draw_page(std::span<const std::uint8_t> pdf, int page, Renderer renderer,
                                   double dpi = 72, int degrees = 0);

// Whether `colour` is within `tolerance` of `wanted` in every component.
bool near_colour(const std::array<int, 3>& colour, const std::array<int, 3>& wanted,
                 int tolerance = 24);
// A word pdftotext -bbox finds, its box in points, y down from the top of its page.
struct PdfWord {
  std::string text;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int page = 1;  // from 1
};
std::vector<PdfWord> pdftotext_words(std::span<const std::uint8_t> pdf);
// The first word of exactly this text, on `page` when that is not 0.
std::optional<PdfWord> find_pdf_word(const std::vector<PdfWord>& words, std::string_view text,
                                     int page = 0);

}  // namespace pdfedit::testing
