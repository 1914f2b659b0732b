/*
 * Asks for the library list and expects 13 entries, each with a nonempty version.
 */
#include "pdfedit/library_versions.hpp"

#include <gtest/gtest.h>

TEST(LibraryVersions, every_library_of_the_pdf_side_links_and_reports_itself) {
  auto versions = pdfedit::library_versions();
  ASSERT_EQ(versions.size(), 13u);
  for (const auto& [name, version] : versions) EXPECT_FALSE(version.empty()) << name;
}
