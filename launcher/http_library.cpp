/*
 * Reports the version text of the linked libcurl.
 */
#include "launcher/http_library.hpp"

#include <curl/curl.h>

namespace launcher {

std::string http_library_version() { return curl_version(); }

}  // namespace launcher
