#pragma once

// Handing a file to the window that already shows it: the loopback listener each window runs
// and the client that asks the windows of the registry, all at once.
//
// One exchange per connection to 127.0.0.1: "focus <secret> <canonical path>\n", answered
// "yes\n" when the window shows that file (it then comes to the front) and "no\n" otherwise.
// Any process on the computer can reach the port, but only this user can read the registry
// file that holds the window's secret: a request without it gets no answer at all, so nothing
// about which files are open leaks to another user.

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

// True when a window of the registry answered that it shows `file` (it has come to the front).
// The windows whose entry names the file are asked together, within one deadline. An entry
// whose port refuses, does not answer in time or answers something else is deleted (its window
// is gone, and another program may have the port since); unreadable ones are skipped.
bool hand_off_to_open_window(const std::filesystem::path& windows_dir,
                             const std::filesystem::path& file,
                             std::optional<std::uint16_t> own_port);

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

// Binds the listener on 127.0.0.1, starts its thread (never joined) and returns the window's
// registration; none when the listener cannot be bound.
std::optional<WindowRegistration> start_window_listener(const std::filesystem::path& windows_dir,
                                                        Repainter repainter);

}  // namespace pdf::shell
