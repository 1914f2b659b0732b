/*
 * Expects the report to list two libraries, each with a version that is not empty.
 */
#include "platform/library_versions.hpp"

#include <gtest/gtest.h>

TEST(PlatformLibraries, fontconfig_and_libsecret_link) {
  auto versions = platform::library_versions();
  ASSERT_EQ(versions.size(), 2u);
  for (const auto& [name, version] : versions) EXPECT_FALSE(version.empty()) << name;
}
