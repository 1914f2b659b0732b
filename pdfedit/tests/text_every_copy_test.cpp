#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>

#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/redact/redact_saved.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"
#include "pdfedit/text/selection.hpp"

// Every copy of a word a reader can read on a page is found and boxed where its ink is, however
// the page draws it: turned, letter by letter from the end, as a clipping path, behind an
// /ActualText, or in the cell of a tiling pattern. Redacting what Find found leaves nothing of it
// for other readers, for OCR, or in the picture.

namespace pdfedit::text {
namespace {

const std::string kWord = "Zanzibarq";

// Helvetica's widths of the word's letters, in thousandths of the em.
float helvetica_width(char c) {
  static const std::map<char, float> widths = {{'Z', 611}, {'a', 556}, {'n', 556}, {'z', 500},
                                               {'i', 222}, {'b', 556}, {'r', 333}, {'q', 556}};
  return widths.at(c);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::size_t count_of(const std::string& text, const std::string& word) {
  const std::string t = lower(text), w = lower(word);
  std::size_t n = 0;
  for (std::size_t at = t.find(w); at != std::string::npos; at = t.find(w, at + 1)) ++n;
  return n;
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.5f", v);
  return buffer;
}

std::string turned_word(double degrees, double x, double y, const std::string& font = "/F1") {
  const double r = degrees * M_PI / 180;
  return "BT " + font + " 24 Tf " + number(std::cos(r)) + " " + number(std::sin(r)) + " " +
         number(-std::sin(r)) + " " + number(std::cos(r)) + " " + number(x) + " " + number(y) +
         " Tm (" + kWord + ") Tj ET\n";
}

// The word's letters each placed by its own operator, the last first, as some generators do.
std::string reversed_word(double x, double y) {
  std::vector<std::pair<double, char>> placed;
  for (const char* c = kWord.c_str(); *c; ++c) {
    placed.emplace_back(x, *c);
    x += helvetica_width(*c) * 0.024;
  }
  std::string out = "BT /F1 24 Tf\n";
  for (auto it = placed.rbegin(); it != placed.rend(); ++it)
    out += "1 0 0 1 " + number(it->first) + " " + number(y) + " Tm (" +
           std::string(1, it->second) + ") Tj\n";
  return out + "ET\n";
}

// The word as a clipping path in text rendering mode `mode`, and the page filled through it.
std::string clipping_word(int mode, const std::string& paint) {
  return "q " + paint + " BT /F1 24 Tf " + std::to_string(mode) + " Tr 100 400 Td (" + kWord +
         ") Tj ET " + paint + " 0 0 612 792 re f Q";
}

struct Case {
  const char* what;
  // The page's content, with `paint` the colour operators of the word's ink.
  std::function<std::string(const std::string& paint)> content;
  std::size_t copies;  // that a reader sees on the page
  // Whether pdftotext or mutool read every copy.
  bool readers_count = true;
};

// /F1 is Helvetica; /F2 the same glyphs whose ToUnicode gives private-use characters, so that
// only an /ActualText makes them words; /P1 a pattern whose cell shows the word once; /MC0
// marked content whose /ActualText is the word.
base::Bytes fixture(const Case& c, bool white, int rotate = 0) {
  const std::string paint = white ? "1 1 1 rg 1 1 1 RG" : "0 0 0 rg 0 0 0 RG";
  QPDF pdf;
  pdf.emptyPDF();
  auto helvetica = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  auto hidden = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  hidden.replaceKey(
      "/ToUnicode",
      pdf.newStream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /H "
                    "def 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> "
                    "<7E> <E020> endbfrange endcmap CMapName currentdict /CMap defineresource pop "
                    "end end\n"));
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/F1", helvetica);
  fonts.replaceKey("/F2", hidden);
  auto cell_resources = QPDFObjectHandle::newDictionary();
  cell_resources.replaceKey("/Font", fonts);
  auto cell = pdf.newStream("q " + paint + " BT /F1 20 Tf 10 20 Td (" + kWord + ") Tj ET Q");
  cell.replaceDict(QPDFObjectHandle::parse(
      "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 60] /XStep "
      "200 /YStep 60 /Matrix [1.2 0 0 1.2 90 280] >>"));
  cell.getDict().replaceKey("/Resources", cell_resources);
  auto patterns = QPDFObjectHandle::newDictionary();
  patterns.replaceKey("/P1", cell);
  // The same cell stepped a tenth of a point: tens of thousands of tiles.
  auto dense = pdf.newStream("q " + paint + " BT /F1 20 Tf 10 20 Td (" + kWord + ") Tj ET Q");
  dense.replaceDict(cell.getDict().shallowCopy());
  dense.getDict().replaceKey("/XStep", QPDFObjectHandle::newReal(0.1, 1));
  dense.getDict().replaceKey("/YStep", QPDFObjectHandle::newReal(0.1, 1));
  patterns.replaceKey("/P2", dense);
  auto resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  resources.replaceKey("/Pattern", patterns);
  resources.replaceKey("/Properties",
                       QPDFObjectHandle::parse("<< /MC0 << /ActualText (" + kWord + ") >> >>"));
  auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Rotate " +
                                       std::to_string(rotate) + " >>");
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", pdf.newStream(c.content(paint)));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  return testing::write_test_pdf(pdf);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"turned 10 degrees", [](const std::string& p) { return p + " " + turned_word(10, 150, 400); },
       1},
      {"turned 30 degrees", [](const std::string& p) { return p + " " + turned_word(30, 150, 300); },
       1},
      {"turned 90 degrees, up the page",
       [](const std::string& p) { return p + " " + turned_word(90, 300, 200); }, 1},
      {"turned 270 degrees, down the page",
       [](const std::string& p) { return p + " " + turned_word(270, 300, 600); }, 1},
      {"letters placed from the last one back",
       [](const std::string& p) { return p + " " + reversed_word(100, 500); }, 1},
      {"stroked and clipping (mode 5), then filled through",
       [](const std::string& p) { return clipping_word(5, p); }, 1},
      {"filled and clipping (mode 4), then filled through",
       [](const std::string& p) { return clipping_word(4, p); }, 1},
      {"filled, stroked and clipping (mode 6), then filled through",
       [](const std::string& p) { return clipping_word(6, p); }, 1},
      {"only clipping (mode 7), then filled through",
       [](const std::string& p) { return clipping_word(7, p); }, 1},
      {"an /ActualText over glyphs that read otherwise, outside and inside a text object",
       [](const std::string& p) {
         return p + " /Span <</ActualText (" + kWord + ")>> BDC BT /F2 24 Tf 100 600 Td (" +
                kWord + ") Tj ET EMC\nBT 0 g /F1 24 Tf 100 400 Td (See ) Tj /F2 24 Tf " + p +
                " /Span <</ActualText (" + kWord + ")>> BDC (" + kWord + ") Tj EMC /F1 24 Tf " +
                "0 g ( now) Tj ET\n";
       },
       2},
      // pdftotext reads an /ActualText only when the operator gives it, mutool none at all.
      {"an /ActualText named in the page's property lists",
       [](const std::string& p) {
         return p + " /Span /MC0 BDC BT /F2 24 Tf 100 200 Td (" + kWord + ") Tj ET EMC\n";
       },
       1, false},
      // mutool reads the cell once, pdftotext not at all.
      {"a tiling pattern's cell, four tiles of it shown",
       [](const std::string&) { return std::string("/Pattern cs /P1 scn 90 280 480 144 re f\n"); },
       4, false},
  };
  return all;
}

