/*
 * Lets a new start of the program pass its file to a window that already shows it. The asking side
 * reads the registry folder, connects to the windows registered for the file, sends each one line
 * with its secret and the path, and stops at the first "yes". The answering side is a detached
 * thread for each window; it shares the shown path, under a mutex, and an atomic focus flag with
 * the registration handed back to the window. Entries that prove stale are deleted along the way.
 */
#include "pdf/shell/hand_off.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "desktopauth/tokens.hpp"
#include "pdfedit/text/white_space.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/system_text.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

constexpr std::string_view kVerb = "focus ";

using Clock = std::chrono::steady_clock;

// A window being asked, and the registry file that named it.
struct Asked {
  fs::path entry;
  // Emptied once the window has answered or closed, which takes it out of the waiting.
  std::optional<platform::LoopbackStream> stream;
};

void remove_entry(const fs::path& entry) {
  // A window that ended without withdrawing, or a port another program has taken since.
  std::error_code ignored;
  fs::remove(entry, ignored);
}

// Never negative, and cut to whole milliseconds, so a last fraction of one counts as expired.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// True when the answer was "yes", even if writing it failed. A line that is missing, not UTF-8 or
// not a proper question gets no reply.
bool answer_connection(platform::PendingLines::Finished& done, std::string_view secret,
                       SharedPath& shown_path, std::atomic<bool>& focus_requested) {
  if (!done.line || !platform::is_valid_utf8(*done.line)) return false;
  const std::optional<std::string> answer =
      answer_focus_request(*done.line, secret, shown_path, focus_requested);
  if (!answer) return false;
  (void)done.stream.write_all(*answer + "\n");
  return *answer == "yes";
}

}  // namespace

// The path comes last because it may hold spaces, as in "focus SECRET /home/a/my file.pdf"; the
// secret must not, since the reader ends it at the first space.
std::string focus_request(std::string_view secret, std::string_view canonical_path) {
  return std::string(kVerb) + std::string(secret) + " " + platform::valid_utf8(canonical_path);
}

bool hand_off_to_open_window(const fs::path& windows_dir, const fs::path& file,
                             const std::optional<fs::path>& own_socket) {
  const fs::path target = canonical_or_same(file);
  std::error_code ec;
  fs::directory_iterator entries(windows_dir, ec);
  if (ec) return false;
  // Collected first, so that entries are not deleted while the folder is still being walked.
  std::vector<std::pair<fs::path, RegistryEntry>> matching;
  for (const fs::directory_entry& entry : entries) {
    const auto bytes = platform::read_file(entry.path(), REGISTRY_FILE_MAX);
    // Files that cannot be read or parsed are passed over and left in place.
    if (!bytes) continue;
    std::optional<RegistryEntry> registered = parse_registry_entry(base::as_text(*bytes));
    if (!registered) continue;
    // A window that asks must not find its own entry and get the answer from itself.
    if (own_socket && registered->socket &&
        paths_equal(std::string_view(*registered->socket), std::string_view(own_socket->native())))
      continue;
    if (!paths_equal(std::string_view(registered->path), std::string_view(target.native())))
      continue;
    matching.emplace_back(entry.path(), std::move(*registered));
  }
  if (matching.empty()) return false;

  // Every window is asked before any answer is awaited, so silent entries cost one deadline
  // together, not one each.
  const Clock::time_point deadline = Clock::now() + HAND_OFF_CLIENT_DEADLINE;
  // The clock is already running: time spent connecting and writing comes out of the same
  // deadline.
  std::vector<Asked> asked;
  for (auto& [entry, registered] : matching) {
    if (!registered.socket) {
      remove_entry(entry);  // a port anyone may have taken since
      continue;
    }
    platform::LocalConnection reached = platform::connect_own_local(*registered.socket);
    // The socket file is deleted just when nobody is behind it; one that is not ours loses its
    // registry entry and nothing else.
    if (reached.reach == platform::LocalReach::gone)
      platform::remove_local_socket(*registered.socket);
    if (reached.reach == platform::LocalReach::gone ||
        reached.reach == platform::LocalReach::not_ours) {
      remove_entry(entry);
      continue;
    }
    // Busy, or too slow to take the question: alive, so its entry stays.
    if (!reached.stream ||
        !reached.stream->write_all(focus_request(registered.secret, target.native()) + "\n"))
      continue;
    asked.push_back({entry, std::move(reached.stream)});
  }

  // Rebuilt each round, since streams drop out. The pointers hold because `asked` no longer grows.
  std::vector<const platform::LoopbackStream*> waiting;
  while (true) {
    waiting.clear();
    for (const Asked& a : asked)
      if (a.stream) waiting.push_back(&*a.stream);
    if (waiting.empty()) return false;
    const auto left = left_until(deadline);
    if (left.count() == 0) return false;  // late answers are no reason to forget a window
    platform::wait_for_any(nullptr, waiting, left);
    for (Asked& a : asked) {
      if (!a.stream) continue;
      // Three outcomes: false for a closed or failed stream, an empty inner value while the line
      // is incomplete, or the line.
      auto line = a.stream->take_line(8192);
      if (line && !*line) continue;  // still coming
      // One answer per window: later rounds must not wait for it again.
      a.stream.reset();
      // Closed unanswered: a window of ours that had no room for us just then.
      if (!line) continue;
      // An answer that is not UTF-8 becomes empty text and so costs the window its entry below.
      const std::string_view said =
          platform::is_valid_utf8(**line) ? pdfedit::text::trim_white_space(**line) : "";
      if (said == "yes") return true;
      // "no" is a window that has since closed the file; anything else is not one of ours.
      if (said != "no") remove_entry(a.entry);
    }
  }
}

