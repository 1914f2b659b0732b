#pragma once
// UTF-8 in and out, as the font code walks text by code point.
#include <string>
#include <string_view>

namespace pdfedit::fonts {

// Malformed bytes become U+FFFD, one per byte, so every input decodes.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);

}  // namespace pdfedit::fonts
