#pragma once

// Handing a file to the window that already shows it: the listener each window runs and the
// client that asks the windows of the registry, all at once.
//
// One exchange per connection: "focus <secret> <canonical path>\n", answered "yes\n" when the
// window shows that file (it then comes to the front) and "no\n" otherwise. The listener is a
// local socket in a private folder of this user's, and each side makes sure the other is this
// user's before it reads or sends anything: another user can neither ask a window nor, after a
// window has crashed, listen in its place and learn the secret or the file. A request without
// the secret, which only this user can read in the registry, gets no answer at all.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/shell/repainter.hpp"
#include "pdf/shell/window_registry.hpp"
#include "platform/loopback.hpp"

namespace pdf::shell {

// How long the listener gives each connection for its request, from its accept.
inline constexpr std::chrono::milliseconds HAND_OFF_TIMEOUT{400};
// How long the client waits for all the windows it asks together, connections included.
inline constexpr std::chrono::milliseconds HAND_OFF_CLIENT_DEADLINE{800};
// Far beyond any path; a longer request is not answered at all.
inline constexpr std::size_t HAND_OFF_MAX_LINE = 64 * 1024;
// Connections the listener keeps waiting for their line at once.
inline constexpr std::size_t HAND_OFF_MAX_OPEN = 64;
// A registry file is a path and a port; a larger one is not a window's and is not read.
inline constexpr std::size_t REGISTRY_FILE_MAX = 16 * 1024;

// The private folder the windows' sockets are made in.
inline constexpr std::string_view HAND_OFF_SOCKETS = "Corvel PDF windows";

// True when a window of the registry answered that it shows `file` (it has come to the front).
// The windows whose entry names the file are asked together, within one deadline. An entry is
// deleted only when its window is gone (nothing listens) or it cannot show that it is this
// user's (an entry without a socket of ours, a listener of another user, an answer no window
// gives); one that is busy or answers late keeps its entry. Unreadable ones are skipped.
bool hand_off_to_open_window(const std::filesystem::path& windows_dir,
                             const std::filesystem::path& file,
                             const std::optional<std::filesystem::path>& own_socket);

// The request line (without its line feed) asking for `canonical_path`.
std::string focus_request(std::string_view secret, std::string_view canonical_path);

// The answer to one request line (without its line feed): "yes" or "no", or none (no answer at
// all) when the line does not begin with "focus ", the window's secret and a space. A "yes" sets
// `focus_requested` first.
std::optional<std::string> answer_focus_request(std::string_view line, std::string_view secret,
                                                SharedPath& shown_path,
                                                std::atomic<bool>& focus_requested);

// The listener thread's body: serves connections for as long as the process lives, each against
// its own HAND_OFF_TIMEOUT, so that silent or slow peers hold up nobody; asks for a frame after
// each "yes". Nothing is answered to a line that is too long, late, not UTF-8 or without the
// secret.
[[noreturn]] void instance_listener(platform::LoopbackListener listener, std::string secret,
                                    std::shared_ptr<SharedPath> shown_path,
                                    std::shared_ptr<std::atomic<bool>> focus_requested,
                                    Repainter repainter);

// Binds the listener on a socket of a name of its own in `sockets_dir` (none: the private
// temporary folder HAND_OFF_SOCKETS), starts its thread (never joined) and returns the window's
// registration; none when the listener cannot be bound.
std::optional<WindowRegistration> start_window_listener(
    const std::filesystem::path& windows_dir, Repainter repainter,
    const std::optional<std::filesystem::path>& sockets_dir = std::nullopt);

}  // namespace pdf::shell
