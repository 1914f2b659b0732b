#pragma once

// Small picture files for tests.

#include <cstdint>

#include "base/bytes.hpp"
#include "pdfedit/model/rgba_image.hpp"

namespace pdfedit::testing {

// Every pixel the same; grey (1), RGB (3) or CMYK (4) components.
base::Bytes make_jpeg(int width, int height, int components);

// The picture's colours (its alpha is dropped), at a quality from 1 to 100.
base::Bytes make_jpeg(const RgbaImage& image, int quality = 95);

// RGBA; the first pixel has this alpha, the rest are opaque.
base::Bytes make_png(int width, int height, std::uint8_t alpha = 255);

// A lossless WebP of the picture.
base::Bytes make_webp(const RgbaImage& image);

// The picture as an RGBA PNG, and as an uncompressed bottom-up 24-bit BMP (alpha dropped).
base::Bytes make_png(const RgbaImage& image);
base::Bytes make_bmp(const RgbaImage& image);

// The picture's colours as a CMYK JPEG with an Adobe marker and inverted samples, as
// image editors write them (black ink is left at none).
base::Bytes make_adobe_cmyk_jpeg(const RgbaImage& image);

}  // namespace pdfedit::testing
