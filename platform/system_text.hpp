#pragma once

// UTF-8 checks for text that comes from the operating system as raw bytes.

#include <string>
#include <string_view>

namespace platform {

bool is_valid_utf8(std::string_view bytes);

// The bytes with every sequence that is not valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace platform
