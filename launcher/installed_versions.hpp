#pragma once

// installed.json in the family folder: the version last installed of each application.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

// None unless the text is one JSON object of text values; a repeated name keeps the later one.
std::optional<std::map<std::string, std::string>> read_installed_versions(std::string_view text);

// The record as written: two-space indentation, no line break after the closing brace.
std::string write_installed_versions(const std::map<std::string, std::string>& versions);

// Sets this application's member, keeping the others; an unreadable record starts afresh.
// The file is replaced whole, so the other applications never read it half written. Failures
// are ignored.
void record_installed_version(const std::filesystem::path& family, const std::string& key,
                              const std::string& version);

}  // namespace launcher
