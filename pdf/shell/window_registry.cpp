/*
 * Keeps this window's registry entry in step with the document it shows, and reads and writes the
 * text of such entries. Once a frame, publish_shown_path compares the current path with the one
 * published last; on a change it updates the path shared with the listener, under its mutex, and
 * then the file on disk. The path and the focus flag are held by shared pointers, so they can
 * outlive the registration. Destroying a registration or assigning over it withdraws the entry.
 */
#include "pdf/shell/window_registry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

#include "base/bounded_json.hpp"
#include "pdf/shell/run_loop.hpp"
#include "platform/folders.hpp"
#include "platform/loopback.hpp"
#include "platform/system_text.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

// The mode given to open counts only for a file it creates, so fchmod also narrows one that was
// already there. O_NOFOLLOW makes the open fail on a symbolic link, which keeps the secret from
// being written to wherever the link leads. Failures are not reported to the caller.
void write_registry_file(const fs::path& file, const std::string& text) {
  // Only this user's windows need to read it.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  std::string_view rest = text;
  // A write may take only part of the text, so the loop goes on with the rest. A signal that
  // interrupts it is no error, and the same part is tried again.
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

void bring_to_front(Shell* shell) {
  if (shell) shell->focus();
}

}  // namespace

WindowRegistration::WindowRegistration(fs::path windows_dir, std::shared_ptr<SharedPath> shown_path,
                                       std::shared_ptr<std::atomic<bool>> focus_requested,
                                       fs::path socket, std::string secret)
    : windows_dir(std::move(windows_dir)),
      shown_path(std::move(shown_path)),
      focus_requested(std::move(focus_requested)),
      socket(std::move(socket)),
      secret(std::move(secret)) {}

WindowRegistration::~WindowRegistration() { withdraw(); }

WindowRegistration::WindowRegistration(WindowRegistration&& other) noexcept
    : windows_dir(std::move(other.windows_dir)),
      shown_path(std::move(other.shown_path)),
      focus_requested(std::move(other.focus_requested)),
      socket(std::move(other.socket)),
      secret(std::move(other.secret)) {
  // An empty `shown_path` means there is nothing to withdraw. Without that mark, the destructor of
  // the moved-from object could delete files that now belong to this one.
  other.shown_path.reset();
}

WindowRegistration& WindowRegistration::operator=(WindowRegistration&& other) noexcept {
  if (this != &other) {
    // Must come before the assignments: the old folder and socket are needed to find the files to
    // delete.
    withdraw();
    windows_dir = std::move(other.windows_dir);
    shown_path = std::move(other.shown_path);
    focus_requested = std::move(other.focus_requested);
    socket = std::move(other.socket);
    secret = std::move(other.secret);
    other.shown_path.reset();
  }
  return *this;
}

void WindowRegistration::withdraw() {
  if (!shown_path) return;
  {
    // The shared path is cleared before the files go, since the listener may still hold it and
    // would otherwise go on seeing the old document.
    std::lock_guard lock(shown_path->mutex);
    shown_path->value.reset();
  }
  std::error_code ec;
  fs::remove(registry_file_path(windows_dir, socket), ec);
  // The listener thread lives on to the end of the process; only its name goes.
  platform::remove_local_socket(socket);
  shown_path.reset();
}

fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  // Resolving fails for a path that does not exist, for one; the path is then used as it was
  // given.
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

bool paths_equal(std::string_view a, std::string_view b) { return platform::same_path(a, b); }

bool paths_equal(const fs::path& a, const fs::path& b) { return platform::same_path(a, b); }

fs::path registry_file_path(const fs::path& windows_dir, const fs::path& socket) {
  // For the socket "/run/u/42.sock" the file is "42.json". Sockets that differ only in folder or
  // extension would share one file.
  return windows_dir / (socket.stem().native() + ".json");
}

std::optional<std::string> registry_json(const fs::path& canonical_path, const fs::path& socket,
                                         std::string_view secret) {
  const std::string& text = canonical_path.native();
  // Checked beforehand because the JSON library throws when it writes out text that is not UTF-8.
  if (!platform::is_valid_utf8(text) || !platform::is_valid_utf8(socket.native()) ||
      !platform::is_valid_utf8(secret))
    return std::nullopt;
  // The ordered kind keeps the keys as inserted; the plain one would sort them.
  nlohmann::ordered_json object;
  object["path"] = text;
  object["socket"] = socket.native();
  object["secret"] = secret;
  return object.dump();
}

std::optional<RegistryEntry> parse_registry_entry(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return std::nullopt;
  const std::optional<nlohmann::json> read = base::parse_bounded_json(text);
  if (!read || !read->is_object()) return std::nullopt;
  const nlohmann::json& value = *read;
  const auto path = value.find("path");
  if (path == value.end() || !path->is_string()) return std::nullopt;
  // From here on the entry counts, with or without a socket. A missing or unusable socket or
  // secret leaves both unset: {"path": "/a.pdf", "socket": "x", "secret": "k"} gives the path
  // alone, because "x" is not absolute.
  RegistryEntry entry{path->get<std::string>(), std::nullopt, {}};
  const auto socket = value.find("socket");
  const auto secret = value.find("secret");
  if (socket == value.end() || !socket->is_string() || secret == value.end() ||
      !secret->is_string())
    return entry;
  const std::string& where = socket->get_ref<const std::string&>();
  // The secret travels in the request line after one space, so it can hold none.
  const std::string& key = secret->get_ref<const std::string&>();
  if (where.starts_with('/') && !key.empty() && key.find_first_of(" \t\r\n") == std::string::npos) {
    entry.socket = where;
    entry.secret = key;
  }
  return entry;
}

std::optional<fs::path> own_socket(const WindowLinks& links) {
  if (!links.registration) return std::nullopt;
  return links.registration->socket;
}

void publish_shown_path(WindowLinks& links, const std::optional<fs::path>& current, Shell* shell) {
  // Unchanged means that both are absent, or that both are present and name the same file.
  const bool unchanged = current.has_value() == links.published_path.has_value() &&
                         (!current || paths_equal(*current, *links.published_path));
  if (!unchanged) {
    if (links.registration) {
      WindowRegistration& registration = *links.registration;
      std::optional<fs::path> canonical;
      // Resolved before the lock is taken, so the listener does not wait for the disk.
      if (current) canonical = canonical_or_same(*current);
      {
        std::lock_guard lock(registration.shown_path->mutex);
        registration.shown_path->value = canonical;
      }
      const fs::path file = registry_file_path(registration.windows_dir, registration.socket);
      std::error_code ec;
      std::optional<std::string> text;
      if (canonical) text = registry_json(*canonical, registration.socket, registration.secret);
      if (text) {
        // Made private like the configuration folder it lies in, whichever comes first.
        ec = platform::make_private_folder(registration.windows_dir.parent_path());
        if (!ec) ec = platform::make_private_folder(registration.windows_dir);
        if (!ec) write_registry_file(file, *text);
      } else {
        // Also for a path that JSON cannot carry: an old entry must not name the wrong file.
        fs::remove(file, ec);
      }
    }
    // Remembered even without a registration, so that later frames with the same path skip all of
    // the above.
    links.published_path = current;
  }

  // The exchange reads and clears the flag in one step, so a request that arrives just after it is
  // kept for the next frame. `raise_window` stays set when the listener's request is served first,
  // and is then served a frame later.
  if (links.registration && links.registration->focus_requested->exchange(false)) {
    bring_to_front(shell);
  } else if (links.raise_window) {
    links.raise_window = false;
    bring_to_front(shell);
  }
}

}  // namespace pdf::shell
