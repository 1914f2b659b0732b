/*
 * Writes comment records as XFDF, one text element for each comment, reply and review state that
 * is kept, the last two naming their comment in inreplyto. Names, authors, dates and contents pass
 * through xml_escape on the way. The date helpers work in both directions: to_pdf_date rewrites an
 * ISO date for output, and pdf_date_to_iso brings a PDF date to UTC by way of a count of days and
 * seconds. read_file_number turns number text into a float.
 */
#include "pdfedit/comments/xfdf.hpp"

// Has to be defined before pcre2.h is included; 8 selects the functions that work on bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>

#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/content/primitives.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::comments {

namespace {

// The namespace name ISO 19444-1 gives XFDF.
constexpr const char* kXfdfNamespace = "http://ns.adobe.com/xfdf/";

// One expression, compiled on first use and kept for the process.
class Expression {
 public:
  explicit Expression(const char* pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_DOLLAR_ENDONLY keeps "$" from matching before a final line feed. PCRE2_UCP lets \d
    // match digits of other scripts, so group_number has to test for ASCII itself.
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
  }
  ~Expression() { pcre2_code_free(code_); }
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // The groups of a match at the start of `text` (group 0 the whole match); an absent group is
  // nothing. Nothing at all without a match, and for text that is not UTF-8.
  std::optional<std::vector<std::optional<std::string_view>>> match(std::string_view text) const {
    // A pattern that did not compile leaves code_ null and then matches nothing.
    if (!code_) return std::nullopt;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_, nullptr), &pcre2_match_data_free);
    if (!data) return std::nullopt;
    const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                               PCRE2_ANCHORED, data.get(), nullptr);
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<std::optional<std::string_view>> groups(pcre2_get_ovector_count(data.get()));
    // rc is one more than the highest group that took part, and groups below it that did not are
    // PCRE2_UNSET. For "D:2024" and the PDF pattern rc is 2, so groups 2 to 10 stay empty.
    for (std::size_t i = 0; i < groups.size() && i < static_cast<std::size_t>(rc); ++i) {
      if (ovector[2 * i] == PCRE2_UNSET) continue;
      // The views point into `text`, which has to outlive them.
      groups[i] = text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
    }
    return groups;
  }

 private:
  pcre2_code* code_ = nullptr;
};

const Expression& iso_date_re() {
  static const Expression re(
      R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.\d+)?Z$)");
  return re;
}

// pdf_date_to_iso goes by the group numbers: 1 to 6 are year to second, 8 is the sign, 9 and 10
// are the zone's hours and minutes. There is no "$", so text behind the date is ignored.
const Expression& pdf_date_re() {
  static const Expression re(
      R"(^D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(Z|([+-])(\d{2})'?(\d{2})?'?)?)");
  return re;
}

// A group of ASCII digits as a number; an absent group, or one of other digits, the default.
std::int64_t group_number(const std::optional<std::string_view>& group, std::int64_t fallback) {
  if (!group || group->empty()) return fallback;
  // The patterns give at most four digits to a group, so this cannot overflow.
  std::int64_t value = 0;
  for (char c : *group) {
    if (c < '0' || c > '9') return fallback;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Years are counted from March, which puts the leap day last; January and February fall in the
  // year before.
  year -= month <= 2;
  // Division rounds towards zero, so a negative year is first moved down by 399 to land in the
  // right era of 400 years. civil_from_days does the same with 146096 days.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // With m months since March, (153 * m + 2) / 5 is the number of days before that month: 0, 31,
  // 61, 92 and so on.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 +
                                  day_of_year;
  // An era has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For 1970-01-01
  // the era is 4, the year of the era 369 and the day of the year 306, so the day of the era is
  // 135080 and 584388 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

std::array<std::int64_t, 3> civil_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters on an era's final day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  // Shifted months 10 and 11 are January and February, which belong to the next calendar year; the
  // return adds that year.
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  return {year_of_era + era * 400 + (month <= 2), month, day};
}

// Plain division would put instants before 1970 on the wrong day: -1 / 86400 is 0, while this
// gives -1 and leaves the caller 86399 seconds into that day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Drops what XML 1.0 cannot carry: C0 controls but tab, LF, CR, and U+FFFE, U+FFFF
// (EF BF BE, EF BF BF in UTF-8).
bool xml_forbidden_at(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = static_cast<unsigned char>(text[i]);
  length = 1;
  if (byte < 0x20) return byte != '\t' && byte != '\n' && byte != '\r';
  // Clearing the lowest bit lets BE and BF pass in one test.
  if (byte == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
      (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
    length = 3;
    return true;
  }
  return false;
}

// The record's position is the corner with the smaller coordinates of a square 20 units wide: 100
// and 700 give "100,700,120,720".
std::string position_attrs(const CommentRecord& record) {
  using content::fmt_pdf_number;
  return "page=\"" + std::to_string(record.page) + "\" rect=\"" + fmt_pdf_number(record.x) +
         "," + fmt_pdf_number(record.y) + "," + fmt_pdf_number(record.x + 20.0f) + "," +
         fmt_pdf_number(record.y + 20.0f) + "\"";
}

std::string name_attr(std::string_view name) { return " name=\"" + xml_escape(name) + "\""; }

// Finishes the element that callers open with "<text", so other attributes have to be added before
// it.
std::string contents(std::string_view text) {
  return " icon=\"Comment\"><contents>" + xml_escape(text) + "</contents></text>\n";
}

}  // namespace

// Apostrophes are left as they are, so attribute values built from this need double quotes. Bytes
// of other multi-byte characters are copied one by one.
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    if (xml_forbidden_at(text, i, length)) {
      i += length;
      continue;
    }
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += text[i];
    }
    ++i;
  }
  return out;
}

