// Every test program runs as a user of its own: the settings, recent files and stored keys its
// tests write go to a folder it made, not to the account's. Runs on the account's own folders
// filled a developer's recent list with their temporary files, and overwrote the settings of
// whoever ran them; the next run's Home screen then spent minutes on thumbnails of what another
// program had left in that list.
// What is only derived (the window's built font atlas, the GL shader cache) stays shared by the
// build's runs, or every shard would build it again.

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "base/testing/temp_dir.hpp"

namespace {

struct OwnHome {
  base::testing::TempDir home{"corvel-test-home"};

  OwnHome() {
    const std::filesystem::path cache = std::filesystem::path(CORVEL_BUILD_DIR) / "test-cache";
    std::filesystem::create_directories(cache);
    set("HOME", home.path());
    set("XDG_CONFIG_HOME", home / "config");
    set("XDG_DATA_HOME", home / "data");
    set("XDG_STATE_HOME", home / "state");
    set("XDG_CACHE_HOME", cache);
  }

  static void set(const char* name, const std::filesystem::path& value) {
    ::setenv(name, value.c_str(), 1);
  }
};

const OwnHome own_home;

}  // namespace
