#pragma once

// Small picture files for tests, every pixel the same.

#include <cstdint>

#include "base/bytes.hpp"

namespace pdfedit::testing {

// Grey (1), RGB (3) or CMYK (4) components.
base::Bytes make_jpeg(int width, int height, int components);

// RGBA; the first pixel has this alpha, the rest are opaque.
base::Bytes make_png(int width, int height, std::uint8_t alpha = 255);

}  // namespace pdfedit::testing
