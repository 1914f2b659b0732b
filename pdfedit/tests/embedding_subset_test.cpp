/*
 * Checks font subsetting at two levels: subset_font on whole faces read from fixed system paths,
 * and subset_glyf on glyf and loca tables built by hand. In the whole-face tests, text becomes
 * glyph ids through FreeType, the ids fill a GlyphRemapper that fixes the subset order, and a
 * Python script compares the resulting subset with its source in that order. The hand-built tables
 * have few enough glyphs for the tests to state the exact glyph order, offsets and renumbered
 * component ids. Both levels also feed in broken or hostile tables, which must give no result
 * instead of a bad font.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "pdfedit/embedding/font_subsetter.hpp"
#include "pdfedit/embedding/glyf_subset.hpp"
#include "pdfedit/fonts/freetype_face.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::embedding {
namespace {

const char* const dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const nimbus_sans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// A face that does not open gives an empty list, so a remapper built from it holds glyph 0 alone.
// FreeType answers 0 for a character the face does not map, which asks for glyph 0 again.
std::vector<std::uint16_t> glyphs_for(const base::Bytes& font, std::u32string_view text) {
  auto face = fonts::FreeTypeFace::open(font);
  std::vector<std::uint16_t> glyphs;
  if (!face) return glyphs;
  for (const char32_t c : text) {
    glyphs.push_back(static_cast<std::uint16_t>(FT_Get_Char_Index(face->get(), c)));
  }
  return glyphs;
}

// Glyph 0 goes in first because an sfnt font keeps its missing-glyph shape at id 0. With {9, 3, 5}
// the order is 0, 9, 3, 5, so source glyph 9 becomes subset glyph 1.
fonts::GlyphRemapper remapper_of(const std::vector<std::uint16_t>& glyphs) {
  fonts::GlyphRemapper remapper;
  remapper.renumber(0);
  for (const auto glyph : glyphs) remapper.renumber(glyph);
  return remapper;
}

// Gives the source id at each subset position, with a comma after the last one too: "0,9,3,5,".
std::string order_text(const fonts::GlyphRemapper& remapper) {
  std::string text;
  for (const auto glyph : remapper.new_to_old) text += std::to_string(glyph) + ",";
  return text;
}

// fontTools reads the subset and compares each subset glyph with the source glyph it stands for.
void expect_glyphs_match(const base::Bytes& subset, const std::string& source,
                         const fonts::GlyphRemapper& remapper) {
  const auto script = testing::source_dir() / "pdfedit/tests/embedding_font_check.py";
  const auto run = testing::run_tool_on(
      subset, {"/usr/bin/python3", script.string(), "font", "{}", source, order_text(remapper)});
  // The script's exit code is the verdict; its output is shown only on failure, to tell which
  // comparison went wrong.
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

struct SubsetCase {
  const char* name;
  const char* font;
  // Selects the outline format asked of subset_font, and with it the file signature and outline
  // table the test expects.
  bool cff;
  std::u32string text;  // the characters whose glyphs are used, in order of first use
};

class SubsetOfRealFace : public ::testing::TestWithParam<SubsetCase> {};

TEST_P(SubsetOfRealFace, SubsetGlyphIIsTheFaceGlyphAtPositionI) {
  const auto& param = GetParam();
  const base::Bytes font = testing::read_bytes(param.font);
  ASSERT_FALSE(font.empty());
  const auto remapper = remapper_of(glyphs_for(font, param.text));
  auto subset = subset_font(font, remapper, param.cff);
  ASSERT_TRUE(subset.has_value());
  // An sfnt file with CFF outlines opens with the tag "OTTO" (0x4F54544F), one with TrueType
  // outlines with version 1.0 (0x00010000).
  EXPECT_EQ(fonts::read_u32(*subset, 0), param.cff ? 0x4F54544Fu : 0x00010000u);
  for (const std::string_view tag : {"head", "hhea", "hmtx", "maxp", "name", "post"}) {
    EXPECT_TRUE(fonts::find_sfnt_table(*subset, tag)) << tag;
  }
  EXPECT_EQ(fonts::find_sfnt_table(*subset, "CFF ").has_value(), param.cff);
  EXPECT_EQ(fonts::find_sfnt_table(*subset, "glyf").has_value(), !param.cff);
  // GSUB refers to glyphs by their source ids, which would name the wrong glyphs after
  // renumbering.
  EXPECT_FALSE(fonts::find_sfnt_table(*subset, "GSUB"));
  expect_glyphs_match(*subset, param.font, remapper);
}

// The two cases with empty text keep glyph 0 alone, the smallest subset remapper_of can ask for.
// The lambda puts the case name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Faces, SubsetOfRealFace,
    ::testing::Values(
        // Accented capitals are composites in this face, some of composites (Ǻ).
        SubsetCase{"truetype_composites", dejavu_sans, false,
                   U"z\u01FA\uFB01A\u03B1\u05E9\u0301\u00E9\u1EA0"},
        SubsetCase{"truetype_one_glyph", dejavu_sans, false, U""},
        SubsetCase{"cff_name_keyed", nimbus_sans, true, U"z\u00E9A\u20AC\u00DF1"},
        SubsetCase{"cff_one_glyph", nimbus_sans, true, U""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SubsetFont, TrueTypeCompositesPullTheirComponentsInAfterTheUsedGlyphs) {
  const base::Bytes font = testing::read_bytes(dejavu_sans);
  const auto remapper = remapper_of(glyphs_for(font, U"\u01FA"));  // Aringacute
  auto subset = subset_font(font, remapper, false);
  ASSERT_TRUE(subset.has_value());
  // The glyph count is the 16-bit number at byte 4 of maxp, after the version.
  auto maxp = fonts::find_sfnt_table(*subset, "maxp");
  ASSERT_TRUE(maxp);
  EXPECT_GT(fonts::read_u16(*maxp, 4), 2);  // its components follow glyphs 0 and 1
}

TEST(SubsetFont, ACidKeyedCffIsReadAsWellAsWritten) {
  const base::Bytes font = testing::read_bytes(nimbus_sans);
  const auto first = subset_font(font, remapper_of(glyphs_for(font, U"abcdefgh\u00E9")), true);
  ASSERT_TRUE(first.has_value());
  // Subset glyphs 9, 3 and 5 of the first subset, which is CID-keyed.
  const auto remapper = remapper_of({9, 3, 5});
  auto second = subset_font(*first, remapper, true);
  ASSERT_TRUE(second.has_value());
  const base::testing::TempDir dir("corvel-embedding-cid");
  const std::string source = (dir / "source.otf").string();
  // The checker takes its source as a path, so the first subset has to be on disk. The unnamed
  // stream closes at the end of this statement, which flushes the file before the script opens it.
  std::ofstream(source, std::ios::binary)
      .write(reinterpret_cast<const char*>(first->data()),
             static_cast<std::streamsize>(first->size()));
  expect_glyphs_match(*second, source, remapper);
}

TEST(SubsetFont, AGlyphTheFaceLacksBecomesAnEmptyGlyph) {
  for (const auto* path : {dejavu_sans, nimbus_sans}) {
    const base::Bytes font = testing::read_bytes(path);
    // Comparing the pointers is enough to choose the outline format, since path is a copy of one
    // of the two constants.
    EXPECT_TRUE(subset_font(font, remapper_of({65000}), path == nimbus_sans).has_value()) << path;
  }
}

// Hides a table by changing its tag in the directory; its data, offset and length stay as they
// were. The new tag must be four bytes long, or the copy would run into the checksum that follows.
base::Bytes with_table_renamed(const base::Bytes& font, std::string_view from,
                               std::string_view to) {
  base::Bytes copy = font;
  const std::size_t count = fonts::read_u16(copy, 4);
  for (std::size_t i = 0; i < count; ++i) {
    // The directory starts after a 12-byte header and has 16 bytes per table, with the tag first.
    auto* tag = copy.data() + 12 + 16 * i;
    if (std::string_view(reinterpret_cast<const char*>(tag), 4) == from) {
      std::copy(to.begin(), to.end(), tag);
    }
  }
  return copy;
}

TEST(SubsetFont, FacesWithoutTheOutlinesAskedForGiveNone) {
  const base::Bytes truetype = testing::read_bytes(dejavu_sans);
  const base::Bytes cff = testing::read_bytes(nimbus_sans);
  const auto remapper = remapper_of({3});
  base::Bytes collection = truetype;
  // Only the signature changes, so this input can be told from the valid face by its first four
  // bytes alone.
  std::copy_n("ttcf", 4, collection.begin());
  struct Case {
    const char* name;
    base::Bytes font;
    bool cff;
  };
  // The truncated case keeps 100 bytes: the header, five whole directory records (12 + 5 * 16 =
  // 92) and half of a sixth.
  const std::vector<Case> cases = {
      {"cff2 only", with_table_renamed(cff, "CFF ", "CFF2"), true},
      {"truetype asked of a cff face", cff, false},
      {"cff asked of a truetype face", truetype, true},
      {"no loca", with_table_renamed(truetype, "loca", "xxxx"), false},
      {"no hmtx", with_table_renamed(cff, "hmtx", "xxxx"), true},
      {"collection", collection, false},
      {"truncated", base::Bytes(truetype.begin(), truetype.begin() + 100), false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) EXPECT_FALSE(subset_font(c.font, remapper, c.cff)) << c.name;
  EXPECT_FALSE(subset_font(truetype, fonts::GlyphRemapper{}, false)) << "no glyphs";
}

// glyf and loca (short) of: 0 empty, 1 simple, 2 composite of 1, 3 composite of 2 and 1,
// 4 composite of glyph 9 (beyond the face), 5 composite cut short.
struct TinyGlyf {
  base::Bytes glyf, loca;
};
// The glyphs take 0, 16, 16, 22, 16 and 12 bytes, so the byte offsets are 0, 0, 16, 32, 54, 70 and
// 82. The short loca stores half of each: 0, 0, 8, 16, 27, 35, 41.
TinyGlyf tiny_glyf() {
  // The ten-byte glyph header: a contour count, negative for a composite, then a bounding box of
  // four zeros.
  auto header = [](base::Bytes& out, std::int16_t contours) {
    put_u16(out, static_cast<std::uint16_t>(contours));
    for (int i = 0; i < 4; ++i) put_u16(out, 0);
  };
  auto component = [](base::Bytes& out, std::uint16_t glyph, bool more) {
    // 0x0020 says that another component follows. With the word-arguments flag clear, both offsets
    // are single bytes, so one 16-bit zero writes the pair.
    put_u16(out, more ? 0x0020 : 0x0000);  // byte arguments
    put_u16(out, glyph);
    put_u16(out, 0);
  };
  std::vector<base::Bytes> glyphs(6);
  header(glyphs[1], 1);
  put_u16(glyphs[1], 0);  // end point of the contour
  put_u16(glyphs[1], 0);  // no instructions
  put_u8(glyphs[1], 1);   // one on-curve point at the origin
  put_u8(glyphs[1], 0);
  header(glyphs[2], -1);
  component(glyphs[2], 1, false);
  header(glyphs[3], -1);
  component(glyphs[3], 2, true);
  component(glyphs[3], 1, false);
  header(glyphs[4], -1);
  component(glyphs[4], 9, false);
  header(glyphs[5], -1);
  // The flags announce a component, but the glyph ends before its glyph id.
  put_u16(glyphs[5], 0x0020);
  TinyGlyf tiny;
  for (auto& glyph : glyphs) {
    put_u16(tiny.loca, static_cast<std::uint16_t>(tiny.glyf.size() / 2));
    // Halved offsets can only express even positions, so an odd-sized glyph is padded.
    if (glyph.size() % 2) glyph.push_back(0);
    tiny.glyf.insert(tiny.glyf.end(), glyph.begin(), glyph.end());
  }
  // loca has one entry more than there are glyphs, because a glyph ends where the next one starts.
  put_u16(tiny.loca, static_cast<std::uint16_t>(tiny.glyf.size() / 2));
  return tiny;
}

TEST(SubsetGlyf, ComponentsFollowTheUsedGlyphsAndAreRenumbered) {
  const TinyGlyf tiny = tiny_glyf();
  struct Case {
    std::vector<std::uint16_t> used;
    std::vector<std::uint16_t> order;
  };
  // Glyph 3 brings in 2 and then 1. A component that is already in the list is not added twice:
  // {0, 1, 3} gains only 2, and {0, 2, 1} gains nothing.
  const std::vector<Case> cases = {
      {{0, 2}, {0, 2, 1}},
      {{0, 3}, {0, 3, 2, 1}},
      {{0, 1, 3}, {0, 1, 3, 2}},
      {{0, 2, 1}, {0, 2, 1}},
  };
  for (const auto& c : cases) {
    auto subset = subset_glyf(tiny.glyf, tiny.loca, false, 6, c.used);
    ASSERT_TRUE(subset.has_value());
    EXPECT_EQ(subset->glyph_order, c.order);
    // The subset's loca is in the long form, four bytes an entry, although the input was short.
    ASSERT_EQ(subset->loca.size(), 4 * (c.order.size() + 1));
    // Each composite now names its components by their subset ids.
    for (std::size_t i = 0; i < c.order.size(); ++i) {
      const std::size_t at = fonts::read_u32(subset->loca, 4 * i);
      const std::size_t end = fonts::read_u32(subset->loca, 4 * i + 4);
      // Empty glyphs have no header to read, and a count of zero or more means a simple glyph
      // without components.
      if (end == at || static_cast<std::int16_t>(fonts::read_u16(subset->glyf, at)) >= 0) continue;
      // The first component's glyph id sits after the 10-byte header and 2 bytes of flags. For {0,
      // 3}, glyph 3 must name subset glyph 2, where order holds source glyph 2.
      const std::uint16_t first = fonts::read_u16(subset->glyf, at + 12);
      const std::uint16_t source_first = c.order[i] == 2 ? 1 : 2;
      EXPECT_EQ(c.order[first], source_first);
    }
  }
}

TEST(SubsetGlyf, MalformedCompositesAndShortLocaGiveNone) {
  const TinyGlyf tiny = tiny_glyf();
  const std::vector<std::uint16_t> cut = {0, 5}, fine = {0, 1};
  EXPECT_FALSE(subset_glyf(tiny.glyf, tiny.loca, false, 6, cut));
  // Seven glyphs need eight loca entries and the table has seven. The next line passes the true
  // count, which shows that the tables themselves are accepted.
  EXPECT_FALSE(subset_glyf(tiny.glyf, tiny.loca, false, 7, fine));
  EXPECT_TRUE(subset_glyf(tiny.glyf, tiny.loca, false, 6, fine));
}

TEST(SubsetGlyf, AComponentPastTheGlyphCountIsDrawnAsNothing) {
  const TinyGlyf tiny = tiny_glyf();
  auto subset = subset_glyf(tiny.glyf, tiny.loca, false, 6, std::vector<std::uint16_t>{0, 4});
  ASSERT_TRUE(subset.has_value());
  // Glyph 9 still gets a place in the order, so the component's id can be rewritten to 2 and stay
  // within the subset.
  EXPECT_EQ(subset->glyph_order, (std::vector<std::uint16_t>{0, 4, 9}));
  // Glyph 4 names subset glyph 2, which has no outline.
  const std::size_t at = fonts::read_u32(subset->loca, 4);
  EXPECT_EQ(fonts::read_u16(subset->glyf, at + 12), 2);
  EXPECT_EQ(fonts::read_u32(subset->loca, 8), fonts::read_u32(subset->loca, 12));
}

TEST(SubsetGlyf, OffsetsThatOverlapCannotGrowTheSubsetPastTheTable) {
  // Offsets that go back to 0 make every even glyph the whole 4 KB table (the odd ones empty):
  // a subset copying each of them would be many times the table.
  base::Bytes glyf;
  // A contour count of 1 makes the table read as a simple glyph, so no components are followed.
  put_u16(glyf, 1);
  glyf.resize(4096, 0);
  base::Bytes loca;
  for (int i = 0; i <= 2000; ++i) put_u32(loca, i % 2 == 0 ? 0 : 4096);
  using Glyphs = std::vector<std::uint16_t>;
  EXPECT_TRUE(subset_glyf(glyf, loca, true, 2000, Glyphs{0, 1, 3}));
  // Two copies would take 8192 bytes, twice the table. The call above copies the table once, since
  // glyphs 1 and 3 are empty.
  EXPECT_FALSE(subset_glyf(glyf, loca, true, 2000, Glyphs{0, 2}));
  Glyphs all(2000);
  for (std::uint16_t g = 0; g < 2000; ++g) all[g] = g;
  EXPECT_FALSE(subset_glyf(glyf, loca, true, 2000, all));
}

}  // namespace
}  // namespace pdfedit::embedding
