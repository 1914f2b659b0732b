/*
 * Runs three text helpers over tables of typed input and expected output: page lists, page labels
 * and link addresses. Each table row carries either a value or a failure sentence, and a null
 * pointer in the row picks which of the two its loop checks. Pages are counted from 1 in typed
 * text and shown labels but from 0 in the values compared. The label tests pass ranges through the
 * normaliser or straight to the label formatter, so they pin both the cleaned list and the text
 * made from it.
 */
#include <gtest/gtest.h>

#include "pdfedit/stamping/page_list.hpp"
#include "pdfedit/structure/link_target.hpp"
#include "pdfedit/structure/page_labels.hpp"

namespace pdfedit {
namespace {

// `pages` is compared only when `failure` is null, so rows that fail leave it empty.
struct PageListCase {
  const char* text;
  std::uint64_t count;
  std::vector<std::uint64_t> pages;
  const char* failure;  // null when the list parses
};

TEST(PageList, ParsesOrSaysWhatIsWrong) {
  // Successful lists come back sorted and without repeats: "1 to 4, 3 to 6" overlaps on 3 and 4,
  // yet gives 0 to 5 once each. Blank items between commas are skipped, but a list of nothing else
  // fails. A bad item is quoted alone and trimmed, so "2, 999..." names just the second item,
  // while a page past `count` is answered with the count.
  const PageListCase cases[] = {
      {"1, 3 to 5", 5, {0, 2, 3, 4}, nullptr},
      {"3 To 5", 5, {2, 3, 4}, nullptr},
      {"3-5", 5, {2, 3, 4}, nullptr},
      {"1,,3", 3, {0, 2}, nullptr},
      {" 1 , 3 ", 3, {0, 2}, nullptr},
      {"5, 1", 5, {0, 4}, nullptr},
      {"1 to 4, 3 to 6", 6, {0, 1, 2, 3, 4, 5}, nullptr},
      {"03", 3, {2}, nullptr},
      {"  7  ", 7, {6}, nullptr},
      {"", 5, {}, "Type the pages, such as 1, 3 to 5"},
      {" , , ", 5, {}, "Type the pages, such as 1, 3 to 5"},
      {"0", 5, {}, "\"0\" is not a page or a range of pages"},
      {"5 to 3", 5, {}, "\"5 to 3\" is not a page or a range of pages"},
      {"4 to", 5, {}, "\"4 to\" is not a page or a range of pages"},
      {"to 4", 5, {}, "\"to 4\" is not a page or a range of pages"},
      {"Page 2", 5, {}, "\"Page 2\" is not a page or a range of pages"},
      {"1; 3", 5, {}, "\"1; 3\" is not a page or a range of pages"},
      {"1-2 to 3", 5, {}, "\"1-2 to 3\" is not a page or a range of pages"},
      {"2, 9999999999999999999999999",
       5,
       {},
       "\"9999999999999999999999999\" is not a page or a range of pages"},
      {"2", 1, {}, "This PDF has 1 page"},
      {"10 to 13", 12, {}, "This PDF has 12 pages"},
      {"1", 0, {}, "This PDF has 0 pages"},
  };
  for (const PageListCase& c : cases) {
    auto parsed = parse_page_list(c.text, c.count);
    if (c.failure) {
      ASSERT_FALSE(parsed.ok()) << c.text;
      EXPECT_EQ(parsed.error(), c.failure) << c.text;
    } else {
      // ASSERT leaves the test here, so the value is not read from a failed result.
      ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, c.pages) << c.text;
    }
  }
}

TEST(PageLabels, TextsFollowTheRanges) {
  // The second range starts at index 4, so pages 0 to 3 are i to iv and page 4 restarts at 1; the
  // last page, index 9, gets 9 - 4 + 1 = 6.
  std::vector<PageLabelRange> ranges = normalise_label_ranges(
      {{"", 0, 1, PageLabelStyle::LowerRoman}, {"", 4, 1, PageLabelStyle::Decimal}}, 10);
  std::vector<std::string> labels;
  for (std::uint64_t p = 0; p < 10; ++p) labels.push_back(page_label_text(ranges, p));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"i", "ii", "iii", "iv", "1", "2", "3", "4", "5", "6"}));
  // With no ranges a page falls back to its plain number, index plus one.
  EXPECT_EQ(page_label_text({}, 4), "5");
  // Letters repeat rather than count like digits. Starting at 27, page 0 is the second round's a,
  // page 25 is number 52 and so zz, and page 26 is number 53, which opens the third round as aaa.
  std::vector<PageLabelRange> letters = {{"A-", 0, 27, PageLabelStyle::LowerLetters}};
  EXPECT_EQ(page_label_text(letters, 0), "A-aa");
  EXPECT_EQ(page_label_text(letters, 25), "A-zz");
  EXPECT_EQ(page_label_text(letters, 26), "A-aaa");
  EXPECT_EQ(page_label_text({{"Cover", 0, 1, PageLabelStyle::PrefixOnly}}, 3), "Cover");
  EXPECT_EQ(roman_numeral(4000), "MMMM");
  EXPECT_EQ(roman_numeral(1994), "MCMXCIV");
  EXPECT_EQ(roman_numeral(0), "");
}

