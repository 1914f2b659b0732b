/*
 * Checks that OpenSSL is linked in and names itself.
 */
#include "desktopauth/crypto.hpp"

#include <gtest/gtest.h>

TEST(DesktopAuthCrypto, openssl_links) {
  EXPECT_NE(desktopauth::crypto_library_version().find("OpenSSL"), std::string::npos);
}
