#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace base {

using Bytes = std::vector<std::uint8_t>;

// Immutable bytes shared between the document, workers and marks; replaced whole, never edited.
using SharedBytes = std::shared_ptr<const Bytes>;

inline SharedBytes share(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

inline SharedBytes share(std::string_view text) {
  return std::make_shared<const Bytes>(text.begin(), text.end());
}

// Identity first, so comparing a picture with itself never reads its bytes.
inline bool same_bytes(const SharedBytes& a, const SharedBytes& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

inline std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace base
