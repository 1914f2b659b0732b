/*
 * Loads libcurl when first asked and hands out a table of its functions. curl_api runs
 * open_library once and keeps the result, a null one included, so a failed load is not tried again
 * during the run. The table is handed out only when every function was found and the global
 * initialisation succeeded.
 */
#include "net/curl_api.hpp"

#include <dlfcn.h>

namespace net {
namespace {

// The name libcurl's package gives its version 4 interface, the one these headers describe.
constexpr const char* kLibrary = "libcurl.so.4";

// Function is deduced from the variable passed in, so the address found takes that variable's
// declared type.
template <typename Function>
bool find(void* library, const char* name, Function& out) {
  out = reinterpret_cast<Function>(dlsym(library, name));
  return out != nullptr;
}

const CurlApi* open_library() {
  // RTLD_NOW resolves the library's symbols here, so an unresolved one fails the load and not a
  // later call.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static CurlApi api;
  decltype(&::curl_global_init) global_init = nullptr;
  const bool complete =
      find(library, "curl_global_init", global_init) &&
      find(library, "curl_version", api.version) &&
      find(library, "curl_easy_init", api.easy_init) &&
      find(library, "curl_easy_setopt", api.easy_setopt) &&
      find(library, "curl_easy_perform", api.easy_perform) &&
      find(library, "curl_easy_getinfo", api.easy_getinfo) &&
      find(library, "curl_easy_cleanup", api.easy_cleanup) &&
      find(library, "curl_slist_append", api.slist_append) &&
      find(library, "curl_slist_free_all", api.slist_free_all) &&
      find(library, "curl_url", api.url) && find(library, "curl_url_cleanup", api.url_cleanup) &&
      find(library, "curl_url_get", api.url_get) && find(library, "curl_url_set", api.url_set) &&
      find(library, "curl_free", api.free_text);
  if (!complete) {
    dlclose(library);
    return nullptr;
  }
  // Kept open for the rest of the run: its global state lives in it.
  if (global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &api;
}

}  // namespace

const CurlApi* curl_api() {
  static const CurlApi* const api = open_library();
  return api;
}

}  // namespace net
