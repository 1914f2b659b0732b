#pragma once

// Handing a file to the window that already shows it: the loopback listener each window runs
// and the client that asks the windows of the registry one by one.
//
// One exchange per connection to 127.0.0.1: "focus <canonical path>\n", answered "yes\n" when
// the window shows that file (it then comes to the front) and "no\n" otherwise.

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

inline constexpr std::chrono::milliseconds HAND_OFF_TIMEOUT{400};
// Far beyond any path; a longer request is not answered at all.
inline constexpr std::size_t HAND_OFF_MAX_LINE = 64 * 1024;

// True when a window of the registry answered that it shows `file` (it has come to the front).
// Entries whose port does not take the connection are deleted; unreadable ones are skipped.
bool hand_off_to_open_window(const std::filesystem::path& windows_dir,
                             const std::filesystem::path& file,
                             std::optional<std::uint16_t> own_port);

// The answer to one request line (without its line feed): "yes" or "no". A "yes" sets
// `focus_requested` first.
std::string answer_focus_request(std::string_view line, SharedPath& shown_path,
                                 std::atomic<bool>& focus_requested);

// Serves one connection: reads one line (at most HAND_OFF_MAX_LINE bytes, within the time-out)
// and answers it; nothing is answered to a line that is too long, late or not UTF-8. True when
// the answer was "yes".
bool serve_focus_request(platform::LoopbackStream& stream, SharedPath& shown_path,
                         std::atomic<bool>& focus_requested);

// The listener thread's body: serves connections one at a time for as long as the process
// lives, asking for a frame after each "yes".
[[noreturn]] void instance_listener(platform::LoopbackListener listener,
                                    std::shared_ptr<SharedPath> shown_path,
                                    std::shared_ptr<std::atomic<bool>> focus_requested,
                                    Repainter repainter);

// Binds the listener on 127.0.0.1, starts its thread (never joined) and returns the window's
// registration; none when the listener cannot be bound.
std::optional<WindowRegistration> start_window_listener(const std::filesystem::path& windows_dir,
                                                        Repainter repainter);

}  // namespace pdf::shell
