#include "pdfedit/encoding/pdf_strings.hpp"

#include <qpdf/QPDFObjectHandle.hh>

namespace pdfedit::encoding {

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string utf8_to_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t c = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F;
      } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07;
      } else {
        out += U'\uFFFD';
        ++i;
        continue;
      }
    }
    bool bad = i + extra >= text.size() && extra > 0;
    for (std::size_t k = 1; k <= extra && !bad; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      bad = (next & 0xC0) != 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (bad) {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    out += c;
    i += extra + 1;
  }
  return out;
}

std::string utf16be_with_mark(std::string_view text) {
  std::string out = "\xFE\xFF";
  auto unit = [&out](unsigned u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  };
  for (char32_t c : utf8_to_code_points(text)) {
    if (c < 0x10000) {
      unit(c);
    } else {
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
    const std::size_t units = (bytes.size() - 2) / 2;
    auto at = [&bytes](std::size_t k) -> char32_t {
      return (static_cast<unsigned char>(bytes[2 + 2 * k]) << 8) |
             static_cast<unsigned char>(bytes[3 + 2 * k]);
    };
    for (std::size_t k = 0; k < units; ++k) {
      const char32_t u = at(k);
      if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 &&
          at(k + 1) <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (at(k + 1) - 0xDC00));
        ++k;
      } else {
        append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u);
      }
    }
    return out;
  }
  for (char b : bytes) append_utf8(out, static_cast<unsigned char>(b));
  return out;
}

std::optional<std::string> decode_text_string(const QPDFObjectHandle& object) {
  QPDFObjectHandle value = object;
  if (!value.isString()) return std::nullopt;
  return decode_text_bytes(value.getStringValue());
}

}  // namespace pdfedit::encoding
