#pragma once
// The few Unicode text helpers the font code needs: UTF-8 in and out, and White_Space.
#include <string>
#include <string_view>

namespace pdfedit::fonts {

// Malformed bytes become U+FFFD, one per byte, so every input decodes.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

}  // namespace pdfedit::fonts
