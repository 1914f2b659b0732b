#pragma once

// The release feed the Corvel desktop applications share: for each application its newest
// version and, per platform, the file to install; and how version texts compare.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace launcher {

enum class Platform : std::uint8_t { Mac, Windows, Linux };

struct File {
  std::string url;
  std::uint64_t size = 0;  // as published; the download must have exactly this many bytes
  std::string sha256;
  bool operator==(const File&) const = default;
};

struct Builds {
  std::optional<File> install;
  std::optional<File> download;  // checked like `install`, never used
  bool operator==(const Builds&) const = default;
};

struct AppRelease {
  std::string version;
  std::optional<Builds> mac;
  std::optional<Builds> windows;
  std::optional<Builds> linux;
  bool operator==(const AppRelease&) const = default;
};

struct Releases {
  std::map<std::string, AppRelease> apps;
  bool operator==(const Releases&) const = default;
};

// None when any record anywhere is malformed, a record names a key twice, or anything but
// white space follows the root. A repeated application key keeps the later entry.
std::optional<Releases> read_release_feed(std::string_view text);

// The builds of one platform, when the release has them.
const std::optional<Builds>& builds_for(const AppRelease& release, Platform platform);

// Up to three numbers: leading lower-case "v"s dropped, split at ".", "-" and "+"; a piece
// that is empty, not all digits or past 64 bits reads as 0.
std::vector<std::uint64_t> parse_release_version(std::string_view text);

// Whether `published` is greater than `running`, missing numbers counting as 0.
bool is_newer_version(std::string_view published, std::string_view running);

}  // namespace launcher
