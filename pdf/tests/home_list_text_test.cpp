/*
 * Checks the text helpers of the home lists: dates told relative to a given now, shortened names,
 * initials, timestamps, and the trimming and case folding of searches. The date tests depend on
 * the time zone of the whole process, so they share a fixture that sets TZ and puts it back. The
 * other tests need no setup.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "pdf/home/list_text.hpp"
#include "pdf/state/search_text.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::home {
namespace {

// Local times in a zone one hour east of UTC, without summer time.
class ListDates : public ::testing::Test {
 protected:
  // The TZ variable is already set when the fixture is built; tzset makes the C library take it
  // up.
  void SetUp() override { ::tzset(); }
  void TearDown() override {
    // The old value has to be back before tzset runs, or later tests would keep this zone.
    tz_.reset();
    ::tzset();
  }
  // timegm reads the fields as UTC, so taking off 3600 seconds gives the moment when a clock one
  // hour ahead shows them: 15:00 here is 14:00 UTC.
  static std::int64_t local(int year, int month, int day, int hour, int minute) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<std::int64_t>(::timegm(&tm)) - 3600;
  }
  static std::tm now_at(std::int64_t at) {
    const auto t = static_cast<std::time_t>(at);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  }
  // In a TZ value the sign is reversed, so CET-1 lies one hour east of UTC. It is optional so that
  // TearDown can end it early.
  std::optional<platform::tests::ScopedEnv> tz_{std::in_place, "TZ", "CET-1"};
};

TEST_F(ListDates, SaysTodayYesterdayTheWeekdayOrTheDate) {
  const std::tm thursday = now_at(local(2024, 3, 14, 15, 0));
  const std::tm new_year = now_at(local(2025, 1, 1, 9, 0));
  struct Case {
    std::int64_t at;
    const std::tm& now;
    const char* expected;
  };
  // Weekdays reach back six days, to Friday 8 March. Seven days back is a Thursday again, like
  // today, so the date is shown, as it is for days to come. The year appears only when it differs
  // from now's.
  const Case cases[] = {
      {local(2024, 3, 14, 9, 5), thursday, "Today at 9:05 am"},
      {local(2024, 3, 13, 16, 40), thursday, "Yesterday at 4:40 pm"},
      {local(2024, 3, 11, 11, 2), thursday, "Mon at 11:02 am"},
      {local(2024, 3, 8, 0, 5), thursday, "Fri at 12:05 am"},
      {local(2024, 3, 14, 12, 0), thursday, "Today at 12:00 pm"},
      {local(2024, 3, 7, 15, 0), thursday, "7 Mar"},
      {local(2024, 3, 20, 8, 0), thursday, "20 Mar"},
      {local(2023, 12, 24, 8, 0), thursday, "24 Dec 2023"},
      {local(2024, 12, 31, 23, 59), new_year, "Yesterday at 11:59 pm"},
      {local(2024, 12, 24, 10, 0), new_year, "24 Dec 2024"},
      {local(2025, 1, 3, 10, 0), new_year, "3 Jan"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_list_date(c.at, c.now), c.expected) << c.expected;
  // The zone's offset counts: 23:30 UTC is already the next day here.
  EXPECT_EQ(format_list_date(local(2024, 3, 14, 0, 30), thursday), "Today at 12:30 am");
  // This moment is too far off for a calendar date, and the result is empty text.
  EXPECT_EQ(format_list_date(INT64_MAX, thursday), "");
}

TEST(ListText, ShortensByCodePointInTheMiddle) {
  struct Case {
    std::string text;
    std::size_t length;
    std::string expected;
  };
  // The ellipsis counts towards the length, and a third of the rest, rounded down, goes in front:
  // at 20, 19 letters remain, 6 before and 13 after. Even length 0 gives the ellipsis.
  const Case cases[] = {
      {"abcdefghijklmnopqrst", 20, "abcdefghijklmnopqrst"},
      {"abcdefghijklmnopqrstuvwxy", 20, "abcdef\u2026mnopqrstuvwxy"},
      {"abc", 0, "\u2026"},
      {"abc", 1, "\u2026"},
      {"abc", 2, "\u2026c"},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", 4, "\u00e9\u2026\u00e9\u00e9"},
      {"\u00e9\u00e9\u00e9\u00e9", 4, "\u00e9\u00e9\u00e9\u00e9"},
  };
  for (const Case& c : cases) EXPECT_EQ(shorten_name(c.text, c.length), c.expected) << c.text;
}

TEST(ListText, InitialsAndCaptionFollowUnicodeRules) {
  struct Case {
    const char* name;
    const char* initials;
    const char* caption;
  };
  const Case cases[] = {
      {"You", "Y", "You"},
      {"Ann Marie Quill", "AM", "Ann"},
      {"  bo ray", "BR", "bo"},
      {"\u00e9mile zola", "\u00c9Z", "\u00e9mile"},
      {"\u00dfa", "SS", "\u00dfa"},
      {"", "", ""},
      {"   ", "", "   "},
      {"Ann\u3000Lee", "AL", "Ann"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initials(c.name), c.initials) << c.name;
    EXPECT_EQ(first_word(c.name), c.caption) << c.name;
  }
}

TEST(ListText, ReadsRfc3339DatesAndTimes) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // The first four name the same moment: 16:00 at +02:00 and 09:30 at -04:30 are both 14:00 UTC.
  // Fractions are dropped, but a missing zone or an impossible day is refused.
  const Case cases[] = {
      {"2024-03-14T14:00:00Z", 1710424800},
      {"2024-03-14t14:00:00.123z", 1710424800},
      {"2024-03-14 16:00:00+02:00", 1710424800},
      {"2024-03-14T09:30:00-04:30", 1710424800},
      {"2024-03-14", std::nullopt},
      {"2024-03-14T14:00:00", std::nullopt},
      {"2024-02-30T14:00:00Z", std::nullopt},
      {"2023-02-29T14:00:00Z", std::nullopt},
      {"2024-03-14T14:00:00.Z", std::nullopt},
      {"2024-03-14T14:00:00Z trailing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_rfc3339(c.text), c.expected) << c.text;
}

TEST(ListText, ShownNamesAndSearchQueries) {
  EXPECT_EQ(name_without_extension("/d/report.final.pdf"), "report.final");
  // A name that is only a dot and letters has no extension to cut.
  EXPECT_EQ(name_without_extension("/d/.pdf"), ".pdf");
  EXPECT_EQ(name_without_extension("/d/README"), "README");
  EXPECT_EQ(name_without_extension("/d/"), "");
  EXPECT_EQ(state::search_query("  Lease "), "lease");
  // The no-break space and the em space are trimmed like plain ones, and the accented capital is
  // lowered too.
  EXPECT_EQ(state::search_query("\u00a0\u00c9TAT\u2003"), "\u00e9tat");
  EXPECT_EQ(state::trimmed("  Lease "), "Lease");
}

}  // namespace
}  // namespace pdf::home