struct Found {
  std::vector<TextLine> lines;
  std::vector<TextMatch> matches;
};

Found find_on(const base::Bytes& bytes, const std::string& word) {
  auto context = mupdf::Context::create();
  EXPECT_TRUE(context.ok());
  auto doc = mupdf::Document::open(*context, base::share(base::Bytes(bytes)));
  EXPECT_TRUE(doc.ok());
  Found found;
  found.lines = group_spans_into_lines(extract_page_text(*doc, 0).spans);
  found.matches = find_text_matches(found.lines, word, false, false);
  return found;
}

// The boxes Redact all makes of the matches: each a point larger.
std::vector<Rect> redaction_boxes(const std::vector<TextMatch>& matches) {
  std::vector<Rect> boxes;
  for (const TextMatch& m : matches)
    for (const Rect& r : m.rects) boxes.push_back({r.x - 1, r.y - 1, r.width + 2, r.height + 2});
  return boxes;
}

std::string ocr(const base::Bytes& pdf) {
  return testing::read_with(
      pdf, {"sh", "-c", "mutool draw -q -r 150 -F png -o - \"$1\" 1 | tesseract stdin - 2>/dev/null",
            "sh", "{}"});
}

std::string mutool_text(const base::Bytes& pdf) {
  return testing::read_with(pdf, {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}"});
}

TEST(EveryCopy, each_copy_a_reader_sees_is_found_once) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const base::Bytes source = fixture(c, false);
    const Found found = find_on(source, kWord);
    EXPECT_EQ(found.matches.size(), c.copies);
    for (const TextMatch& m : found.matches) EXPECT_EQ(lower(m.snippet.hit), lower(kWord));
    if (c.readers_count) {
      EXPECT_EQ(std::max(count_of(testing::pdftotext(source), kWord),
                         count_of(mutool_text(source), kWord)),
                c.copies);
    }
  }
}

