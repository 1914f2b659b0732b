/*
 * Lists system libraries with their versions as text; fontconfig's is asked of the library at run
 * time, while libsecret's comes from its compile-time macros.
 */
#include "platform/library_versions.hpp"

#include <fontconfig/fontconfig.h>
#include <libsecret/secret.h>

namespace platform {

std::vector<std::pair<std::string, std::string>> library_versions() {
  int fc = FcGetVersion();
  // Fontconfig packs its version into one number: 21402 gives 21402 / 10000 = 2 and 21402 / 100 %
  // 100 = 14, so "2.14".
  return {
      {"fontconfig", std::to_string(fc / 10000) + "." + std::to_string(fc / 100 % 100)},
      {"libsecret", std::to_string(SECRET_MAJOR_VERSION) + "." + std::to_string(SECRET_MINOR_VERSION) +
                        (secret_schema_get_type() ? "" : "?")},
  };
}

}  // namespace platform
