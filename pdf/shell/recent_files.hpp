#pragma once

// The recent files record, recent.json in the configuration folder: the PDFs opened or saved on
// this computer, newest first, with a favourite mark each.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pdf::shell {

inline constexpr std::size_t MAX_RECENTS = 50;

struct RecentEntry {
  std::filesystem::path path;  // canonical when recorded; older records may hold other forms
  std::int64_t at = 0;         // whole seconds since 1970-01-01 UTC
  bool favourite = false;
  bool operator==(const RecentEntry&) const = default;
};

// One element of the stored array; none when it is not an acceptable entry.
std::optional<RecentEntry> read_recent_entry(const nlohmann::json& element);

// The entries of the text of a record, in its order; empty when it is not a JSON array.
std::vector<RecentEntry> parse_recents(std::string_view text);
// The stored form: indented by two spaces, "[]" when empty.
std::string recents_json(const std::vector<RecentEntry>& entries);

// recent.json as it stands; empty when it is missing or unreadable.
std::vector<RecentEntry> load_recents();
// Writes the entries as given; a failure leaves the earlier file and says nothing.
void store_recents(const std::vector<RecentEntry>& entries);

// The record after opening or saving `path` at `now`: that file first, once, under its
// canonical path, a favourite when any entry naming the same file was, at most MAX_RECENTS
// entries.
std::vector<RecentEntry> with_recent(std::vector<RecentEntry> entries,
                                     const std::filesystem::path& path, std::int64_t now);

// Records in recent.json that `path` was opened or saved now.
void record_recent(const std::filesystem::path& path);

// Flips the favourite mark of `path` in recent.json; the file is written back even when the
// path is not in it.
void toggle_favourite(const std::filesystem::path& path);

// The folder names of a path as text, without its root, "." and ".." parts.
std::vector<std::string> collect_path_parts(const std::filesystem::path& path);

// The folder line shown under a file's name: its folders below $HOME, joined with " › ".
std::string folder_breadcrumb(const std::filesystem::path& path);

}  // namespace pdf::shell
