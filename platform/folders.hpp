#pragma once

// The per-user folders the program keeps its state in.

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The per-user application-data folder: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> app_data_dir();

// The per-user local application-data folder: $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> local_app_data_dir();

// A private (mode 0700) per-user temporary folder with the given name, created when missing,
// under $XDG_RUNTIME_DIR or the system's temporary folder.
std::optional<std::filesystem::path> private_temp_dir(std::string_view name);

// The running program's own path.
std::optional<std::filesystem::path> program_path();

// The canonical form of a path, or nothing when it does not exist or cannot be resolved.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// Two canonical paths naming one file, compared component by component.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform
