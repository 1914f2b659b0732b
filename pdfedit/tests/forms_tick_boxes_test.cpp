/*
 * Checks how a tick box is found at a click, either among the text spans of a page
 * (find_text_checkbox_at) or from the lines drawn on it (measure_checkbox_at). The text cases use
 * hand-made spans and two spans read back from a page saved with DejaVu Sans; the drawn cases use
 * one-page PDFs made from a short content stream. The last test compares a clipped MuPDF render
 * with the same part of a full one. Clicks and boxes are in points with y upwards, while render
 * windows are in pixels.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <fstream>
#include <iterator>

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/forms/tick_boxes.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdfedit::forms {
namespace {

text::TextSpan printed_span(const char* text, float x, float y = 500, float advance = 8,
                            float height = 10) {
  // With the defaults a span is 8 wide and 10 high on the baseline 500. A box found in it has its
  // bottom at 498, a fifth of the height below the baseline.
  text::TextSpan s;
  s.text = text;
  s.x = x;
  s.y = y;
  s.advance = advance;
  s.height = height;
  return s;
}

// "\u2610 \u2611" at size 20 in DejaVu Sans, saved by our own writer as a flat text box, and
// read back as the view reads a page: every span of every line.
std::vector<text::TextSpan> boxes_written_in_dejavu_sans() {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  const base::Bytes program{std::istreambuf_iterator<char>(in), {}};
  const auto family = fonts::register_font_family(
      "Tick Box Sans", {fonts::FaceSource{program, 0}, std::nullopt, std::nullopt, std::nullopt});
  // EXPECT records the failure and goes on, and the next line then leaves with no spans. ASSERT
  // cannot be used here, because it returns nothing from a function that must return a value.
  EXPECT_TRUE(family);
  if (!family) return {};
  TextRun boxes;
  boxes.text = "\u2610 \u2611";
  const TextBox box{{boxes}, 20, Embedded{*family}, {0, 0, 0}, TextAlign::Left, 0, true};
  auto saved = save_edited_pdf(base::share(testing::build_pdf({testing::TestPage{}})),
                               testing::pages_in_order(1), {{1, 1, 100, 400, box}}, {});
  EXPECT_TRUE(saved.ok()) << saved.error();
  if (!saved.ok()) return {};
  auto context = mupdf::Context::create();
  auto pdf = mupdf::Document::open(*context, base::share(std::move(*saved)));
  EXPECT_TRUE(pdf.ok());
  if (!pdf.ok()) return {};
  std::vector<text::TextSpan> spans;
  const text::PageTextLayer layer = text::extract_page_text(*pdf, 0);
  for (const text::TextLine& line : text::group_spans_into_lines(layer.spans))
    spans.insert(spans.end(), line.begin(), line.end());
  return spans;
}

// The result refers into `spans`, so the vector must outlive it. When no span matches, the test is
// marked as failed and a static empty span keeps the reference valid.
const text::TextSpan& span_of(const std::vector<text::TextSpan>& spans, const char* text) {
  for (const text::TextSpan& s : spans)
    if (s.text == text) return s;
  ADD_FAILURE() << "no span " << text;
  static const text::TextSpan none;
  return none;
}

// The baseline is at y, so a third of the height above it lies inside the character: a span 8 wide
// and 10 high at 100, 500 gives 104, 503.3.
Point centre_of(const text::TextSpan& s) { return {s.x + s.advance / 2, s.y + s.height / 3}; }

TEST(TickBoxes, printed_boxes_are_found_where_clicked) {
  // The two references below point into this vector, so it has to stay alive and unchanged until
  // the cases are built.
  const std::vector<text::TextSpan> dejavu = boxes_written_in_dejavu_sans();
  const text::TextSpan& empty = span_of(dejavu, "\u2610");
  const text::TextSpan& ticked = span_of(dejavu, "\u2611");
  // DejaVu Sans's own advance for both boxes is 1836 of 2048 units: at size 20 narrower than
  // 1.1 heights, so that is the side.
  const float dejavu_side = 1836.0f / 2048 * 20;
  // 1836 / 2048 * 20 is about 17.93, below the 22 that 1.1 heights of 20 would allow, so no
  // narrowing applies.
  EXPECT_NEAR(empty.advance, dejavu_side, 0.01f);
  EXPECT_NEAR(empty.height, 20, 0.01f);
  EXPECT_NEAR(empty.y, ticked.y, 0.01f);
  EXPECT_GT(ticked.x, empty.x + empty.advance);
  struct Case {
    const char* what;
    // A box may be spread over several spans: three spans of 3 points each, from 100 on, make one
    // box of side 9. Their baselines must agree, and 0.6 points apart is already too much.
    std::vector<text::TextSpan> spans;
    // The reach is wider than the character. For a span from x 100 on baseline 500, a click at 98
    // counts and one at 97.9 does not; 497 counts and 512 does not.
    Point click;
    // The members are the lower left corner, the side and whether it is ticked. A missing value
    // means that the click must find nothing.
    std::optional<PrintedBox> found;
  };
  // For the wide character the side is 1.1 * 10 = 11 and the corner moves in by (14 - 11) / 2 =
  // 1.5, to 101.5. In the case with an earlier pair, the click at 107 lies in the brackets from
  // 100 to 108 and also within 2 points of the character at 108, so the order of preference
  // decides. With two single characters, 107 lies in both 100 to 108 and 106 to 114.
  const std::vector<Case> cases = {
      {"empty box character",
       {printed_span("\u2610", 100)},
       {104, 503},
       PrintedBox{100, 498, 8, false}},
      {"ticked box character",
       {printed_span("\u2611", 100)},
       {104, 503},
       PrintedBox{100, 498, 8, true}},
      {"a wide character is narrowed to 1.1 of its height and centred",
       {printed_span("\u2610", 100, 500, 14)},
       {104, 503},
       PrintedBox{101.5f, 498, 11, false}},
      {"brackets with a space between, in three spans",
       {printed_span("[", 100, 500, 3), printed_span(" ", 103, 500, 3),
        printed_span("]", 106, 500, 3)},
       {104, 503},
       PrintedBox{100, 498, 9, false}},
      {"[x] is ticked",
       {printed_span("[x]", 100, 500, 9)},
       {104, 503},
       PrintedBox{100, 498, 9, true}},
      {"[X] is ticked",
       {printed_span("[X]", 100, 500, 9)},
       {104, 503},
       PrintedBox{100, 498, 9, true}},
      {"round brackets, empty",
       {printed_span("( )", 100, 500, 9)},
       {104, 503},
       PrintedBox{100, 498, 9, false}},
      {"an x in round brackets is no box",
       {printed_span("(x)", 100, 500, 9)},
       {104, 503},
       std::nullopt},
      {"a y in square brackets is no box",
       {printed_span("[y]", 100, 500, 9)},
       {104, 503},
       std::nullopt},
      {"white space alone is no box", {printed_span(" ", 100)}, {104, 503}, std::nullopt},
      {"2 points left of the character still counts",
       {printed_span("\u2610", 100)},
       {98, 503},
       PrintedBox{100, 498, 8, false}},
      {"2.1 points left of the character does not",
       {printed_span("\u2610", 100)},
       {97.9f, 503},
       std::nullopt},
      {"1.2 heights above the baseline does not",
       {printed_span("\u2610", 100)},
       {104, 512},
       std::nullopt},
      {"0.3 heights below the baseline still counts",
       {printed_span("\u2610", 100)},
       {104, 497},
       PrintedBox{100, 498, 8, false}},
      {"spans off the baseline are not joined",
       {printed_span("[", 100, 500, 4), printed_span("]", 104, 500.6f, 4)},
       {104, 503},
       std::nullopt},
      {"a single character wins over an earlier pair",
       {printed_span("[", 100, 500, 4), printed_span("]", 104, 500, 4),
        printed_span("\u2612", 108)},
       {107, 503},
       PrintedBox{108, 498, 8, true}},
      {"of two single characters the earlier wins",
       {printed_span("\u2610", 100), printed_span("\u2611", 106)},
       {107, 503},
       PrintedBox{100, 498, 8, false}},
      {"an empty box written in DejaVu Sans", dejavu, centre_of(empty),
       PrintedBox{empty.x, empty.y - 4, dejavu_side, false}},
      {"a ticked box written in DejaVu Sans", dejavu, centre_of(ticked),
       PrintedBox{ticked.x, ticked.y - 4, dejavu_side, true}},
  };
  for (const Case& c : cases) {
    const std::optional<PrintedBox> found = find_text_checkbox_at(c.spans, c.click);
    // This has to stop the test on a mismatch, because the lines below read both optionals after
    // testing `found` alone.
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.what;
    if (!found) continue;
    // Positions read back from a saved page carry the writer's rounding.
    EXPECT_NEAR(found->x, c.found->x, 0.01f) << c.what;
    EXPECT_NEAR(found->y, c.found->y, 0.01f) << c.what;
    EXPECT_NEAR(found->side, c.found->side, 0.01f) << c.what;
    EXPECT_EQ(found->ticked, c.found->ticked) << c.what;
  }
}

// One page of the given size whose content stream is `content`.
base::SharedBytes drawn_page(const std::string& content, double width = 200, double height = 200) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " " +
                              std::to_string(height) + "] >>"));
  // A PDF stream must be an indirect object; newStream makes it one in `pdf`, and the page holds a
  // reference. The page needs no /Resources, since the content only draws paths.
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
  pdf.addPage(page, false);
  return base::share(testing::write_test_pdf(pdf));
}

// Strokes a rectangle whose lower left corner is at x, y. The line is 0.8 wide and centred on the
// path, so for 100, 100, 10, 10 the ink covers 99.6 to 100.4 on the left and the clear inside is
// 9.2 wide. The closing newline lets two results be joined.
std::string box(double x, double y, double w, double h, const char* colour = "0 G") {
  return std::string(colour) + " 0.8 w " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(w) + " " + std::to_string(h) + " re S\n";
}

TEST(TickBoxes, drawn_boxes_are_measured_from_the_click) {
  // The top edge has gaps where two of its four samples fall (2 and 4 points along).
  const std::string dashed =
      "0 G 0.8 w 100 100 m 100 110 l S 110 100 m 110 110 l S 100 100 m 110 100 l S "
      "100 110 m 101.5 110 l S 102.5 110 m 103.5 110 l S 104.5 110 m 110 110 l S\n";
  struct Case {
    const char* what;
    std::string content;
    // The measuring starts from this point, so it must be clear of ink: 100, 105 lies in the
    // middle of the left line and finds nothing.
    Point click;
    std::optional<Rect> found;
  };
  // The cases sit on both sides of the limits: a stroke of grey 0.5 still counts as an outline and
  // 0.6 does not. The expected 9.6 lies between the clear inside of 9.2 and the outer width of
  // 10.8. The gaps in the dashed edge run from 101.5 to 102.5 and from 103.5 to 104.5, around the
  // samples at 102 and 104.
  const std::vector<Case> cases = {
      {"10 by 10 clicked in its middle",
       box(100, 100, 10, 10),
       {105, 105},
       Rect{100, 100.4f, 9.6f, 9.6f}},
      {"clicked on its outline", box(100, 100, 10, 10), {100, 105}, std::nullopt},
      {"25 by 25 is too large", box(100, 100, 25, 25), {112, 112}, std::nullopt},
      {"20 by 8 is too long", box(100, 100, 20, 8), {110, 104}, std::nullopt},
      {"light grey is not dark", box(100, 100, 10, 10, "0.6 G"), {105, 105}, std::nullopt},
      {"dark grey is", box(100, 100, 10, 10, "0.5 G"), {105, 105}, Rect{100, 100.4f, 9.6f, 9.6f}},
      {"gaps at two samples of an edge", dashed, {105, 105}, std::nullopt},
      {"by the page's corner the search stops at its edge",
       box(2, 2, 10, 10),
       {7, 7},
       Rect{2, 2.4f, 9.6f, 9.6f}},
      {"no box around the click", box(100, 100, 10, 10), {50, 50}, std::nullopt},
      {"a click off the page", box(100, 100, 10, 10), {-30, 105}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<Rect> found = measure_checkbox_at(drawn_page(c.content), 0, c.click);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.what;
    if (!found) continue;
    // The measuring scale is 2.5 pixels a point, so one pixel is 0.4 points; 0.45 allows an edge
    // to be off by one pixel but not by two.
    EXPECT_NEAR(found->x, c.found->x, 0.45) << c.what;
    EXPECT_NEAR(found->y, c.found->y, 0.45) << c.what;
    EXPECT_NEAR(found->width, c.found->width, 0.45) << c.what;
    EXPECT_NEAR(found->height, c.found->height, 0.45) << c.what;
  }
  EXPECT_EQ(measure_checkbox_at(drawn_page(box(100, 100, 10, 10)), 1, {105, 105}), std::nullopt);
}

// The page is 36,000 pixels square at the measuring scale: only the window round the click may
// be drawn, and the answer is the one a small page gives.
TEST(TickBoxes, a_box_on_a_very_large_page_measures_as_on_a_small_one) {
  const Point click{105, 14255};
  const std::optional<Rect> large =
      measure_checkbox_at(drawn_page(box(100, 14250, 10, 10), 14400, 14400), 0, click);
  const std::optional<Rect> small =
      measure_checkbox_at(drawn_page(box(100, 150, 10, 10)), 0, {105, 155});
  ASSERT_TRUE(large && small);
  EXPECT_NEAR(large->x, small->x, 1e-3);
  // The boxes are 14100 points apart, a whole number of pixels at 2.5 a point, so both fall on the
  // pixel grid alike. A float near 14000 only resolves steps of about 0.001, hence the wider
  // tolerance for y.
  EXPECT_NEAR(large->y - 14100, small->y, 1e-2);
  EXPECT_NEAR(large->width, small->width, 1e-3);
  EXPECT_NEAR(large->height, small->height, 1e-3);
}

TEST(TickBoxes, a_clipped_render_is_that_part_of_the_whole_render) {
  auto context = mupdf::Context::create();
  ASSERT_TRUE(context.ok());
  auto pdf =
      mupdf::Document::open(*context, drawn_page(box(100, 100, 10, 10) + box(20, 30, 50, 60)));
  ASSERT_TRUE(pdf.ok());
  mupdf::RenderOptions options;
  options.scale = 2.5f;
  auto whole = pdf->render_page(0, options);
  // The window gives the first column and row and then the end column and row, which are excluded:
  // 300 - 40 = 260 wide and 500 - 300 = 200 high.
  options.clip = mupdf::PixelWindow{40, 300, 300, 500};
  auto part = pdf->render_page(0, options);
  ASSERT_TRUE(whole.ok() && part.ok());
  ASSERT_EQ(part->image.width, 260);
  ASSERT_EQ(part->image.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 260; ++x) {
      for (int k = 0; k < 4; ++k) {
        const auto at = [](const RgbaImage& image, int px, int py, int channel) {
          return image.pixels[(static_cast<std::size_t>(py) * image.width + px) * 4 + channel];
        };
        // ASSERT stops at the first differing channel; otherwise a shifted render could report up
        // to 208,000 failures.
        ASSERT_EQ(at(part->image, x, y, k), at(whole->image, x + 40, y + 300, k)) << x << "," << y;
      }
    }
  }
  // A window partly off the page is cut to it.
  options.clip = mupdf::PixelWindow{-10, 480, 30, 520};
  auto cut = pdf->render_page(0, options);
  ASSERT_TRUE(cut.ok());
  // At scale 2.5 the page is 500 pixels square, so columns -10 to 30 become 0 to 30 and rows 480
  // to 520 become 480 to 500.
  EXPECT_EQ(cut->image.width, 30);
  EXPECT_EQ(cut->image.height, 20);
}

}  // namespace
}  // namespace pdfedit::forms
