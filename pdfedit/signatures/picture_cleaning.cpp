/*
 * Turns a picture of a signature on light paper into a PNG of the ink alone, on a transparent
 * ground and cropped to the strokes. The bytes are decoded within a pixel limit, shrunk to a
 * largest side, split into ink and paper by brightness, then encoded again. The shrink comes
 * before the split, so the brightness statistics and the per-pixel buffers are sized by the
 * reduced picture. Nothing is shared between calls: each step hands its image to the next, and an
 * empty optional from decoding, ink finding or encoding ends the work with one common message.
 */
#include "pdfedit/signatures/picture_cleaning.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "pdfedit/save/pictures.hpp"

namespace pdfedit::signatures {

namespace {

constexpr const char* kNoSignature =
    "That picture has no signature we could find. Choose a PNG or JPEG of it on white paper.";
// Compared with the size in the header before any pixels are decoded, so a small file that
// declares a huge picture is turned away early.
constexpr std::uint64_t kMaxPixels = 100'000'000;

struct Size {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// PNG keeps its size in the IHDR chunk right after the signature.
std::optional<Size> png_size(const base::Bytes& b) {
  static constexpr std::uint8_t kMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // 24 bytes reach just past the height, the last field read below; the chunk's type stands at
  // byte 12, after the signature and the chunk's length.
  if (b.size() < 24 || std::memcmp(b.data(), kMagic, 8) != 0 ||
      std::memcmp(b.data() + 12, "IHDR", 4) != 0)
    return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (std::uint64_t(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
  };
  return Size{be32(16), be32(20)};
}

std::optional<Size> header_size(const base::Bytes& bytes) {
  if (auto png = png_size(bytes)) return png;
  if (auto jpeg = save::read_jpeg_header(bytes)) return Size{jpeg->width, jpeg->height};
  return std::nullopt;
}

// The smallest scale n/8 at which the JPEG still covers what it will be reduced to.
unsigned jpeg_scale(std::uint64_t width, std::uint64_t height, int side) {
  const std::uint64_t larger = std::max(width, height);
  if (larger <= static_cast<std::uint64_t>(side)) return 8;
  const double f = static_cast<double>(side) / static_cast<double>(larger);
  const auto target_w = static_cast<std::uint64_t>(std::llround(static_cast<double>(width) * f));
  const auto target_h = static_cast<std::uint64_t>(std::llround(static_cast<double>(height) * f));
  // With 4000 x 3000 and a side of 1000 the target is 1000 x 750: n = 1 gives only 500 x 375, n =
  // 2 gives exactly 1000 x 750, so 2 is returned. The division rounds up.
  for (unsigned n = 1; n < 8; ++n) {
    if ((width * n + 7) / 8 >= target_w && (height * n + 7) / 8 >= target_h) return n;
  }
  return 8;
}

std::optional<RgbaImage> decode(const base::Bytes& bytes) {
  // Formats without a size we read here (WebP, BMP) are bounded by the decoder itself.
  const std::optional<Size> size = header_size(bytes);
  // PNG sides are 32-bit values held in 64 bits, so their product cannot wrap round and slip under
  // the limit.
  if (size && (size->width == 0 || size->height == 0 || size->width * size->height > kMaxPixels))
    return std::nullopt;
  if (size && save::read_jpeg_header(bytes)) {
    const unsigned scale = jpeg_scale(size->width, size->height, kMaxCleanedSide);
    if (scale < 8) {
      // A failed scaled decode is not final: control falls through to the full decode below.
      if (auto scaled = save::decode_jpeg(bytes, scale)) return std::move(scaled).value();
    }
  }
  base::Result<RgbaImage> decoded = save::decode_picture(bytes);
  if (!decoded) return std::nullopt;
  return std::move(decoded).value();
}

}  // namespace

// Averages blocks of source pixels: each one is added to the single target cell it falls in, then
// each sum is divided by its count. With 5 columns going to 2, columns 0 to 2 land in cell 0 and
// columns 3 and 4 in cell 1. An image that already fits comes back unchanged.
RgbaImage reduce_to_fit(const RgbaImage& image, int side) {
  const int larger = std::max(image.width, image.height);
  if (larger <= side || image.width <= 0 || image.height <= 0) return image;
  const double f =
      std::min(static_cast<double>(side) / image.width, static_cast<double>(side) / image.height);
  const int tw = std::max(1, static_cast<int>(std::lround(image.width * f)));
  const int th = std::max(1, static_cast<int>(std::lround(image.height * f)));
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(tw) * th * 4, 0);
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(tw) * th, 0);
  for (int y = 0; y < image.height; ++y) {
    const std::size_t ty = static_cast<std::size_t>(y) * th / image.height;
    for (int x = 0; x < image.width; ++x) {
      const std::size_t tx = static_cast<std::size_t>(x) * tw / image.width;
      const std::size_t t = ty * tw + tx;
      const std::uint8_t* p =
          image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
      for (int c = 0; c < 4; ++c) sums[t * 4 + c] += p[c];
      ++counts[t];
    }
  }
  RgbaImage out{tw, th, std::vector<std::uint8_t>(sums.size())};
  for (std::size_t t = 0; t < counts.size(); ++t) {
    // Adding half the count before dividing rounds to nearest: a sum of 5 over 2 pixels gives 3,
    // not 2.
    const std::uint32_t n = std::max<std::uint32_t>(counts[t], 1);
    for (int c = 0; c < 4; ++c)
      out.pixels[t * 4 + c] = static_cast<std::uint8_t>((sums[t * 4 + c] + n / 2) / n);
  }
  return out;
}

std::optional<RgbaImage> ink_of(const RgbaImage& image) {
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != n * 4) return std::nullopt;
  std::vector<float> luminance(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = image.pixels.data() + i * 4;
    // See-through pixels count as white paper.
    luminance[i] = p[3] < 16 ? 255.0f : 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
  }
  std::vector<float> sorted = luminance;
  // The upper quartile of brightness stands for the paper, which holds as long as paper fills more
  // than a quarter of the picture. Only that one element needs its sorted place, so a full sort is
  // not needed.
  const std::size_t quarter = 3 * n / 4;
  std::nth_element(sorted.begin(), sorted.begin() + quarter, sorted.end());
  // Ink must be more than 40 levels darker than the paper, which keeps mild shading out. If this
  // falls to zero or below, no pixel can pass and the result is empty.
  const float t = sorted[quarter] - 40;

