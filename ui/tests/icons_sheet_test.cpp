// Draws the whole icon set into build/<dir>/icons/ as SVG and, when
// ImageMagick is at hand, as PNG: a labelled grid at 24 px with each icon
// repeated at 16 px, and (with CORVEL_ICON_REVIEW set) larger review pages.
// A person looks at these.
#include "ui/icons.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// POSIX leaves it to the program to declare this; it is passed on so that the child process runs
// with the same environment.
extern char** environ;

namespace ui {
namespace {

// ImU32 is read with red in the lowest byte and alpha in the highest. CSS wants alpha from 0 to 1,
// so sheet_ink becomes "rgba(40,40,48,1.000)".
std::string rgba(ImU32 c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "rgba(%u,%u,%u,%.3f)", c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff,
                ((c >> 24) & 0xff) / 255.0);
  return buf;
}

// Turns each painter call into one SVG element, appended in call order, so later shapes cover
// earlier ones. The text is only a fragment until write_sheet puts the root element around it.
class SvgPainter final : public IconPainter {
 public:
  // Public because write_sheet reads it and the review pages add their own background squares to
  // it.
  std::ostringstream out;
  void fill_convex(std::span<const ImVec2> points, ImU32 colour) override {
    out << "<polygon style=\"stroke:none;fill:" << rgba(colour) << "\" points=\"" << list(points)
        << "\"/>\n";
  }
  void stroke(std::span<const ImVec2> points, bool closed, float width, ImU32 colour) override {
    // A polygon joins its last point to the first, a polyline does not. No line caps are set, as
    // round ends arrive as separate circles.
    out << "<" << (closed ? "polygon" : "polyline") << " style=\"fill:none;stroke-linejoin:round;"
        << "stroke-width:" << width << ";stroke:" << rgba(colour) << "\" points=\"" << list(points)
        << "\"/>\n";
  }
  void fill_circle(ImVec2 centre, float radius, ImU32 colour) override {
    out << "<circle style=\"stroke:none;fill:" << rgba(colour) << "\" cx=\"" << centre.x
        << "\" cy=\"" << centre.y << "\" r=\"" << radius << "\"/>\n";
  }
  void label(float x, float y, float size, std::string_view text) {
    // In SVG, y is the baseline of the text, not its top. The text goes into the markup as it is,
    // so it must hold no markup characters; the icon names are plain letters.
    out << "<text x=\"" << x << "\" y=\"" << y << "\" font-family=\"Liberation Sans\" font-size=\""
        << size << "\" fill=\"rgb(60,60,60)\">" << text << "</text>\n";
  }

 private:
  static std::string list(std::span<const ImVec2> points) {
    std::ostringstream s;
    for (ImVec2 p : points) s << p.x << ',' << p.y << ' ';
    return s.str();
  }
};

constexpr ImU32 sheet_ink = IM_COL32(40, 40, 48, 255);

void write_sheet(const std::filesystem::path& svg, SvgPainter& painter, int width, int height) {
  std::ofstream file(svg);
  // The white rectangle comes first so that everything painted lies on top of it.
  file << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
       << "\"><rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
       << painter.out.str() << "</svg>\n";
}

void to_png(const std::filesystem::path& svg) {
  // replace_extension changes the path it is called on, hence the temporary copy. Both strings
  // must outlive the spawn, because argv points into them.
  std::string in = svg.string(), out = std::filesystem::path(svg).replace_extension(".png");
  const char* argv[] = {"convert", in.c_str(), out.c_str(), nullptr};
  pid_t pid = 0;
  // The PNG is optional: if the program cannot be started, the SVG stays as the only result.
  if (posix_spawnp(&pid, "convert", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return;
  int status = 0;
  // Waits so that the image is finished and no zombie process remains; the exit status does not
  // affect the test.
  waitpid(pid, &status, 0);
}

TEST(IconSheet, writes_every_icon_in_a_labelled_grid) {
  std::filesystem::path dir = std::filesystem::path(CORVEL_BUILD_DIR) / "icons";
  std::filesystem::create_directories(dir);
  auto table = icon_table();

  // The overview: 24 px with the 16 px icon beside it, caller's colours on
  // the left half of each cell, accents on the right.
  constexpr int columns = 6, cell_w = 200, cell_h = 34;
  // Rounds up so that a partly filled last row counts: 7 icons give (7 + 5) / 6 = 2 rows.
  int rows = static_cast<int>((table.size() + columns - 1) / columns);
  SvgPainter sheet;
  for (size_t i = 0; i < table.size(); ++i) {
    // Icon 7 falls in column 1 and row 1, so x = 200 + 6 and y = 34 + 5.
    float x = static_cast<float>(i % columns * cell_w + 6),
          y = static_cast<float>(i / columns * cell_h + 5);
    paint_icon(sheet, {x, y}, {x + 24, y + 24}, table[i].name, sheet_ink, false);
    paint_icon(sheet, {x + 28, y}, {x + 52, y + 24}, table[i].name, sheet_ink, true);
    // The offset of 4 centres the 16 px icon on the 24 px ones beside it.
    paint_icon(sheet, {x + 56, y + 4}, {x + 72, y + 20}, table[i].name, sheet_ink, true);
    sheet.label(x + 76, y + 16, 10, table[i].name);
  }
  write_sheet(dir / "icon_sheet.svg", sheet, columns * cell_w, rows * cell_h);
  to_png(dir / "icon_sheet.svg");
  EXPECT_TRUE(std::filesystem::exists(dir / "icon_sheet.svg"));

  // Review pages, 60 icons each at 48 px, when asked for: they take a while.
  if (!std::getenv("CORVEL_ICON_REVIEW")) return;
  constexpr int per_page = 60, page_columns = 6, big_w = 170, big_h = 76;
  for (size_t first = 0; first < table.size(); first += per_page) {
    SvgPainter page;
    // The last page stops at the end of the table when fewer than 60 icons remain.
    for (size_t i = first; i < std::min(table.size(), first + per_page); ++i) {
      size_t n = i - first;
      float x = static_cast<float>(n % page_columns * big_w + 8),
            y = static_cast<float>(n / page_columns * big_h + 6);
      // Drawn before the icon, the tinted square shows the exact box the icon was given.
      page.out << "<rect x=\"" << x << "\" y=\"" << y
               << "\" width=\"48\" height=\"48\" style=\"stroke:none;fill:rgb(238,238,245)\"/>\n";
      paint_icon(page, {x, y}, {x + 48, y + 48}, table[i].name, sheet_ink, true);
      // Offsets of 12 and 16 centre the 24 px and 16 px copies on the 48 px one.
      paint_icon(page, {x + 56, y + 12}, {x + 80, y + 36}, table[i].name, sheet_ink, false);
      paint_icon(page, {x + 88, y + 16}, {x + 104, y + 32}, table[i].name, sheet_ink, false);
      page.label(x, y + 64, 12, table[i].name);
    }
    auto name = dir / ("icon_review_" + std::to_string(first / per_page + 1) + ".svg");
    // Each page gets the full height of 10 rows, 760 px, even when the last one is not filled.
    write_sheet(name, page, page_columns * big_w, per_page / page_columns * big_h);
    to_png(name);
  }
}

}  // namespace
}  // namespace ui
