/*
 * Checks the page content that `write_run_text` emits for a run of text and what it records on the
 * way. Standard fonts are written as one WinAnsi string; registered faces are shaped first and
 * written as subset ids with position corrections. The font key goes into `fonts`, and the glyphs
 * with their text into `font_use`, which pages of one save share so that an id means the same
 * glyph on each of them. The expected strings are exact, so operator order and number formatting
 * are part of what is tested.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/font_use.hpp"
#include "pdfedit/fonts/shaping.hpp"

namespace pdfedit::embedding {
namespace {

constexpr Color black{0, 0, 0};

// Every call registers the file again under the same family name, so tests must use the index
// returned to them and not assume a fixed one. It also appears in the font's resource name.
std::uint32_t dejavu_face() {
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
  base::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto family = fonts::register_font_family(
      "Embedding Run Sans",
      {fonts::FaceSource{bytes, 0}, std::nullopt, std::nullopt, std::nullopt});
  return family ? fonts::family_face_for_style(*family, false, false) : fonts::no_face;
}

// The glyph codes of the written arrays, without the numbers between them.
std::string codes(const std::string& out) {
  std::string found;
  // Six characters are an opening bracket, four hex digits and a closing bracket. This fits the
  // two-byte codes of registered faces only; a standard font's longer string would be cut off.
  for (auto at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) {
    found += out.substr(at, 6);
  }
  return found;
}

// Face 0 is passed because standard fonts are chosen by the metrics font alone.
std::string standard(std::string_view text, fonts::MetricsFont font, float rotation = 0) {
  content::PageContent content;
  write_run_text(content, text, font, 0, 12, 72, 700, black, rotation);
  return content.over;
}

TEST(WriteRunText, StandardFontsWriteOneWinAnsiString) {
  EXPECT_EQ(standard("Hello", 0),
            "0 0 0 rg\nBT /KqF0 12 Tf 1 0 0 1 72 700 Tm <48656C6C6F> Tj ET\n");
  struct Case {
    const char* text;
    float rotation;
    const char* line;
  };
  // The euro sign has the WinAnsi code 80, while U+0101 has none and becomes a question mark, 3F.
  // Quarter turns must give whole matrix entries, without the tiny remainders that sines and
  // cosines leave.
  for (const auto& c : std::vector<Case>{
           {"\u20AC\u0101", 0, "BT /KqF5 12 Tf 1 0 0 1 72 700 Tm <803F> Tj ET\n"},
           {"A", 90, "BT /KqF5 12 Tf 0 1 -1 0 72 700 Tm <41> Tj ET\n"},
           {"A", 180, "BT /KqF5 12 Tf -1 0 0 -1 72 700 Tm <41> Tj ET\n"},
       }) {
    EXPECT_EQ(standard(c.text, 5, c.rotation), std::string("0 0 0 rg\n") + c.line) << c.text;
  }
  // A zero-width space and a soft hyphen leave nothing to draw, so not even the colour or a font
  // key may be written. The same content is used again below: finding only font 9 in it shows that
  // the first call left no trace.
  content::PageContent content;
  write_run_text(content, "\u200B\u00AD", 0, 0, 12, 72, 700, black, 0);
  EXPECT_EQ(content.over, "");
  EXPECT_TRUE(content.fonts.empty());
  write_run_text(content, "x", 9, 0, 12, 72, 700, {1, 0, 0.5f}, 0);
  EXPECT_EQ(content.fonts, (std::set<content::FontKey>{{9, 0}}));
  EXPECT_EQ(content.over.substr(0, 11), "1 0 0.5 rg\n");
}

// Ids follow first use, so "abc" becomes 1, 2, 3. The map has four glyphs because id 0 is held by
// the face's glyph 0.
TEST(WriteRunText, FaceTextIsWrittenInSubsetIdsAndRecorded) {
  const std::uint32_t face = dejavu_face();
  ASSERT_NE(face, fonts::no_face);
  content::PageContent first;
  write_run_text(first, "abc", 12, face, 12, 72, 700, black, 0);
  const std::string face_name = "KqE" + std::to_string(face);
  // Each number after a glyph turns the width the viewer assumes (rounded to a thousandth)
  // into the shaped advance.
  EXPECT_EQ(first.over,
            "0 0 0 rg\nBT /" + face_name +
                " 12 Tf 1 0 0 1 72 700 Tm [<0001> 0.21 <0002> 0.23 <0003> 0.2 ] TJ ET\n");
  EXPECT_EQ(first.fonts, (std::set<content::FontKey>{{12, face}}));
  const fonts::EmbeddedFontUse& use = first.font_use->at(face);
  EXPECT_EQ(use.remapper.new_to_old.size(), 4u);
  ASSERT_GE(use.remapper.new_to_old.size(), 1u);
  EXPECT_EQ(use.remapper.new_to_old[0], 0);
  EXPECT_EQ(use.glyph_text, (std::map<std::uint16_t, std::string>{{1, "a"}, {2, "b"}, {3, "c"}}));

  // Another page of the same save reuses the ids.
  content::PageContent second;
  // Both pages now point to one map, not to copies. "c" and "a" therefore keep ids 3 and 1, and
  // only "d" is new and takes 4.
  second.font_use = first.font_use;
  write_run_text(second, "cad", 12, face, 12, 72, 700, black, 0);
  EXPECT_EQ(codes(second.over), "<0003><0001><0004>") << second.over;
}

// One glyph stands for two letters, so the run is marked with its text as UTF-16 after a byte
// order mark. The opening `BDC` needs its `EMC` after the text object, which the last twelve
// characters show.
TEST(WriteRunText, ALigatureIsWrappedInItsActualText) {
  const std::uint32_t face = dejavu_face();
  content::PageContent content;
  write_run_text(content, "fi", 12, face, 10, 0, 0, black, 0);
  EXPECT_EQ(content.over.rfind("0 0 0 rg\n/Span <</ActualText <FEFF00660069>>> BDC BT /", 0), 0u)
      << content.over;
  EXPECT_EQ(content.over.substr(content.over.size() - 12), "] TJ ET EMC\n");
  EXPECT_EQ(content.font_use->at(face).glyph_text.at(1), "fi");
}

TEST(WriteRunText, TheFirstTextRecordedForAGlyphStays) {
  const std::uint32_t face = dejavu_face();
  // Shaping first tells which face glyph "a" uses, so that it can be given id 1 before the text is
  // written.
  const auto shaped = fonts::shape_cached(face, "a");
  ASSERT_EQ(shaped->size(), 1u);
  content::PageContent content;
  fonts::EmbeddedFontUse use = fonts::new_font_use();
  use.remapper.renumber(shaped->front().glyph);
  use.remapper.renumber(5);
  use.glyph_text = {{1, "x"}};
  (*content.font_use)[face] = use;
  write_run_text(content, "a", 12, face, 12, 0, 0, black, 0);
  EXPECT_EQ(content.font_use->at(face).glyph_text.at(1), "x");

  // Unlike "x", an empty text does not hold its place: the first real text fills it. The map
  // received a copy of `use`, so this record still has just the two glyphs renumbered above,
  // untouched by the first write.
  use.glyph_text = {{1, ""}};
  (*content.font_use)[face] = use;
  write_run_text(content, "a", 12, face, 12, 0, 0, black, 0);
  EXPECT_EQ(content.font_use->at(face).glyph_text.at(1), "a");
}

// One id can give back only one text, so a second text for the same glyph needs a second id. The
// steps share one record and depend on their order: glyph 12 takes id 3 without text, "x" then
// fills that id, and "y" has to open id 4. A request without text reuses the glyph's first id.
TEST(SubsetGlyphForText, AGlyphThatWouldShowASecondTextGetsACopy) {
  fonts::EmbeddedFontUse use = fonts::new_font_use();
  struct Step {
    std::uint16_t glyph;
    std::string text;
    std::uint16_t id;  // the subset id it is written with
  };
  // Glyph 11 is ")" in left-to-right text and "(" mirrored in right-to-left text.
  for (const auto& step : std::vector<Step>{{11, "(", 1},
                                            {11, ")", 2},
                                            {11, "(", 1},
                                            {11, ")", 2},
                                            {11, "", 1},
                                            {12, "", 3},
                                            {12, "x", 3},
                                            {12, "y", 4}}) {
    EXPECT_EQ(fonts::subset_glyph_for_text(use, step.glyph, step.text), step.id)
        << step.glyph << " " << step.text;
  }
  // Face glyphs may repeat here, so finding a subset id by face glyph alone is ambiguous; the text
  // decides.
  EXPECT_EQ(use.remapper.new_to_old, (std::vector<std::uint16_t>{0, 11, 11, 12, 12}));
  EXPECT_EQ(use.glyph_text,
            (std::map<std::uint16_t, std::string>{{1, "("}, {2, ")"}, {3, "x"}, {4, "y"}}));
}

// Unicode has no single character for Q with an acute accent, so the accent stays a glyph of its
// own, moved vertically. The two checks on the shaped result make sure that there is a rise to
// write.
TEST(WriteRunText, RaisedGlyphsSetTheRiseAndResetIt) {
  const std::uint32_t face = dejavu_face();
  const auto shaped = fonts::shape_cached(face, "Q\u0301");
  ASSERT_EQ(shaped->size(), 2u);
  ASSERT_GT(std::abs(shaped->back().y_offset), 0.01f);
  content::PageContent content;
  write_run_text(content, "Q\u0301", 12, face, 12, 0, 0, black, 0);
  const std::string& out = content.over;
  // The rise is text state and outlasts `ET`, so without the reset later text on the page would be
  // shifted too.
  EXPECT_NE(out.find("] TJ 0 Ts ET"), std::string::npos) << out;
  EXPECT_NE(out.find(" Ts ["), std::string::npos) << out;

  content::PageContent flat;
  write_run_text(flat, "ab", 12, face, 12, 0, 0, black, 0);
  EXPECT_EQ(flat.over.find("Ts"), std::string::npos);
}

// Empty text in a good face and good text in an unknown face end alike. No font key may remain, or
// the page would ask for a font that it does not use.
TEST(WriteRunText, FaceTextThatShapesToNothingWritesNothing) {
  const std::uint32_t face = dejavu_face();
  for (const auto& [text, index] :
       std::vector<std::pair<std::string, std::uint32_t>>{{"", face}, {"abc", 999'999}}) {
    content::PageContent content;
    write_run_text(content, text, 12, index, 12, 0, 0, black, 0);
    EXPECT_EQ(content.over, "") << text;
    EXPECT_TRUE(content.fonts.empty()) << text;
  }
}

}  // namespace
}  // namespace pdfedit::embedding
