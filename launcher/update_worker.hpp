#pragma once

// The background check for a newer release: polls the feed, downloads and verifies a newer
// build, installs it and records it; then tells the window once.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "launcher/release_feed.hpp"
#include "launcher/update_install.hpp"
#include "net/http_client.hpp"
#include "platform/process.hpp"

namespace launcher {

inline constexpr std::string_view kReleaseFeed = "https://app.corvel.example/api/desktop/releases";
inline constexpr std::size_t kFeedCap = 10 * 1024 * 1024;

struct UpdateCheck {
  UpdateApp app;
  std::string running_version;
  std::filesystem::path install_location;
  Platform platform = Platform::Linux;
  net::ClientSettings client;
  net::StreamLimits limits;
  platform::ProcessSpawner* spawner = nullptr;
};

// The feed address: CORVEL_RELEASES when set and valid UTF-8, else the built-in one. Read at
// every check.
std::string release_feed_address();

// One check; the version text installed, exactly as the feed gave it, or none.
std::optional<std::string> run_update_check(const UpdateCheck& check);

// The thread body: 20 seconds, then a check every 6 hours until one installs; then `installed`
// is called once with the version and the thread ends. `sleep` waits (tests pass their own).
void update_worker(const UpdateCheck& check, const std::function<void(std::string)>& installed,
                   const std::function<void(std::chrono::seconds)>& sleep);

}  // namespace launcher