// A pattern of more tiles than can be placed one by one boxes its words as the whole area
// it fills.
TEST(EveryCopy, a_pattern_of_too_many_tiles_is_boxed_whole) {
  const Case dense{"dense", [](const std::string&) {
                     return std::string("/Pattern cs /P2 scn 90 280 480 144 re f\n");
                   }, 1};
  const Found found = find_on(fixture(dense, false), kWord);
  ASSERT_EQ(found.matches.size(), 1u);
  ASSERT_EQ(found.matches[0].rects.size(), 1u);
  const Rect& r = found.matches[0].rects[0];
  EXPECT_LE(r.x, 90.01f);
  EXPECT_LE(r.y, 280.01f);
  EXPECT_GE(r.right(), 569.99f);
  EXPECT_GE(r.bottom(), 423.99f);
}

// A page turned by /Rotate shows its words turned with it; those its content draws level, and
// those it turns against the page's turn so that they read level, are found all the same.
TEST(EveryCopy, words_on_pages_turned_by_rotate_are_found) {
  const Case level{"level", [](const std::string& p) {
                     return p + " BT /F1 24 Tf 100 400 Td (" + kWord + ") Tj ET";
                   }, 1};
  for (int rotate : {90, 180, 270}) {
    for (const Case* c : {&level, &cases()[2], &cases()[3], &cases()[1]}) {
      SCOPED_TRACE(std::string(c->what) + " on a page turned " + std::to_string(rotate));
      const base::Bytes source = fixture(*c, false, rotate);
      const Found found = find_on(source, kWord);
      EXPECT_EQ(found.matches.size(), 1u);
      EXPECT_EQ(count_of(mutool_text(source), kWord), 1u);
    }
  }
}

