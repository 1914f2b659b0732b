/*
 * Makes pages of text lines with chosen sizes and heights, derives bookmarks from them and
 * compares the tree as indented text. Lines clearly larger than the body become headings, and
 * their sizes, from largest to smallest, give up to three levels. The cases then cover what joins,
 * what is left out and how titles are cleaned.
 */
#include <gtest/gtest.h>

#include "pdfedit/structure/headings.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {
namespace {

// A line of one span at height `size`, `y` down the page.
text::TextLine line(std::string words, float size, float y) {
  text::TextSpan span;
  span.text = std::move(words);
  span.height = size;
  span.y = y;
  return {span};
}

// Sixty characters, so even a single body line holds more text than the short headings beside it,
// although there may be more heading lines than body lines.
std::string body_text() { return "The quick brown fox jumps over the lazy dog again and again."; }

// Writes two spaces per level, the title and the target page's key; a bookmark without a target
// shows as @0.
void describe(const std::vector<Bookmark>& list, int depth, std::string& out) {
  for (const auto& b : list) {
    out +=
        std::string(2 * depth, ' ') + b.title + " @" + std::to_string(b.target.value_or(0)) + "\n";
    describe(b.children, depth + 1, out);
  }
}

std::string from_headings(const std::vector<std::vector<text::TextLine>>& pages) {
  std::vector<HeadingPage> refs;
  // The references point into `pages`, which must outlive them and must not grow meanwhile. Keys
  // start at 100, so a page's key can't be mistaken for its index.
  for (std::size_t i = 0; i < pages.size(); ++i) refs.push_back({100 + i, &pages[i]});
  std::string out;
  describe(bookmarks_from_headings(refs), 0, out);
  return out;
}

TEST(Headings, three_sizes_make_three_levels_without_the_running_head) {
  std::vector<std::vector<text::TextLine>> pages;
  for (int p = 0; p < 3; ++p) {
    // The running head has the same size as the "Part" lines, so its repetition on all three pages
    // must be what removes it. Against a body of 10, 11.5 counts as a heading and 11 does not.
    pages.push_back({line("Smith v Jones", 14, 700),  // a running head on every page
                     line("Part " + std::to_string(p + 1), 14, 650),
                     line("Facts " + std::to_string(p + 1), 12, 600), line(body_text(), 10, 580),
                     line("Detail " + std::to_string(p + 1), 11.5f, 560),
                     line(body_text(), 10, 540), line("Too small", 11, 520),
                     line(body_text(), 10, 500)});
  }
  EXPECT_EQ(from_headings(pages),
            "Part 1 @100\n  Facts 1 @100\n    Detail 1 @100\n"
            "Part 2 @101\n  Facts 2 @101\n    Detail 2 @101\n"
            "Part 3 @102\n  Facts 3 @102\n    Detail 3 @102\n");
}

TEST(Headings, body_text_alone_gives_none) {
  EXPECT_EQ(from_headings({{line(body_text(), 10, 700), line(body_text(), 10, 680)}}), "");
  EXPECT_EQ(from_headings({}), "");
}

TEST(Headings, joining_and_leaving_out) {
  struct Case {
    const char* what;
    std::vector<std::vector<text::TextLine>> pages;
    std::string expected;
  };
  // Joining needs neighbouring heading lines on one page with no body line between them. Heights
  // 700 and 701 are near enough to be one line. Repetition on two pages doesn't make a running
  // head, unlike the three pages above.
  const std::vector<Case> cases = {
      {"two large lines on one page join",
       {{line("Reasons for", 16, 700), line("judgment", 16, 680), line(body_text(), 10, 600)}},
       "Reasons for judgment @100\n"},
      {"on different pages they stay apart",
       {{line("Reasons", 16, 700), line(body_text(), 10, 600)},
        {line("Orders", 16, 700), line(body_text(), 10, 600)}},
       "Reasons @100\nOrders @101\n"},
      {"a body line between stops the join",
       {{line("Reasons", 16, 700), line(body_text(), 10, 650), line("Orders", 16, 600)}},
       "Reasons @100\nOrders @100\n"},
      {"pieces on one baseline are one line",
       {{line("Notice", 16, 700), line("of appeal", 16, 701), line(body_text(), 10, 600)}},
       "Notice of appeal @100\n"},
      {"a heading on two pages is kept",
       {{line("Annexure", 16, 700), line(body_text(), 10, 600)},
        {line("Annexure", 16, 700), line(body_text(), 10, 600)}},
       "Annexure @100\nAnnexure @101\n"},
      {"no letter, one character or white space only",
       {{line("1.2", 16, 700), line("A", 16, 650), line(" \xE2\x80\x83 ", 16, 630),
         line(body_text(), 10, 600)}},
       ""},
      {"a fourth size is dropped",
       {{line("One", 20, 700), line("Two", 18, 680), line("Three", 16, 660), line("Four", 14, 640),
         line(body_text(), 10, 600)}},
       "One @100\n  Two @100\n    Three @100\n"},
      {"white space inside is one space",
       {{line("  Terms\t and\xC2\xA0 conditions ", 16, 700), line(body_text(), 10, 600)}},
       "Terms and conditions @100\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(from_headings(test.pages), test.expected);
  }
}

TEST(Headings, at_most_three_hundred) {
  std::vector<std::vector<text::TextLine>> pages;
  for (int p = 0; p < 320; ++p) {
    // The titles differ by number, so none of them can pass for a running head.
    pages.push_back({line("Section " + std::to_string(p), 16, 700), line(body_text(), 10, 600)});
  }
  std::vector<HeadingPage> refs;
  for (std::size_t i = 0; i < pages.size(); ++i) refs.push_back({i + 1, &pages[i]});
  auto bookmarks = bookmarks_from_headings(refs);
  ASSERT_EQ(bookmarks.size(), 300u);
  // Numbering starts at 0, so the 300th title is "Section 299": the first 300 are kept in page
  // order and the last 20 dropped.
  EXPECT_EQ(bookmarks.back().title, "Section 299");
}

TEST(Headings, trimming_uses_unicode_white_space) {
  // The bytes E2 80 83 are an em space and C2 A0 a no-break space; both go, while the two bytes of
  // the é stay whole.
  EXPECT_EQ(text::trim_white_space("\xE2\x80\x83 Caf\xC3\xA9\xC2\xA0\n"), "Caf\xC3\xA9");
  EXPECT_EQ(text::trim_white_space("   "), "");
  EXPECT_EQ(text::trim_white_space_end("\xE2\x80\x83 Caf\xC3\xA9\xC2\xA0\n"),
            "\xE2\x80\x83 Caf\xC3\xA9");
  // E2 80 A8 is the line separator; together with the spaces around it, it becomes one space.
  EXPECT_EQ(normalise_heading_title("a \xE2\x80\xA8 b"), "a b");
}

}  // namespace
}  // namespace pdfedit
