/*
 * Covers the ASCII helpers at their edges: multi-byte characters, empty text and text shorter than
 * the suffix.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(BaseText, lower_cases_ascii_only_so_utf8_survives) {
  EXPECT_EQ(ascii_lower(std::string_view("PDF Ünïcode.PdF")), "pdf Ünïcode.pdf");
  EXPECT_EQ(ascii_lower(std::string_view("\xC3\x9C")), "\xC3\x9C");  // Ü stays two bytes
}

TEST(BaseText, trims_and_compares) {
  struct Case {
    std::string_view text;
    std::string_view trimmed;
  };
  // C2 A0 is a no-break space, not ASCII white space, so trimming must keep it.
  for (const Case& c :
       {Case{"", ""}, Case{" \t\r\n", ""}, Case{" a b ", "a b"}, Case{"\xC2\xA0x", "\xC2\xA0x"}}) {
    EXPECT_EQ(trim_ascii(c.text), c.trimmed) << c.text;
  }
  EXPECT_TRUE(ends_with_ignoring_ascii_case("Report.PDF", ".pdf"));
  // Three characters against four: the size test must reject this before any suffix is cut.
  EXPECT_FALSE(ends_with_ignoring_ascii_case("pdf", ".pdf"));
  EXPECT_FALSE(ends_with_ignoring_ascii_case("a.pdf\xC3\x9C", ".pdf"));
  EXPECT_TRUE(equal_ignoring_ascii_case("Page iv", "PAGE IV"));
}

}  // namespace
}  // namespace base
