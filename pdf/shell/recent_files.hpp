#pragma once

// The recent files record, recent.json.

#include <filesystem>
#include <string>

namespace pdf::shell {

struct RecentEntry {
  std::filesystem::path path;
  std::string at;
  bool favourite = false;
  bool operator==(const RecentEntry&) const = default;
};

// Records `path` as the newest entry of recent.json.
void record_recent(const std::filesystem::path& path);

}  // namespace pdf::shell
