/*
 * Checks searching, pattern finding and selection on lines of text with known geometry, without
 * opening a PDF. lines_of turns strings into glyph spans and groups them as page text is grouped.
 * The tests hand the lines to find_text_matches, find_pattern_matches or the selection functions
 * and compare counts, snippets and rectangles. The first glyph stands at (100, 700), so expected
 * numbers can be worked out by counting characters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>

#include "base/utf8.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/patterns.hpp"
#include "pdfedit/text/search.hpp"
#include "pdfedit/text/selection.hpp"

namespace pdfedit::text {
namespace {

// One line per text, a 5-wide, 10-high glyph per character, lines 14 apart.
std::vector<TextLine> lines_of(const std::vector<std::string>& texts, float advance = 5) {
  // The spans of all texts go into one list, and grouping finds the lines again from the
  // positions. Blank spans at the ends of a text do not survive that, so a test should not count
  // on them.
  std::vector<TextSpan> spans;
  for (std::size_t l = 0; l < texts.size(); ++l) {
    float x = 100;
    // Steps by code point, so a curly apostrophe of three bytes is still one glyph with one
    // advance.
    for (char32_t c : base::utf8_code_points(texts[l])) {
      TextSpan s;
      base::append_utf8(s.text, c);
      s.x = x;
      // Baselines are at 700, 686, 672 and so on, far enough apart for grouping to start a new
      // line.
      s.y = 700 - 14.0f * static_cast<float>(l);
      s.advance = advance;
      s.height = 10;
      spans.push_back(s);
      x += advance;
    }
  }
  // The glyphs touch, so grouping keeps each text one line and inserts no spaces.
  return group_spans_into_lines(spans);
}

std::size_t count(const std::vector<std::string>& page, const std::string& query, bool match_case,
                  bool whole_words) {
  return find_text_matches(lines_of(page), query, match_case, whole_words).size();
}

TEST(TextSearch, options_folding_and_word_boundaries) {
  struct Case {
    std::vector<std::string> page;
    // White space round the query is dropped, and a query of nothing else finds nothing. Curly
    // apostrophes and en dashes on the page match their typed forms, the apostrophe even with
    // match_case on.
    std::string query;
    // For whole words a digit belongs to the word, so cat is not found in cat5. Brackets, full
    // stops and line ends do bound a word.
    bool match_case, whole_words;
    // Matches do not overlap: "aaaa" holds "aa" twice, not three times, and "ababa" holds "aba"
    // once.
    std::size_t matches;
  };
  const std::vector<Case> cases = {
      {{"a notice here"}, "  notice  ", false, false, 1},
      {{"a notice here"}, "   ", false, false, 0},
      {{"Notice NOTICE notice"}, "Notice", false, false, 3},
      {{"Notice NOTICE notice"}, "Notice", true, false, 1},
      {{"the party\u2019s deal"}, "party's", true, false, 1},
      {{"from 2019\u20132020"}, "2019-2020", false, false, 1},
      {{"concatenate cat5"}, "cat", false, true, 0},
      {{"concatenate"}, "cat", false, false, 1},
      {{"a cat. (cat)"}, "cat", false, true, 2},
      {{"cat", "cat"}, "cat", false, true, 2},
      {{"aaaa"}, "aa", false, false, 2},
      {{"ababa"}, "aba", false, false, 1},
      {{"STRASSE"}, "strasse", false, false, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count(c.page, c.query, c.match_case, c.whole_words), c.matches)
        << c.page[0] << " / " << c.query;
  }
}

TEST(TextSearch, phrase_over_two_lines_has_two_rectangles_and_one_snippet) {
  const auto found = find_text_matches(lines_of({"signed in the", "contract today"}),
                                       "the contract", false, false);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].rects.size(), 2u);
  // "signed in " is ten characters of 5, so "the" starts at 100 + 50.
  EXPECT_FLOAT_EQ(found[0].rects[0].x, 150);
  EXPECT_FLOAT_EQ(found[0].rects[0].width, 15);
  // The usual box goes from 2.2 below the baseline to 9 above it for a height of 10, which makes
  // 11.2.
  EXPECT_FLOAT_EQ(found[0].rects[0].y, 700 - 2.2f);
  EXPECT_NEAR(found[0].rects[0].height, 11.2f, 1e-4f);
  EXPECT_FLOAT_EQ(found[0].rects[1].x, 100);
  // The line break reads as one space, both for the query and in the snippet.
  EXPECT_EQ(found[0].snippet, (MatchSnippet{"signed in ", "the contract", " today"}));
}

TEST(TextSearch, a_line_drawn_in_visual_order_is_searched_in_reading_order) {
  // Hebrew letters and a number drawn left to right after a Latin letter read "x ג 12 אב".
  const auto found =
      find_text_matches(lines_of({"x \u05D1\u05D0 12 \u05D2"}), "12 \u05D0\u05D1", false, false);
  ASSERT_EQ(found.size(), 1u);
  // In reading order the hit ends the line, so nothing follows it, although on the page the last
  // Hebrew letter stands to its right.
  EXPECT_EQ(found[0].snippet, (MatchSnippet{"x \u05D2 ", "12 \u05D0\u05D1", ""}));
  ASSERT_EQ(found[0].rects.size(), 1u);
  // The matched glyphs stand from 110 to 135: two letters, a space and two digits. They are read
  // from the right but lie together, so one box of 25 covers them.
  EXPECT_FLOAT_EQ(found[0].rects[0].x, 110);
  EXPECT_FLOAT_EQ(found[0].rects[0].width, 25);
}

TEST(TextSearch, snippets_are_cut_at_spaces) {
  struct Case {
    std::string plain;
    // A half-open range counted in code points, not bytes.
    std::size_t first, end;
    MatchSnippet expected;
  };
  const std::string forty = "aaaa bbbb cccc dddd eeee ffff gggg hhhh ";  // 40 characters
  const std::string thirty = "bbbb cccc dddd eeee ffff gggg ";           // 30 characters
  const std::string long_word(35, 'w');
  // Up to 30 characters before the hit stay whole. Of 40, the part kept starts after a space, here
  // 25 characters behind an ellipsis. After the hit the cut goes back to a space: " seven" would
  // end at 34, so the text stops after "six". The long word has no space inside it, so just the
  // ellipsis is left.
  const std::vector<Case> cases = {
      {forty + "HIT", 40, 43, {"\u2026dddd eeee ffff gggg hhhh ", "HIT", ""}},
      {thirty + "HIT", 30, 33, {"bbbb cccc dddd eeee ffff gggg ", "HIT", ""}},
      {"HIT " + long_word, 0, 3, {"", "HIT", "\u2026"}},
      {"HIT one two three four five six seven",
       0,
       3,
       {"", "HIT", " one two three four five six\u2026"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_snippet(base::utf8_code_points(c.plain), c.first, c.end), c.expected)
        << c.plain;
  }
}

TEST(TextSearch, zero_advance_and_turned_glyphs_still_cover_the_match) {
  auto zero = lines_of({"x"}, 0);
  auto found = find_text_matches(zero, "x", false, false);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_GE(found[0].rects.size(), 1u);
  // A glyph without an advance still gets a box 1 wide, so the match can be seen.
  EXPECT_FLOAT_EQ(found[0].rects[0].width, 1);

  // A digit turned a quarter to the left: its box runs up the page, to the left of the origin.
  TextSpan turned;
  turned.text = "7";
  turned.x = 300;
  turned.y = 300;
  turned.advance = 6;
  turned.height = 10;
  turned.angle = 90;
  // The span is handed over as a line of its own, without grouping.
  found = find_text_matches({{turned}}, "7", false, false);
  ASSERT_EQ(found.size(), 1u);
  const Rect r = found[0].rects[0];
  // Turned a quarter to the left, the 9 above the baseline reach left to 291 and the 2.2 below it
  // reach right to 302.2. The advance of 6 runs up the page from 300 to 306.
  EXPECT_NEAR(r.x, 291, 0.01f);
  EXPECT_NEAR(r.right(), 302.2f, 0.01f);
  EXPECT_NEAR(r.y, 300, 0.01f);
  EXPECT_NEAR(r.bottom(), 306, 0.01f);
}

// A word broken at a line's end by a hyphen is found whole, with both parts boxed; a hyphen
// inside a line, or one not between letters, still has to be typed.
TEST(TextSearch, words_broken_by_a_line_end_hyphen_are_found) {
  struct Case {
    std::vector<std::string> page;
    // The broken word is found typed with its hyphen or without it.
    std::string query;
    // The whole joined word counts: "agreement" is not a whole word in "agree-" and "ments".
    bool whole_words;
    std::size_t matches;
    std::size_t rects;  // of the first match
  };
  // A soft hyphen at the line's end breaks a word just as a plain one does. The rows without a
  // match have the hyphen inside a line, after a space, or between digits.
  const std::vector<Case> cases = {
      {{"the agree-", "ment is"}, "agreement", false, 1, 2},
      {{"the agree-", "ment is"}, "agreement", true, 1, 2},
      {{"the agree-", "ment is"}, "agree-ment", false, 1, 2},
      {{"the agree-", "ment is"}, "the agreement is", false, 1, 2},
      {{"the AGREE\u00ad", "MENT is"}, "agreement", false, 1, 2},
      {{"the agree-ment is"}, "agreement", false, 0, 0},
      {{"the agree -", "ment is"}, "agreement", false, 0, 0},
      {{"page 12-", "13"}, "1213", false, 0, 0},
      {{"the agree-", "ments"}, "agreement", true, 0, 0},
  };
  for (const Case& c : cases) {
    const auto found = find_text_matches(lines_of(c.page), c.query, false, c.whole_words);
    EXPECT_EQ(found.size(), c.matches) << c.page[0] << " / " << c.query;
    // Rows that expect no match have no first match to look at, so their rects value is not
    // compared.
    if (!found.empty()) EXPECT_EQ(found[0].rects.size(), c.rects) << c.query;
  }
  const auto found =
      find_text_matches(lines_of({"the agree-", "ment is"}), "agreement", false, false);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_GE(found[0].rects.size(), 2u);
  // "the " takes four advances of 5, so the box starts at 120.
  EXPECT_FLOAT_EQ(found[0].rects[0].x, 120);
  EXPECT_FLOAT_EQ(found[0].rects[0].width, 30);  // "agree-", the hyphen with it
  EXPECT_FLOAT_EQ(found[0].rects[1].x, 100);
  EXPECT_FLOAT_EQ(found[0].rects[1].width, 20);  // "ment"
  // The snippet shows the text as it stands on the page, with the hyphen kept and a space for the
  // line break.
  EXPECT_EQ(found[0].snippet.hit, "agree- ment");
}

// A glyph whose outline reaches higher, lower, further left or further right than the usual
// box is covered by the box.
TEST(TextSearch, boxes_reach_as_far_as_the_glyphs_do) {
  auto lines = lines_of({"fly"});
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 3u);
  // ink_top and ink_bottom are fractions of the height, so 1.5 reaches 15 above the baseline.
  // ink_left and ink_right are distances from the glyph's origin in page units.
  lines[0][0].ink_top = 1.5f;     // a tall f
  lines[0][0].ink_left = 1.5f;    // its tail hangs back under the space before it
  lines[0][2].ink_bottom = 0.4f;  // a deep y
  lines[0][2].ink_right = 7.0f;   // an italic y passes its advance of 5
  const auto found = find_text_matches(lines, "fly", false, false);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_GE(found[0].rects.size(), 1u);
  const Rect r = found[0].rects[0];
  // The box takes the furthest reach among its glyphs: the y goes 0.4 * 10 = 4 below the baseline,
  // the f 15 above it.
  EXPECT_FLOAT_EQ(r.y, 700 - 4.0f);
  EXPECT_FLOAT_EQ(r.y + r.height, 700 + 15.0f);
  EXPECT_FLOAT_EQ(r.x, 100 - 1.5f);
  // The y is the third glyph and starts at 110. Its ink ends at 117, past its advance, which ends
  // at 115.
  EXPECT_FLOAT_EQ(r.x + r.width, 110 + 7.0f);
  // The overhang counts where the match starts or ends, and in text turned by its content.
  for (const auto& [query, left, right] :
       {std::tuple{"f", 100 - 1.5f, 105.0f}, std::tuple{"y", 110.0f, 117.0f}}) {
    const auto one = find_text_matches(lines, query, false, false);
    ASSERT_EQ(one.size(), 1u) << query;
    ASSERT_GE(one[0].rects.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].rects[0].x, left) << query;
    EXPECT_FLOAT_EQ(one[0].rects[0].x + one[0].rects[0].width, right) << query;
  }
  auto turned = lines;
  ASSERT_GE(turned.size(), 1u);
  // The angle changes after grouping and the glyphs keep their places in a row, so the query below
  // is a single letter.
  for (TextSpan& s : turned[0]) s.angle = 90;
  const auto upward = find_text_matches(turned, "y", false, false);
  ASSERT_EQ(upward.size(), 1u);
  ASSERT_GE(upward[0].rects.size(), 1u);
  // Turned a quarter, the glyph's run along the baseline goes up the page.
  EXPECT_NEAR(upward[0].rects[0].y, 700.0f, 1e-3f);
  // The ink's 7 counts here, not the advance of 5.
  EXPECT_NEAR(upward[0].rects[0].y + upward[0].rects[0].height, 707.0f, 1e-3f);
  // Short glyphs keep the usual box.
  const auto plain = find_text_matches(lines, "l", false, false);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_GE(plain[0].rects.size(), 1u);
  // The l has no ink values set, so its box is not stretched by the f and the y on either side of
  // it.
  EXPECT_FLOAT_EQ(plain[0].rects[0].y, 700 - 2.2f);
  EXPECT_NEAR(plain[0].rects[0].height, 11.2f, 1e-4f);
}

// Gives the hits as text, in the order the finder returns them.
std::vector<std::string> pattern_hits(const std::vector<std::string>& page, PatternKind kind) {
  std::vector<std::string> hits;
  for (const TextMatch& m : find_pattern_matches(lines_of(page), kind))
    hits.push_back(m.snippet.hit);
  return hits;
}

TEST(TextPatterns, kinds_and_their_checks) {
  using V = std::vector<std::string>;
  struct Case {
    std::string text;
    // Phone numbers go by how many digits a run has: 12 34 is too short, the 16 of a card too
    // long, and 2024 2025 passes. Full-width digits do not count. A card number must pass the Luhn
    // sum: 4111 1111 1111 1111 adds up to 30, while an ending of 1112 gives 31. Dates need the day
    // before a named month, whose case is free.
    PatternKind kind;
    V hits;
  };
  const std::vector<Case> cases = {
      {"mail jo.e+x@law-firm.co.uk now", PatternKind::EmailAddresses, {"jo.e+x@law-firm.co.uk"}},
      {"jo@localhost", PatternKind::EmailAddresses, {}},
      {"call +61 02 9876 5432", PatternKind::PhoneNumbers, {"+61 02 9876 5432"}},
      {"(02) 9876 5432", PatternKind::PhoneNumbers, {"(02) 9876 5432"}},
      {"0412 345 678", PatternKind::PhoneNumbers, {"0412 345 678"}},
      {"years 2024 2025", PatternKind::PhoneNumbers, {"2024 2025"}},
      {"12 34", PatternKind::PhoneNumbers, {}},
      {"+61 2 9876 5432", PatternKind::PhoneNumbers, {"9876 5432"}},
      {"4111 1111 1111 1111", PatternKind::PhoneNumbers, {}},
      {"\uFF10\uFF14\uFF11\uFF12 \uFF13\uFF14\uFF15 \uFF16\uFF17\uFF18",
       PatternKind::PhoneNumbers,
       {}},
      {"card 4111 1111 1111 1111", PatternKind::CardNumbers, {"4111 1111 1111 1111"}},
      {"4111-1111-1111-1111", PatternKind::CardNumbers, {"4111-1111-1111-1111"}},
      {"4111 1111 1111 1112", PatternKind::CardNumbers, {}},
      {"03/04/2021 3.4.21 3-4-2021", PatternKind::Dates, {"03/04/2021", "3.4.21", "3-4-2021"}},
      {"3 March 2021, 3 Mar. 2021", PatternKind::Dates, {"3 March 2021", "3 Mar. 2021"}},
      {"3 sept 2021 12 Sept 2024 3 MARCH 2021",
       PatternKind::Dates,
       {"3 sept 2021", "12 Sept 2024", "3 MARCH 2021"}},
      {"March 3, 2021", PatternKind::Dates, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pattern_hits({c.text}, c.kind), c.hits) << c.text;
  }
}

TEST(TextPatterns, date_over_two_lines_has_two_rectangles) {
  const auto found =
      find_pattern_matches(lines_of({"signed on 3 March", "2021 by"}), PatternKind::Dates);
  ASSERT_EQ(found.size(), 1u);
  // The date is one match, with a box on each of the two lines it touches. The break between March
  // and 2021 reads as a space.
  EXPECT_EQ(found[0].rects.size(), 2u);
  EXPECT_EQ(found[0].snippet.hit, "3 March 2021");
}

TEST(TextPatterns, a_bad_byte_in_a_span_does_not_hide_the_page) {
  std::vector<TextLine> lines = lines_of({"x 4111 1111 1111 1111"});
  ASSERT_GE(lines.size(), 1u);
  ASSERT_GE(lines[0].size(), 1u);
  lines[0][0].text = "\xC3";  // a lead byte without its follower
  // The broken byte replaces the x in front, not a part of the number, so the number must still be
  // found.
  EXPECT_EQ(find_pattern_matches(lines, PatternKind::CardNumbers).size(), 1u);
}

TEST(TextPatterns, long_runs_of_digits_end_in_bounded_time) {
  // One repeat is 20 characters, so the loop makes 10,000 of them.
  std::string digits;
  while (digits.size() < 200000) digits += "4111 1111 1111 1111 ";
  const auto start = std::chrono::steady_clock::now();
  // An advance of 0.01 keeps a line of 200,000 glyphs to about 2000 pt.
  const auto found = find_pattern_matches(lines_of({digits}, 0.01f), PatternKind::PhoneNumbers);
  // The clock starts before lines_of, so building and grouping the spans has to fit into the 20
  // seconds too.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(found.empty());  // every run holds 16 digits, too many for a phone number
}

TEST(TextSelection, positions_between_glyphs) {
  // The first glyph sits at 100 with an advance of 6: its middle is 103.
  const auto lines = lines_of({"abc"}, 6);
  struct Case {
    float x;
    // Counts the places between glyphs: 0 is before the a and 3 is after the c.
    std::size_t span;
  };
  // The exact middle, 103, still belongs to the place before the glyph. Points far to either side
  // end at the line's start or end, and y at 800, well above the line, still finds it.
  for (const Case& c : std::vector<Case>{{102, 0}, {103, 0}, {103.5f, 1}, {500, 3}, {0, 0}}) {
    const auto at = hit_test_text(lines, {c.x, 800});
    ASSERT_TRUE(at);
    EXPECT_EQ(at->span, c.span) << c.x;
    EXPECT_EQ(at->line, 0u);
  }
  // Without lines there is no position to give.
  EXPECT_FALSE(hit_test_text({}, {0, 0}));
}

TEST(TextSelection, two_lines_backward_and_forward) {
  const auto lines = lines_of({"one", "two"});
  // The start lies left of the first line, and the end just past "two", whose last glyph ends at
  // 115, so both lines are taken whole.
  const Point start{99, 703}, end{116, 689};
  const auto forward = select_text_between(lines, start, end);
  // Dragging backwards gives the same selection as dragging forwards.
  EXPECT_EQ(select_text_between(lines, end, start), forward);
  ASSERT_EQ(forward.size(), 2u);
  EXPECT_EQ(selected_text(lines, forward), "one\ntwo");
  const auto rects = selection_rectangles(lines, forward);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].width, 15);
  // The second baseline is 700 - 14 = 686, with the usual 2.2 below it.
  EXPECT_FLOAT_EQ(rects[1].y, 686 - 2.2f);
  // Two equal points enclose no glyph, so a click without a drag selects nothing.
  EXPECT_TRUE(select_text_between(lines, start, start).empty());
}

TEST(TextSelection, cells_on_one_baseline_join_with_a_space) {
  auto lines = lines_of({"left", "right"});
  ASSERT_GE(lines.size(), 2u);
  // The lines were already grouped apart, so moving the second up to 700 leaves two lines on one
  // baseline, like cells of a table row. "left" ends at 120 and "right" begins at 300.
  for (TextSpan& s : lines[1]) {
    s.y = 700;
    s.x += 200;
  }
  const auto both = select_text_between(lines, {99, 703}, {400, 703});
  // A shared baseline gives a space where lines below one another give a line break.
  EXPECT_EQ(selected_text(lines, both), "left right");
}

}  // namespace
}  // namespace pdfedit::text
