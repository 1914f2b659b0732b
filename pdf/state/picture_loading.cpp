/*
 * Checks a picture's size from its header, decodes it to prove it readable, then keeps JPEG and
 * PNG bytes as they are and re-encodes anything else as PNG.
 */
#include "pdf/state/picture_loading.hpp"

#include <algorithm>

#include "pdf/state/picture_size.hpp"
#include "pdfedit/save/pictures.hpp"

namespace pdf::state {

namespace {

bool starts_with(const base::Bytes& bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

std::optional<pdfedit::ImageData> picture_from_file_bytes(base::Bytes bytes) {
  // The header is read before anything is decoded, so a huge picture costs no memory.
  const std::optional<PictureSize> size = picture_size(bytes);
  // The product is taken in 64 bits, since 65536 by 65536 would wrap to 0 in 32 bits and pass the
  // limit.
  if (!size ||
      static_cast<std::uint64_t>(size->width) * size->height > largest_picture_pixels)
    return std::nullopt;
  base::Result<pdfedit::RgbaImage> decoded = pdfedit::save::decode_picture(bytes);
  if (!decoded) return std::nullopt;
  pdfedit::ImageData image;
  // The size stored is the decoded one; the header's served only for the limit.
  image.pixel_width = decoded->width;
  image.pixel_height = decoded->height;
  if (starts_with(bytes, {0xFF, 0xD8})) {
    image.jpeg = true;
  } else if (!starts_with(bytes, {0x89, 'P', 'N', 'G'})) {
    std::optional<base::Bytes> png = pdfedit::save::encode_png(*decoded);
    if (!png) return std::nullopt;
    bytes = std::move(*png);
  }
  image.bytes = base::share(std::move(bytes));
  return image;
}

}  // namespace pdf::state