// Drawn white, the word leaves the page as it was: what differs is its ink, and every inked
// pixel lies in a box. After the redaction no reader, and no OCR, reads the word.
TEST(EveryCopy, redacting_what_was_found_leaves_no_ink_and_no_word) {
  constexpr double kDpi = 150;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const base::Bytes source = fixture(c, false);
    const std::vector<Rect> boxes = redaction_boxes(find_on(source, kWord).matches);
    ASSERT_FALSE(boxes.empty());
    const auto inked = testing::draw_page(source, 1, testing::Renderer::Mutool, kDpi);
    const auto blank = testing::draw_page(fixture(c, true), 1, testing::Renderer::Mutool, kDpi);
    ASSERT_TRUE(inked && blank);
    const double pixel = 72 / kDpi;
    std::size_t ink = 0, outside = 0;
    for (int py = 0; py < inked->height; ++py) {
      for (int px = 0; px < inked->width; ++px) {
        const double x = (px + 0.5) * pixel;
        const double y = inked->page_height - (py + 0.5) * pixel;
        if (testing::near_colour(inked->at(x, y), blank->at(x, y), 64)) continue;
        ++ink;
        const bool covered = std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) {
          return x >= b.x - pixel && x <= b.right() + pixel && y >= b.y - pixel &&
                 y <= b.bottom() + pixel;
        });
        if (!covered) ++outside;
      }
    }
    EXPECT_GT(ink, 200u);
    EXPECT_EQ(outside, 0u) << "of " << ink << " inked pixels";

    auto result = redact::redact_saved_pdf(source, {{0, boxes}}, DocumentEdits{});
    ASSERT_TRUE(result.ok()) << result.error();
    const base::Bytes& out = result->bytes;
    EXPECT_EQ(testing::qpdf_check(out).exit_code, 0);
    EXPECT_EQ(count_of(testing::pdftotext(out), kWord), 0u);
    EXPECT_EQ(count_of(mutool_text(out), kWord), 0u);
    const std::string read = ocr(out);
    EXPECT_EQ(count_of(read, kWord), 0u) << read;
    EXPECT_EQ(count_of(read, "zanzib"), 0u) << read;
  }
}

// OCR reads the word on the pages as drawn, so that its silence after the redaction means
// something; tilted a little or stood on end, tesseract gives up, and the ink test above stands.
TEST(EveryCopy, ocr_reads_the_word_where_it_is_drawn_level) {
  for (const Case& c : cases()) {
    const std::string what = c.what;
    if (what.starts_with("turned")) continue;
    SCOPED_TRACE(what);
    EXPECT_GE(count_of(ocr(fixture(c, false)), kWord), 1u);
  }
}

TEST(EveryCopy, turned_and_reversed_words_are_selected_along_their_baseline) {
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u}) {
    const Case& c = cases()[i];
    SCOPED_TRACE(c.what);
    const Found found = find_on(fixture(c, false), kWord);
    ASSERT_EQ(found.lines.size(), 1u);
    const TextLine& line = found.lines[0];
    ASSERT_EQ(line.size(), 9u);
    EXPECT_EQ(line_text(line), kWord);
    // From just before the first letter to just past the last, along the line.
    const TextSpan& first = line.front();
    const TextSpan& last = line.back();
    const float r = first.angle / 57.29577951308232f;
    const Point from{first.x - 2 * std::cos(r) + 5 * -std::sin(r),
                     first.y - 2 * std::sin(r) + 5 * std::cos(r)};
    const float end = last.advance + 2;
    const Point to{last.x + end * std::cos(r) + 5 * -std::sin(r),
                   last.y + end * std::sin(r) + 5 * std::cos(r)};
    const auto pieces = select_text_between(found.lines, from, to);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(selected_text(found.lines, pieces), kWord);
    // Half way along, the selection ends half way through the word.
    const Point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
    const auto half = select_text_between(found.lines, from, middle);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_GT(half[0].end, 2u);
    EXPECT_LT(half[0].end, 7u);
    // Every selected glyph lies within the rectangles shaded for it.
    const std::vector<Rect> shaded = selection_rectangles(found.lines, pieces);
    ASSERT_FALSE(shaded.empty());
    for (const TextSpan& s : line) {
      const Rect g = glyph_rectangle(s);
      const Point centre{g.x + g.width / 2, g.y + g.height / 2};
      EXPECT_TRUE(std::any_of(shaded.begin(), shaded.end(),
                              [&](const Rect& b) { return b.contains(centre); }))
          << s.text;
    }
  }
}

}  // namespace
}  // namespace pdfedit::text
