#pragma once

#include <string>

namespace net {

// The HTTPS library's version and the TLS library it was built with.
std::string http_library_version();

}  // namespace net
