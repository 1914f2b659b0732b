#include "pdf/state/picture_loading.hpp"

#include <algorithm>

#include "pdf/state/picture_size.hpp"

namespace pdf::state {

std::optional<pdfedit::ImageData> picture_from_file_bytes(base::Bytes bytes) {
  const std::optional<PictureSize> size = picture_size(bytes);
  if (!size) return std::nullopt;
  constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G'};
  const bool png = bytes.size() >= 4 &&
                   std::equal(std::begin(png_signature), std::end(png_signature), bytes.begin());
  if (!png && !size->jpeg) return std::nullopt;
  pdfedit::ImageData image;
  image.bytes = base::share(std::move(bytes));
  image.jpeg = size->jpeg;
  image.pixel_width = size->width;
  image.pixel_height = size->height;
  return image;
}

}  // namespace pdf::state
