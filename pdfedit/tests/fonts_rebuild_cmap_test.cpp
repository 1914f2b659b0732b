/*
 * Checks that rebuild_cmap swaps a font's character map for one made from given pairs of character
 * and glyph, and that it refuses fonts whose table directory cannot be relied on. A good result is
 * judged from outside by fontTools and by comparing tables with the source; the bad inputs are
 * copies of the same font with a few bytes changed, or short made-up ones.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pdfedit/fonts/rebuild_cmap.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::fonts {
namespace {

// Read once and shared, so the tests must copy it before changing bytes.
const base::Bytes& dejavu() {
  static const base::Bytes bytes =
      testing::read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return bytes;
}

// Writes big-endian, as sfnt files store numbers. The four bytes must already exist, since nothing
// is resized.
void put32(base::Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// What fontTools makes of the rebuilt font's character map, one line per subtable, then each
// group of the raw format 12 table.
std::string fonttools_view(const base::Bytes& font) {
  const base::testing::TempDir dir("corvel-rebuild-cmap");
  const auto path = dir / "rebuilt.ttf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
  const auto script = dir / "view.py";
  // The script reads the group count at byte 24 because one subtable is expected: 4 bytes of cmap
  // header, an 8-byte record, then 12 bytes of format 12 header before the count. Its last line
  // tells whether the rebuilt font has the same set of tables as the source.
  std::ofstream(script) << "import struct, sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "f = TTFont(sys.argv[1])\n"
                           "for t in f['cmap'].tables:\n"
                           "    print(t.platformID, t.platEncID, t.format, t.length)\n"
                           "raw = f.reader['cmap']\n"
                           "n = struct.unpack('>I', raw[24:28])[0]\n"
                           "for i in range(n):\n"
                           "    print(struct.unpack('>III', raw[28 + 12 * i:40 + 12 * i]))\n"
                           "print(sorted(f.keys()) == sorted(TTFont(sys.argv[2]).keys()))\n";
  return testing::program_output({"/usr/bin/python3", script.string(), path.string(),
                                  "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
}

TEST(RebuildCmap, two_characters_give_one_windows_table_of_two_groups) {
  const auto rebuilt = rebuild_cmap(dejavu(), {{U'A', 36}, {U'B', 37}});
  ASSERT_TRUE(rebuilt);
  // The length is 16 + 2 * 12 = 40. Characters and glyphs both run on by one here, yet each pair
  // keeps its own group.
  EXPECT_EQ(fonttools_view(*rebuilt), "3 10 12 40\n(65, 65, 36)\n(66, 66, 37)\nTrue\n");
  // Every other table is carried over byte for byte.
  for (const char* tag : {"glyf", "head", "hmtx", "loca", "name", "post"}) {
    const auto before = find_sfnt_table(dejavu(), tag);
    const auto after = find_sfnt_table(*rebuilt, tag);
    ASSERT_TRUE(before && after) << tag;
    // Giving both ends makes std::equal compare the lengths too.
    EXPECT_TRUE(std::equal(before->begin(), before->end(), after->begin(), after->end())) << tag;
  }
}

TEST(RebuildCmap, directories_that_do_not_fit_the_bytes_give_none) {
  const base::Bytes& font = dejavu();
  struct Case {
    const char* what;
    base::Bytes bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than a header", base::Bytes(font.begin(), font.begin() + 5)});
  // 24 bytes hold one and a half directory records.
  cases.push_back({"cut inside the records", base::Bytes(font.begin(), font.begin() + 12 + 24)});
  base::Bytes lying = font;
  lying[4] = 0xFF;
  lying[5] = 0xFF;  // 65535 records, far more than the file holds
  cases.push_back({"a table count beyond the file", lying});
  base::Bytes near_end = font;
  // 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, so a bounds check made in that width would take the
  // table for one inside the file.
  put32(near_end, 12 + 8, 0xFFFFFFF0u);  // the first table's offset
  put32(near_end, 12 + 12, 0x20);        // offset + length wraps in 32 bits
  cases.push_back({"a record near 4 GiB", near_end});
  base::Bytes repeated = font;
  ASSERT_GE(font.size(), 6u);
  // Every record names the whole file: copying them would make the font many times larger.
  const std::uint16_t count = static_cast<std::uint16_t>(font[4] << 8 | font[5]);
  for (std::size_t i = 0; i < count; ++i) {
    put32(repeated, 12 + 16 * i + 8, 0);
    put32(repeated, 12 + 16 * i + 12, static_cast<std::uint32_t>(font.size()));
  }
  cases.push_back({"tables sharing the whole file", repeated});
  // Bytes 0 to 3 read as version 1.0 and the count is 1. The directory needs 12 + 16 = 28 of the
  // 64 bytes, so it passes the size checks and the refusal has to come from opening the face.
  base::Bytes not_a_font(64, 0);
  not_a_font[1] = 1;
  not_a_font[5] = 1;  // one empty table "\0\0\0\0", which FreeType cannot open a face from
  cases.push_back({"a directory FreeType cannot open", not_a_font});
  for (const Case& c : cases) EXPECT_FALSE(rebuild_cmap(c.bytes, {{U'A', 36}})) << c.what;
}

}  // namespace
}  // namespace pdfedit::fonts
