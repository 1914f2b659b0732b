#pragma once

// Text (UTF-8) to and from the byte forms a PDF uses. WinAnsi single-byte codes for the standard
// fonts are `fonts::encode_win_ansi`.

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"

class QPDFObjectHandle;

namespace pdfedit::encoding {

// FE FF and UTF-16BE, as a string object the writer puts out in hexadecimal form.
QPDFObjectHandle utf16_text_string(std::string_view text);

// The raw bytes FE FF and UTF-16BE of `text`.
std::string utf16be_with_mark(std::string_view text);

// "<" upper-case hexadecimal digits ">".
std::string hex_string(std::string_view bytes);

// UTF-16BE after FE FF (unpaired surrogates become U+FFFD), else each byte as U+0000..U+00FF.
// Nothing when the object is not a string.
std::optional<std::string> decode_text_string(const QPDFObjectHandle& object);
std::string decode_text_bytes(std::string_view bytes);

}  // namespace pdfedit::encoding