std::optional<std::string> to_pdf_date(std::string_view date) {
  // Text that starts with "D:" counts as a PDF date and is passed on as it is.
  if (date.size() >= 2 && date.substr(0, 2) == "D:") return std::string(date);
  const auto groups = iso_date_re().match(date);
  if (!groups) return std::nullopt;
  std::string out = "D:";
  // None of the six groups is optional, so a match has them all: "2024-01-31T09:05:00.250Z" gives
  // "D:20240131090500Z", without the fraction.
  for (std::size_t i = 1; i <= 6; ++i) out += *(*groups)[i];
  return out + "Z";
}

std::optional<std::string> pdf_date_to_iso(std::string_view text) {
  const auto groups = pdf_date_re().match(text);
  if (!groups) return std::nullopt;
  const auto& g = *groups;
  const std::int64_t month = group_number(g[2], 1);
  const std::int64_t day = group_number(g[3], 1);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  // The fields are summed as seconds from the first of the month, so a day past the month's end
  // carries over: "D:20230230" comes out as 2 March 2023.
  std::int64_t seconds = days_from_civil(group_number(g[1], 1970), month, 1) * 86400 +
                         (day - 1) * 86400 + group_number(g[4], 0) * 3600 +
                         group_number(g[5], 0) * 60 + group_number(g[6], 0);
  // With "Z" or no zone the time is taken as UTC. Otherwise the offset is removed:
  // "D:20240101003000+01'00'" is 00:30 one hour east, so it becomes 2023-12-31T23:30:00Z.
  if (g[8]) {
    const std::int64_t offset = group_number(g[9], 0) * 3600 + group_number(g[10], 0) * 60;
    seconds += *g[8] == "-" ? offset : -offset;
  }
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t in_day = seconds - days * 86400;
  const auto [year, civil_month, civil_day] = civil_from_days(days);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(civil_month),
                static_cast<long long>(civil_day), static_cast<long long>(in_day / 3600),
                static_cast<long long>(in_day / 60 % 60), static_cast<long long>(in_day % 60));
  return std::string(out);
}

std::string xfdf_author_date_attrs(const std::optional<std::string>& author,
                                   const std::optional<std::string>& date) {
  std::string out;
  if (author && !author->empty()) out += " title=\"" + xml_escape(*author) + "\"";
  if (date) {
    if (auto pdf_date = to_pdf_date(*date)) out += " date=\"" + xml_escape(*pdf_date) + "\"";
  }
  return out;
}

std::string build_xfdf_comments(const std::vector<CommentRecord>& records,
                                std::string_view document_name) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += std::string("<xfdf xmlns=\"") + kXfdfNamespace + "\" xml:space=\"preserve\">\n";
  out += "<annots>\n";
  for (const CommentRecord& record : records) {
    // Skips the comment's replies and review state too, which would otherwise name a parent that
    // is not in the file.
    if (text::is_blank(record.text)) continue;
    const std::string place = position_attrs(record);
    const std::string name = record.name.value_or("");
    out += "<text " + place + name_attr(name) + xfdf_author_date_attrs(record.author, record.date) +
           contents(record.text);
    for (const Reply& reply : record.thread.replies) {
      if (text::is_blank(reply.text)) continue;
      out += "<text " + place + name_attr(reply.id) + " inreplyto=\"" + xml_escape(name) + "\"" +
             xfdf_author_date_attrs(reply.author, reply.at) + contents(reply.text);
    }
    if (const auto status = record.thread.status) {
      // The record holds no name for its state, so one is derived: "kq-7" gives "kq-7-status".
      out += "<text " + place + name_attr(name + "-status") + " inreplyto=\"" + xml_escape(name) +
             "\"" + xfdf_author_date_attrs(record.thread.status_by, std::nullopt) + " state=\"" +
             review_state_name(*status) + "\" statemodel=\"Review\"" +
             contents(review_status_text(*status, record.thread.status_by));
    }
  }
  out += "</annots>\n";
  if (!document_name.empty()) out += "\t<f href=\"" + xml_escape(document_name) + "\"/>\n";
  out += "</xfdf>\n";
  return out;
}

std::optional<float> read_file_number(std::string_view text) {
  // from_chars accepts a minus sign but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the text, so "12pt" is refused. This can come before the range test
  // because from_chars moves past an out-of-range number as well.
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too small reads as zero, too large as infinity, as the C library would give them.
    const std::size_t exponent = text.find_first_of("eE");
    // from_chars reports both cases with the same error, so the text decides: a negative exponent
    // means too small, and without an exponent so does a first non-zero digit behind the point.
    // "1e-60" gives zero and "1e60" infinity.
    const bool small = exponent != std::string_view::npos
                           ? text.substr(exponent + 1, 1) == "-"
                           : text.find_first_of("123456789") > text.find('.');
    const bool negative = text.front() == '-';
    if (small) return negative ? -0.0f : 0.0f;
    return negative ? -std::numeric_limits<float>::infinity()
                    : std::numeric_limits<float>::infinity();
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace pdfedit::comments
