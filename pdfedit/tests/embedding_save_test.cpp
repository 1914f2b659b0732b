#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdfedit/embedding/embedded_font.hpp"
#include "pdfedit/embedding/font_subset.hpp"
#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/content_placement.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::embedding {
namespace {

const std::string dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string nimbus_path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::uint32_t register_saved_face(const std::string& family, const std::string& path,
                                  std::uint32_t collection_index = 0) {
  std::ifstream in(path, std::ios::binary);
  base::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto index = fonts::register_font_family(family, {fonts::FaceSource{bytes, collection_index},
                                                    std::nullopt, std::nullopt, std::nullopt});
  return index ? fonts::family_face_for_style(*index, false, false) : fonts::no_face;
}

struct Line {
  std::string text;
  fonts::MetricsFont font = 0;
  std::uint32_t face = 0;
  float size = 14;
};

struct Saved {
  base::Bytes pdf;
  std::shared_ptr<fonts::FontUseMap> usage;
};

// The save's road for text: one collector per page sharing the save's map, placement of each
// page, then every reserved face embedded under its reserved number. The lines go onto new
// pages, or onto the pages of `onto` when it is given.
Saved save_lines(const std::vector<std::vector<Line>>& pages, const base::Bytes& onto = {}) {
  auto pdf = testing::parse_test_pdf(
      onto.empty() ? testing::build_pdf(std::vector<testing::TestPage>(pages.size())) : onto);
  if (!pdf) return {};
  save::SaveResources resources;
  const auto page_objects = QPDFPageDocumentHelper(*pdf).getAllPages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    content::PageContent content;
    content.font_use = resources.font_use;
    float y = 700;
    for (const auto& line : pages[i]) {
      write_run_text(content, line.text, line.font, line.face, line.size, 72, y, {0, 0, 0}, 0);
      y -= 2 * line.size;
    }
    // Reserved here under a placeholder dictionary: a reference to a null object is dropped
    // from the page's font resources when placement puts it there.
    for (const auto& key : content.fonts) {
      if (key.first != fonts::registered_face_font || resources.font_objects.contains(key))
        continue;
      const auto reserved = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary()).getObjGen();
      resources.font_objects.emplace(key, reserved);
      resources.reserved_fonts.push_back({key.second, reserved});
    }
    EXPECT_TRUE(save::place_page_content(*pdf, page_objects[i].getObjectHandle().getObjGen(),
                                         std::move(content), resources));
  }
  for (const auto& reserved : resources.reserved_fonts) {
    auto font = write_embedded_font(*pdf, reserved.face,
                                    font_use_for_face(*resources.font_use, reserved.face));
    EXPECT_TRUE(font) << font.error();
    if (font) pdf->replaceObject(reserved.object, *font);
  }
  return {testing::write_test_pdf(*pdf), resources.font_use};
}

std::string expected_text(const std::vector<Line>& lines) {
  std::string text;
  for (const auto& line : lines) text += line.text + "\n";
  return text;
}

std::string trimmed_page_text(const base::Bytes& pdf) {
  std::string text = testing::pdftotext(pdf);
  while (!text.empty() && (text.back() == '\f' || text.back() == '\n')) text.pop_back();
  return text + "\n";
}