TEST(PageLabels, NormalisingKeepsOnePerStartFromPageZero) {
  // Out of order on purpose, with two ranges starting at page 2, a first number of 0, and a start
  // at 9 that lies just past a nine-page file.
  std::vector<PageLabelRange> input = {{"x", 5, 0, PageLabelStyle::Decimal},
                                       {"a", 2, 1, PageLabelStyle::Decimal},
                                       {"b", 2, 3, PageLabelStyle::UpperRoman},
                                       {"gone", 9, 1, PageLabelStyle::Decimal}};
  // The later of two equal starts wins, the 0 is raised to 1, and a decimal range is put in front
  // because none began at page 0.
  std::vector<PageLabelRange> expected = {{"", 0, 1, PageLabelStyle::Decimal},
                                          {"b", 2, 3, PageLabelStyle::UpperRoman},
                                          {"x", 5, 1, PageLabelStyle::Decimal}};
  EXPECT_EQ(normalise_label_ranges(input, 9), expected);
  // When the only range lies past the end, the result stays empty and gets no range for page 0.
  EXPECT_TRUE(normalise_label_ranges({{"", 3, 1, PageLabelStyle::Decimal}}, 3).empty());
}

TEST(LinkTarget, StoresTheCheckedAddress) {
  struct Case {
    const char* typed;
    const char* stored;  // null when refused
    const char* failure;
  };
  // An address with a scheme keeps its spelling, capitals included; a bare one gains https, or
  // mailto when it is an email. The bytes C2 A0 are a no-break space in UTF-8, which counts as
  // blank and not as a space inside an address.
  const Case cases[] = {
      {"  example.com ", "https://example.com", nullptr},
      {"example.com/a/b", "https://example.com/a/b", nullptr},
      {"ann@example.com", "mailto:ann@example.com", nullptr},
      {"HTTPS://example.com", "HTTPS://example.com", nullptr},
      {"tel:+441234", "tel:+441234", nullptr},
      {"\xC2\xA0", nullptr, "Type a web address, such as example.com"},
      {"example .com", nullptr, "A web address has no spaces"},
      {"ftp://example.com", nullptr, "Links open web addresses, emails and phone numbers only"},
      {"example.com:8080", nullptr, "Links open web addresses, emails and phone numbers only"},
      {"http://localhost", nullptr, "That is not a whole web address"},
      {"mailto:", nullptr, "That is not a whole web address"},
      {"notaddress", nullptr, "That is not a whole web address"},
  };
  for (const Case& c : cases) {
    auto checked = check_link_target(c.typed);
    if (c.stored) {
      ASSERT_TRUE(checked.ok()) << c.typed << ": " << checked.error();
      EXPECT_EQ(*checked, c.stored);
    } else {
      ASSERT_FALSE(checked.ok()) << c.typed;
      EXPECT_EQ(checked.error(), c.failure) << c.typed;
    }
  }
}

}  // namespace
}  // namespace pdfedit
