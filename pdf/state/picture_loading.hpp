#pragma once

// Turning a picture file chosen by the user into the picture a mark or a placement holds.

#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {

// Pictures larger than this are refused without being decoded.
inline constexpr std::uint64_t largest_picture_pixels = 100'000'000;

// JPEG and PNG files are kept byte for byte; other readable formats (WebP, BMP) become a PNG of
// the same pixels. None when the bytes do not decode or the picture is too large.
std::optional<pdfedit::ImageData> picture_from_file_bytes(base::Bytes bytes);

}  // namespace pdf::state
