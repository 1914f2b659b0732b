/*
 * Checks how the glyphs recorded for a face become the pieces of an embedded PDF font. The first
 * tests take the helpers one at a time: the name tag, the scaling to thousandths of an em, the
 * ToUnicode CMap text and the lookup from glyph back to character. The later ones register
 * installed fonts and run `build_font_subset`, whose result brings those pieces together. Two
 * numberings run through the tests: face glyphs, as the font file counts them, and subset ids,
 * which the remapper hands out in order of first use after id 0, the missing glyph.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pdfedit/embedding/font_subset.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "pdfedit/testing/corpus.hpp"

namespace pdfedit::embedding {
namespace {

// CMap text is compared byte for byte, so a change of spacing or line ends in the writer fails
// here. The code space covers two-byte codes, which is why glyph ids are written as four hex
// digits.
constexpr std::string_view header =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
    "<0000> <FFFF>\nendcodespacerange\n";
constexpr std::string_view trailer =
    "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// The tag hangs on the face number and on the glyph list in its order: the same three glyphs in
// another order number the subset differently, so they need another name.
TEST(SubsetTag, DiffersBetweenSubsetsOfOneFaceAndRepeatsForTheSame) {
  using Glyphs = std::vector<std::uint16_t>;
  const Glyphs first = {0, 36, 72}, second = {0, 36, 72, 80}, reordered = {0, 72, 36};
  EXPECT_EQ(subset_tag(3, first), subset_tag(3, first));
  EXPECT_NE(subset_tag(3, first), subset_tag(3, second));
  EXPECT_NE(subset_tag(3, first), subset_tag(3, reordered));
  EXPECT_NE(subset_tag(3, first), subset_tag(4, first));
  // The two extremes are the shortest list, glyph 0 alone, and a face number too large for a
  // signed 32-bit integer. Both must still give six capital letters.
  for (const auto& tag : {subset_tag(0, Glyphs{0}), subset_tag(4'000'000'000u, second)}) {
    ASSERT_EQ(tag.size(), 6u);
    for (const char c : tag) EXPECT_TRUE(c >= 'A' && c <= 'Z') << tag;
  }
}

// A plain integer division would cut towards zero and fail here. 3 of 2000 is 1.5 thousandths and
// gives 2, -3 gives -2, and -2090 of 2048 is about -1020.5 and gives -1021.
TEST(ToThousandths, RoundsHalvesAwayFromZero) {
  struct Case {
    std::int64_t value;
    std::uint16_t em;
    std::int64_t thousandths;
  };
  for (const auto& c : std::vector<Case>{{1229, 2048, 600},
                                         {2048, 2048, 1000},
                                         {1, 2000, 1},
                                         {-1, 2000, -1},
                                         {3, 2000, 2},
                                         {-3, 2000, -2},
                                         {-2090, 2048, -1021},
                                         {0, 1000, 0}}) {
    EXPECT_EQ(to_thousandths(c.value, c.em), c.thousandths) << c.value << "/" << c.em;
  }
}

TEST(ToUnicodeCmap, EntriesAreWrittenAsUtf16InBlocksOfAHundred) {
  EXPECT_EQ(tounicode_cmap({}), std::string(header) + std::string(trailer));
  // A character beyond U+FFFF becomes a surrogate pair within one entry, and the two letters of
  // "fi" become two units under one code. Empty text still gets its entry, written as `<>`, and
  // counts towards the 4.
  EXPECT_EQ(tounicode_cmap({{3, "A"}, {5, "\U0001F600"}, {7, ""}, {12, "fi"}}),
            std::string(header) +
                "4 beginbfchar\n<0003> <0041>\n<0005> <D83DDE00>\n<0007> <>\n"
                "<000C> <00660069>\nendbfchar\n" +
                std::string(trailer));

  auto entries = [](std::size_t count) {
    std::map<std::uint16_t, std::string> map;
    for (std::size_t i = 0; i < count; ++i) map[static_cast<std::uint16_t>(i)] = "a";
    return map;
  };
  // Searching on from one past the last match finds every occurrence; neither operator name
  // counted below is contained in the other.
  auto count_of = [](const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  const std::string hundred = tounicode_cmap(entries(100));
  EXPECT_EQ(count_of(hundred, "beginbfchar"), 1u);
  EXPECT_NE(hundred.find("\n100 beginbfchar\n"), std::string::npos);
  // Codes run from 0 to 100, so the first block ends at 0x63 (99) and code 0x64 stands alone in a
  // second. The count before each `beginbfchar` must match its own block, not the whole map.
  const std::string more = tounicode_cmap(entries(101));
  EXPECT_NE(more.find("\n100 beginbfchar\n"), std::string::npos);
  EXPECT_NE(more.find("<0063> <0061>\nendbfchar\n1 beginbfchar\n<0064> <0061>\nendbfchar\nendcmap"),
            std::string::npos);
  EXPECT_EQ(count_of(more, "endbfchar"), 2u);
  EXPECT_EQ(more.find('\r'), std::string::npos);
  EXPECT_EQ(more.find("\n\n"), std::string::npos);
}

// Glyph 3 is reached from 0x20 and 0xA0, glyph 7 from 0x41 and 0x391; the smaller code point must
// win. Glyphs 5, 6, 8 and 9 are reached only from control characters, so they get no entry.
TEST(RecordGlyphChar, KeepsTheSmallestCodePointAndSkipsControls) {
  const std::map<char32_t, std::uint16_t> cmap = {{0x20, 3}, {0xA0, 3},    {0xA0 + 1, 4}, {0x09, 5},
                                                  {0x85, 6}, {0x41, 7},    {0x391, 7},    {0x7F, 8},
                                                  {0x1F, 9}, {0x1F600, 10}};
  // Glyph 0 stands for "not in the face", so an unmapped character must not be recorded as the
  // text of the missing glyph.
  const GlyphLookup lookup = [&](char32_t c) -> std::uint16_t {
    auto found = cmap.find(c);
    return found == cmap.end() ? 0 : found->second;
  };
  ReverseCharMap forwards, backwards;
  for (const auto& [code, glyph] : cmap) record_glyph_char(lookup, forwards, code);
  // Going down, 0x391 arrives before 0x41 and has to be replaced; going up, it arrives later and
  // has to be ignored. Equal results show that the order of recording does not matter.
  for (auto it = cmap.rbegin(); it != cmap.rend(); ++it)
    record_glyph_char(lookup, backwards, it->first);
  // A lone surrogate and a value past the last code point, 0x10FFFF, leave the map as it was.
  record_glyph_char(lookup, forwards, 0xD800);
  record_glyph_char(lookup, forwards, 0x110000);
  record_glyph_char(lookup, forwards, 0x42);  // unmapped
  const ReverseCharMap expected = {{3, 0x20}, {4, 0xA1}, {7, 0x41}, {10, 0x1F600}};
  EXPECT_EQ(forwards, expected);
  EXPECT_EQ(backwards, expected);
}

// `glyph_text` is keyed by subset id but the reverse map by face glyph, so the walk has to go
// through the remapper. Glyphs 40 to 43 become ids 1 to 4: id 1 gives "x" although glyph 40 maps
// to 'a', and id 4 falls back to the 'd' of glyph 43.
TEST(NextTounicodeEntry, RecordedTextWinsEvenWhenEmpty) {
  fonts::EmbeddedFontUse use = fonts::new_font_use();
  for (const std::uint16_t glyph : {40, 41, 42, 43}) use.remapper.renumber(glyph);
  use.glyph_text = {{1, "x"}, {2, ""}};
  const ReverseCharMap reverse = {{0, 0x20}, {40, 'a'}, {41, 'b'}, {43, 'd'}};
  ToUnicodeWalk walk{use, reverse};
  std::vector<std::pair<std::uint16_t, std::string>> entries;
  while (auto entry = next_tounicode_entry(walk)) entries.push_back(*entry);
  // Subset glyph 3 (face glyph 42) has neither text nor a character and is passed over.
  const std::vector<std::pair<std::uint16_t, std::string>> expected = {
      {0, " "}, {1, "x"}, {2, ""}, {4, "d"}};
  EXPECT_EQ(entries, expected);
  // A finished walk stays finished: asking again gives nothing and does not start over.
  EXPECT_FALSE(next_tounicode_entry(walk));
}

// Fills only the first of the family's four face slots and asks for the style with both flags off.
// A family that cannot be registered comes back as `no_face`, so callers can test one value.
std::uint32_t register_face(const std::string& family, const std::string& path) {
  auto index = fonts::register_font_family(family, {fonts::FaceSource{testing::read_bytes(path), 0},
                                                    std::nullopt, std::nullopt, std::nullopt});
  return index ? fonts::family_face_for_style(*index, false, false) : fonts::no_face;
}

const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";

// A fresh record holds just glyph 0, so there is one width and, as that glyph has no text, a CMap
// without entries. The exact numbers belong to the installed DejaVu file, whose em is 2048 units.
TEST(BuildFontSubset, DescriptorValuesComeFromTheFaceInThousandths) {
  const std::uint32_t face = register_face("Embedding Subset Sans", dejavu + "DejaVuSans.ttf");
  ASSERT_NE(face, fonts::no_face);
  auto subset = build_font_subset(face, fonts::new_font_use());
  ASSERT_TRUE(subset.has_value());
  EXPECT_EQ(subset->font_name,
            subset_tag(face, fonts::new_font_use().remapper.new_to_old) + "+DejaVuSans");
  EXPECT_EQ(subset->widths, std::vector<std::int64_t>{600});  // 1229 of 2048
  EXPECT_EQ(subset->to_unicode, std::string(header) + std::string(trailer));
  EXPECT_EQ(subset->flags, 32u);
  EXPECT_EQ(subset->bbox, (std::array<std::int64_t, 4>{-1021, -463, 1793, 1232}));
  EXPECT_EQ(subset->ascent, 928);
  EXPECT_EQ(subset->descent, -236);
  EXPECT_EQ(subset->cap_height, 928);  // OS/2 version 1 has no capital height
  EXPECT_EQ(subset->italic_angle, 0.0f);
  EXPECT_FALSE(subset->cff_outlines);
  // This sfnt version marks TrueType outlines; the CFF test below expects the other one.
  EXPECT_EQ(fonts::read_u32(subset->font_program, 0), 0x00010000u);
}

// Descriptor flags add up: 1 for fixed pitch, 32 for nonsymbolic, 64 for italic. The slanted
// monospaced face has all three, 97.
TEST(BuildFontSubset, FlagsFollowPitchAndSlant) {
  struct Case {
    const char* file;
    std::uint64_t flags;
  };
  for (const auto& c : std::vector<Case>{{"DejaVuSansMono.ttf", 33},
                                         {"DejaVuSans-Oblique.ttf", 96},
                                         {"DejaVuSansMono-Oblique.ttf", 97}}) {
    const std::uint32_t face =
        register_face(std::string("Embedding Flags ") + c.file, dejavu + c.file);
    auto subset = build_font_subset(face, fonts::new_font_use());
    ASSERT_TRUE(subset.has_value()) << c.file;
    EXPECT_EQ(subset->flags, c.flags) << c.file;
  }
}

TEST(BuildFontSubset, WidthsAndTextFollowTheRecord) {
  const std::uint32_t face = register_face("Embedding Subset Sans", dejavu + "DejaVuSans.ttf");
  fonts::EmbeddedFontUse use = fonts::new_font_use();
  // Face glyphs of DejaVu Sans: 36 "A", 68 "a", 3 space.
  for (const std::uint16_t glyph : {68, 36, 3}) use.remapper.renumber(glyph);
  use.glyph_text = {{1, "q"}};
  auto subset = build_font_subset(face, use);
  ASSERT_TRUE(subset.has_value());
  // Widths stand in subset order, not in face order: the missing glyph, then "a", "A" and the
  // space as they were renumbered. The CMap lines below use the same ids.
  EXPECT_EQ(subset->widths, (std::vector<std::int64_t>{600, 613, 684, 318}));
  // The recorded text beats the character map; the others come from it.
  EXPECT_NE(subset->to_unicode.find("3 beginbfchar\n<0001> <0071>\n<0002> <0041>\n<0003> <0020>\n"),
            std::string::npos);
}

TEST(BuildFontSubset, CffFacesStayOpenType) {
  const std::uint32_t face = register_face(
      "Embedding Subset Nimbus", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  auto subset = build_font_subset(face, fonts::new_font_use());
  ASSERT_TRUE(subset.has_value());
  EXPECT_TRUE(subset->cff_outlines);
  // The tag "OTTO", which an OpenType file with CFF outlines starts with. The program keeps its
  // sfnt wrapper, so the `CFF ` table can be looked up in it.
  EXPECT_EQ(fonts::read_u32(subset->font_program, 0), 0x4F54544Fu);
  EXPECT_TRUE(fonts::find_sfnt_table(subset->font_program, "CFF "));
  EXPECT_EQ(subset->cap_height, 718);
}

// The reserved `no_face` and an index far beyond the registered faces both give an empty result,
// which callers must check before use.
TEST(BuildFontSubset, UnknownFacesGiveNone) {
  EXPECT_FALSE(build_font_subset(fonts::no_face, fonts::new_font_use()));
  EXPECT_FALSE(build_font_subset(1'000'000, fonts::new_font_use()));
}

}  // namespace
}  // namespace pdfedit::embedding
