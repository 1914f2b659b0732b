/*
 * Looks for a newer release and puts it in place, from a waiting loop that ends with the first
 * installation. One check goes through feed, version comparison, build for the platform, folder,
 * lock, download, installation and record in that order, and a failure at any step up to the
 * installation ends it with no version. The loop cannot tell such a failure from having nothing
 * newer; either way it waits and tries again.
 */
#include "launcher/update_worker.hpp"

#include <cstdlib>
#include <system_error>

#include "launcher/installed_versions.hpp"
#include "platform/files.hpp"
#include "platform/system_text.hpp"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace std::chrono_literals;

void remove_quietly(const fs::path& path) {
  // The error_code overload keeps a failed removal from throwing; a path that does not exist is no
  // error.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

}  // namespace

std::string release_feed_address() {
  if (const char* value = std::getenv("CORVEL_RELEASES")) {
    if (platform::is_valid_utf8(value)) return value;
  }
  return std::string(kReleaseFeed);
}

std::optional<std::string> run_update_check(const UpdateCheck& check) {
  if (!check.spawner) return std::nullopt;
  const auto answer = net::http_get(check.client, release_feed_address(), std::nullopt, kFeedCap);
  // A feed cut short by the cap or the time-out is dropped here instead of being read in part.
  if (!answer || !answer->complete || answer->status < 200 || answer->status > 299)
    return std::nullopt;
  if (!platform::is_valid_utf8(answer->body)) return std::nullopt;
  const std::optional<Releases> feed = read_release_feed(answer->body);
  if (!feed) return std::nullopt;
  const auto entry = feed->apps.find(check.app.key);
  if (entry == feed->apps.end()) return std::nullopt;
  const AppRelease& release = entry->second;
  if (!is_newer_version(release.version, check.running_version)) return std::nullopt;
  const std::optional<Builds>& builds = builds_for(release, check.platform);
  if (!builds || !builds->install) return std::nullopt;

  const std::optional<fs::path> family = family_folder(check.platform);
  if (!family) return std::nullopt;
  const fs::path updates = *family / "updates";
  std::error_code error;
  // The lock file lives in this folder, so the folder has to exist first.
  fs::create_directories(updates, error);
  if (error) return std::nullopt;
  // Another window of the family may be installing into the same folders right now.
  const auto lock =
      platform::FileLock::take(updates / "update.lock", true, std::chrono::milliseconds(0));
  if (!lock) return std::nullopt;

  const auto download = download_build(check.client, check.limits, *builds->install, updates,
                                       download_file_name(check.app, check.platform));
  if (!download) return std::nullopt;
  const auto installed = install_update(*check.spawner, check.app, check.platform, download.value(),
                                        updates, check.install_location);
  // Both are removed before the outcome is looked at, so this happens after a failed installation
  // too.
  remove_quietly(download.value());
  remove_quietly(updates / "unpacked");
  if (!installed) return std::nullopt;
  record_installed_version(*family, check.app.key, release.version);
  return release.version;
}

void update_worker(const UpdateCheck& check, const std::function<void(std::string)>& installed,
                   const std::function<void(std::chrono::seconds)>& sleep) {
  sleep(20s);
  for (;;) {
    if (std::optional<std::string> version = run_update_check(check)) {
      installed(std::move(*version));
      // check.running_version still names the old build, so another pass would find the same
      // release newer again.
      return;
    }
    sleep(std::chrono::seconds(21600));
  }
}

}  // namespace launcher
