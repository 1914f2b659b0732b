/*
 * Checks that the reported version text names both libcurl and OpenSSL.
 */
#include "net/http_library.hpp"

#include <gtest/gtest.h>

TEST(NetHttp, curl_links_with_openssl) {
  auto version = net::http_library_version();
  EXPECT_NE(version.find("libcurl"), std::string::npos);
  EXPECT_NE(version.find("OpenSSL"), std::string::npos);
}
