// JSON from servers and from the program's own files, read strictly and within bounds.

#include "net/strict_json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

TEST(StrictJson, one_value_without_repeated_keys) {
  struct Case {
    const char* text;
    bool readable;
  };
  const Case cases[] = {
      {R"( {"a":[1,{"b":null}],"c":"d"} )", true},
      {R"("just text")", true},
      {R"({"a":1,"a":1})", false},
      {R"({"x":{"a":1,"b":{"a":2},"a":3}})", false},
      {R"([{"a":1},{"a":2}])", true},
      {R"({"a":1} {"b":2})", false},
      {R"({"a":1}x)", false},
      {"", false},
      {R"({"a":)", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_strict_json(c.text).has_value(), c.readable) << c.text;
  }
  EXPECT_EQ(*read_strict_json(R"({"a":[1,{"b":null}]})"),
            nlohmann::json::parse(R"({"a":[1,{"b":null}]})"));
}

// Hostile answers big enough that a reader holding every level, value or member would take
// gigabytes are refused, and answers of the sizes real ones have still read. The sizes are
// fixed here, not taken from the limits, so a limit moved far either way fails.
TEST(StrictJson, deep_nesting_and_huge_counts_are_refused_and_real_sizes_read) {
  auto nested = [](std::size_t depth, const char* open, const char* close) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += "0";
    for (std::size_t i = 0; i < depth; ++i) text += close;
    return text;
  };
  auto zeros = [](std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) text += i ? ",0" : "0";
    return text + "]";
  };
  auto members = [](std::size_t count) {
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i) text += (i ? ",\"" : "\"") + std::to_string(i) + "\":0";
    return text + "}";
  };
  // Many objects of a few members each, as a long list of documents is.
  auto listing = [](std::size_t count) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i)
      text += std::string(i ? "," : "") + R"({"id":"d)" + std::to_string(i) +
              R"(","name":"Brief.pdf","size":12345,"shared":false})";
    return text + "]";
  };
  struct Case {
    std::string name;
    std::string text;
    bool readable;
    bool both = true;  // read by the reader of our own files as well
  };
  const Case cases[] = {
      {"arrays 50 deep", nested(50, "[", "]"), true},
      {"objects 50 deep", nested(50, "{\"a\":", "}"), true},
      {"arrays 64 deep", nested(64, "[", "]"), true},
      {"arrays 65 deep", nested(65, "[", "]"), false},
      {"objects 64 deep", nested(64, "{\"a\":", "}"), true},
      {"objects 65 deep", nested(65, "{\"a\":", "}"), false},
      {"arrays 100 deep", nested(100, "[", "]"), false},
      {"objects 100 deep", nested(100, "{\"a\":", "}"), false},
      {"ten million open brackets", std::string(10'000'000, '['), false},
      {"ten million open members",
       [] {
         std::string text;
         for (int i = 0; i < 2'000'000; ++i) text += "{\"a\":";
         return text;
       }(),
       false},
      {"a hundred thousand numbers", zeros(100'000), true},
      {"an array of 999,999 numbers: a million values", zeros(999'999), true},
      {"an array of a million numbers", zeros(1'000'000), false},
      {"two million numbers", zeros(2'000'000), false},
      {"eight million numbers", zeros(8'000'000), false, false},
      {"an object of 1,000 members", members(1'000), true},
      {"an object of 10,000 members", members(10'000), true},
      {"an object of 10,001 members", members(10'001), false},
      {"an object of 100,000 members", members(100'000), false},
      {"an object of 999,000 members", members(999'000), false},
      {"a listing of 10,000 documents", listing(10'000), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_strict_json(c.text).has_value(), c.readable) << c.name;
    // Files and peers of our own are read with the same bounds.
    if (c.both) {
      EXPECT_EQ(base::parse_bounded_json(c.text).has_value(), c.readable) << c.name;
    }
  }
}

}  // namespace
}  // namespace net
