/*
 * Checks the JSON description of a text box in both directions. Boxes are written and parsed back,
 * while hand-written texts show which values the parser replaces with a default and which make it
 * refuse the whole text. Parsing gives an optional record, so the tests assert that it holds one
 * before they read its fields. The last test covers the display names of font families.
 */
#include <gtest/gtest.h>

#include "base/bounded_json.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdfedit::textbox {
namespace {

TextBox sample_box() {
  TextBox box;
  box.font_size = 12;
  box.family = Times{};
  box.color = {0.2f, 0, 1};
  box.align = TextAlign::Centre;
  // The four-byte emoji, the quotes and the newline make the round trip depend on correct JSON
  // escaping and on UTF-8 passing through unharmed.
  TextRun first{"Hello \xF0\x9F\x98\x80 \"quoted\"\n", true, false, true};
  first.size = 18.5f;
  TextRun second{"world", false, true, false};
  second.family = Courier{};
  box.runs = {first, second};
  return box;
}

TEST(TextBoxDescription, WritesSortedMembersAndShortestNumbers) {
  TextBox box;
  box.font_size = 12;
  box.color = {0.1f, 0, 1};
  box.runs = {TextRun{"Hi"}};
  // Members stand in alphabetical order. 0.1f is written as the shortest decimal that gives back
  // the same value once widened to double. The rotation and the run's own size and family, none of
  // them set yet, are left out.
  EXPECT_EQ(write_text_box_description(7, 72, 700.5f, box),
            R"({"align":"left","color":[0.10000000149011612,0.0,1.0],"family":"Helvetica",)"
            R"("fontSize":12.0,"id":"desktop-7","runs":[{"bold":false,"italic":false,)"
            R"("text":"Hi","underline":false}],"v":1,"x":72.0,"y":700.5})");
  box.rotation = 90;
  ASSERT_GE(box.runs.size(), 1u);
  box.runs[0].size = 9;
  box.runs[0].family = Courier{};
  const auto text = write_text_box_description(7, 72, 700.5f, box);
  // Searching with the neighbouring members pins the sorted place of the value as well as the
  // value itself.
  EXPECT_NE(text.find(R"("family":"Courier","italic":false,"size":9.0,)"), std::string::npos);
  EXPECT_NE(text.find(R"("rotation":90.0,"runs")"), std::string::npos);
}

TEST(TextBoxDescription, ReadsBackWhatItWrote) {
  const TextBox box = sample_box();
  const auto record = parse_text_box_description(write_text_box_description(3, 10.25f, 20, box));
  ASSERT_TRUE(record);
  EXPECT_EQ(text_box_from_record(*record), box);
  EXPECT_EQ(record->x, 10.25f);
  EXPECT_EQ(record->y, 20);
  EXPECT_TRUE(record->missing_families.empty());
}

// Garamond is named three times, by two runs and the box, yet listed once. Other odd values fall
// back without failing the parse: "Centre" with a capital reads as Left, a bold of 1 is no boolean
// and reads as false, and a missing rotation is 0.
TEST(TextBoxDescription, UnregisteredFamiliesReadAsHelveticaAndAreListedOnce) {
  const auto record = parse_text_box_description(
      R"({"v":1,"color":[0,0,0,1],"runs":[{"text":"a","family":"Garamond"},)"
      R"({"text":"b","family":"Garamond","bold":1}],"family":"Garamond","align":"Centre",)"
      R"("x":1,"y":2,"fontSize":3})"
      "\n");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->missing_families, std::vector<std::string>{"Garamond"});
  EXPECT_EQ(record->family, FontChoice{Helvetica{}});
  ASSERT_GE(record->runs.size(), 2u);
  EXPECT_EQ(record->runs[0].family, FontChoice{Helvetica{}});
  EXPECT_FALSE(record->runs[1].bold);
  EXPECT_EQ(record->align, TextAlign::Left);
  EXPECT_EQ(record->rotation, 0);
}

TEST(TextBoxDescription, RefusesWhatItDidNotWrite) {
  // Holds no version, so that each case can supply its own. 1.0 is refused although it equals 1 as
  // a number.
  const std::string good = R"("color":[0,0,0],"runs":[],"x":1,"y":2,"fontSize":3)";
  for (const std::string& text : std::vector<std::string>{
           "{\"v\":2," + good + "}",
           "{\"v\":1.0," + good + "}",
           "{" + good + "}",
           R"({"v":1,"color":[0,0],"runs":[],"x":1,"y":2,"fontSize":3})",
           R"({"v":1,"color":[0,0,0],"runs":[{"text":5}],"x":1,"y":2,"fontSize":3})",
           R"({"v":1,"color":[0,0,0],"runs":[],"x":"1","y":2,"fontSize":3})",
           "{\"v\":1," + good + "}x",
           "[1]",
           "",
       })
    EXPECT_FALSE(parse_text_box_description(text)) << text;
  // The same members parse with version 1, so the cases built from them fail for their one change.
  // White space may follow the closing brace, where an x may not.
  EXPECT_TRUE(parse_text_box_description("{\"v\":1," + good + "} \t\r\n"));
}

// A description comes with the PDF: one made to fill memory is refused, not built.
TEST(TextBoxDescription, RefusesDeepNestingAndHugeCounts) {
  const std::string good = R"("v":1,"color":[0,0,0],"runs":[],"x":1,"y":2,"fontSize":3)";
  std::string nested = "0";
  for (int i = 0; i < 100; ++i) nested = "[" + nested + "]";
  // A million values at most: the description's own 11 (itself, its members, the colour's
  // three and the array of "other") and 999,989 numbers.
  auto with_numbers = [&](std::size_t count) {
    std::string text = "{" + good + R"(,"other":[)";
    for (std::size_t i = 0; i < count; ++i) text += i ? ",0" : "0";
    return text + "]}";
  };
  // 11 + 999,990 makes 1,000,001 values, one too many. The ten million brackets never close: a
  // reader recursing without a limit could run out of stack before it found that out.
  for (const std::string& text : std::vector<std::string>{
           "{" + good + R"(,"other":)" + nested + "}",
           with_numbers(999'990),
           std::string(10'000'000, '['),
       })
    EXPECT_FALSE(parse_text_box_description(text)) << text.substr(0, 80);
  EXPECT_TRUE(parse_text_box_description("{" + good + R"(,"other":[[[0]]]})"));
  EXPECT_TRUE(parse_text_box_description(with_numbers(999'989)));
}

TEST(FontDisplayName, NamesStandardAndUnknownFamilies) {
  EXPECT_EQ(font_display_name(Helvetica{}), "Helvetica");
  EXPECT_EQ(font_display_name(Times{}), "Times");
  EXPECT_EQ(font_display_name(Courier{}), "Courier");
  EXPECT_EQ(font_display_name(Embedded{999999}), "Font");
}

}  // namespace
}  // namespace pdfedit::textbox