// None for a line that is no proper question, "no" for a right secret with a file this window does
// not show, and "yes" after raising the focus flag.
std::optional<std::string> answer_focus_request(std::string_view line, std::string_view secret,
                                                SharedPath& shown_path,
                                                std::atomic<bool>& focus_requested) {
  line = pdfedit::text::trim_white_space_end(line);
  if (!line.starts_with(kVerb)) return std::nullopt;
  line.remove_prefix(kVerb.size());
  const std::size_t space = line.find(' ');
  // The secret is checked before the path, so a caller without it does not learn which file is
  // shown.
  if (space == std::string_view::npos || !desktopauth::same_secret(line.substr(0, space), secret))
    return std::nullopt;
  const std::string_view requested = line.substr(space + 1);
  bool shown = false;
  {
    std::lock_guard lock(shown_path.mutex);
    shown =
        shown_path.value && paths_equal(requested, std::string_view(shown_path.value->native()));
  }
  if (!shown) return "no";
  focus_requested.exchange(true);
  return "yes";
}

// Loops for as long as the process lives. It owns the listener and the secret, and its shared
// pointers keep the path and the flag alive after the window has let go of them.
void instance_listener(platform::LoopbackListener listener, std::string secret,
                       std::shared_ptr<SharedPath> shown_path,
                       std::shared_ptr<std::atomic<bool>> focus_requested, Repainter repainter) {
  platform::PendingLines open(HAND_OFF_MAX_OPEN, HAND_OFF_MAX_LINE);
  for (;;) {
    open.drop_expired(Clock::now());
    // The limit of 100 milliseconds brings the loop round to drop expired connections even when
    // nothing arrives.
    open.wait(listener, std::chrono::milliseconds(100));
    if (!open.accept_waiting(listener, Clock::now() + HAND_OFF_TIMEOUT)) {
      // A lasting failure (out of descriptors) must not spin the processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool yes = false;
    // The call stands before `||`, so the remaining questions are still answered after a "yes".
    for (platform::PendingLines::Finished& done : open.take_finished())
      yes = answer_connection(done, secret, *shown_path, *focus_requested) || yes;
    // One repaint serves all the questions of this round.
    if (yes) repainter.request_repaint();
  }
}

std::optional<WindowRegistration> start_window_listener(
    const fs::path& windows_dir, Repainter repainter, const std::optional<fs::path>& sockets_dir) {
  const std::optional<fs::path> folder =
      sockets_dir ? sockets_dir : platform::private_temp_dir(HAND_OFF_SOCKETS);
  if (!folder) return std::nullopt;
  auto name = desktopauth::random_url_token(12);
  auto secret = desktopauth::random_url_token(24);
  if (!name || !secret) return std::nullopt;
  // The random name keeps the sockets of several windows in one folder apart.
  const fs::path socket = *folder / (*name + ".sock");
  auto listener = platform::LoopbackListener::open_local(socket);
  if (!listener) return std::nullopt;
  auto shown_path = std::make_shared<SharedPath>();
  auto focus_requested = std::make_shared<std::atomic<bool>>(false);
  try {
    // The secret is copied here, as the registration below still needs it.
    std::thread(instance_listener, std::move(*listener), *secret, shown_path, focus_requested,
                std::move(repainter))
        .detach();
  } catch (const std::system_error&) {
    // Without its thread nobody would answer: the window stays unregistered.
    platform::remove_local_socket(socket);
    return std::nullopt;
  }
  // Made last, when the socket is open and its thread has started.
  return WindowRegistration(windows_dir, std::move(shown_path), std::move(focus_requested), socket,
                            std::move(*secret));
}

}  // namespace pdf::shell
