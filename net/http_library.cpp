#include "net/http_library.hpp"

#include <curl/curl.h>

namespace net {

std::string http_library_version() { return curl_version(); }

}  // namespace net
