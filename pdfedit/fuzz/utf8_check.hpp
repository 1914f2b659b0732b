#pragma once

// What the comment readers hand on must be UTF-8: the fuzzers check it with this.
#include <string_view>

#include "pdfedit/text/utf8.hpp"

inline bool is_utf8(std::string_view text) {
  return pdfedit::text::utf8_of(pdfedit::text::utf8_code_points(text)) == text;
}
