#pragma once

// A photo or scan of a signature made into ink on nothing: the paper turned transparent, the
// ink darkened, the picture cut to the ink and stored as PNG.

#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/rgba_image.hpp"

namespace pdfedit::signatures {

// The larger side a cleaned picture keeps; a side of exactly this many pixels is not reduced.
inline constexpr int kMaxCleanedSide = 1600;

struct CleanedPicture {
  base::SharedBytes png;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
};

// Every failure (unreadable, too large, no ink, not encodable) gives the one sentence the pad
// shows. The size in the header is checked before anything is decoded, and a large JPEG is
// decoded at the smallest libjpeg scale that still covers the reduced size.
base::Result<CleanedPicture> clean_signature_picture(const base::Bytes& file);

// The picture reduced by averaging to fit in `side` × `side`, each source pixel going into one
// target pixel; unchanged when it already fits.
RgbaImage reduce_to_fit(const RgbaImage& image, int side);

// The ink of a straight-alpha picture as dark, see-through pixels, cut to the ink widened by 4
// pixels; none without ink.
std::optional<RgbaImage> ink_of(const RgbaImage& image);

}  // namespace pdfedit::signatures
