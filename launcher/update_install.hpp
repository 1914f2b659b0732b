#pragma once

// Putting a newer build in place: the folder the Corvel applications share, the verified
// download, and the installation by each platform's own means.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "launcher/release_feed.hpp"
#include "net/http_client.hpp"
#include "platform/process.hpp"

namespace launcher {

// The application being updated, as the release feed and the installation know it.
struct UpdateApp {
  std::string key;      // its entry in the feed
  std::string title;    // "Corvel PDF"
  std::string program;  // "corvel-pdf"
  bool installer = false;
  bool operator==(const UpdateApp&) const = default;
};

// HOME, else USERPROFILE; none when neither is set.
std::optional<std::filesystem::path> home_folder();

// Where the family keeps its shared files; none when the environment names no such place.
std::optional<std::filesystem::path> family_folder(Platform platform);

// The download's name in the updates folder. It is fixed: a name taken from the address
// could be ".." or climb out of the folder.
std::string download_file_name(const UpdateApp& app, Platform platform);

// Streams the file into `updates` while hashing it; the path of the download once its size
// and SHA-256 equal the published ones. Refused before it starts when the disk has not room
// for the published size; stopped as soon as the body runs past it. A refused download leaves
// no file.
base::Result<std::filesystem::path> download_build(const net::ClientSettings& client,
                                                   const net::StreamLimits& limits,
                                                   const File& file,
                                                   const std::filesystem::path& updates,
                                                   const std::string& name);

// Installs the verified download; the installed program's path.
base::Result<std::filesystem::path> install_update(platform::ProcessSpawner& spawner,
                                                   const UpdateApp& app, Platform platform,
                                                   const std::filesystem::path& download,
                                                   const std::filesystem::path& updates,
                                                   const std::filesystem::path& install_location);

// Runs the command to its end; a failure unless it started and ended with code 0.
base::Status run_install_command(platform::ProcessSpawner& spawner,
                                 const std::vector<std::string>& argv, const std::string& what);

}  // namespace launcher
