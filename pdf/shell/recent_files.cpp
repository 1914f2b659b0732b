/*
 * Reads, changes and rewrites recent.json, and makes the folder line shown under a file's name.
 * Each change goes through the whole file: load_recents reads it, parse_recents keeps the
 * acceptable entries, the list is altered in memory and store_recents writes it all back. No list
 * is kept between calls, so the file is the only state. Without a configuration folder, loading
 * gives an empty list and storing does nothing. The folder line uses none of this, only the path
 * and HOME.
 */
#include "pdf/shell/recent_files.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/bounded_json.hpp"
#include "pdf/shell/config_folder.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/system_text.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

std::optional<fs::path> recents_file() {
  std::optional<fs::path> folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder / "recent.json";
}

// The one form a file is recorded under: its canonical path, so that a name typed relative to
// the folder the program started in, or reached through a link, is one entry that any later
// start finds. A file that cannot be resolved (gone, or never there) keeps its absolute,
// tidied form.
fs::path recorded_form(const fs::path& path) {
  if (std::optional<fs::path> canonical = platform::canonical_path(path)) return *canonical;
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  // When even the current folder cannot be read, the path is tidied as it was given, so a form
  // comes back in each case.
  return error ? path.lexically_normal() : absolute.lexically_normal();
}

// The second comparison lets an older record, such as a relative or linked path, match the
// canonical path of the same file.
bool same_file(const fs::path& a, const fs::path& b) {
  return platform::same_path(a, b) || platform::same_path(recorded_form(a), recorded_form(b));
}

}  // namespace

std::optional<RecentEntry> read_recent_entry(const nlohmann::json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto path = element.find("path");
  if (path == element.end() || !path->is_string()) return std::nullopt;
  const auto at = element.find("at");
  if (at == element.end()) return std::nullopt;
  RecentEntry entry;
  // is_number_integer is also true for unsigned values, and the parser stores non-negative
  // integers as unsigned. So parsed text reaches this branch with negative times only, and
  // 1700000000 takes the next one.
  if (at->is_number_integer() && !at->is_number_unsigned()) {
    entry.at = at->get<std::int64_t>();
  } else if (at->is_number_unsigned()) {
    const auto value = at->get<std::uint64_t>();
    // A larger value would turn negative in the cast below.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    entry.at = static_cast<std::int64_t>(value);
  } else {
    return std::nullopt;
  }
  entry.path = fs::path(path->get<std::string>());
  const auto favourite = element.find("favourite");
  // A missing or non-boolean mark counts as false and does not cost the entry; the type is tested
  // first because get<bool> throws on another type.
  entry.favourite = favourite != element.end() && favourite->is_boolean() && favourite->get<bool>();
  return entry;
}

std::vector<RecentEntry> parse_recents(std::string_view text) {
  // The parser would skip a byte-order mark, which this file never carries.
  if (text.starts_with("\xEF\xBB\xBF")) return {};
  // An integer beyond 64 bits would be read as a float, and so refused, like a fraction.
  const std::optional<nlohmann::json> read = base::parse_bounded_json(text);
  if (!read || !read->is_array()) return {};
  const nlohmann::json& value = *read;
  std::vector<RecentEntry> entries;
  for (const nlohmann::json& element : value) {
    // A bad element is dropped alone; the others keep their order.
    if (auto entry = read_recent_entry(element)) entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string recents_json(const std::vector<RecentEntry>& entries) {
  // Made as an array explicitly: a default json value is null, and an empty list would be written
  // as "null".
  nlohmann::json array = nlohmann::json::array();
  for (const RecentEntry& entry : entries) {
    nlohmann::json object;  // sorted keys: at, favourite, path
    object["at"] = entry.at;
    object["favourite"] = entry.favourite;
    // dump throws on text that is not UTF-8, while a file name may hold other bytes.
    object["path"] = platform::valid_utf8(entry.path.native());
    array.push_back(std::move(object));
  }
  return array.dump(2);
}

std::vector<RecentEntry> load_recents() {
  const std::optional<fs::path> file = recents_file();
  if (!file) return {};
  auto bytes = platform::read_file(*file);
  if (!bytes) return {};
  return parse_recents(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void store_recents(const std::vector<RecentEntry>& entries) {
  const std::optional<fs::path> file = recents_file();
  if (!file) return;
  // The folder has to be there before the file is written; a result that tests true ends the store
  // with nothing written.
  if (platform::make_private_folder(file->parent_path())) return;
  (void)platform::write_file_atomically(*file, std::string_view(recents_json(entries)),
                                        platform::NewFileAccess::owner_only);
}

std::vector<RecentEntry> with_recent(std::vector<RecentEntry> entries, const fs::path& path,
                                     std::int64_t now) {
  // Starts unmarked and gathers the mark from the entries erased below: [B, A marked, A by a link]
  // with A added becomes [A marked, B].
  RecentEntry added{recorded_form(path), now, false};
  std::erase_if(entries, [&](const RecentEntry& entry) {
    if (!same_file(entry.path, added.path)) return false;
    added.favourite = added.favourite || entry.favourite;
    return true;
  });
  entries.insert(entries.begin(), std::move(added));
  // The new entry is at the front, so a 51st pushes out the last one, marked or not.
  if (entries.size() > MAX_RECENTS) entries.resize(MAX_RECENTS);
  return entries;
}

void record_recent(const fs::path& path) {
  if (!recents_file()) return;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  store_recents(with_recent(load_recents(), path, now));
}

void toggle_favourite(const fs::path& path) {
  std::vector<RecentEntry> entries = load_recents();
  for (RecentEntry& entry : entries) {
    if (same_file(entry.path, path)) {
      entry.favourite = !entry.favourite;
      // Only the first match is flipped; a second entry for the same file keeps its mark until
      // with_recent merges them.
      break;
    }
  }
  store_recents(entries);
}

std::vector<std::string> collect_path_parts(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    const std::string& name = part.native();
    // A trailing slash yields an empty last part. ".." is skipped, not resolved: "/a/../b/" gives
    // a, b.
    if (name.empty() || name == "." || name == "..") continue;
    parts.push_back(platform::valid_utf8(name));
  }
  return parts;
}

std::string folder_breadcrumb(const fs::path& path) {
  // A bare "a.pdf" has no folder and "/docs/" no file name; both give an empty line.
  if (!path.has_parent_path() || !path.has_filename()) return {};
  fs::path folder = path.parent_path();
  std::vector<std::string> parts = collect_path_parts(folder);
  if (const char* home = std::getenv("HOME"); home && *home) {
    const std::vector<std::string> home_parts = collect_path_parts(fs::path(home));
    // The parts carry no root, so without this test the relative "home/u/x" would pass for a
    // folder below "/home/u".
    const bool same_root = folder.is_absolute() == fs::path(home).is_absolute();
    // The sizes are compared first because std::equal reads as many parts as home has. With HOME
    // "/home/u", "/home/u/Docs/Work/a.pdf" loses two of four parts and shows "Docs › Work"; a file
    // directly in home shows an empty line.
    if (same_root && home_parts.size() <= parts.size() &&
        std::equal(home_parts.begin(), home_parts.end(), parts.begin())) {
      parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(home_parts.size()));
    }
  }
  std::string line;
  for (const std::string& part : parts) {
    if (!line.empty()) line += " \u203a ";
    line += part;
  }
  return line;
}

}  // namespace pdf::shell
