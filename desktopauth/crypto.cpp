/*
 * Reports which OpenSSL library the program is running with.
 */
#include "desktopauth/crypto.hpp"

#include <openssl/crypto.h>

namespace desktopauth {

std::string crypto_library_version() { return OpenSSL_version(OPENSSL_VERSION); }

}  // namespace desktopauth
