/*
 * Makes the short texts Home shows from times, names and paths, and reads RFC 3339 times into Unix
 * seconds. Dates in both directions go through one day count, days_from_civil, so differences and
 * sums are plain integer arithmetic. Names are cut at code points, never inside a UTF-8 sequence,
 * and the avatar's two texts share one splitting into words. The functions keep no state between
 * calls.
 */
#include "pdf/home/list_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "pdf/state/search_text.hpp"
#include "platform/system_text.hpp"

namespace pdf::home {
namespace {

using state::code_point_starts;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the year before, which puts the leap day last in the
  // counted year.
  y -= m <= 2;
  // Rounds down for negative years too, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // The days before a month counted from March: April is month 1 and gives (153 + 2) / 5 = 31.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::array<const char*, 7> DAYS = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::vector<std::string> words_of(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(name.size());
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c;
    U8_NEXT(name.data(), at, length, c);
    // U8_NEXT gives a negative value for ill-formed bytes. They stay in the word instead of
    // splitting it.
    if (c >= 0 && u_isUWhiteSpace(c)) {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word.append(
          name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::string first_code_point(std::string_view word) {
  // The list ends with the text's length, so a word of one code point has two entries and an empty
  // word gives an empty string.
  const std::vector<std::size_t> starts = code_point_starts(word);
  return std::string(word.substr(0, starts.size() > 1 ? starts[1] : 0));
}

// Reads exactly `count` ASCII digits. `at` moves only on success, but `value` may be overwritten
// on failure.
bool read_digits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::string format_list_date(std::int64_t at, const std::tm& now) {
  const auto instant = static_cast<std::time_t>(at);
  // Refuses a time that a narrower time_t would have changed.
  if (static_cast<std::int64_t>(instant) != at) return {};
  std::tm local{};
  if (!localtime_r(&instant, &local)) return {};
  const std::int64_t day_of_at = days_from_civil(
      std::int64_t(local.tm_year) + 1900, unsigned(local.tm_mon + 1), unsigned(local.tm_mday));
  const std::int64_t today = days_from_civil(std::int64_t(now.tm_year) + 1900,
                                             unsigned(now.tm_mon + 1), unsigned(now.tm_mday));
  // Calendar days, not spans of 24 hours: 11:50 pm seen at 12:10 am is one day ago, so
  // "Yesterday".
  const std::int64_t d = today - day_of_at;
  char buffer[64];
  // Seven days back would carry today's weekday name, so it gets a date, as do times after today.
  if (d >= 0 && d <= 6) {
    // Hour 0 shows as 12 am, 12 as 12 pm and 13 as 1 pm.
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char time[16];
    std::snprintf(time, sizeof time, "%d:%02d %s", hour, local.tm_min,
                  local.tm_hour < 12 ? "am" : "pm");
    if (d == 0) return std::string("Today at ") + time;
    if (d == 1) return std::string("Yesterday at ") + time;
    std::snprintf(buffer, sizeof buffer, "%s at %s", DAYS[static_cast<std::size_t>(local.tm_wday)],
                  time);
    return buffer;
  }
  const char* month = MONTHS[static_cast<std::size_t>(local.tm_mon)];
  if (local.tm_year == now.tm_year) {
    std::snprintf(buffer, sizeof buffer, "%d %s", local.tm_mday, month);
  } else {
    std::snprintf(buffer, sizeof buffer, "%d %s %lld", local.tm_mday, month,
                  static_cast<long long>(local.tm_year) + 1900);
  }
  return buffer;
}

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::string shorten_name(std::string_view text, std::size_t length) {
  const std::vector<std::size_t> starts = code_point_starts(text);
  const std::size_t count = starts.size() - 1;
  if (count <= length) return std::string(text);
  const std::size_t kept = length == 0 ? 0 : length - 1;
  // The tail gets the larger share: 20 code points cut to 10 keep 3 at the start and 6 at the end
  // around the "…".
  const std::size_t head = kept / 3;
  const std::size_t tail = kept - head;
  std::string shortened(text.substr(0, starts[head]));
  shortened += "\u2026";
  shortened += text.substr(starts[count - tail]);
  return shortened;
}

std::optional<std::int64_t> parse_rfc3339(std::string_view text) {
  std::size_t at = 0;
  int year, month, day, hour, minute, second;
  if (!read_digits(text, at, 4, year) || !expect(text, at, '-') ||
      !read_digits(text, at, 2, month) || !expect(text, at, '-') || !read_digits(text, at, 2, day))
    return std::nullopt;
  if (at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' '))
    return std::nullopt;
  ++at;
  if (!read_digits(text, at, 2, hour) || !expect(text, at, ':') ||
      !read_digits(text, at, 2, minute) || !expect(text, at, ':') ||
      !read_digits(text, at, 2, second))
    return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    // The fraction needs at least one digit and is then dropped, not rounded.
    const std::size_t digits = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == digits) return std::nullopt;
  }
  static constexpr int MONTH_DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes the table. Second 60, a leap second, counts as the first
  // second of the next minute.
  if (month < 1 || month > 12 || day < 1 || day > MONTH_DAYS[month - 1] || hour > 23 ||
      minute > 59 || second > 60)
    return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  std::int64_t offset = 0;
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    int offset_hours, offset_minutes;
    if (!read_digits(text, at, 2, offset_hours) || !expect(text, at, ':') ||
        !read_digits(text, at, 2, offset_minutes) || offset_hours > 23 || offset_minutes > 59)
      return std::nullopt;
    offset = sign * (offset_hours * 3600 + offset_minutes * 60);
  } else {
    // A time without Z or an offset names no instant, so it is refused.
    return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(year, unsigned(month), unsigned(day));
  // Local time ahead of UTC has a positive offset, so it is taken off: 2024-03-01T00:30:00+01:00
  // is 23:30 UTC on 29 February.
  return days * 86400 + hour * 3600 + minute * 60 + second - offset;
}

std::string name_without_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return {};
  const std::size_t dot = name.rfind('.');
  // "report.final.pdf" becomes "report.final", while ".profile" stays whole.
  if (dot == std::string::npos || dot == 0) return platform::valid_utf8(name);
  return platform::valid_utf8(name.substr(0, dot));
}

std::string initials(std::string_view name) {
  const std::vector<std::string> words = words_of(name);
  std::string letters;
  for (std::size_t i = 0; i < words.size() && i < 2; ++i) letters += first_code_point(words[i]);
  std::string upper;
  // The root locale keeps the result the same in any user language; Turkish rules would turn "i"
  // into a dotted capital.
  icu::UnicodeString::fromUTF8(letters).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  return upper;
}

std::string first_word(std::string_view name) {
  const std::vector<std::string> words = words_of(name);
  return words.empty() ? std::string(name) : words.front();
}

}  // namespace pdf::home
