#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "pdfedit/embedding/embedded_font.hpp"
#include "pdfedit/embedding/font_subset.hpp"
#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/page_content.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::embedding {
namespace {

const std::string dejavu_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string nimbus_path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::uint32_t register_face(const std::string& family, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  base::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto index = fonts::register_font_family(
      family, {fonts::FaceSource{bytes, 0}, std::nullopt, std::nullopt, std::nullopt});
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
  std::shared_ptr<FontUseMap> usage;
};

// The save's road for text: one collector per page sharing the save's map, placement of each
// page, then every reserved face embedded under its reserved number.
Saved save_lines(const std::vector<std::vector<Line>>& pages) {
  auto pdf =
      testing::parse_test_pdf(testing::build_pdf(std::vector<testing::TestPage>(pages.size())));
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

std::string order_of(const EmbeddedFontUse& use) {
  std::string text;
  for (const auto glyph : use.remapper.new_to_old) text += std::to_string(glyph) + ",";
  return text;
}

TEST(EmbeddingSave, StandardFontsAndAnEmbeddedFaceGiveTheirTextBack) {
  const std::uint32_t face = register_face("Embedding Save Sans", dejavu_path);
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
  const std::string subset = subset_tag(face) + "+DejaVuSans";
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
  const auto script = testing::source_dir() / "pdfedit/tests/embedding_font_check.py";
  const auto font_check =
      testing::run_tool_on(saved.pdf, {"/usr/bin/python3", script.string(), "pdf", "{}",
                                       dejavu_path, order_of(saved.usage->at(face))});
  EXPECT_EQ(font_check.exit_code, 0) << font_check.output;
}

// Share of the page's pixels that are not white, as a renderer drew it.
double ink_of(const std::string& png) {
  const auto run = testing::run_tool_on(
      {}, {"convert", png, "-colorspace", "Gray", "-format", "%[fx:1-mean]", "info:"});
  return run.exit_code == 0 ? std::stod(run.output) : 0.0;
}

TEST(EmbeddingSave, CffFaceIsEmbeddedSubsetAndRenders) {
  const std::uint32_t face = register_face("Embedding Save Nimbus", nimbus_path);
  ASSERT_NE(face, fonts::no_face);
  const std::vector<Line> lines = {{"Quick fa\u00E7ade for \u20AC5, fine", 12, face, 40}};
  const Saved saved = save_lines({lines});
  const auto check = testing::qpdf_check(saved.pdf);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const auto report = testing::run_tool_on(saved.pdf, {"pdffonts", "{}"}).output;
  const std::string subset = subset_tag(face) + "+NimbusSans-Regular";
  EXPECT_EQ(
      font_line(report, subset).rfind(subset + " CID Type 0C (OT) Identity-H yes yes yes ", 0), 0u)
      << report;
  EXPECT_EQ(trimmed_page_text(saved.pdf), expected_text(lines));

  const auto dir =
      std::filesystem::temp_directory_path() / ("corvel-embedding-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto mutool_png = (dir / "mutool.png").string();
  const auto mutool =
      testing::run_tool_on(saved.pdf, {"mutool", "draw", "-q", "-r", "36", "-o", mutool_png, "{}"});
  EXPECT_EQ(mutool.exit_code, 0) << mutool.output;
  EXPECT_EQ(mutool.output.find("error"), std::string::npos) << mutool.output;
  const auto poppler = testing::run_tool_on(
      saved.pdf, {"pdftoppm", "-png", "-r", "36", "-singlefile", "{}", (dir / "poppler").string()});
  EXPECT_EQ(poppler.exit_code, 0) << poppler.output;
  EXPECT_EQ(poppler.output, "");
  // One line of 40-point letters inks about 0.7% of a Letter page; missing glyphs ink none.
  for (const auto& png : {mutool_png, (dir / "poppler.png").string()}) {
    EXPECT_GT(ink_of(png), 0.004) << png;
  }
  std::filesystem::remove_all(dir);

  const auto script = testing::source_dir() / "pdfedit/tests/embedding_font_check.py";
  const auto font_check =
      testing::run_tool_on(saved.pdf, {"/usr/bin/python3", script.string(), "pdf", "{}",
                                       nimbus_path, order_of(saved.usage->at(face))});
  EXPECT_EQ(font_check.exit_code, 0) << font_check.output;
}

TEST(EmbeddingSave, PagesInOneFaceShareOneFontObject) {
  const std::uint32_t face = register_face("Embedding Save Sans", dejavu_path);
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

TEST(WriteEmbeddedFont, AddsFourConsecutiveObjectsShapedByTheOutlines) {
  struct Case {
    const char* family;
    const std::string* path;
    bool cff;
  };
  for (const auto& c : std::vector<Case>{{"Embedding Save Sans", &dejavu_path, false},
                                         {"Embedding Save Nimbus", &nimbus_path, true}}) {
    const std::uint32_t face = register_face(c.family, *c.path);
    auto pdf = qpdf::empty_pdf();
    ASSERT_TRUE(pdf);
    // A face no page wrote in still embeds: the missing glyph alone.
    auto type0 = write_embedded_font(**pdf, face, font_use_for_face(FontUseMap{}, face));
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
    const std::string name = subset_tag(face) + "+" + fonts::registered_face(face)->postscript_name;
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
  auto result = write_embedded_font(**pdf, 999'999, new_font_use());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "A font this file uses could not be read.");
  EXPECT_EQ((*pdf)->getAllObjects().size(), before);
}

}  // namespace
}  // namespace pdfedit::embedding
