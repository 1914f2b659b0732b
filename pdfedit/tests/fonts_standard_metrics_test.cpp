/*
 * Checks the built-in widths and kerning of the standard PDF fonts, first as whole tables against
 * a script's reading of the AFM files and then by single known values. The later tests check what
 * is built on such data: the width of a text, the choice of a base font name and the encoding of
 * text to Windows code page bytes. Widths and kerning are in thousandths of the font size.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/fonts/win_ansi.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::fonts {
namespace {

// Indexed by the integer value of `MetricSet`, so the order must follow that enum. The names also
// go into the dump that the script reads.
constexpr const char* set_names[] = {"Helvetica",  "Helvetica-Bold", "Times-Roman",
                                     "Times-Bold", "Times-Italic",   "Times-BoldItalic",
                                     "Courier"};

TEST(StandardMetrics, built_in_tables_equal_an_independent_read_of_the_afm_files) {
  const base::testing::TempDir dir("corvel-fonts-metrics");
  const auto dump = dir / "metrics.txt";
  {
    // The inner scope closes the stream, so the dump is complete on disk before the script opens
    // it.
    std::ofstream out(dump);
    for (int set = 0; set < 7; ++set) {
      const auto widths = standard_widths(static_cast<MetricSet>(set));
      for (int code = 0; code < 256; ++code) {
        out << "W " << set_names[set] << ' ' << code << ' ' << widths[code] << '\n';
      }
      for (const KernPair& pair : standard_kerning(static_cast<MetricSet>(set))) {
        // The casts print the codes as numbers, where a byte-sized type would be written as a raw
        // character.
        out << "K " << set_names[set] << ' ' << int(pair.left) << ' ' << int(pair.right) << ' '
            << pair.value << '\n';
      }
    }
  }
  const auto script = testing::source_dir() / "pdfedit/tests/fonts_afm_check.py";
  testing::program_output({"/usr/bin/python3", script.string(), dump.string()});
}

TEST(StandardMetrics, kerning_tables_are_strictly_sorted_and_sized_like_the_published_sets) {
  // Stops before Courier, the seventh set, which has no pairs and is checked after the loop.
  for (int set = 0; set < 6; ++set) {
    const auto pairs = standard_kerning(static_cast<MetricSet>(set));
    EXPECT_GE(pairs.size(), 950u) << set_names[set];
    EXPECT_LE(pairs.size(), 1310u) << set_names[set];
    for (std::size_t i = 1; i < pairs.size(); ++i) {
      // Ordered by left code, then by right code: (65, 86) comes before (65, 121). The comparison
      // is strict, so a repeated pair fails as well.
      ASSERT_TRUE(pairs[i - 1].left < pairs[i].left ||
                  (pairs[i - 1].left == pairs[i].left && pairs[i - 1].right < pairs[i].right))
          << set_names[set] << " at " << i;
    }
  }
  EXPECT_TRUE(standard_kerning(MetricSet::Courier).empty());
}

TEST(StandardMetrics, widths_of_the_published_rows) {
  struct Row {
    MetricSet set;
    std::array<int, 7> widths;  // space A a W m ? …
  };
  const Row rows[] = {
      {MetricSet::Helvetica, {278, 667, 556, 944, 833, 556, 1000}},
      {MetricSet::HelveticaBold, {278, 722, 556, 944, 889, 611, 1000}},
      {MetricSet::TimesRoman, {250, 722, 444, 944, 778, 444, 1000}},
      {MetricSet::TimesBold, {250, 722, 500, 1000, 833, 500, 1000}},
      {MetricSet::TimesItalic, {250, 611, 500, 833, 722, 500, 889}},
      {MetricSet::TimesBoldItalic, {250, 667, 500, 889, 778, 500, 1000}},
      {MetricSet::Courier, {600, 600, 600, 600, 600, 600, 600}},
  };
  // Runs in step with `Row::widths`, so the two must keep the same order. Code 133 is the
  // ellipsis.
  const int codes[] = {32, 65, 97, 87, 109, 63, 133};
  for (const Row& row : rows) {
    const auto widths = standard_widths(row.set);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(widths[codes[i]], row.widths[i]) << set_names[int(row.set)] << " code " << codes[i];
    }
  }
  // In the Windows code page 128 is the euro sign, 159 is Y with diaeresis and 160 is the no-break
  // space, as wide as a space. The soft hyphen, 173, has the hyphen's 333 in the table although
  // `text_width` counts it as 0.
  EXPECT_EQ(standard_widths(MetricSet::Helvetica)[128], 556);
  EXPECT_EQ(standard_widths(MetricSet::TimesItalic)[128], 500);
  EXPECT_EQ(standard_widths(MetricSet::TimesItalic)[159], 556);
  EXPECT_EQ(standard_widths(MetricSet::TimesRoman)[160], 250);
  EXPECT_EQ(standard_widths(MetricSet::Helvetica)[173], 333);
  // Control codes and the five codes that the Windows code page leaves unassigned have no width.
  for (int code : {0, 31, 127, 129, 141, 143, 144, 157}) {
    EXPECT_EQ(standard_widths(MetricSet::Helvetica)[code], 0) << code;
  }
}

TEST(StandardMetrics, kerning_of_the_published_pairs) {
  struct Case {
    MetricSet set;
    char left;
    char right;
    int value;
  };
  const Case cases[] = {
      {MetricSet::Helvetica, ' ', 'T', -50},   {MetricSet::Helvetica, 'A', 'V', -70},
      {MetricSet::Helvetica, 'A', 'y', -40},   {MetricSet::Helvetica, 'L', 'T', -110},
      {MetricSet::Helvetica, 'T', 'o', -120},  {MetricSet::Helvetica, 'Y', 'a', -140},
      {MetricSet::Helvetica, 'r', '.', -50},   {MetricSet::TimesRoman, ' ', 'A', -55},
      {MetricSet::TimesRoman, 'A', 'V', -135}, {MetricSet::TimesRoman, 'A', 'y', -92},
      {MetricSet::TimesRoman, 'L', 'T', -92},  {MetricSet::TimesRoman, 'T', 'o', -80},
      {MetricSet::TimesRoman, 'Y', 'a', -100}, {MetricSet::TimesRoman, 'f', 'f', -25},
      {MetricSet::TimesRoman, 'r', '.', -55},
  };
  for (const Case& c : cases) {
    const auto pairs = standard_kerning(c.set);
    const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const KernPair& p) {
      return p.left == std::uint8_t(c.left) && p.right == std::uint8_t(c.right);
    });
    // Must stop the test on a missing pair, because the next line dereferences `found`.
    ASSERT_NE(found, pairs.end()) << c.left << c.right;
    EXPECT_EQ(found->value, c.value) << set_names[int(c.set)] << ' ' << c.left << c.right;
  }
}

TEST(StandardMetrics, text_width_of_worked_examples) {
  struct Case {
    MetricsFont font;
    std::string text;
    float size;
    float width;
  };
  // Font 0 is Helvetica, 4 Times-Roman and 8 Courier. "AV" at size 10 gives (667 + 667 - 70) * 10
  // / 1000 = 12.64, while Courier has no kerning and gives (600 + 600) * 10 / 1000 = 12.
  const Case cases[] = {
      {0, "", 12, 0},
      {4, "", 12, 0},
      {8, "", 12, 0},
      {0, "A", 12, 8.004f},
      {0, "AV", 10, 12.64f},
      {8, "AV", 10, 12},
      {2, "AV", 10, 12.64f},        // oblique measures as upright
      {9, "AV", 10, 12},            // Courier-Bold as Courier
      {0, "A\u200BV", 10, 12.64f},  // zero-width space: still kerned
      {0, "\t", 1000, 278},
      {0, "\n", 1000, 278},
      {0, "\u00A0T", 1000, 278 + 611 - 50},  // no-break space kerns as a space
      {0, "\u00AD", 1000, 0},
      {4, "\u03B1", 1000, 444},  // Greek measures as "?"
      {4, "\u4E2D", 1000, 444},
      {0, "\u0178", 1000, 667},
      {0, "The quick", 10, 43.15f},
      {0, "brown fox", 10, 42.6f},
      {0, "The quick brown", 10, 73.01f},
      {4, "ff", 1000, 333 + 333 - 25},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(text_width(c.font, 0, c.text, c.size), c.width, 0.005f)
        << "font " << c.font << " text \"" << c.text << '"';
  }
  // No test here registers a face with this number, and an unknown face measures 0 instead of
  // failing.
  EXPECT_EQ(text_width(registered_face_font, 4000000, "Hello", 12), 0);
}

TEST(StandardMetrics, text_width_of_text_whose_sum_passes_32_bits) {
  // 2.3 million W in Helvetica sum to 2,171,200,000 thousandths.
  const std::string text(2'300'000, 'W');
  // 2,300,000 * 944 exceeds 2,147,483,647, the largest signed 32-bit value, so a sum kept in such
  // an integer would overflow. Size 1 then divides the sum by 1000.
  EXPECT_FLOAT_EQ(text_width(0, 0, text, 1), 2'171'200.0f);
}

TEST(StandardMetrics, base_font_names_follow_the_selector) {
  // The two flags are bold and then italic, as the Courier case shows. Slanted Helvetica and
  // Courier are called Oblique, slanted Times Italic.
  EXPECT_EQ(standard_font_base_name(standard_font(0, true, true)), "Helvetica-BoldOblique");
  EXPECT_EQ(standard_font_base_name(standard_font(4, false, false)), "Times-Roman");
  EXPECT_EQ(standard_font_base_name(standard_font(4, true, true)), "Times-BoldItalic");
  EXPECT_EQ(standard_font_base_name(standard_font(8, false, true)), "Courier-Oblique");
}

TEST(WinAnsi, encodes_spaces_drops_invisibles_and_marks_the_rest) {
  // Each white space character becomes one space, so CR, LF and the em space give three in a row.
  EXPECT_EQ(encode_win_ansi("a\tb\r\n\u2003c"), "a b   c");
  EXPECT_EQ(encode_win_ansi("x\u00AD\u200B\u200C\u200D\u2060\uFEFFy"), "xy");
  // The no-break space keeps its own byte, 0xA0, and is not turned into a plain space.
  EXPECT_EQ(encode_win_ansi("\u20AC\u00E9\u2013\u0178\u00A0"), "\x80\xE9\x96\x9F\xA0");
  EXPECT_EQ(encode_win_ansi("\u2192\x01\u00810"), "???0");
}

}  // namespace
}  // namespace pdfedit::fonts
