/*
 * Converts UTF-8 text to the byte strings a PDF holds and back. Encoding always goes through
 * utf16be_with_mark, and decoding uses that leading mark to choose between UTF-16BE and one
 * character per byte.
 */
#include "pdfedit/encoding/pdf_strings.hpp"

#include <qpdf/QPDFObjectHandle.hh>

#include "base/utf8.hpp"

namespace pdfedit::encoding {

// Empty text still yields the two mark bytes.
std::string utf16be_with_mark(std::string_view text) {
  std::string out = "\xFE\xFF";
  auto unit = [&out](unsigned u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (char32_t c : base::utf8_code_points(text)) {
    if (c < 0x10000) {
      unit(c);
    } else {
      // Splits a code point into a surrogate pair: U+1F600 leaves 0xF600, whose top bits give D83D
      // and low ten bits DE00.
      c -= 0x10000;
      unit(0xD800 + (c >> 10));
      unit(0xDC00 + (c & 0x3FF));
    }
  }
  return out;
}

QPDFObjectHandle utf16_text_string(std::string_view text) {
  // qpdf puts a string out in hexadecimal once a fifth of its bytes are not printable ASCII,
  // which the mark and the zero high bytes of Latin text make sure of.
  return QPDFObjectHandle::newString(utf16be_with_mark(text));
}

std::string hex_string(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2 + 2);
  out += '<';
  for (char b : bytes) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and index
    // outside `digits`.
    const auto v = static_cast<unsigned char>(b);
    out += digits[v >> 4];
    out += digits[v & 0xF];
  }
  out += '>';
  return out;
}

std::string decode_text_bytes(std::string_view bytes) {
  std::string out;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    // Counts whole units after the mark; an odd byte at the end is dropped.
    const std::size_t units = (bytes.size() - 2) / 2;
    auto at = [&bytes](std::size_t k) -> char32_t {
      return (static_cast<unsigned char>(bytes[2 + 2 * k]) << 8) |
             static_cast<unsigned char>(bytes[3 + 2 * k]);
    };
    for (std::size_t k = 0; k < units; ++k) {
      const char32_t u = at(k);
      // Checking k + 1 first keeps the look-ahead inside the string, so a high surrogate in the
      // last unit counts as unpaired.
      if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 &&
          at(k + 1) <= 0xDFFF) {
        base::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
        // Skips the low surrogate already used, which would otherwise add a U+FFFD.
        ++k;
      } else {
        base::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u);
      }
    }
    return out;
  }
  // Byte E9 becomes U+00E9, two bytes in UTF-8.
  for (char b : bytes) base::append_utf8(out, static_cast<unsigned char>(b));
  return out;
}

std::optional<std::string> decode_text_string(const QPDFObjectHandle& object) {
  QPDFObjectHandle value = object;
  if (!value.isString()) return std::nullopt;
  return decode_text_bytes(value.getStringValue());
}

}  // namespace pdfedit::encoding
