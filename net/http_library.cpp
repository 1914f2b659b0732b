#include "net/http_library.hpp"

#include "net/curl_api.hpp"

namespace net {

// Gives libcurl's version text, empty when the library cannot be used.
std::string http_library_version() {
  const CurlApi* lib = curl_api();
  return lib ? lib->version() : "";
}

}  // namespace net
