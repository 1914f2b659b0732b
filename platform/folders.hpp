#pragma once

// The per-user folders the program keeps its state in.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The per-user application-data folder: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> app_data_dir();

// The per-user local application-data folder: $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> local_app_data_dir();

// A private (mode 0700) per-user temporary folder with the given name, created when missing,
// under $XDG_RUNTIME_DIR or the system's temporary folder. An existing folder is used only when
// it is a real folder of this user, and is made 0700.
std::optional<std::filesystem::path> private_temp_dir(std::string_view name);

// Removes the entries of `folder` last changed more than `max_age` ago, folders with all they
// hold. Symbolic links are removed themselves, never followed. Returns how many entries of
// `folder` were removed; failures leave the entry where it is.
std::size_t remove_stale_entries(const std::filesystem::path& folder,
                                 std::chrono::seconds max_age = std::chrono::hours(24));

// The running program's own path.
std::optional<std::filesystem::path> program_path();

// The canonical form of a path, or nothing when it does not exist or cannot be resolved.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Two canonical paths naming one file, compared component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
