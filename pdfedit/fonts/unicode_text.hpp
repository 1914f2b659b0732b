#pragma once
// Code points back to UTF-8, as the font code cuts text by code point.
#include <string>
#include <string_view>

#include "pdfedit/encoding/pdf_strings.hpp"

namespace pdfedit::fonts {

inline std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) encoding::append_utf8(out, c);
  return out;
}

}  // namespace pdfedit::fonts
