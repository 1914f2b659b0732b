/*
 * Keeps a JSON object of names and version texts in a family's installed.json. Recording a version
 * reads the old map, changes one entry and writes the whole file again.
 */
#include "launcher/installed_versions.hpp"

#include <system_error>

#include "net/strict_json.hpp"
#include "platform/files.hpp"

namespace launcher {
namespace {

std::string json_text(const std::string& text) {
  // Bytes that are not valid UTF-8 become the replacement character, where the default handler
  // would throw.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<std::map<std::string, std::string>> read_installed_versions(std::string_view text) {
  const auto root = net::read_strict_json(text, {});
  if (!root || !root->is_object()) return std::nullopt;
  std::map<std::string, std::string> versions;
  for (const auto& [name, value] : root->items()) {
    // One value that is not a string rejects the whole text, so callers never get a partial map.
    if (!value.is_string()) return std::nullopt;
    versions[name] = value.get<std::string>();
  }
  return versions;
}

std::string write_installed_versions(const std::map<std::string, std::string>& versions) {
  if (versions.empty()) return "{}";
  std::string text = "{\n";
  bool first = true;
  // The map iterates in key order, so equal maps give identical text.
  for (const auto& [name, version] : versions) {
    if (!first) text += ",\n";
    first = false;
    text += "  " + json_text(name) + ": " + json_text(version);
  }
  return text + "\n}";
}

void record_installed_version(const std::filesystem::path& family, const std::string& key,
                              const std::string& version) {
  const std::filesystem::path file = family / "installed.json";
  std::map<std::string, std::string> versions;
  // A file that is missing or does not parse counts as an empty map.
  if (auto bytes = platform::read_file(file)) {
    const std::string text(bytes.value().begin(), bytes.value().end());
    if (auto read = read_installed_versions(text)) versions = std::move(*read);
  }
  versions[key] = version;
  // Failures here and in the write are not reported to the caller.
  std::error_code ignored;
  std::filesystem::create_directories(family, ignored);
  (void)platform::write_file_atomically(file, write_installed_versions(versions),
                                        platform::NewFileAccess::owner_only);
}

}  // namespace launcher
