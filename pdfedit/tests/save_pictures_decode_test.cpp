/*
 * Turns JPEG and PNG bytes into RGBA pixels and checks both the pixels and the refusals. The
 * pictures are made in memory with known samples, and the oversized ones are small files whose
 * header alone is rewritten. The PNG encoder is judged through the decoder, so a fault in either
 * breaks the round trip.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "pdfedit/save/pictures.hpp"
#include "pdfedit/testing/picture_files.hpp"

namespace pdfedit::save {
namespace {

TEST(DecodePicture, jpegs_of_every_colour_space_decode_to_rgba) {
  struct Case {
    int components;
    std::uint8_t red;  // every sample of the file is 200
  };
  // Grey and RGB show the value; CMYK is written with Adobe's inverted inks, so 200 is a light
  // ink and red is 200 × 200 / 255.
  for (const Case& c : std::vector<Case>{{1, 200}, {3, 200}, {4, 157}}) {
    const auto picture = decode_picture(testing::make_jpeg(9, 5, c.components));
    ASSERT_TRUE(picture) << c.components << ": " << picture.error();
    EXPECT_EQ(picture->width, 9);
    EXPECT_EQ(picture->height, 5);
    ASSERT_EQ(picture->pixels.size(), 9u * 5 * 4);
    EXPECT_NEAR(picture->pixels[0], c.red, 3) << c.components << " components";
    EXPECT_EQ(picture->pixels[3], 255);
  }
}

// Rewrites the frame header's height and width.
base::Bytes with_size(base::Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  // Skips the two-byte start marker, then looks for FF C0 or FF C2, a baseline or progressive
  // frame header. Length and precision take three bytes after the marker, so height sits at offset
  // 5 and width at 7, high byte first: 10,001 becomes 27 11.
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) {
      jpeg[at + 5] = height >> 8;
      jpeg[at + 6] = height & 0xFF;
      jpeg[at + 7] = width >> 8;
      jpeg[at + 8] = width & 0xFF;
      return jpeg;
    }
  }
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

TEST(DecodePicture, refuses_damaged_jpegs_and_decodes_nothing_past_100_million_pixels) {
  const base::Bytes good = testing::make_jpeg(8, 8, 3);
  struct Case {
    const char* name;
    base::Bytes bytes;
  };
  // 10,001 × 10,000 is 100,010,000 pixels, a single column past the limit, so a slightly loose
  // check would let it through.
  const std::vector<Case> cases = {
      // 60,000 × 60,000 would be 14 GB of pixels: the header alone must refuse it.
      {"a header claiming 3.6 billion pixels", with_size(good, 60000, 60000)},
      {"a header claiming 10,001 × 10,000", with_size(good, 10001, 10000)},
      {"garbage after the start marker", base::Bytes{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3, 4, 5}},
      {"the start marker alone", base::Bytes{0xFF, 0xD8, 0xFF}},
      {"only its first 20 bytes", base::Bytes(good.begin(), good.begin() + 20)},
  };
  for (const Case& c : cases) {
    const auto picture = decode_picture(c.bytes);
    ASSERT_FALSE(picture) << c.name;
    EXPECT_EQ(picture.error(), "That image could not be read.") << c.name;
  }
}

TEST(EncodePng, keeps_every_pixel_and_alpha_through_a_decode) {
  RgbaImage image{3, 2, {}};
  // The first pixel has alpha 0 but still green 7 and blue 200, so a codec that drops colour under
  // full transparency fails.
  for (int i = 0; i < 6; ++i) {
    image.pixels.insert(image.pixels.end(), {std::uint8_t(i * 40), 7, 200, std::uint8_t(i * 50)});
  }
  const auto png = encode_png(image);
  ASSERT_TRUE(png.has_value());
  const auto back = decode_picture(*png);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), image);
  // No size at all, or 3 bytes where 2 × 2 × 4 = 16 are due, must give no PNG.
  EXPECT_FALSE(encode_png(RgbaImage{}).has_value());
  EXPECT_FALSE(encode_png(RgbaImage{2, 2, {1, 2, 3}}).has_value());
}

}  // namespace
}  // namespace pdfedit::save