// pdffonts' line for the font called `name`: its type, encoding and the emb, sub and uni columns.
std::string font_line(const std::string& report, const std::string& name) {
  const auto at = report.find("\n" + name + " ");
  if (at == std::string::npos) return "";
  std::string line = report.substr(at + 1, report.find('\n', at + 1) - at - 1);
  // Columns are padded to fixed widths; one space between words is enough to compare.
  std::string squeezed;
  for (const char c : line) {
    if (c != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += c;
  }
  return squeezed;
}

std::string order_of(const fonts::EmbeddedFontUse& use) {
  std::string text;
  for (const auto glyph : use.remapper.new_to_old) text += std::to_string(glyph) + ",";
  return text;
}

// Share of the page's pixels that are not white, as a renderer drew it.
double ink_of(const std::string& png) {
  const auto run = testing::run_tool_on(
      {}, {"convert", png, "-colorspace", "Gray", "-format", "%[fx:1-mean]", "info:"});
  return run.exit_code == 0 ? std::stod(run.output) : 0.0;
}

// Both renderers draw the page without complaint; the less ink of the two.
double drawn_ink(const base::Bytes& pdf) {
  const base::testing::TempDir dir("corvel-embedding");
  const auto mutool_png = (dir / "mutool.png").string();
  const auto mutool =
      testing::run_tool_on(pdf, {"mutool", "draw", "-q", "-r", "36", "-o", mutool_png, "{}"});
  EXPECT_EQ(mutool.exit_code, 0) << mutool.output;
  EXPECT_EQ(mutool.output.find("error"), std::string::npos) << mutool.output;
  const auto poppler = testing::run_tool_on(
      pdf, {"pdftoppm", "-png", "-r", "36", "-singlefile", "{}", (dir / "poppler").string()});
  EXPECT_EQ(poppler.exit_code, 0) << poppler.output;
  EXPECT_EQ(poppler.output, "");
  return std::min(ink_of(mutool_png), ink_of((dir / "poppler.png").string()));
}

// One line of 40-point letters inks about 0.7% of a Letter page; missing glyphs ink none.
void expect_drawn_by_both(const base::Bytes& pdf) { EXPECT_GT(drawn_ink(pdf), 0.004); }

void expect_font_matches_source(const Saved& saved, std::uint32_t face, const std::string& source) {
  const auto script = testing::source_dir() / "pdfedit/tests/embedding_font_check.py";
  const auto check = testing::run_tool_on(
      saved.pdf,
      {"/usr/bin/python3", script.string(), "pdf", "{}", source, order_of(saved.usage->at(face))});
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

// The text MuPDF extracts, without its warnings, trimmed like pdftotext's.
std::string mutool_text(const base::Bytes& pdf) {
  const auto run =
      testing::run_tool_on(pdf, {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string text;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("warning: ")) text += line + "\n";
  }
  while (!text.empty() && (text.back() == '\f' || text.back() == '\n')) text.pop_back();
  return text + "\n";
}

TEST(EmbeddingSave, StandardFontsAndAnEmbeddedFaceGiveTheirTextBack) {
  const std::uint32_t face = register_saved_face("Embedding Save Sans", dejavu_path);
  ASSERT_NE(face, fonts::no_face);
  const std::vector<Line> lines = {
      {"Hello from Helvetica", 0},
      {"Bold words in Times", 5},
      {"fine fish \u03A9\u03BC\u03AD\u03B3\u03B1 Que\u0301bec", 12, face},
      {"\u05E9\u05DC\u05D5\u05DD", 12, face},
  };
  const Saved saved = save_lines({lines});
  ASSERT_FALSE(saved.pdf.empty());
  const auto check = testing::qpdf_check(saved.pdf);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  const auto fonts_run = testing::run_tool_on(saved.pdf, {"pdffonts", "{}"});
  ASSERT_EQ(fonts_run.exit_code, 0) << fonts_run.output;
  const std::string& report = fonts_run.output;
  const std::string subset =
      subset_tag(face, saved.usage->at(face).remapper.new_to_old) + "+DejaVuSans";
  EXPECT_EQ(font_line(report, "Helvetica").rfind("Helvetica Type 1 WinAnsi no no no ", 0), 0u)
      << report;
  EXPECT_EQ(font_line(report, "Times-Bold").rfind("Times-Bold Type 1 WinAnsi no no no ", 0), 0u)
      << report;
  EXPECT_EQ(font_line(report, subset).rfind(subset + " CID TrueType Identity-H yes yes yes ", 0),
            0u)
      << report;

  // pdftotext marks a right-to-left line with an embedding; inside it the word is exact.
  std::vector<Line> extracted = lines;
  extracted.back().text = "\u202B" + lines.back().text + "\u202C";
  EXPECT_EQ(trimmed_page_text(saved.pdf), expected_text(extracted));

  // The font file, read by fontTools, against the face: outlines, advances and /W.
  expect_font_matches_source(saved, face, dejavu_path);
}

TEST(EmbeddingSave, CffFaceIsEmbeddedSubsetAndRenders) {
  const std::uint32_t face = register_saved_face("Embedding Save Nimbus", nimbus_path);
  ASSERT_NE(face, fonts::no_face);
  const std::vector<Line> lines = {{"Quick fa\u00E7ade for \u20AC5, fine", 12, face, 40}};
  const Saved saved = save_lines({lines});
  const auto check = testing::qpdf_check(saved.pdf);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const auto report = testing::read_with(saved.pdf, {"pdffonts", "{}"});
  const std::string subset =
      subset_tag(face, saved.usage->at(face).remapper.new_to_old) + "+NimbusSans-Regular";
  EXPECT_EQ(
      font_line(report, subset).rfind(subset + " CID Type 0C (OT) Identity-H yes yes yes ", 0), 0u)
      << report;
  EXPECT_EQ(trimmed_page_text(saved.pdf), expected_text(lines));

  expect_drawn_by_both(saved.pdf);

  expect_font_matches_source(saved, face, nimbus_path);
}

TEST(EmbeddingSave, PagesInOneFaceShareOneFontObject) {
  const std::uint32_t face = register_saved_face("Embedding Save Sans", dejavu_path);
  const Saved saved = save_lines({{{"first page", 12, face}},
                                  {{"second page", 12, face}},
                                  {{"third", 12, face}, {"and Helvetica", 0}}});
  auto pdf = testing::parse_test_pdf(saved.pdf);
  ASSERT_TRUE(pdf);
  std::set<QPDFObjGen> referred;
  for (auto& page : QPDFPageDocumentHelper(*pdf).getAllPages()) {
    auto font = page.getObjectHandle()
                    .getKey("/Resources")
                    .getKey("/Font")
                    .getKey("/KqE" + std::to_string(face));
    ASSERT_TRUE(font.isIndirect());
    referred.insert(font.getObjGen());
  }
  EXPECT_EQ(referred.size(), 1u);
  std::size_t type0 = 0, files = 0;
  for (auto& object : pdf->getAllObjects()) {
    auto dict = object.isStream() ? object.getDict() : object;
    if (!dict.isDictionary()) continue;
    if (dict.getKey("/Subtype").isNameAndEquals("/Type0")) ++type0;
    if (dict.hasKey("/Length1")) ++files;
  }
  EXPECT_EQ(type0, 1u);
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(trimmed_page_text(saved.pdf),
            "first page\n\n\fsecond page\n\n\fthird\nand Helvetica\n");
}

// Faces whose CFF outlines are not at 1,000 units per em, or are CID-keyed with many
// subroutines: the subset keeps its outlines and advances, both renderers draw it and the text
// comes back.
TEST(EmbeddingSave, CidKeyedAndScaledCffFacesDrawAndGiveTheirTextBack) {
  const std::string cjk = "/usr/share/fonts/opentype/noto/";
  const base::testing::TempDir dir("corvel-embedding-2048");
  const auto scaled = dir / "scaled.otf";
  const auto script = testing::source_dir() / "pdfedit/tests/embedding_font_check.py";
  const auto scaling = testing::run_tool_on(
      {}, {"/usr/bin/python3", script.string(), "scale", nimbus_path, "2048", scaled.string()});
  ASSERT_EQ(scaling.exit_code, 0) << scaling.output;
  struct Case {
    const char* family;
    std::string path;
    std::uint32_t index;
    std::string text;
    std::string postscript_name;
  };
  const std::string cjk_text = "\u4E2D\u6587\u6D4B\u8BD5 \u65E5\u672C\u8A9E \uD55C\uAD6D\uC5B4";
  std::map<std::string, double> ink;
  for (const auto& c : std::vector<Case>{
           {"Embedding Save Noto Sans CJK", cjk + "NotoSansCJK-Regular.ttc", 0, cjk_text,
            "NotoSansCJKjp-Regular"},
           {"Embedding Save Noto Serif CJK", cjk + "NotoSerifCJK-Regular.ttc", 2, cjk_text,
            "NotoSerifCJKsc-Regular"},
           {"Embedding Save Nimbus 2048", scaled.string(), 0, "Quick fa\u00E7ade for \u20AC5",
            "NimbusSans-Regular"},
           {"Embedding Save Nimbus", nimbus_path, 0, "Quick fa\u00E7ade for \u20AC5",
            "NimbusSans-Regular"},
       }) {
    SCOPED_TRACE(c.family);
    const std::uint32_t face = register_saved_face(c.family, c.path, c.index);
    ASSERT_NE(face, fonts::no_face);
    const std::vector<Line> lines = {{c.text, 12, face, 40}};
    const Saved saved = save_lines({lines});
    ASSERT_FALSE(saved.pdf.empty());
    const auto check = testing::qpdf_check(saved.pdf);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    // A handful of glyphs makes a small file, however many subroutines the face has.
    EXPECT_LT(saved.pdf.size(), 300'000u);
    const auto report = testing::read_with(saved.pdf, {"pdffonts", "{}"});
    const std::string subset =
        subset_tag(face, saved.usage->at(face).remapper.new_to_old) + "+" + c.postscript_name;
    EXPECT_EQ(
        font_line(report, subset).rfind(subset + " CID Type 0C (OT) Identity-H yes yes yes ", 0),
        0u)
        << report;
    EXPECT_EQ(trimmed_page_text(saved.pdf), expected_text(lines));
    EXPECT_EQ(mutool_text(saved.pdf), expected_text(lines));
    ink[c.family] = drawn_ink(saved.pdf);
    EXPECT_GT(ink[c.family], 0.004);
    const bool collection = c.path.ends_with(".ttc");
    expect_font_matches_source(saved, face,
                               collection ? c.path + "#" + std::to_string(c.index) : c.path);
  }
  // The same text drawn from the same outlines at 2,048 units is as big as at 1,000.
  EXPECT_NEAR(ink["Embedding Save Nimbus 2048"] / ink["Embedding Save Nimbus"], 1, 0.1);
}

// Characters that draw nothing and brackets that right-to-left text mirrors must not change
// the text that the face's glyphs give back elsewhere.
TEST(EmbeddingSave, InvisibleAndMirroredCharactersKeepEveryGlyphsText) {
  const std::uint32_t face = register_saved_face("Embedding Save Sans", dejavu_path);
  struct Case {
    std::vector<Line> lines;
    std::string extracted;  // by both pdftotext and MuPDF
  };
  for (const auto& c : std::vector<Case>{
           {{{"second\u200Eline with spaces", 12, face}}, "secondline with spaces\n"},
           {{{"a\u200Db\u200Cc \u2067d\u2069 e\u200F f", 12, face}}, "abc d e f\n"},
           // The brackets of the right-to-left line are drawn mirrored.
           {{{"\u05D0 (\u05D1)", 12, face}, {"(x) and (y)", 12, face}}, "(x) and (y)\n"},
       }) {
    SCOPED_TRACE(c.lines.front().text);
    const Saved saved = save_lines({c.lines});
    for (std::string text : {trimmed_page_text(saved.pdf), mutool_text(saved.pdf)}) {
      // The last line is the one that shows whether the brackets kept their text.
      if (c.lines.size() > 1) text = text.substr(text.rfind('\n', text.size() - 2) + 1);
      EXPECT_EQ(text, c.extracted);
    }
  }
  // In one line each reader orders the right-to-left part its own way, but every bracket
  // is itself.
  const Saved saved = save_lines({{{"\u05D0 (\u05D1) then (x)", 12, face}}});
  for (const std::string& text : {trimmed_page_text(saved.pdf), mutool_text(saved.pdf)}) {
    EXPECT_NE(text.find("then (x)"), std::string::npos) << text;
  }
}

TEST(EmbeddingSave, ASecondSaveInTheSameFaceAddsAFontOfAnotherName) {
  const std::uint32_t face = register_saved_face("Embedding Save Sans", dejavu_path);
  const Saved first = save_lines({{{"first words", 12, face, 40}}});
  // Below the first save's line, in glyphs that it did not use.
  const Saved second = save_lines({{{"", 12, face, 40}, {"zebra quiz", 12, face, 40}}}, first.pdf);
  ASSERT_FALSE(second.pdf.empty());
  std::set<std::string> names;
  auto pdf = testing::parse_test_pdf(second.pdf);
  ASSERT_TRUE(pdf);
  for (auto& object : pdf->getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Type0"))
      names.insert(object.getKey("/BaseFont").getName());
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(trimmed_page_text(second.pdf), "first words\nzebra quiz\n");
  // The first line is still drawn in its own subset, beside the second.
  EXPECT_GT(drawn_ink(second.pdf), 1.6 * drawn_ink(first.pdf));
}

TEST(WriteEmbeddedFont, AddsFourConsecutiveObjectsShapedByTheOutlines) {
  struct Case {
    const char* family;
    const std::string* path;
    bool cff;
  };
  for (const auto& c : std::vector<Case>{{"Embedding Save Sans", &dejavu_path, false},
                                         {"Embedding Save Nimbus", &nimbus_path, true}}) {
    const std::uint32_t face = register_saved_face(c.family, *c.path);
    auto pdf = qpdf::empty_pdf();
    ASSERT_TRUE(pdf);
    // A face no page wrote in still embeds: the missing glyph alone.
    auto type0 = write_embedded_font(**pdf, face, font_use_for_face(fonts::FontUseMap{}, face));
    ASSERT_TRUE(type0) << c.family;
    auto cid = type0->getKey("/DescendantFonts").getArrayItem(0);
    auto cmap = type0->getKey("/ToUnicode");
    auto descriptor = cid.getKey("/FontDescriptor");
    auto file = descriptor.getKey(c.cff ? "/FontFile3" : "/FontFile2");
    ASSERT_TRUE(file.isStream());
    // Added in the order file, descriptor, CID font, CMap, under consecutive numbers.
    EXPECT_EQ(descriptor.getObjectID(), file.getObjectID() + 1);
    EXPECT_EQ(cid.getObjectID(), file.getObjectID() + 2);
    EXPECT_EQ(cmap.getObjectID(), file.getObjectID() + 3);
    EXPECT_EQ((*pdf)->getAllObjects().size(), 2u + 4u);
    const std::string name = subset_tag(face, fonts::new_font_use().remapper.new_to_old) + "+" +
                             fonts::registered_face(face)->postscript_name;
    EXPECT_EQ(type0->getKey("/BaseFont").getName(), "/" + name);
    EXPECT_EQ(descriptor.getKey("/FontName").getName(), "/" + name);
    EXPECT_EQ(cid.getKey("/BaseFont").getName(), "/" + name);
    EXPECT_EQ(type0->getKey("/Encoding").getName(), "/Identity-H");
    EXPECT_FALSE(descriptor.hasKey(c.cff ? "/FontFile2" : "/FontFile3"));
    EXPECT_EQ(descriptor.getKey("/StemV").getIntValue(), 80);
    EXPECT_EQ(cid.getKey("/Subtype").getName(), c.cff ? "/CIDFontType0" : "/CIDFontType2");
    EXPECT_EQ(cid.hasKey("/CIDToGIDMap"), !c.cff);
    EXPECT_FALSE(cid.hasKey("/DW"));
    EXPECT_EQ(cid.getKey("/CIDSystemInfo").getKey("/Ordering").getStringValue(), "Identity");
    EXPECT_EQ(cid.getKey("/W").unparse(), c.cff ? "[ 0 [ 278 ] ]" : "[ 0 [ 600 ] ]");
    EXPECT_EQ(file.getDict().hasKey("/Subtype"), c.cff);
    EXPECT_EQ(file.getDict().getKey("/Filter").getName(), "/FlateDecode");
    const auto program = file.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(file.getDict().getKey("/Length1").getIntValue(),
              static_cast<long long>(program->getSize()));
    const auto cmap_text = cmap.getStreamData(qpdf_dl_generalized);
    const std::string text(reinterpret_cast<const char*>(cmap_text->getBuffer()),
                           cmap_text->getSize());
    EXPECT_EQ(text.find("beginbfchar"), std::string::npos);
  }
}

TEST(WriteEmbeddedFont, AFaceThatCannotBeSubsettedAddsNothing) {
  auto pdf = qpdf::empty_pdf();
  ASSERT_TRUE(pdf);
  const auto before = (*pdf)->getAllObjects().size();
  auto result = write_embedded_font(**pdf, 999'999, fonts::new_font_use());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "A font this file uses could not be read.");
  EXPECT_EQ((*pdf)->getAllObjects().size(), before);
}

}  // namespace
}  // namespace pdfedit::embedding
