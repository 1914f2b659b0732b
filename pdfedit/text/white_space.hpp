#pragma once

// White space as Unicode defines it, for trimming what users type.

#include <string>
#include <string_view>

namespace pdfedit::text {

bool is_white_space(char32_t c);
// Trims Unicode white space from both ends of UTF-8 text: the one trim for what users type and
// what files name, so that every field and list agrees on what counts as blank.
std::string_view trim_white_space(std::string_view text);
// Trims it from the end only.
std::string_view trim_white_space_end(std::string_view text);
bool contains_white_space(std::string_view text);
// True when nothing but Unicode white space is left.
bool is_blank(std::string_view text);

}  // namespace pdfedit::text
