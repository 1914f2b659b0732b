#include "pdf/shell/settings.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>

#include "pdf/shell/config_folder.hpp"
#include "pdfedit/text/white_space.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/system_text.hpp"

namespace pdf::shell {

namespace {

namespace fs = std::filesystem;
using pdfedit::SavedSignature;
namespace saved = pdfedit::saved_signature;

constexpr std::string_view kSettingsFile = "settings.txt";
constexpr std::string_view kLockFile = "settings.lock";
// A window holds the lock only while it writes a few small files.
constexpr std::chrono::milliseconds kLockPatience{2000};
constexpr std::string_view kSignature = "signature";
constexpr std::string_view kInitials = "initials";

// [SECTION] Text

// The length of the Unicode white-space character that `text` starts (or, with `from_end`,
// ends) with; 0 when it does not.
std::size_t white_space_length(std::string_view text, bool from_end) {
  static constexpr std::string_view kWide[] = {"\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                               "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
                                               "\u2007", "\u2008", "\u2009", "\u200a", "\u2028",
                                               "\u2029", "\u202f", "\u205f", "\u3000"};
  if (text.empty()) return 0;
  const char edge = from_end ? text.back() : text.front();
  if (edge == ' ' || (edge >= '\t' && edge <= '\r')) return 1;
  for (std::string_view space : kWide) {
    if (from_end ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

// Splits at runs of white space, dropping empty pieces.
std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    if (std::size_t n = white_space_length(text.substr(at), false)) {
      if (at > start) pieces.push_back(text.substr(start, at - start));
      at += n;
      start = at;
    } else {
      ++at;
    }
  }
  if (at > start) pieces.push_back(text.substr(start, at - start));
  return pieces;
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// A decimal number: optional sign, digits with an optional fraction, an optional exponent.
// Words such as "inf" or "nan", and numbers too large for a float, are not numbers here.
std::optional<float> parse_number(std::string_view text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t mantissa_start = at;
  std::size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++digits;
  }
  if (digits == 0 || at == mantissa_start) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent_digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;

  // from_chars takes no leading "+".
  if (text.front() == '+') text.remove_prefix(1);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void append_number(std::string& out, float value) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
  if (error == std::errc()) out.append(buffer, end);
}

std::string strokes_value(const std::vector<pdfedit::Stroke>& strokes) {
  std::string out;
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    if (s > 0) out += ';';
    for (std::size_t p = 0; p < strokes[s].size(); ++p) {
      if (p > 0) out += ' ';
      append_number(out, strokes[s][p].x);
      out += ',';
      append_number(out, strokes[s][p].y);
    }
  }
  return out;
}

// [SECTION] Files

std::optional<SavedSignature> read_picture_file(const fs::path& path) {
  auto bytes = platform::read_file(path);
  if (!bytes) return std::nullopt;
  return saved::Picture{base::share(std::move(bytes).value())};
}

// An older file may have been readable by others; what replaces it is not.
base::Status write_private(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::error_code ignored;
  if (fs::exists(path, ignored))
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ignored);
  if (std::error_code ec =
          platform::write_file_atomically(path, bytes, platform::NewFileAccess::owner_only))
    return base::fail("Could not write " + platform::file_name_of(path) + ": " + ec.message());
  return {};
}

bool is_picture_name(std::string_view name) {
  return (name.starts_with(kSignature) || name.starts_with(kInitials)) && name.ends_with(".png");
}

// Pictures of entries that are gone, and the loose signature.png and initials.png whose
// content now lives in numbered files.
void delete_unnamed_pictures(const fs::path& folder, const std::set<std::string>& written) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().native();
    if (!is_picture_name(name) || written.contains(name)) continue;
    std::error_code type_error;
    if (it->symlink_status(type_error).type() == fs::file_type::directory) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

// [SECTION] Lines

void apply_line(std::string_view line, const std::optional<fs::path>& folder, Settings& out) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);

  if (key == "name") {
    out.name = std::string(pdfedit::text::trim_white_space(value));
  } else if (key == "signature" || key == "initials") {
    if (auto drawn = parse_saved_signature(value))
      (key == kSignature ? out.signatures : out.initials).push_back(std::move(*drawn));
  } else if (key == "signature_picture") {
    if (auto picture = read_signature_picture(folder, kSignature, value))
      out.signatures.push_back(std::move(*picture));
  } else if (key == "initials_picture") {
    if (auto picture = read_signature_picture(folder, kInitials, value))
      out.initials.push_back(std::move(*picture));
  } else if (key == "skip_redact_warning") {
    out.skip_redact_warning = pdfedit::text::trim_white_space(value) == "yes";
  } else if (key == "recent") {
    const std::string_view path = pdfedit::text::trim_white_space(value);
    if (!path.empty() && out.recent.size() < MAX_RECENT_SETTINGS)
      out.recent.emplace_back(std::string(path));
  }
}

