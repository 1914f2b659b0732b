#pragma once

// Pictures a save embeds: what a JPEG's header says, and other formats decoded to RGBA.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/rgba_image.hpp"

namespace pdfedit::save {

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
  // An Adobe APP14 marker: such CMYK files hold their ink values inverted.
  bool adobe = false;
  bool operator==(const JpegHeader&) const = default;
};

// Nothing when the bytes are not a JPEG with a frame header before the scan.
std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> bytes);

// PNG, JPEG, WebP or uncompressed BMP, not premultiplied; "That image could not be read."
// otherwise, or when the header gives more than 100 million pixels (nothing is decoded then).
base::Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes);

// A JPEG decoded at `eighths`/8 of its size (1 to 8), so a large photo need not be held whole.
base::Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes, unsigned eighths = 8);

// A straight-alpha RGBA PNG of the picture; nothing when libpng refuses it (an empty picture).
std::optional<base::Bytes> encode_png(const RgbaImage& image);

}  // namespace pdfedit::save
