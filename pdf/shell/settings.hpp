#pragma once

// The user's settings: settings.txt in the configuration folder and the picture files of kept
// signatures and initials beside it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pdfedit/model/signature.hpp"

namespace pdf::shell {

struct Settings {
  std::string name;
  std::vector<pdfedit::SavedSignature> signatures;
  std::vector<pdfedit::SavedSignature> initials;
  std::vector<std::filesystem::path> recent;  // at most 8 are read
  bool skip_redact_warning = false;
  bool operator==(const Settings&) const = default;
};

// At most this many signatures, and as many initials, are read.
inline constexpr std::size_t MAX_KEPT_SIGNATURES = 6;
inline constexpr std::size_t MAX_RECENT_SETTINGS = 8;

// Every window is a process of its own, and each may change the settings while the others run.
// A save takes the lock file "settings.lock" in the folder, reads settings.txt again and
// changes in it only the keys this window changed since it read them; kept signatures and
// initials that another window added or removed meanwhile stay so. Readers wait for a writer.

// Reads the settings of `config_folder()` and remembers them as what this window read; every
// problem gives the defaults.
Settings load_settings();
Settings load_settings_in(const std::optional<std::filesystem::path>& folder);

// Saves into `config_folder()` what this window changed since it last read or saved, then
// remembers `settings` as saved.
base::Status save_settings(const Settings& settings);

// Writes the keys in which `settings` differs from `as_read` over the settings now in `folder`,
// making the folder (private) when missing; then deletes the pictures that are no longer named.
// Nothing is deleted when a write fails.
base::Status save_settings_in(const std::optional<std::filesystem::path>& folder,
                              const Settings& as_read, const Settings& settings);

// The strokes of a `signature` or `initials` line; none when no stroke has a good point.
std::optional<pdfedit::SavedSignature> parse_saved_signature(std::string_view value);

// The picture a `signature_picture` (kind "signature") or `initials_picture` (kind "initials")
// line names; none for a name that could leave the folder or a file that cannot be read.
std::optional<pdfedit::SavedSignature> read_signature_picture(
    const std::optional<std::filesystem::path>& folder, std::string_view kind,
    std::string_view value);

}  // namespace pdf::shell