// [SECTION] The whole file

// The file exists but cannot be read or is not text: its kept signatures are not in what was
// read, so writing over it would lose them.
bool damaged_settings_file(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder / kSettingsFile, ec)) return false;
  const auto bytes = platform::read_file(folder / kSettingsFile);
  return !bytes || !platform::is_valid_utf8(base::as_text(*bytes));
}

// A name beside `path` that nothing has yet: the same name plus ".damaged", then numbered.
fs::path free_damaged_name(const fs::path& path) {
  std::error_code ec;
  fs::path candidate = path.native() + ".damaged";
  for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n)
    candidate = path.native() + ".damaged-" + std::to_string(n);
  return candidate;
}

// Moves a damaged settings.txt and every kept picture beside it out of the way; nothing is
// deleted. The save stops when one of them cannot be moved.
base::Status set_damaged_aside(const fs::path& folder) {
  std::vector<fs::path> files{folder / kSettingsFile};
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (is_picture_name(it->path().filename().native())) files.push_back(it->path());
  }
  if (ec) return base::fail("Could not read the settings folder: " + ec.message());
  for (const fs::path& file : files) {
    std::error_code moved;
    fs::rename(file, free_damaged_name(file), moved);
    if (moved)
      return base::fail("Could not set aside " + platform::file_name_of(file) + ": " +
                        moved.message());
  }
  return {};
}

Settings read_settings_file(const fs::path& folder) {
  Settings settings;
  const auto bytes = platform::read_file(folder / kSettingsFile);
  if (!bytes || !platform::is_valid_utf8(base::as_text(*bytes))) return settings;

  std::string_view text = base::as_text(*bytes);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    apply_line(line, folder, settings);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }

  // Pictures put there by hand or by an older installation come first.
  if (auto picture = read_picture_file(folder / "signature.png"))
    settings.signatures.insert(settings.signatures.begin(), std::move(*picture));
  if (auto picture = read_picture_file(folder / "initials.png"))
    settings.initials.insert(settings.initials.begin(), std::move(*picture));
  for (auto* kept : {&settings.signatures, &settings.initials}) {
    if (kept->size() > MAX_KEPT_SIGNATURES) kept->resize(MAX_KEPT_SIGNATURES);
  }
  return settings;
}

base::Status write_settings_file(const fs::path& folder, const Settings& settings) {
  std::string text = "name=" + one_line(settings.name) + "\n";
  std::set<std::string> written;
  for (std::string_view kind : {kSignature, kInitials}) {
    const auto& kept = kind == kSignature ? settings.signatures : settings.initials;
    int pictures = 0;
    for (const SavedSignature& entry : kept) {
      if (const auto* drawn = std::get_if<saved::Drawn>(&entry)) {
        text += std::string(kind) + "=" + strokes_value(drawn->strokes) + "\n";
        continue;
      }
      const auto& picture = std::get<saved::Picture>(entry);
      const std::string file = std::string(kind) + "-" + std::to_string(++pictures) + ".png";
      const std::span<const std::uint8_t> bytes =
          picture.bytes ? std::span(*picture.bytes) : std::span<const std::uint8_t>();
      TRY(write_private(folder / file, bytes));
      written.insert(file);
      text += std::string(kind) + "_picture=" + file + "\n";
    }
  }
  if (settings.skip_redact_warning) text += "skip_redact_warning=yes\n";
  for (const fs::path& path : settings.recent) {
    // A path that is not UTF-8 would make the whole file unreadable next time.
    if (!platform::is_valid_utf8(path.native())) continue;
    text += "recent=" + one_line(path.native()) + "\n";
  }

  TRY(write_private(folder / kSettingsFile,
                    std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  delete_unnamed_pictures(folder, written);
  return {};
}

// [SECTION] Several windows

// Two kept entries are the same when they would be stored the same: a drawing read back has
// its points rounded as the file writes them.
bool same_kept(const SavedSignature& a, const SavedSignature& b) {
  const auto* drawn_a = std::get_if<saved::Drawn>(&a);
  const auto* drawn_b = std::get_if<saved::Drawn>(&b);
  if (drawn_a && drawn_b) return strokes_value(drawn_a->strokes) == strokes_value(drawn_b->strokes);
  return a == b;
}

bool holds(const std::vector<SavedSignature>& list, const SavedSignature& entry) {
  return std::any_of(list.begin(), list.end(),
                     [&](const SavedSignature& kept) { return same_kept(kept, entry); });
}

bool same_list(const std::vector<SavedSignature>& a, const std::vector<SavedSignature>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_kept);
}

// One list of kept signatures or initials after this window and others changed it since this
// one read the file. Entries kept elsewhere come first, newest first, then this window's list
// without the entries removed elsewhere; what this window removed stays removed.
std::vector<SavedSignature> merged_list(const std::vector<SavedSignature>& as_read,
                                        const std::vector<SavedSignature>& mine,
                                        const std::vector<SavedSignature>& on_disk) {
  if (same_list(mine, as_read)) return on_disk;
  if (same_list(on_disk, as_read)) return mine;
  std::vector<SavedSignature> out;
  auto add = [&](const SavedSignature& entry) {
    if (!holds(out, entry)) out.push_back(entry);
  };
  for (const SavedSignature& entry : on_disk) {
    if (!holds(as_read, entry)) add(entry);
  }
  for (const SavedSignature& entry : mine) {
    if (!holds(as_read, entry) || holds(on_disk, entry)) add(entry);
  }
  if (out.size() > MAX_KEPT_SIGNATURES) out.resize(MAX_KEPT_SIGNATURES);
  return out;
}

// The file's settings with the keys this window changed since it read them.
Settings merged(const Settings& as_read, const Settings& mine, Settings on_disk) {
  if (mine.name != as_read.name) on_disk.name = mine.name;
  on_disk.signatures = merged_list(as_read.signatures, mine.signatures, on_disk.signatures);
  on_disk.initials = merged_list(as_read.initials, mine.initials, on_disk.initials);
  if (mine.skip_redact_warning != as_read.skip_redact_warning)
    on_disk.skip_redact_warning = mine.skip_redact_warning;
  if (mine.recent != as_read.recent) on_disk.recent = mine.recent;
  return on_disk;
}

// What this process, one window, last read or wrote: a save changes the keys that differ.
// Kept with its folder: nothing was read from another one, so there every key is this window's.
struct WindowSettings {
  std::mutex mutex;
  std::optional<fs::path> folder;
  Settings as_read;
};
WindowSettings g_window;

}  // namespace

