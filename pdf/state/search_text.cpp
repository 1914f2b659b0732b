/*
 * Prepares text for searching: queries are trimmed and then lower-cased, and code points are
 * mapped to byte offsets in UTF-8.
 */
#include "pdf/state/search_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "pdfedit/text/white_space.hpp"

namespace pdf::state {

std::vector<std::size_t> code_point_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  // ICU moves `at` forward even over ill-formed bytes, so the loop ends. For "é1" the result is 0,
  // 2, 3.
  std::int32_t at = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (at < length) {
    starts.push_back(static_cast<std::size_t>(at));
    UChar32 c;
    U8_NEXT(text.data(), at, length, c);
  }
  starts.push_back(text.size());
  return starts;
}

std::string trimmed(std::string_view text) {
  return std::string(pdfedit::text::trim_white_space(text));
}

std::string lower_cased(std::string_view text) {
  std::string lower;
  // The root locale keeps the result independent of the user's language.
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lower);
  return lower;
}

std::string search_query(std::string_view search) { return lower_cased(trimmed(search)); }

}  // namespace pdf::state
