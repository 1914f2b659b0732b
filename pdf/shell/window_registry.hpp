#pragma once

// The window registry: one small JSON file per window in the configuration folder's "windows"
// folder, naming the window's listening socket and the canonical path of the file it shows, so
// that another process can hand that file to it instead of opening it twice.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pdf::shell {

class Shell;

// The shown file's canonical path, shared between the frame and the listener thread.
struct SharedPath {
  std::mutex mutex;
  std::optional<std::filesystem::path> value;
};

// This window's registration for the hand-off. Dropping it withdraws the window: the shown path
// becomes none and the registry file and the socket file are deleted. `secret` is written only
// into the registry file, which only this user can read: a request must carry it to be answered
// at all.
struct WindowRegistration {
  std::filesystem::path windows_dir;
  std::shared_ptr<SharedPath> shown_path;
  std::shared_ptr<std::atomic<bool>> focus_requested;
  // The listener's socket, in a private folder of this user's; its name without the extension
  // names the registry file.
  std::filesystem::path socket;
  std::string secret;

  WindowRegistration(std::filesystem::path windows_dir, std::shared_ptr<SharedPath> shown_path,
                     std::shared_ptr<std::atomic<bool>> focus_requested,
                     std::filesystem::path socket, std::string secret);
  ~WindowRegistration();
  WindowRegistration(WindowRegistration&& other) noexcept;
  WindowRegistration& operator=(WindowRegistration&& other) noexcept;
  WindowRegistration(const WindowRegistration&) = delete;
  WindowRegistration& operator=(const WindowRegistration&) = delete;

 private:
  void withdraw();
};

// The canonical form of `path`, or `path` itself when it cannot be resolved.
std::filesystem::path canonical_or_same(const std::filesystem::path& path);

// Whether two paths name the same file as windows agree on it: by this system's rule
// (`platform::same_path`), so that "\" is a character of a name on Linux.
bool paths_equal(std::string_view a, std::string_view b);
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// `windows_dir` joined with "{name of the socket without its extension}.json".
std::filesystem::path registry_file_path(const std::filesystem::path& windows_dir,
                                         const std::filesystem::path& socket);

// The registry file's text: compact JSON, "path", "socket" and "secret" in this order. None when
// a path is not valid UTF-8 and so cannot be written as JSON text.
std::optional<std::string> registry_json(const std::filesystem::path& canonical_path,
                                         const std::filesystem::path& socket,
                                         std::string_view secret);

struct RegistryEntry {
  std::string path;
  // None for an entry that names no socket (an earlier version's, which named a TCP port any
  // user could take over once its window had gone): nothing is sent to it.
  std::optional<std::string> socket;
  std::string secret;
  bool operator==(const RegistryEntry&) const = default;
};

// A registry file's content, or none when it is not UTF-8, not one JSON object with nothing
// after it, or lacks a string "path". A "socket" counts when it is an absolute path with a
// non-empty string "secret" without spaces or line breaks.
std::optional<RegistryEntry> parse_registry_entry(std::string_view text);

// What the frame keeps to link this window to the others.
struct WindowLinks {
  std::optional<std::filesystem::path> windows_dir;
  std::optional<WindowRegistration> registration;
  std::optional<std::filesystem::path> published_path;
  bool raise_window = false;
};

// This window's listening socket, which the hand-off never asks; none without a registration.
std::optional<std::filesystem::path> own_socket(const WindowLinks& links);

// Once per frame: publishes the open document's disk path (none for no document or a
// workspace document) to the listener and the registry file when it changed, then brings the
// window to the front when the listener or the opening rule asked for it.
void publish_shown_path(WindowLinks& links, const std::optional<std::filesystem::path>& current,
                        Shell* shell);

}  // namespace pdf::shell
