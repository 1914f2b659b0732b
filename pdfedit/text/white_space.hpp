#pragma once

// White space as Unicode defines it, for trimming what users type.

#include <string>
#include <string_view>

namespace pdfedit::text {

bool is_white_space(char32_t c);
// Trims Unicode white space from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);
bool contains_white_space(std::string_view text);
// True when nothing but Unicode white space is left.
bool is_blank(std::string_view text);

}  // namespace pdfedit::text
