#pragma once
// Text to WinAnsiEncoding bytes, one byte per kept character, for measuring and
// writing the standard fonts.
#include <string>
#include <string_view>

namespace pdfedit::fonts {

// Drops soft hyphens and zero-width characters, turns line breaks, tabs and other
// spaces (not U+00A0) into 32, and gives "?" for what Windows-1252 lacks.
std::string encode_win_ansi(std::string_view text);

}  // namespace pdfedit::fonts
