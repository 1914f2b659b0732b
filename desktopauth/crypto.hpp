#pragma once

#include <string>

namespace desktopauth {

// The cryptography library's own description of itself.
std::string crypto_library_version();

}  // namespace desktopauth
