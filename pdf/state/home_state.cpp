#include "pdf/state/home_state.hpp"

#include <string_view>

namespace pdf::state {
namespace {

// The parts that decide sameness: "/" for a root, then every part but "." and empty ones.
std::string same_path_key(const std::filesystem::path& path) {
  const std::string_view text = path.native();
  std::string key = text.starts_with('/') ? "/" : "";
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == '/') ++at;
    const std::size_t end = std::min(text.find('/', at), text.size());
    const std::string_view part = text.substr(at, end - at);
    at = end;
    if (part.empty() || part == ".") continue;
    key += part;
    key += '/';
  }
  return key;
}

}  // namespace

bool SamePathOrder::operator()(const std::filesystem::path& a,
                               const std::filesystem::path& b) const {
  return same_path_key(a) < same_path_key(b);
}

}  // namespace pdf::state
