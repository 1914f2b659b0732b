#pragma once

// UTF-8 as page text keeps it: what cannot be a Unicode scalar value becomes U+FFFD both ways,
// so the text handed on is always valid.

#include <string>
#include <string_view>

namespace pdfedit::text {

void append_utf8(std::string& out, char32_t c);
std::u32string utf8_code_points(std::string_view text);
std::string utf8_of(std::u32string_view text);

}  // namespace pdfedit::text