  std::vector<std::uint8_t> ink(n * 4, 0);
  int min_x = image.width, min_y = image.height, max_x = -1, max_y = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * image.width + x;
      const float l = luminance[i];
      if (!(t > l)) continue;
      const std::uint8_t* p = image.pixels.data() + i * 4;
      std::uint8_t* q = ink.data() + i * 4;
      // Capping the channels darkens faded strokes while leaving blue a little more room, so blue
      // ink keeps a tint.
      q[0] = std::min<std::uint8_t>(p[0], 60);
      q[1] = std::min<std::uint8_t>(p[1], 60);
      q[2] = std::min<std::uint8_t>(p[2], 80);
      // Opacity grows with darkness, which keeps stroke edges soft: with t = 210, a luminance of
      // 105 or less is fully opaque and 157.5 gives 127.
      q[3] =
          static_cast<std::uint8_t>(std::clamp(510.0f * (t - l) / std::max(t, 1.0f), 0.0f, 255.0f));
      min_x = std::min(min_x, x), max_x = std::max(max_x, x);
      min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  if (max_x < 0) return std::nullopt;

  // Leaves a margin of up to 4 pixels round the ink, cut short at the picture's edges. Both ends
  // are inclusive, hence the + 1 in the size.
  const int x0 = std::max(min_x - 4, 0), x1 = std::min(max_x + 4, image.width - 1);
  const int y0 = std::max(min_y - 4, 0), y1 = std::min(max_y + 4, image.height - 1);
  RgbaImage out{x1 - x0 + 1, y1 - y0 + 1, {}};
  out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = y0; y <= y1; ++y) {
    const auto row = ink.begin() + (static_cast<std::size_t>(y) * image.width + x0) * 4;
    out.pixels.insert(out.pixels.end(), row, row + static_cast<std::size_t>(out.width) * 4);
  }
  return out;
}

base::Result<CleanedPicture> clean_signature_picture(const base::Bytes& file) {
  std::optional<RgbaImage> decoded = decode(file);
  if (!decoded) return base::fail(kNoSignature);
  const std::optional<RgbaImage> ink = ink_of(reduce_to_fit(*decoded, kMaxCleanedSide));
  if (!ink) return base::fail(kNoSignature);
  std::optional<base::Bytes> png = save::encode_png(*ink);
  if (!png) return base::fail(kNoSignature);
  return CleanedPicture{base::share(std::move(*png)), static_cast<std::uint32_t>(ink->width),
                        static_cast<std::uint32_t>(ink->height)};
}

}  // namespace pdfedit::signatures
