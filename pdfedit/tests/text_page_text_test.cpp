/*
 * Checks how text is read off a page: which spans come out, where they stand, and how they group
 * into lines in reading order. The PDF tests build or load bytes, pass them through open(), and
 * give the document to extract_page_text, whose spans then go through group_spans_into_lines and
 * line_text. Two tests hold the result against the structured text that mutool prints for the same
 * bytes. The last tests need no PDF: they feed font names or hand-placed spans straight to the
 * functions.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "base/utf8.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/forms/tick_boxes.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::text {
namespace {

// Letters of "مرحبا بالعالم" on ASCII codes of a Helvetica with a ToUnicode map.
constexpr const char* kArabicMap =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n"
    "8 beginbfchar <20> <0020> <61> <0627> <62> <0628> <65> <0639> <68> <062D> <6C> <0644>\n"
    "<6D> <0645> <72> <0631> endbfchar\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Helvetica widths of the codes above, in thousandths of the em.
float helvetica_width(char c) {
  // The default is the real width of a, b, e and h. A code added to the map above gets 556 too, so
  // its own width has to be added here if it differs, or the glyphs placed with it drift apart or
  // overlap.
  switch (c) {
    case ' ':
      return 278;
    case 'm':
      return 833;
    case 'r':
      return 333;
    case 'l':
      return 222;
    default:
      return 556;
  }
}

// One page per content stream, with /F1 Helvetica, /F2 the Arabic map and /F3 an embedded,
// subset-tagged DejaVu Sans.
base::Bytes pdf_of(const std::vector<std::string>& contents) {
  // The three fonts are made once as indirect objects and shared by the pages, so a test picks a
  // font by name in its content stream and needs no resources of its own.
  QPDF pdf;
  pdf.emptyPDF();
  auto helvetica = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  auto arabic = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  // This map is the one difference between /F2 and /F1. The content stream holds plain ASCII, and
  // the map turns, for example, "mrhba" into meem, reh, hah, beh and alef.
  arabic.replaceKey("/ToUnicode", pdf.newStream(kArabicMap));
  // The font is read from the system, so the tests that call this function need DejaVu Sans
  // installed at this path.
  const base::Bytes program =
      testing::read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  // The complete font program is embedded; the ABCDEF+ tag stands only in the names, which is
  // enough to test how a subset tag is handled.
  auto file = pdf.newStream(std::string(program.begin(), program.end()));
  auto descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /FontName /ABCDEF+DejaVuSans /Flags 32 /FontBBox [0 -240 1000 "
      "930] /ItalicAngle 0 /Ascent 930 /Descent -240 /CapHeight 730 /StemV 80 >>"));
  descriptor.replaceKey("/FontFile2", file);
  std::string widths = "[";
  // DejaVu Sans's own advances for the letters the tests show.
  const std::map<char, int> own = {{'D', 770}, {'e', 615}, {'j', 278},
                                   {'a', 613}, {'v', 592}, {'u', 634}};
  // /Widths is read by position, starting at /FirstChar, so it needs one entry for each code from
  // 32 to 126, 95 in all. Changing this range means changing /FirstChar and /LastChar with it.
  for (int c = 32; c <= 126; ++c) {
    auto found = own.find(static_cast<char>(c));
    // Letters missing from the table above get 600, which need not match the font's own advance. A
    // test that shows another /F3 letter and checks its position should add it there.
    widths += " " + std::to_string(found == own.end() ? 600 : found->second);
  }
  auto dejavu = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans /FirstChar 32 /LastChar "
      "126 /Encoding /WinAnsiEncoding /Widths " +
      widths + "] >>"));
  dejavu.replaceKey("/FontDescriptor", descriptor);
  QPDFPageDocumentHelper pages(pdf);
  for (const std::string& content : contents) {
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", helvetica);
    fonts.replaceKey("/F2", arabic);
    fonts.replaceKey("/F3", dejavu);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    // The false appends the page at the end, so a page's index is the index of its stream in
    // contents.
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return testing::write_test_pdf(pdf);
}

// Members are destroyed in reverse order, so the document goes before the context it was opened
// with. Swapping the two fields would turn that round.
struct Opened {
  mupdf::Context context;
  // Optional because the context has to be in its final place before a document can be opened on
  // it.
  std::optional<mupdf::Document> document;
};

std::unique_ptr<Opened> open(const base::Bytes& bytes) {
  auto context = mupdf::Context::create();
  EXPECT_TRUE(context.ok());
  // The context moves into the heap object first and the document is opened on it there, so its
  // address stays the same when the pointer is handed to the caller.
  auto opened = std::make_unique<Opened>(Opened{std::move(context).value(), std::nullopt});
  auto document = mupdf::Document::open(opened->context, base::share(base::Bytes(bytes)));
  EXPECT_TRUE(document.ok());
  opened->document.emplace(std::move(document).value());
  return opened;
}

// Joins the texts in span order and adds no spaces, so for one-letter spans an offset in the
// result is also the index of the span.
std::string joined(const std::vector<TextSpan>& spans) {
  std::string text;
  for (const TextSpan& s : spans) text += s.text;
  return text;
}

// Tr picks how text is painted: 0 fills, 1 strokes, 2 does both. World is drawn twice at one
// place, filled and then stroked. The line width and the mode outlive ET, so the 0.5 still holds
// for World and each text block sets its own mode. The cm matrix turns Up a quarter to the left
// about (300, 300).
const std::string kStyles =
    "0.5 w BT /F1 10 Tf 2 Tr 100 700 Td (Hello) Tj ET\n"
    "BT /F1 10 Tf 0 Tr 100 650 Td (World) Tj ET\n"
    "BT /F1 10 Tf 1 Tr 100 650 Td (World) Tj ET\n"
    "q 0 1 -1 0 300 300 cm BT /F1 10 Tf 0 Tr 0 0 Td (Up) Tj ET Q\n"
    "10 10 20 20 re 40 10 20 20 re 70 10 20 20 re f\n"
    "BT /F3 12 Tf 0 Tr 100 600 Td (Dejavu) Tj ET\n";

TEST(PageText, strokes_turned_text_paths_and_embedded_face) {
  const base::Bytes bytes = pdf_of({kStyles});
  auto pdf = open(bytes);
  const PageTextLayer layer = extract_page_text(*pdf->document, 0);
  // World comes out once although it is drawn twice: the stroked copy falls on the filled one and
  // adds no spans. The indices below rest on this: Hello 0 to 4, World 5 to 9, Up 10 and 11,
  // Dejavu 12 to 17.
  ASSERT_EQ(joined(layer.spans), "HelloWorldUpDejavu");
  // Hello is filled and stroked by one operator, World by two drawings. Both must end with the
  // line width on their spans.
  for (std::size_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(layer.spans[i].stroke_width.has_value()) << i;
    EXPECT_FLOAT_EQ(*layer.spans[i].stroke_width, 0.5f);
  }
  // Up and Dejavu are filled without a stroke, so they carry no width even though 0.5 is still set
  // in the graphics state.
  for (std::size_t i = 10; i < layer.spans.size(); ++i) EXPECT_FALSE(layer.spans[i].stroke_width);
  EXPECT_NEAR(layer.spans[10].angle, 90.0f, 0.01f);
  // The height is measured across the text's own baseline, so the quarter turn leaves it at the
  // font size of 10.
  EXPECT_NEAR(layer.spans[10].height, 10.0f, 0.01f);
  // One f paints a path of three re operators, and it still gives three rectangles.
  EXPECT_EQ(layer.rects.size(), 3u);
  ASSERT_GE(layer.rects.size(), 2u);
  // The operator takes a corner and a size, while Bounds holds two corners: 40 10 20 20 becomes
  // 40, 10, 60, 30.
  EXPECT_EQ(layer.rects[1], (Bounds{40, 10, 60, 30}));

  const TextSpan& d = layer.spans[12];
  ASSERT_TRUE(d.source_font);
  // The name comes without its subset tag.
  EXPECT_EQ(d.source_font->name, "DejaVuSans");
  EXPECT_TRUE(d.source_font->program.has_value());
  // The font class is a separate answer from the embedded program: DejaVu Sans is classed with
  // Helvetica while source_font still holds the real face.
  EXPECT_TRUE(std::holds_alternative<Helvetica>(d.font));
  // 770 thousandths of the em at 12 pt is 9.24.
  EXPECT_NEAR(d.advance, 9.24f, 0.01f);
  {
    // glyph_ids is read under the font's own lock. The inner block lets go of it before the checks
    // that follow.
    std::lock_guard<std::mutex> held(d.source_font->lock);
    EXPECT_TRUE(d.source_font->glyph_ids.contains(U'D'));
  }
  EXPECT_EQ(layer.spans[13].source_font, d.source_font);
  // The glyphs' outlines from the font: a capital's top, a j's tail below the baseline.
  EXPECT_NEAR(d.ink_top, 0.729f, 0.01f);
  // ink_top and ink_bottom are fractions of the font size, and ink_bottom counts downwards as
  // positive: 0 for the D that stands on the baseline, more than 0.15 for the j.
  EXPECT_NEAR(d.ink_bottom, 0.0f, 0.01f);
  EXPECT_GT(layer.spans[14].ink_bottom, 0.15f);
  // Across, in points at 12: the j's tail starts 37/2048 em left of its origin, and the D's
  // outline ends short of its advance.
  EXPECT_NEAR(layer.spans[14].ink_left, 37.0f / 2048 * 12, 0.05f);
  // ink_left counts to the left of the origin as positive, so the j gives about 0.22 pt and the D,
  // which does not reach past its origin, gives 0.
  EXPECT_NEAR(d.ink_left, 0.0f, 0.01f);
  // ink_right is measured from the origin in points: 1456/2048 of 12 is 8.53, against an advance
  // of 9.24.
  EXPECT_NEAR(d.ink_right, 1456.0f / 2048 * 12, 0.05f);

  const std::vector<TextLine> lines = group_spans_into_lines(layer.spans);
  std::vector<std::string> texts;
  for (const TextLine& line : lines) texts.push_back(line_text(line));
  EXPECT_EQ(texts, (std::vector<std::string>{"Hello", "World", "Up", "Dejavu"}));

  // Every origin where MuPDF's own text device puts it (its y runs down the page).
  const testing::ToolRun stext =
      testing::run_tool_on(bytes, {"mutool", "draw", "-q", "-F", "stext", "-o", "-", "{}", "1"});
  ASSERT_EQ(stext.exit_code, 0) << stext.output;
  // Matches x and y standing side by side with one number in each. An attribute that lists several
  // numbers, such as a bounding box, does not fit the pattern.
  const std::regex origin(R"re(x="([-0-9.]+)" y="([-0-9.]+)")re");
  std::vector<std::pair<float, float>> theirs;
  for (auto it = std::sregex_iterator(stext.output.begin(), stext.output.end(), origin);
       it != std::sregex_iterator(); ++it) {
    // Subtracting from the page height of 792 turns y measured down the page into PDF's y, which
    // runs up.
    theirs.emplace_back(std::stof((*it)[1]), 792 - std::stof((*it)[2]));
  }
  // MuPDF's device keeps both the fill and the stroke of World.
  ASSERT_EQ(theirs.size(), layer.spans.size() + 5);
  // i walks mutool's characters and k walks our spans, which lack the second World.
  std::size_t k = 0;
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    // Entries 10 to 14 are the stroked World. They are passed over without moving k, so entry 15,
    // the U of Up, meets span 10.
    if (i >= 10 && i < 15) continue;
    EXPECT_NEAR(layer.spans[k].x, theirs[i].first, 0.01f) << i;
    EXPECT_NEAR(layer.spans[k].y, theirs[i].second, 0.01f) << i;
    ++k;
  }
}

// A page of two Type 3 box characters, "a" read as U+2610, each a full em wide at 14 pt: one
// font on the usual 1000-unit grid, one on a 100-unit grid, and a third whose /Widths make the
// glyph half an em.
base::Bytes type3_boxes_pdf() {
  QPDF pdf;
  pdf.emptyPDF();
  // units is the side of the glyph's grid, scale its inverse for /FontMatrix, and width the
  // advance in grid units. The first two have to change together, or the box no longer measures
  // one em.
  auto box_font = [&](const std::string& units, const std::string& scale,
                      const std::string& width) {
    // The square is drawn units wide whatever width says, so a smaller width shortens the advance
    // and leaves the drawing as it was.
    auto glyph = pdf.newStream(width + " 0 0 0 " + units + " " + units + " d1 0 0 " + units + " " +
                               units + " re S");
    // /Differences puts the glyph on code 97, the letter a. /FirstChar and /LastChar are both 97,
    // so /Widths has a single entry.
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 " + units + " " + units + "] /FontMatrix [" +
        scale + " 0 0 " + scale +
        " 0 0] /Encoding << /Type /Encoding /Differences [97 /box] >> /FirstChar 97 /LastChar 97 "
        "/Widths [" +
        width + "] /Resources << >> >>"));
    auto procs = QPDFObjectHandle::newDictionary();
    procs.replaceKey("/box", glyph);
    font.replaceKey("/CharProcs", procs);
    // The content stream shows a plain "a". This map is what makes it read as U+2610.
    font.replaceKey("/ToUnicode",
                    pdf.newStream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                  "/CMapName /B def 1 begincodespacerange <00> <FF> "
                                  "endcodespacerange 1 beginbfchar <61> <2610> endbfchar endcmap "
                                  "CMapName currentdict /CMap defineresource pop end end\n"));
    return font;
  };
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/T1", box_font("1000", "0.001", "1000"));
  fonts.replaceKey("/T2", box_font("100", "0.01", "100"));
  // Here the advance is 500 * 0.001 * 14 = 7 pt, while the box is still drawn 14 pt wide.
  fonts.replaceKey("/T3", box_font("1000", "0.001", "500"));
  auto resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", pdf.newStream("BT /T1 14 Tf 100 700 Td (a) Tj ET\n"
                                             "BT /T2 14 Tf 200 700 Td (a) Tj ET\n"
                                             "BT /T3 14 Tf 300 700 Td (a) Tj ET\n"));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  return testing::write_test_pdf(pdf);
}

TEST(PageText, type3_glyphs_are_as_wide_as_their_widths_and_font_matrix) {
  auto pdf = open(type3_boxes_pdf());
  const PageTextLayer layer = extract_page_text(*pdf->document, 0);
  ASSERT_EQ(layer.spans.size(), 3u);
  // Width times matrix scale times font size: 1000 * 0.001 * 14, 100 * 0.01 * 14 and 500 * 0.001 *
  // 14. Taking the grid as 1000 units for each font would make the second one 1.4.
  const float widths[] = {14, 14, 7};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layer.spans[i].text, "\u2610");
    EXPECT_NEAR(layer.spans[i].advance, widths[i], 0.01f);
    EXPECT_NEAR(layer.spans[i].height, 14, 0.01f);
  }
  // The printed box is measured as drawn: 14 pt from its left edge, not half of it.
  const auto box = forms::find_text_checkbox_at(layer.spans, {207, 707});
  ASSERT_TRUE(box);
  // The point asked for, (207, 707), is the middle of the /T2 box, which runs from 200 to 214
  // across and from 700 to 714 up.
  EXPECT_NEAR(box->x, 200, 0.01f);
  EXPECT_NEAR(box->side, 14, 0.01f);
}

TEST(PageText, index_past_the_last_page_gives_an_empty_layer) {
  auto pdf = open(pdf_of({kStyles}));
  // The PDF has one page, index 0, so 1 is the first index past the end. The answer is an empty
  // layer, not a failure.
  const PageTextLayer layer = extract_page_text(*pdf->document, 1);
  EXPECT_TRUE(layer.spans.empty());
  EXPECT_TRUE(layer.rects.empty());
}

// Drawn left to right in visual order, as office programs export, and right to left glyph by
// glyph; both read in logical order and are found as one word.
TEST(PageText, arabic_reads_in_logical_order_however_it_is_drawn) {
  const std::string logical = "mrhba balealm";
  // Reversing bytes also reverses the letters because each one is a single ASCII code. The Arabic
  // text itself could not be turned round this way.
  const std::string visual(logical.rbegin(), logical.rend());
  std::string right_to_left = "BT /F2 12 Tf\n";
  float x = 400;
  for (char c : logical) {
    // A glyph's origin is its left edge, so its width comes off before it is placed. The factor is
    // 12 pt over 1000 units: the first m is 9.996 wide and starts at 390.004, ending at 400.
    x -= helvetica_width(c) * 0.012f;
    // Tm sets an absolute position, which cancels the step to the right that the previous Tj made.
    right_to_left += "1 0 0 1 " + std::to_string(x) + " 700 Tm (" + std::string(1, c) + ") Tj\n";
  }
  right_to_left += "ET\n";
  // Page 0 holds the visual order in one string, page 1 the glyphs placed one by one from the
  // right.
  auto pdf = open(pdf_of({"BT /F2 12 Tf 100 700 Td (" + visual + ") Tj ET\n", right_to_left}));
  for (int page : {0, 1}) {
    SCOPED_TRACE(page);
    const std::vector<TextLine> lines =
        group_spans_into_lines(extract_page_text(*pdf->document, page).spans);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(line_text(lines[0]), "مرحبا بالعالم");
    const std::vector<TextMatch> found = find_text_matches(lines, "بالعالم", false, false);
    ASSERT_EQ(found.size(), 1u);
    // The word's glyphs stand side by side on both pages, so one rectangle covers them, whichever
    // way they were drawn.
    EXPECT_EQ(found[0].rects.size(), 1u);
    EXPECT_EQ(found[0].snippet.hit, "بالعالم");
  }
}

TEST(PageText, corpus_arabic_files_read_the_word_and_its_transliteration) {
  for (const char* name : {"arabic_habibi.pdf", "arabic_habibi-oneline-cmap.pdf"}) {
    SCOPED_TRACE(name);
    auto pdf = open(testing::read_bytes(testing::corpus_file(name).string()));
    const std::vector<TextLine> lines =
        group_spans_into_lines(extract_page_text(*pdf->document, 0).spans);
    std::vector<std::string> texts;
    // Trimming takes off the white space at the ends. The space between the Arabic word and
    // "habibi" stays and is compared.
    for (const TextLine& line : lines) texts.emplace_back(trim_white_space(line_text(line)));
    EXPECT_EQ(texts, (std::vector<std::string>{"حَبيبي habibi", "حَبيبي"}));
  }
}

// Same interpreter, so every glyph MuPDF's text device reads with Unicode must be ours too.
TEST(PageText, long_corpus_file_gives_every_page_its_characters) {
  const base::Bytes bytes = testing::read_bytes(
      testing::corpus_file("pdflatex-geotopo_GeoTopo-komprimiert.pdf").string());
  auto pdf = open(bytes);
  // No page number is given this time, so mutool writes the whole document and the output has to
  // be cut into pages.
  const testing::ToolRun stext =
      testing::run_tool_on(bytes, {"mutool", "draw", "-q", "-F", "stext", "-o", "-", "{}"});
  ASSERT_EQ(stext.exit_code, 0) << stext.output;
  std::vector<std::string> pages;
  for (std::size_t at = stext.output.find("<page id="); at != std::string::npos;) {
    const std::size_t next = stext.output.find("<page id=", at + 1);
    // A piece runs from one page tag up to the next. On the last page next is npos, and as a
    // length that takes the rest of the output.
    pages.push_back(stext.output.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  // The loop pairs piece p with page index p, so a wrong cut would compare different pages. The
  // exact count stops the test first.
  ASSERT_EQ(pages.size(), 117u);
  const std::regex character(R"re( c="([^"]*)")re");
  int differing = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // Multisets compare which characters a page has and how many of each, so a different drawing
    // or reading order does not matter.
    std::multiset<char32_t> theirs;
    for (auto it = std::sregex_iterator(pages[p].begin(), pages[p].end(), character);
         it != std::sregex_iterator(); ++it) {
      std::string c = (*it)[1];
      // The output is XML, so characters that markup reserves are turned back before comparing.
      if (c == "&lt;") c = "<";
      if (c == "&gt;") c = ">";
      if (c == "&amp;") c = "&";
      if (c == "&quot;") c = "\"";
      if (c.starts_with("&#x")) {
        // substr(3) steps over "&#x", and stoul stops at the closing semicolon.
        const char32_t code = static_cast<char32_t>(std::stoul(c.substr(3), nullptr, 16));
        // Control codes and U+FFFD carry no readable character. Our side leaves out codes below
        // 0x20 as well.
        if (code < 0x20 || code == 0xFFFD) continue;
        static const std::map<char32_t, std::u32string> ligatures = {
            {0xFB00, U"ff"}, {0xFB01, U"fi"}, {0xFB02, U"fl"}, {0xFB03, U"ffi"}, {0xFB04, U"ffl"}};
        // A ligature counts as its letters: U+FB03 adds f, f and i. The continue keeps it from
        // being added again below.
        if (auto l = ligatures.find(code); l != ligatures.end()) {
          for (char32_t ch : l->second) theirs.insert(ch);
          continue;
        }
        c.clear();
        base::append_utf8(c, code);
      }
      // Both sides go through the same folding, so a difference that folding removes is not
      // counted.
      for (char32_t ch : fold_for_find(c, true)) {
        // White space is left out on both sides, since a space that one reader puts in for a gap
        // need not be there in the other.
        if (!is_white_space(ch)) theirs.insert(ch);
      }
    }
    std::multiset<char32_t> ours;
    for (const TextSpan& s : extract_page_text(*pdf->document, p).spans) {
      for (char32_t ch : fold_for_find(s.text, true)) {
        if (!is_white_space(ch) && ch >= 0x20) ours.insert(ch);
      }
    }
    if (ours != theirs) ++differing;
  }
  // One page of the 117 may differ. A second one fails the test.
  EXPECT_LE(differing, 1);
}

TEST(PageText, classification_of_font_names_and_flags) {
  struct Case {
    std::string name;
    // A weight, when given, decides over the name: "Bold" at 400 is not bold. The limit lies
    // between 599 and 600. Without a weight the name decides, as in Arial-BoldMT.
    std::optional<std::uint32_t> weight;
    bool italic, serif, fixed;
    // Family, then bold, then italic.
    FontClass expected;
  };
  // Several names are near misses. "MS Sans Serif" contains Serif but is a sans face, and CMYK and
  // CMRoundBold begin like TeX's codes without being one, so neither becomes Times. A subset tag
  // as in IYCZZB+CMR10 must not hide the code behind it. The fixed flag alone makes "Anything"
  // Courier.
  const std::vector<Case> cases = {
      {"Arial-BoldMT", std::nullopt, false, false, false, {Helvetica{}, true, false}},
      {"Anything", std::nullopt, false, false, true, {Courier{}, false, false}},
      {"MS Sans Serif", std::nullopt, false, false, false, {Helvetica{}, false, false}},
      {"Georgia-Italic", std::nullopt, false, false, false, {Times{}, false, true}},
      {"Plain", 600, false, false, false, {Helvetica{}, true, false}},
      {"Plain", 599, false, false, false, {Helvetica{}, false, false}},
      {"Bold", 400, false, false, false, {Helvetica{}, false, false}},
      {"Plain", std::nullopt, true, true, false, {Times{}, false, true}},
      {"CONSOLAS", std::nullopt, false, false, false, {Courier{}, false, false}},
      // TeX's faces are named by code and design size, with no flag saying serif.
      {"CMR10", std::nullopt, false, false, false, {Times{}, false, false}},
      {"CMBX12", std::nullopt, false, false, false, {Times{}, true, false}},
      {"CMTI10", std::nullopt, false, false, false, {Times{}, false, true}},
      {"CMSS10", std::nullopt, false, false, false, {Helvetica{}, false, false}},
      {"CMTT9", std::nullopt, false, false, false, {Courier{}, false, false}},
      {"SFRM1000", std::nullopt, false, false, false, {Times{}, false, false}},
      {"IYCZZB+CMR10", std::nullopt, false, false, false, {Times{}, false, false}},
      {"SFBX1200", std::nullopt, false, false, false, {Times{}, true, false}},
      {"CMYK", std::nullopt, false, false, false, {Helvetica{}, false, false}},
      {"CMRoundBold", std::nullopt, false, false, false, {Helvetica{}, true, false}},
      {"URWBookman-Light", std::nullopt, false, false, false, {Times{}, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_pdf_font(c.name, c.weight, c.italic, c.serif, c.fixed), c.expected)
        << c.name;
  }
}

// With the defaults a span at 0 ends at 5, so the next one touches it when placed at 5.
TextSpan span(std::string text, float x, float y = 700, float advance = 5, float height = 10,
              float angle = 0) {
  TextSpan s;
  s.text = std::move(text);
  s.x = x;
  s.y = y;
  s.advance = advance;
  s.height = height;
  s.angle = angle;
  return s;
}

// The gap is the next origin less the end of the span before. After a at 0, which ends at 5, b at
// 7 leaves 2 and gets a space, b at 6 leaves 1 and gets none, and b at 17 leaves 12 and starts a
// line. These limits are for a height of 10.
TEST(PageText, lines_join_on_gaps_and_baselines) {
  struct Case {
    const char* what;
    // In drawing order, which matters: c at 10, b at 5 and a at 0 read "abc", because each letter
    // ends where the one drawn before it begins. With b at 20 and then a at 0, 15 lie between them
    // and a starts a line.
    std::vector<TextSpan> spans;
    std::vector<std::string> lines;
  };
  // For turned text gaps are measured along its own direction: at 90 degrees b at y 705 touches a
  // at 700. Angles are compared round the circle, so 179.5 and -179.8 are 0.7 degrees apart and
  // join. The pair at 30 and 32 degrees touches, as 5 along 30 degrees is (4.33, 2.5), so the
  // angle alone parts it.
  const std::vector<Case> cases = {
      {"gap of 2 gets a space", {span("a", 0), span("b", 7)}, {"a b"}},
      {"gap of 1 gets none", {span("a", 0), span("b", 6)}, {"ab"}},
      {"gap of 12 starts a line", {span("a", 0), span("b", 17)}, {"a", "b"}},
      {"3 lower starts a line", {span("a", 0), span("b", 5, 697)}, {"a", "b"}},
      {"2.9 lower joins", {span("a", 0), span("b", 5, 697.1f)}, {"ab"}},
      {"overlap of 4 joins", {span("a", 0), span("b", 1)}, {"ab"}},
      {"overlap of 6 starts a line", {span("a", 10), span("b", 9)}, {"a", "b"}},
      {"turned text joins along its own baseline",
       {span("a", 0, 700, 5, 10, 90), span("b", 0, 705, 5, 10, 90)},
       {"ab"}},
      {"turned text 4 across its baseline starts a line",
       {span("a", 0, 700, 5, 10, 90), span("b", 4, 705, 5, 10, 90)},
       {"a", "b"}},
      {"turned text gets spaces where its gaps are",
       {span("a", 0, 700, 5, 10, 90), span("b", 0, 707, 5, 10, 90)},
       {"a b"}},
      {"upside down on either side of 180 degrees",
       {span("a", 100, 700, 5, 10, 179.5f), span("b", 95, 700, 5, 10, -179.8f)},
       {"ab"}},
      {"turned by more than a degree starts a line",
       {span("a", 0, 700, 5, 10, 30), span("b", 4.3f, 702.5f, 5, 10, 32)},
       {"a", "b"}},
      {"letters placed from the last one back read in order",
       {span("c", 10), span("b", 5), span("a", 0)},
       {"abc"}},
      {"words placed from the end keep their space",
       {span("d", 22), span("c", 17), span("b", 5), span("a", 0)},
       {"ab cd"}},
      {"turned letters placed from the last one back",
       {span("c", 0, 710, 5, 10, 90), span("b", 0, 705, 5, 10, 90), span("a", 0, 700, 5, 10, 90)},
       {"abc"}},
      {"a letter placed far back starts a line", {span("b", 20), span("a", 0)}, {"b", "a"}},
      {"blank spans neither start nor end a line",
       {span(" ", 0), span("a", 5), span(" ", 10), span("\t", 15)},
       {"a"}},
      {"a page of white space has no lines", {span(" ", 0), span(" ", 40, 600)}, {}},
      {"right to left drawn leftwards joins",
       {span("ب", 100), span("ا", 94), span("ل", 88.5f)},
       {"بال"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> texts;
    for (const TextLine& line : group_spans_into_lines(c.spans)) texts.push_back(line_text(line));
    EXPECT_EQ(texts, c.lines) << c.what;
  }
}

TEST(PageText, visual_order_runs_read_reversed_with_numbers_kept) {
  // Drawn left to right: "12 ab" in Hebrew letters after a Latin word.
  const TextLine line = {span("x", 0),  span(" ", 5),  span("ב", 10), span("א", 15), span(" ", 20),
                         span("1", 25), span("2", 30), span(" ", 35), span("ג", 40)};
  // The stretch from the first Hebrew letter to the last is turned round as a whole, which brings
  // the letter at 40 to the front, while 1 and 2 keep their order. The Latin x before it stays
  // where it is.
  EXPECT_EQ(line_text(line), "x ג 12 אב");
}

}  // namespace
}  // namespace pdfedit::text
