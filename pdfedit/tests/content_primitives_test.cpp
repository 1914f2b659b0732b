/*
 * Checks the building blocks of page content: number text, operator lines, and the points of
 * arrowheads and clouds. The first tests compare each piece with exact text or coordinates. The
 * last one joins them all: every_primitive writes one content stream, single_page_pdf wraps it in
 * a minimal document, and qpdf and mutool must both accept the result.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>

#include "pdfedit/content/primitives.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::content {
namespace {

TEST(FmtPdfNumber, two_decimals_without_trailing_zeros_or_negative_zero) {
  struct Case {
    float value;
    std::string text;
  };
  // Small negatives such as -0.004 round to zero and must lose their sign as well. PDF has no
  // notation for NaN or infinity, so these come out as 0 and the stream stays readable.
  const Case cases[] = {
      {12, "12"},
      {12.5f, "12.5"},
      {100, "100"},
      {0.004f, "0"},
      {-0.004f, "0"},
      {-3.1f, "-3.1"},
      {0, "0"},
      {-0.001f, "0"},
      {2.50f, "2.5"},
      {3.999f, "4"},
      {1000, "1000"},
      {0.1f, "0.1"},
      {-0.0f, "0"},
      {10.25f, "10.25"},
      {-250.75f, "-250.75"},
      {0.125f, "0.12"},  // an exact half goes to the even digit, as printf rounds
      {0.375f, "0.38"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
      {std::numeric_limits<float>::infinity(), "0"},
      {-std::numeric_limits<float>::infinity(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(fmt_pdf_number(c.value), c.text) << c.value;
}

TEST(ContentWriters, append_operator_lines_in_the_fixed_templates) {
  std::string out;
  // The last argument becomes the operand of J, the line cap style, where 1 is round.
  write_stroked_line(out, 10, 20, 30, 20, 1.5f, {0, 0, 0}, 1);
  EXPECT_EQ(out, "0 0 0 RG\n1.5 w 1 J 10 20 m 30 20 l S\n");
  out.clear();
  write_filled_rect(out, 10.25f, 5, 2, 3, {1, 1, 1});
  EXPECT_EQ(out, "1 1 1 rg\n10.25 5 2 3 re f\n");
  out.clear();
  // Two writers run without a clear between them, which shows that they append to the string
  // instead of replacing it. 0.126 rounds up to 0.13.
  write_fill_color(out, {0.5f, 0.25f, 0.126f});
  write_stroke_color(out, {1, 0, 0});
  EXPECT_EQ(out, "0.5 0.25 0.13 rg\n1 0 0 RG\n");
  out.clear();
  // Four curves start at the leftmost point and pass over the top. Control points lie about 0.5523
  // of a radius from the axis points: 10 gives 5.52, hence 55.52, and 20 gives 11.05, hence 88.95.
  // The writer ends with S, so colour and width have to be set before the call.
  write_ellipse_path(out, 100, 50, 20, 10);
  EXPECT_EQ(out,
            "80 50 m 80 55.52 88.95 60 100 60 c 111.05 60 120 55.52 120 50 c "
            "120 44.48 111.05 40 100 40 c 88.95 40 80 44.48 80 50 c S\n");
}

TEST(ArrowheadPoints, head_length_follows_the_line_width_and_length) {
  // A line of no length has no direction, so both corners fall on its start point.
  const auto same = arrowhead_points(5, 7, 0, 0, 2);
  ASSERT_GE(same.size(), 2u);
  EXPECT_EQ(same[0], (Point{5, 7}));
  EXPECT_EQ(same[1], (Point{5, 7}));
  struct Case {
    float length;
    float width;
    float head;
  };
  // At width 2 the head is 10 long on a line of 200 but only 4 on a line of 10, so short lines get
  // shorter heads. For the first case the corners stand at x = 200 - 9.01 = 190.99 and y = -4.34
  // and 4.34.
  for (const Case c : {Case{200, 2, 10}, Case{10, 2, 4}, Case{100, 1, 8}}) {
    const auto corners = arrowhead_points(0, 0, c.length, 0, c.width);
    // Along the line the corners stand h·cos(π/7) behind the tip, h·sin(π/7) to each side.
    EXPECT_NEAR(corners[0].x, c.length - c.head * 0.90096885f, 1e-4f) << c.length;
    EXPECT_NEAR(corners[0].y, -c.head * 0.43388376f, 1e-4f) << c.length;
    EXPECT_NEAR(corners[1].y, c.head * 0.43388376f, 1e-4f) << c.length;
  }
}

TEST(CloudPath, bumps_of_about_twelve_units_on_each_side) {
  const CloudPath cloud = cloud_path(10, 20, 60, 30);
  EXPECT_EQ(cloud.start, (Point{10, 20}));
  // A side of 60 holds 60 / 12 = 5 bumps; a side of 30 gives 2.5, which counts as 3.
  ASSERT_EQ(cloud.segments.size(), 32u);  // (5 + 3 + 5 + 3) bumps, two curves each
  EXPECT_EQ(cloud.segments.back().end, cloud.start);
  // The first bump peaks below the bottom side by its radius, 6.
  EXPECT_FLOAT_EQ(cloud.segments[0].end.x, 16);
  EXPECT_FLOAT_EQ(cloud.segments[0].end.y, 14);
  // Even a side of zero length keeps one bump, so four sides of two curves make 8. The bump on the
  // empty bottom side has radius 0 and ends where it began.
  EXPECT_EQ(cloud_path(0, 0, 0, 5).segments.size(), 8u);
  const CloudPath flat = cloud_path(0, 0, 0, 5);
  ASSERT_GE(flat.segments.size(), 1u);
  EXPECT_EQ(flat.segments[0].end, (Point{0, 0}));
}

// Operators of a page that uses every writer, with numbers that do not round evenly.
std::string every_primitive() {
  // Each shape sits between its own q and Q, so its colours and line width don't carry over to the
  // next.
  std::string out;
  out += "q\n";
  write_filled_rect(out, 36.333f, 700.1234f, 120.5555f, 40.9999f, {0.9f, 0.95f, 1 / 3.0f});
  out += "Q\nq\n";
  write_stroked_line(out, 36.1f, 680.07f, 300.456f, 650.333f, 1.255f, {0.2f, 0.4f, 0.6f}, 0);
  out += "Q\nq\n";
  write_stroke_color(out, {1, 0, 0});
  out += fmt_pdf_number(2.3333f) + " w\n";
  write_ellipse_path(out, 300.7f, 500.3f, 80.123f, 33.333f);
  out += "Q\nq\n";
  const float x = 60, y = 400, dx = 180.77f, dy = -60.129f, width = 2.5f;
  // The line writer takes an end point, while arrowhead_points takes the offset from the start;
  // hence x + dx here and plain dx below.
  write_stroked_line(out, x, y, x + dx, y + dy, width, {0, 0.5f, 0}, 1);
  const auto head = arrowhead_points(x, y, dx, dy, width);
  // The line set only the stroke colour, and f paints with the fill colour, so the head needs its
  // own.
  write_fill_color(out, {0, 0.5f, 0});
  out += fmt_pdf_number(x + dx) + " " + fmt_pdf_number(y + dy) + " m " + fmt_pdf_number(head[0].x) +
         " " + fmt_pdf_number(head[0].y) + " l " + fmt_pdf_number(head[1].x) + " " +
         fmt_pdf_number(head[1].y) + " l h f\n";
  out += "Q\nq\n";
  const CloudPath cloud = cloud_path(320.321f, 250.987f, 170.4f, 90.77f);
  write_stroke_color(out, {0.5f, 0, 0.5f});
  // cloud_path returns points only, so width, starting point, curves and the final S are all
  // written here, unlike for the ellipse.
  out += "1 w\n" + fmt_pdf_number(cloud.start.x) + " " + fmt_pdf_number(cloud.start.y) + " m\n";
  for (const CubicSegment& s : cloud.segments) {
    out += fmt_pdf_number(s.c1.x) + " " + fmt_pdf_number(s.c1.y) + " " + fmt_pdf_number(s.c2.x) +
           " " + fmt_pdf_number(s.c2.y) + " " + fmt_pdf_number(s.end.x) + " " +
           fmt_pdf_number(s.end.y) + " c\n";
  }
  out += "S\nQ\n";
  return out;
}

// Objects are numbered by their place in the list, which the references 2 0 R to 4 0 R rely on.
// The content must end with a line feed, because endstream follows it directly; /Length counts
// that line feed too.
base::Bytes single_page_pdf(const std::string& content) {
  return pdfedit::testing::file_of_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  });
}

TEST(ContentWriters, a_page_drawn_with_every_primitive_checks_and_renders) {
  const std::string content = every_primitive();
  EXPECT_EQ(content.find("nan"), std::string::npos);
  EXPECT_EQ(content.find("inf"), std::string::npos);
  // A third decimal anywhere would mean that some number bypassed the two-decimal format.
  EXPECT_FALSE(std::regex_search(content, std::regex("[0-9]\\.[0-9]{3}"))) << content;
  // Stepping past each line feed found keeps the search from finding the same one again.
  for (std::size_t at = 0; (at = content.find('\n', at)) != std::string::npos; ++at) {
    EXPECT_NE(content[at == 0 ? 0 : at - 1], ' ') << "trailing blank before line feed";
  }

  const base::Bytes pdf = single_page_pdf(content);
  const auto check = testing::qpdf_check(pdf);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const base::testing::TempDir dir("corvel-content-primitives");
  const auto image = dir / "page.png";
  const auto render =
      testing::run_tool_on(pdf, {"mutool", "draw", "-q", "-o", image.string(), "{}"});
  EXPECT_EQ(render.exit_code, 0) << render.output;
  // This machine's renderer is built without colour management and says so on every run.
  std::string complaints = std::regex_replace(render.output, std::regex(".*ICC support.*\n?"), "");
  // The renderer can report trouble with the content and still exit with 0, so its output is
  // searched as well.
  EXPECT_EQ(complaints.find("error"), std::string::npos) << render.output;
  EXPECT_EQ(complaints.find("warning"), std::string::npos) << render.output;
  EXPECT_GT(std::filesystem::file_size(image), 1000u);
}

}  // namespace
}  // namespace pdfedit::content
