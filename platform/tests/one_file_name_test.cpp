// Names from outside made into one file name that cannot leave its folder.

#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) EXPECT_EQ(one_file_name(c.text, "Fallback.pdf"), c.expected) << c.text;
}

}  // namespace
}  // namespace platform
