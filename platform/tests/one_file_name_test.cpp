// Names from outside made into one file name that cannot leave its folder.

#include <gtest/gtest.h>

#include <string>

#include "platform/files.hpp"

namespace platform {
namespace {

TEST(OneFileName, keeps_the_last_part_and_drops_control_characters) {
  struct Case {
    const char* text;
    const char* expected;
  };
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
  EXPECT_EQ(one_file_name(std::string("a\0b.pdf", 7), "F"), "ab.pdf");
  EXPECT_EQ(one_file_name(std::string("..\0", 3), "F"), "F");
}

TEST(FileInFolder, no_name_leaves_the_folder) {
  const std::filesystem::path folder = "/work/place";
  struct Case {
    std::string name;
    const char* fallback;
    const char* path;
  };
  const Case cases[] = {{"a.pdf", "f", "/work/place/a.pdf"},
                        {"../../a.pdf", "f", "/work/place/a.pdf"},
                        {"/etc/passwd", "f", "/work/place/passwd"},
                        {"x\\..\\b", "f", "/work/place/b"},
                        {std::string("a\0/..", 5), "f", "/work/place/f"},
                        {"..", "../up", "/work/place/up"},
                        {" ", "..", "/work/place/file"},
                        {"", "", "/work/place/file"}};
  for (const Case& c : cases) {
    EXPECT_EQ(file_in_folder(folder, c.name, c.fallback), std::filesystem::path(c.path)) << c.path;
  }
}

}  // namespace
}  // namespace platform
