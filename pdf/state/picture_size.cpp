/*
 * Reads a picture's width and height from fixed places in its header, without decoding any pixels.
 * picture_size calls read, which picks the format by its leading bytes and hands JPEG to
 * jpeg_size, because a JPEG's size sits in a segment that has to be searched for. The small
 * readers at the top do no bounds checks, so each caller tests the length first.
 */
#include "pdf/state/picture_size.hpp"

#include <cstring>

namespace pdf::state {
namespace {

std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return (b[at] << 8) | b[at + 1];
}
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (be16(b, at) << 16) | be16(b, at + 2);
}
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}
std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) {
  return le16(b, at) | (b[at + 2] << 16);
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}

bool starts_with(std::span<const std::uint8_t> b, const char* magic, std::size_t at = 0) {
  std::size_t n = std::strlen(magic);
  return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
}

std::optional<PictureSize> jpeg_size(std::span<const std::uint8_t> b) {
  // Starts after the two-byte start marker and hops from segment to segment.
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    std::uint8_t marker = b[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    std::uint32_t length = be16(b, at + 2);
    // The length counts its own two bytes, so a smaller one is malformed.
    if (length < 2) return std::nullopt;
    // C4, C8 and CC lie in the frame range but are not frame headers.
    bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // Height comes before width: FF C0 00 11 08 01 E0 02 80 gives 640 by 480.
      return PictureSize{be16(b, at + 7), be16(b, at + 5), true};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<PictureSize> read(std::span<const std::uint8_t> b) {
  if (starts_with(b, "\x89PNG\r\n\x1a\n") && starts_with(b, "IHDR", 12) && b.size() >= 24) {
    return PictureSize{be32(b, 16), be32(b, 20), false};
  }
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return jpeg_size(b);
  if ((starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) && b.size() >= 10) {
    return PictureSize{le16(b, 6), le16(b, 8), false};
  }
  if (starts_with(b, "BM") && b.size() >= 26) {
    std::uint32_t header = le32(b, 14);
    if (header == 12) return PictureSize{le16(b, 18), le16(b, 20), false};
    auto height = static_cast<std::int32_t>(le32(b, 22));
    // A negative height marks rows stored from the top down, so -480 becomes 480. Negating as
    // unsigned also copes with the lowest 32-bit value.
    std::uint32_t rows =
        height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    return PictureSize{le32(b, 18), rows, false};
  }
  if (starts_with(b, "RIFF") && starts_with(b, "WEBP", 8) && b.size() >= 30) {
    if (starts_with(b, "VP8 ", 12)) {
      return PictureSize{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF, false};
    }
    if (starts_with(b, "VP8L", 12) && b[20] == 0x2F) {
      std::uint32_t bits = le32(b, 21);
      // Both sizes are stored less one in 14 bits each, so 639 means 640.
      return PictureSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, false};
    }
    if (starts_with(b, "VP8X", 12)) return PictureSize{le24(b, 24) + 1, le24(b, 27) + 1, false};
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureSize> picture_size(std::span<const std::uint8_t> bytes) {
  auto size = read(bytes);
  if (!size || size->width == 0 || size->height == 0) return std::nullopt;
  return size;
}

}  // namespace pdf::state