std::optional<SavedSignature> parse_saved_signature(std::string_view value) {
  std::vector<pdfedit::Stroke> strokes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = value.find(';', start);
    const std::string_view part = value.substr(start, end - start);
    pdfedit::Stroke stroke;
    for (std::string_view token : split_at_white_space(part)) {
      const std::size_t comma = token.find(',');
      if (comma == std::string_view::npos) continue;
      auto x = parse_number(token.substr(0, comma));
      auto y = parse_number(token.substr(comma + 1));
      if (x && y) stroke.push_back({*x, *y});
    }
    if (!stroke.empty()) strokes.push_back(std::move(stroke));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (strokes.empty()) return std::nullopt;
  return saved::Drawn{std::move(strokes)};
}

std::optional<SavedSignature> read_signature_picture(const std::optional<fs::path>& folder,
                                                     std::string_view kind,
                                                     std::string_view value) {
  const std::string_view name = pdfedit::text::trim_white_space(value);
  if (!name.starts_with(kind) || name.substr(kind.size()).rfind('-', 0) != 0 ||
      !name.ends_with(".png") || name.find_first_of("/\\") != std::string_view::npos)
    return std::nullopt;
  if (!folder) return std::nullopt;
  return read_picture_file(*folder / std::string(name));
}

Settings load_settings() {
  const auto folder = config_folder();
  Settings settings = load_settings_in(folder);
  std::lock_guard lock(g_window.mutex);
  g_window.folder = folder;
  g_window.as_read = settings;
  return settings;
}

Settings load_settings_in(const std::optional<fs::path>& folder) {
  if (!folder) return {};
  // Waits for a window that is writing, so that the text and its pictures match; a lock that
  // cannot be had (no lock file yet, a read-only folder) does not stop the reading.
  const auto lock = platform::FileLock::take(*folder / kLockFile, false, kLockPatience);
  return read_settings_file(*folder);
}

base::Status save_settings(const Settings& settings) {
  std::lock_guard lock(g_window.mutex);
  const auto folder = config_folder();
  if (folder != g_window.folder) {
    g_window.folder = folder;
    g_window.as_read = {};
  }
  TRY(save_settings_in(folder, g_window.as_read, settings));
  g_window.as_read = settings;
  return {};
}

base::Status save_settings_in(const std::optional<fs::path>& folder, const Settings& as_read,
                              const Settings& settings) {
  if (!folder) return base::fail("No settings folder on this computer.");
  if (std::error_code ec = platform::make_private_folder(*folder))
    return base::fail("Could not make the settings folder " + platform::file_name_of(*folder) +
                      ": " + ec.message());
  // Another window may have saved since this one read the file: its keys are read again and
  // kept, and no picture it named is deleted.
  const auto lock = platform::FileLock::take(*folder / kLockFile, true, kLockPatience);
  if (!lock) return base::fail("Could not lock the settings on this computer for writing.");
  if (damaged_settings_file(*folder)) TRY(set_damaged_aside(*folder));
  return write_settings_file(*folder, merged(as_read, settings, read_settings_file(*folder)));
}

}  // namespace pdf::shell
