#pragma once

// A picture as 8-bit red, green, blue and alpha, rows packed top to bottom. Whoever makes one
// says whether colour is premultiplied by alpha: pages drawn by the renderer are, decoded
// picture files are not.

#include <cstdint>
#include <vector>

namespace pdfedit {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
  bool operator==(const RgbaImage&) const = default;
};

}  // namespace pdfedit
