#pragma once

// For tests of Home and saving: a configuration folder of the test's own, so recent.json is
// never the user's.

#include <filesystem>

#include "platform/tests/helpers.hpp"

namespace home_testing {

struct ConfigFolder {
  platform::tests::TempDir dir;
  platform::tests::ScopedEnv env{"CORVEL_PDF_CONFIG", dir.path().native()};
  std::filesystem::path recent_json() const { return dir.path() / "recent.json"; }
};

}  // namespace home_testing
