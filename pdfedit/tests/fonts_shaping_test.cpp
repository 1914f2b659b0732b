/*
 * Checks text shaping against two independent programs, hb-shape for glyphs and advances and
 * fribidi for visual order, and then checks the cache and the handling of font data that cannot be
 * used. The tests shape with one DejaVu Sans face that is registered on first use and shared. They
 * also share the shaping cache, so the cache test compares sizes before and after a call instead
 * of expecting an empty start.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/shaping.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::fonts {
namespace {

const std::filesystem::path dejavu_sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The static initialiser registers the family once per process. If registration fails, the
// expectation is recorded in the test that asked first and every later caller gets `no_face`.
std::uint32_t dejavu_face() {
  static const std::uint32_t face = [] {
    const auto family = register_font_family(
        "Shaping DejaVu Sans", {FaceSource{testing::read_bytes(dejavu_sans), 0}, std::nullopt,
                                std::nullopt, std::nullopt});
    EXPECT_TRUE(family);
    return family ? family_face_for_style(*family, false, false) : no_face;
  }();
  return face;
}

// Runs `argv` with "{}" replaced by a file holding `text`; returns what it printed.
std::string run_on_text(std::vector<std::string> argv, const std::string& text) {
  const base::testing::TempDir dir("corvel-fonts-shaping");
  const std::filesystem::path file = dir / "text.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(file, std::ios::binary) << text;
  for (std::string& arg : argv) {
    // Only the first "{}" of an argument is replaced, and arguments without one pass through
    // unchanged.
    if (const auto at = arg.find("{}"); at != std::string::npos) arg.replace(at, 2, file.string());
  }
  return testing::program_output(argv);
}

TEST(Shaping, glyphs_clusters_and_advances_equal_the_reference_shaper) {
  const std::string texts[] = {
      "fish office",                    // fi and ffi ligatures
      "e\u0301 q\u0303 x\u0323\u0301",  // combining marks, one of them precomposed
      "\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645",  // Arabic: joining, lam-alef
  };
  for (const std::string& text : texts) {
    // Numeric glyph ids can be compared with ours directly, and UTF-8 clusters are byte offsets,
    // which the `substr` below depends on.
    const std::string reference =
        run_on_text({"hb-shape", "--no-glyph-names", "--utf8-clusters", "--output-format=json",
                     "--text-file={}", dejavu_sans.string()},
                    text);
    // With exceptions off, output that is not JSON becomes a discarded value, so the next
    // assertion fails and prints what the program said.
    const auto glyphs = nlohmann::json::parse(reference, nullptr, false);
    ASSERT_TRUE(glyphs.is_array()) << reference;
    const auto shaped = shape_cached(dejavu_face(), text);
    ASSERT_EQ(shaped->size(), glyphs.size()) << text;
    // 0xD8 is the first UTF-8 byte of U+0633, so this holds for the Arabic text only.
    const bool rtl = static_cast<unsigned char>(text[0]) == 0xD8;
    std::map<int, std::string> reference_clusters, our_clusters;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const auto& want = glyphs[i];
      const ShapedGlyph& got = (*shaped)[i];
      // The reference reports font units at 2048 to the em, ours are thousandths of an em: 1024
      // units become 500.
      const float scale = 1000.0f / 2048;
      EXPECT_EQ(got.glyph, want["g"].get<int>()) << text << " glyph " << i;
      EXPECT_FLOAT_EQ(got.advance, want["ax"].get<float>() * scale) << text << " glyph " << i;
      EXPECT_FLOAT_EQ(got.x_offset, want["dx"].get<float>() * scale) << text << " glyph " << i;
      EXPECT_FLOAT_EQ(got.y_offset, want["dy"].get<float>() * scale) << text << " glyph " << i;
      const int cluster = want["cl"].get<int>();
      // Indexing creates the key. Only the keys of this map matter, sorted by byte offset even
      // when right-to-left glyphs arrive in reverse.
      reference_clusters[cluster];
      // Within a cluster the glyph texts read in logical order.
      our_clusters[cluster] =
          rtl ? got.text + our_clusters[cluster] : our_clusters[cluster] + got.text;
    }
    // A cluster's text runs to the start of the next one. In "fish office" cluster 0 ends at 2 and
    // must read "fi".
    for (auto it = reference_clusters.begin(); it != reference_clusters.end(); ++it) {
      const auto next = std::next(it);
      const std::size_t end = next == reference_clusters.end() ? text.size() : next->first;
      EXPECT_EQ(our_clusters[it->first], text.substr(it->first, end - it->first))
          << text << " cluster " << it->first;
    }
  }
}

TEST(Shaping, ligatures_and_marks_carry_the_characters_they_stand_for) {
  const auto fish = shape_cached(dejavu_face(), "fish");
  ASSERT_EQ(fish->size(), 3u);
  EXPECT_EQ((*fish)[0].text, "fi");
  EXPECT_EQ((*fish)[1].text, "s");
  // Composed into one glyph, the letter and its accent share it.
  const auto composed = shape_cached(dejavu_face(), "e\u0301");
  ASSERT_EQ(composed->size(), 1u);
  EXPECT_EQ((*composed)[0].text, "e\u0301");
  // A letter and a mark drawn with their own glyphs carry one character each.
  const auto marked = shape_cached(dejavu_face(), "q\u0303");
  ASSERT_EQ(marked->size(), 2u);
  EXPECT_EQ((*marked)[0].text, "q");
  EXPECT_EQ((*marked)[1].text, "\u0303");
  EXPECT_EQ((*marked)[1].advance, 0);
  EXPECT_GT((*marked)[0].width, 0);
}

TEST(Shaping, mixed_hebrew_and_english_come_out_in_visual_order) {
  const std::string texts[] = {
      "Hello \u05E9\u05DC\u05D5\u05DD world",
      "\u05E9\u05DC\u05D5\u05DD Hello \u05E2\u05D5\u05DC\u05DD",
      "\u05D0\u05D1 12 \u05D2\u05D3",
  };
  for (const std::string& text : texts) {
    // Trailing blanks and the newline can be stripped from this output because no sample ends in a
    // space in visual order.
    std::string visual = run_on_text({"fribidi", "--nopad", "--nobreak", "{}"}, text);
    while (!visual.empty() && (visual.back() == '\n' || visual.back() == ' ')) visual.pop_back();
    std::string ours;
    for (const ShapedGlyph& glyph : *shape_cached(dejavu_face(), text)) {
      EXPECT_FALSE(glyph.text.empty()) << text;
      ours += glyph.text;
    }
    EXPECT_EQ(ours, visual) << text;
  }
}

TEST(Shaping, the_cache_shares_normalised_texts_and_empties_when_full) {
  const std::uint32_t face = dejavu_face();
  const auto tab = shape_cached(face, "a\tb");
  EXPECT_EQ(shape_cached(face, "a b"), tab);  // one entry, the same shared result
  // The soft hyphen leaves no glyph, so five characters give four.
  EXPECT_EQ(shape_cached(face, "co\u00ADop")->size(), 4u);
  EXPECT_TRUE(shape_cached(face, "")->empty());
  EXPECT_EQ(text_width(registered_face_font, face, "a\tb", 10),
            text_width(registered_face_font, face, "a b", 10));

  const std::size_t before = shape_cache_size();
  EXPECT_TRUE(shape_cached(no_face, "not cached")->empty());
  EXPECT_EQ(shape_cache_size(), before);

  // Each filler text is new, so the cache grows to 4000 entries. The next new text clears it and
  // is then stored alone. With a lower limit this loop would never end.
  for (int i = 0; shape_cache_size() < 4000; ++i)
    (void)shape_cached(face, "filler " + std::to_string(i));
  (void)shape_cached(face, "one more");
  EXPECT_EQ(shape_cache_size(), 1u);
  EXPECT_EQ(tab->size(), 3u);  // a result held by a caller outlives the clearing
}

TEST(Shaping, data_that_is_not_one_font_gives_no_glyphs) {
  const base::Bytes font = testing::read_bytes(dejavu_sans);
  base::Bytes collection = font;
  // "ttcf" is the tag that opens a font collection.
  collection[0] = 't', collection[1] = 't', collection[2] = 'c', collection[3] = 'f';
  EXPECT_TRUE(shape_text(collection, "abc").empty());
  // Eleven bytes are one short of the 12-byte header that opens a TrueType file.
  EXPECT_TRUE(shape_text(std::span(font).first(11), "abc").empty());
  EXPECT_EQ(shape_text(font, "abc").size(), 3u);
}

}  // namespace
}  // namespace pdfedit::fonts
