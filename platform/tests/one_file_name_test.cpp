// Names from outside made into one file name that cannot leave its folder.

#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"

namespace platform {
namespace {

// Slashes and backslashes both end a folder part, and only what follows the last one counts. Names
// are judged after the control characters are gone: ".\n." turns into ".." and gives the fallback.
TEST(OneFileName, keeps_the_last_part_and_drops_control_characters) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Blanks alone make no name, but blanks around a letter are kept, as " a " shows.
  const Case cases[] = {
      {"Brief.pdf", "Brief.pdf"},
      {"../../x.pdf", "x.pdf"},
      {"a\\b\\c.pdf", "c.pdf"},
      {"a/b\\c.pdf", "c.pdf"},
      {"Bad\nna\x7Fme\t.pdf", "Badname.pdf"},
      {"Caf\xC3\xA9.pdf", "Caf\xC3\xA9.pdf"},
      {"", "Fallback.pdf"},
      {".", "Fallback.pdf"},
      {"..", "Fallback.pdf"},
      {"x/..", "Fallback.pdf"},
      {"x\\", "Fallback.pdf"},
      {".\n.", "Fallback.pdf"},
      {"\x01\x02", "Fallback.pdf"},
      {"   ", "Fallback.pdf"},
      {" \t ", "Fallback.pdf"},
      {" a ", " a "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(one_file_name(c.text, "Fallback.pdf"), c.expected) << c.text;
  // The lengths are given so that the zero byte belongs to the text: 7 bytes go in and the 6 of
  // "ab.pdf" come out. In the next line, dropping the zero leaves "..", which is no name.
  EXPECT_EQ(one_file_name(std::string("a\0b.pdf", 7), "F"), "ab.pdf");
  EXPECT_EQ(one_file_name(std::string("..\0", 3), "F"), "F");
}

// Names a broken or hostile server could send: each is listed, shown and saved as a name the
// disk takes and that reads as what it is.
TEST(OneFileName, long_names_are_cut_and_reversing_marks_and_wide_blanks_go) {
  const std::string e_acute = "\xC3\xA9";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The limit is 255 bytes, not letters. With ".pdf" taking 4 of them, 251 are left for the rest,
  // so 296 letters are cut to 251. An extension of 300 letters cannot be kept whole, so that name
  // is simply cut at its end: 2 + 253 bytes. A byte that is not UTF-8 becomes the three-byte
  // replacement character.
  const Case cases[] = {
      {"right to left override", "x\xE2\x80\xAEgpj.pdf", "xgpj.pdf"},
      {"every reordering mark",
       "a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2"
       "\x81\xA9"
       "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C.pdf",
       "a.pdf"},
      {"a right to left name kept", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.pdf",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.pdf"},
      {"no-break and ideographic spaces", "\xC2\xA0\xE3\x80\x80 \xE2\x80\x83", "Fallback.pdf"},
      {"a mark and a space", "\xE2\x80\xAE ", "Fallback.pdf"},
      {"dots behind a mark", ".\xE2\x80\x8F.", "Fallback.pdf"},
      {"a name of 255 bytes stays", std::string(251, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      {"300 bytes keep the extension", std::string(296, 'a') + ".pdf",
       std::string(251, 'a') + ".pdf"},
      {"a mebibyte", std::string(1 << 20, 'a') + ".pdf", std::string(251, 'a') + ".pdf"},
      // 125 two-byte letters and "x" fill 251 bytes; the next letter would split.
      {"cut between code points",
       "x" +
           [&] {
             // With the "x" and the extension this makes 1 + 400 + 4 = 405 bytes, well over the
             // limit.
             std::string many;
             for (int i = 0; i < 200; ++i) many += e_acute;
             return many;
           }() +
           ".pdf",
       "x" +
           [&] {
             std::string kept;
             for (int i = 0; i < 125; ++i) kept += e_acute;
             return kept;
           }() +
           ".pdf"},
      {"an extension too long to keep", "a." + std::string(300, 'b'), "a." + std::string(253, 'b')},
      {"not UTF-8", "caf\xE9.pdf", "caf\xEF\xBF\xBD.pdf"},
  };
  for (const Case& c : cases) {
    const std::string got = one_file_name(c.text, "Fallback.pdf");
    EXPECT_EQ(got, c.expected) << c.name;
    // 255 bytes is the longest file name that common Linux file systems take.
    EXPECT_LE(got.size(), 255u) << c.name;
  }
}

TEST(FileInFolder, no_name_leaves_the_folder) {
  const std::filesystem::path folder = "/work/place";
  struct Case {
    std::string name;
    const char* fallback;
    const char* path;
  };
  // The fallback is cleaned in the same way as the name: "../up" gives "up". When it leaves
  // nothing either, as with ".." or an empty one, the file is called "file".
  const Case cases[] = {{"a.pdf", "f", "/work/place/a.pdf"},
                        {"../../a.pdf", "f", "/work/place/a.pdf"},
                        {"/etc/passwd", "f", "/work/place/passwd"},
                        {"x\\..\\b", "f", "/work/place/b"},
                        {std::string("a\0/..", 5), "f", "/work/place/f"},
                        {"..", "../up", "/work/place/up"},
                        {" ", "..", "/work/place/file"},
                        {"", "", "/work/place/file"}};
  for (const Case& c : cases) {
    // The folder need not exist, since the paths are only compared as text.
    EXPECT_EQ(file_in_folder(folder, c.name, c.fallback), std::filesystem::path(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace platform
