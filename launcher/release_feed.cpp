/*
 * Turns the text of a release feed into Releases and compares version texts. The strict JSON
 * reader runs first, then read_app, read_builds and read_file_record each take one level of the
 * tree; a false from the deepest travels back up and makes the whole feed none, so a caller never
 * gets a partly filled result. read_optional sits between the levels and lets a platform or a file
 * be left out. The version functions stand apart: is_newer_version compares, number by number,
 * what parse_release_version reads.
 */
#include "launcher/release_feed.hpp"

#include <charconv>

#include "net/strict_json.hpp"

namespace launcher {
namespace {

using json = nlohmann::json;

// Each reader answers false for a malformed record; the whole feed is then unreadable.

bool read_file_record(const json& value, File& out) {
  if (!value.is_object()) return false;
  const auto url = value.find("url");
  const auto size = value.find("size");
  const auto sha = value.find("sha256");
  if (url == value.end() || !url->is_string()) return false;
  // A number with a minus sign or a fraction is not unsigned in this library, so -1 and 3.0 are
  // refused here and never reach the conversion below.
  if (size == value.end() || !size->is_number_unsigned()) return false;
  if (sha == value.end() || !sha->is_string()) return false;
  out.url = url->get<std::string>();
  out.size = size->get<std::uint64_t>();
  out.sha256 = sha->get<std::string>();
  return true;
}

// An optional record: absent and null both mean none.
template <typename Record, typename Reader>
bool read_optional(const json& parent, const char* key, std::optional<Record>& out, Reader reader) {
  const auto found = parent.find(key);
  if (found == parent.end() || found->is_null()) return true;
  Record record;
  if (!reader(*found, record)) return false;
  out = std::move(record);
  return true;
}

bool read_builds(const json& value, Builds& out) {
  if (!value.is_object()) return false;
  return read_optional(value, "install", out.install, read_file_record) &&
         read_optional(value, "download", out.download, read_file_record);
}

bool read_app(const json& value, AppRelease& out) {
  if (!value.is_object()) return false;
  const auto version = value.find("version");
  if (version == value.end() || !version->is_string()) return false;
  out.version = version->get<std::string>();
  return read_optional(value, "mac", out.mac, read_builds) &&
         read_optional(value, "windows", out.windows, read_builds) &&
         read_optional(value, "linux", out.linux, read_builds);
}

}  // namespace

std::optional<Releases> read_release_feed(std::string_view text) {
  const std::optional<json> root = net::read_strict_json(text, {"apps"});
  if (!root || !root->is_object()) return std::nullopt;
  Releases releases;
  const auto apps = root->find("apps");
  // A feed without "apps" is readable and lists nothing, while "apps":null passes this line and is
  // refused by the next.
  if (apps == root->end()) return releases;
  if (!apps->is_object()) return std::nullopt;
  for (const auto& [key, value] : apps->items()) {
    AppRelease release;
    if (!read_app(value, release)) return std::nullopt;
    releases.apps[key] = std::move(release);
  }
  return releases;
}

// The reference points into `release`, which must outlive it.
const std::optional<Builds>& builds_for(const AppRelease& release, Platform platform) {
  switch (platform) {
    case Platform::Mac:
      return release.mac;
    case Platform::Windows:
      return release.windows;
    case Platform::Linux:
      break;
  }
  return release.linux;
}

std::vector<std::uint64_t> parse_release_version(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  // Reading stops after three pieces: "1.2.3-beta" gives {1, 2, 3}, while "2.0-rc1" gives {2, 0,
  // 0} because "rc1" is not all digits.
  while (numbers.size() < 3) {
    const std::size_t end = text.find_first_of(".-+");
    const std::string_view piece = text.substr(0, end);
    std::uint64_t number = 0;
    const bool digits = !piece.empty() && piece.find_first_not_of("0123456789") == piece.npos;
    if (digits) {
      const auto [rest, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
      if (error != std::errc() || rest != piece.data() + piece.size()) number = 0;
    }
    numbers.push_back(number);
    // Text that ends in a separator goes round once more with an empty piece, so "1.2." gives {1,
    // 2, 0}.
    if (end == text.npos) break;
    text.remove_prefix(end + 1);
  }
  return numbers;
}

bool is_newer_version(std::string_view published, std::string_view running) {
  const std::vector<std::uint64_t> a = parse_release_version(published);
  const std::vector<std::uint64_t> b = parse_release_version(running);
  // The first differing number decides: 0.2 is newer than 0.1.99 because 2 > 1 in second place,
  // and the 99 is never compared.
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint64_t x = i < a.size() ? a[i] : 0;
    const std::uint64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y;
  }
  return false;
}

}  // namespace launcher
