#include "pdf/shell/hand_off.hpp"

#include <system_error>
#include <thread>

#include "base/text.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

constexpr std::string_view kVerb = "focus ";

// Trailing white space, including the Unicode spaces a line might end with.
std::string_view trim_end(std::string_view text) {
  static constexpr std::string_view kWideSpaces[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    if (!text.empty() && base::is_ascii_space(text.back())) {
      text.remove_suffix(1);
      trimmed = true;
      continue;
    }
    for (std::string_view space : kWideSpaces) {
      if (text.size() >= space.size() && text.substr(text.size() - space.size()) == space) {
        text.remove_suffix(space.size());
        trimmed = true;
        break;
      }
    }
  }
  return text;
}

std::string_view trim(std::string_view text) {
  text = trim_end(text);
  while (!text.empty() && base::is_ascii_space(text.front())) text.remove_prefix(1);
  return text;
}

// Asks the window on `port`; none when no connection could be made at all.
std::optional<bool> ask_window(std::uint16_t port, const std::string& target) {
  auto stream = platform::connect_loopback(port, HAND_OFF_TIMEOUT);
  if (!stream) return std::nullopt;
  if (!stream->write_all(std::string(kVerb) + platform::valid_utf8(target) + "\n")) return false;
  auto line = stream->read_line(HAND_OFF_TIMEOUT, 8192);
  if (!line || !platform::is_valid_utf8(*line)) return false;
  return trim(*line) == "yes";
}

}  // namespace

bool hand_off_to_open_window(const fs::path& windows_dir, const fs::path& file,
                             std::optional<std::uint16_t> own_port) {
  const fs::path target = canonical_or_same(file);
  std::error_code ec;
  fs::directory_iterator entries(windows_dir, ec);
  if (ec) return false;
  for (const fs::directory_entry& entry : entries) {
    const auto bytes = platform::read_file(entry.path());
    if (!bytes) continue;
    const std::optional<RegistryEntry> registered = parse_registry_entry(base::as_text(*bytes));
    if (!registered) continue;
    if (own_port && *own_port == registered->port) continue;
    if (!paths_equal(std::string_view(registered->path), std::string_view(target.native())))
      continue;
    const std::optional<bool> taken = ask_window(registered->port, target.native());
    if (!taken) {
      // Nobody listens there any more: the window ended without withdrawing its entry.
      std::error_code ignored;
      fs::remove(entry.path(), ignored);
      continue;
    }
    if (*taken) return true;
  }
  return false;
}

std::string answer_focus_request(std::string_view line, SharedPath& shown_path,
                                 std::atomic<bool>& focus_requested) {
  line = trim_end(line);
  if (line.size() < kVerb.size() || line.substr(0, kVerb.size()) != kVerb) return "no";
  const std::string_view requested = line.substr(kVerb.size());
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

bool serve_focus_request(platform::LoopbackStream& stream, SharedPath& shown_path,
                         std::atomic<bool>& focus_requested) {
  auto line = stream.read_line(HAND_OFF_TIMEOUT, HAND_OFF_MAX_LINE);
  if (!line || !platform::is_valid_utf8(*line)) return false;
  const std::string answer = answer_focus_request(*line, shown_path, focus_requested);
  (void)stream.write_all(answer + "\n");
  return answer == "yes";
}

void instance_listener(platform::LoopbackListener listener, std::shared_ptr<SharedPath> shown_path,
                       std::shared_ptr<std::atomic<bool>> focus_requested, Repainter repainter) {
  for (;;) {
    auto accepted = listener.accept();
    if (!accepted || !accepted->has_value()) {
      // A lasting failure (out of descriptors) must not spin the processor.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    bool yes = false;
    {
      platform::LoopbackStream stream = std::move(**accepted);
      yes = serve_focus_request(stream, *shown_path, *focus_requested);
    }
    if (yes) repainter.request_repaint();
  }
}

std::optional<WindowRegistration> start_window_listener(const fs::path& windows_dir,
                                                        Repainter repainter) {
  auto listener = platform::LoopbackListener::open();
  if (!listener || listener->port() == 0) return std::nullopt;
  const std::uint16_t port = listener->port();
  auto shown_path = std::make_shared<SharedPath>();
  auto focus_requested = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread(instance_listener, std::move(*listener), shown_path, focus_requested,
                std::move(repainter))
        .detach();
  } catch (const std::system_error&) {
    // Without its thread nobody would answer: the window stays unregistered.
    return std::nullopt;
  }
  return WindowRegistration(windows_dir, std::move(shown_path), std::move(focus_requested), port);
}

}  // namespace pdf::shell
