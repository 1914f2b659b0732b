#pragma once

// The per-user folders the program keeps its state in.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {

// The per-user application-data folder: $XDG_CONFIG_HOME, else $HOME/.config.
std::optional<std::filesystem::path> app_data_dir();

// The per-user local application-data folder: $XDG_DATA_HOME, else $HOME/.local/share.
std::optional<std::filesystem::path> local_app_data_dir();

// A private (mode 0700) per-user temporary folder with the given name, created when missing,
// under $XDG_RUNTIME_DIR, else under the user's cache folder ($XDG_CACHE_HOME, else
// $HOME/.cache), so that no other user can have made it first. An existing folder is used only
// when it is a real folder of this user, and is made 0700. Without either, a folder made anew
// in the system's temporary folder under a name nobody else can have, the same for the rest of
// the process.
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

// Whether two paths are equal as this system compares them: component by component after
// splitting at "/", ignoring repeated and trailing separators and "." components, every
// component exact. A leading "/" is a component of its own, so an absolute path never equals a
// relative one; ".." is not resolved, so both sides are canonical first. A "\\" is an ordinary
// character of a name here.
bool same_path(std::string_view a, std::string_view b);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Makes `folder`, and each missing folder on the way to it, readable by this user only (0700).
// When `folder` exists already, its modes for the group and others are taken away where this
// user may change them. Returns the operating system's error when it cannot be made or is not
// a folder.
std::error_code make_private_folder(const std::filesystem::path& folder);

}  // namespace platform
