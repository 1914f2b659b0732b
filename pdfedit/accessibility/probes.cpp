/*
 * Reads parsed PDF values and content bytes without letting a malformed entry raise an error to
 * the caller. The two lookups give a wrong type or a qpdf exception the same answer as an absent
 * entry. The content scan tracks whether it is between BT and ET and stops at the first operator
 * that shows text.
 */
#include "pdfedit/accessibility/probes.hpp"

#include <exception>
#include <string_view>

namespace pdfedit {
namespace {

bool is_pdf_white_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<QPDFObjectHandle> dictionary_entry_resolved(QPDFObjectHandle dict,
                                                          const std::string& key) {
  try {
    if (!dict.isDictionary()) return std::nullopt;
    QPDFObjectHandle value = dict.getKey(key);
    if (!value.isDictionary()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool boolean_entry_resolved(QPDFObjectHandle dict, const std::string& key) {
  try {
    if (!dict.isDictionary()) return false;
    QPDFObjectHandle value = dict.getKey(key);
    // The type is tested first so that getBoolValue is asked only of a boolean.
    return value.isBool() && value.getBoolValue();
  } catch (const std::exception&) {
    return false;
  }
}

bool content_shows_text(std::span<const std::uint8_t> content) {
  // Every token looked for is ASCII, so bytes that are not valid UTF-8 can be left as they are:
  // they never make or break a match.
  bool in_text = false;
  std::size_t at = 0;
  while (at < content.size()) {
    while (at < content.size() && is_pdf_white_space(content[at])) ++at;
    const std::size_t start = at;
    while (at < content.size() && !is_pdf_white_space(content[at])) ++at;
    // White space at the end of the content leaves an empty token, which ends the scan.
    if (start == at) break;
    const std::string_view token(reinterpret_cast<const char*>(content.data()) + start,
                                 at - start);
    if (token == "BT") {
      in_text = true;
    } else if (token == "ET") {
      in_text = false;
    } else if (in_text) {
      if (token == "Tj" || token == "TJ" || token == "'" || token == "\"") return true;
      // Catches operators written against their operand. A string with a space is split, but its
      // last piece still matches: "(a b)Tj" gives "(a" and then "b)Tj".
      if (token.size() >= 3 &&
          (token.ends_with(")Tj") || token.ends_with("]TJ") || token.ends_with(">Tj")))
        return true;
    }
  }
  return false;
}

}  // namespace pdfedit
