#pragma once

// The pixel size of an encoded picture, read from its header.

#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.hpp"

namespace pdf::state {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool jpeg = false;
  bool operator==(const PictureSize&) const = default;
};

// PNG, JPEG, GIF, BMP or WebP, recognised from the first bytes; none for anything else or for a
// header that does not hold a size of at least one pixel each way.
std::optional<PictureSize> picture_size(std::span<const std::uint8_t> bytes);

}  // namespace pdf::state
