#include <gtest/gtest.h>

#include <vector>

#include "pdfedit/save/pictures.hpp"
#include "pdfedit/signatures/picture_cleaning.hpp"
#include "pdfedit/testing/picture_files.hpp"

namespace pdfedit::signatures {
namespace {

constexpr const char* kSentence =
    "That picture has no signature we could find. Choose a PNG or JPEG of it on white paper.";

// White paper with a dark scribble across the middle.
RgbaImage scribble(int width, int height, int ink_from_x, int ink_to_x, int ink_from_y,
                   int ink_to_y) {
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
  for (int y = ink_from_y; y <= ink_to_y; ++y) {
    for (int x = ink_from_x; x <= ink_to_x; ++x) {
      std::uint8_t* p = image.pixels.data() + (std::size_t(y) * width + x) * 4;
      p[0] = p[1] = p[2] = 20;
    }
  }
  return image;
}

base::Bytes as_png(const RgbaImage& image) { return *save::encode_png(image); }

TEST(CleanSignaturePicture, a_large_scribble_jpeg_is_reduced_cut_to_its_ink_and_clear_around_it) {
  // Ink from x 400 to 1599 and y 300 to 499 of 2000 × 800; at 0.8 that is x 320..1279, y 240..399.
  const auto cleaned =
      clean_signature_picture(testing::make_jpeg(scribble(2000, 800, 400, 1599, 300, 499)));
  ASSERT_TRUE(cleaned) << cleaned.error();
  EXPECT_LE(cleaned->pixel_width, 1600u);
  EXPECT_NEAR(cleaned->pixel_width, 960 + 8, 4);
  EXPECT_NEAR(cleaned->pixel_height, 160 + 8, 4);
  const auto decoded = save::decode_picture(*cleaned->png);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->width, int(cleaned->pixel_width));
  ASSERT_GE(decoded->pixels.size(), 4u);
  EXPECT_EQ(decoded->pixels[3], 0) << "corner alpha";
  const std::size_t middle = (std::size_t(decoded->height / 2) * decoded->width + decoded->width / 2) * 4;
  EXPECT_EQ(decoded->pixels[middle + 3], 255);
  EXPECT_LE(decoded->pixels[middle], 60);
}

TEST(CleanSignaturePicture, only_a_side_above_1600_is_reduced) {
  struct Case {
    int width;
    int reduced_width;
  };
  for (const Case& c : {Case{1600, 1600}, Case{1601, 1600}, Case{3200, 1600}, Case{40, 40}}) {
    const RgbaImage image = scribble(c.width, 10, 0, c.width - 1, 0, 9);
    EXPECT_EQ(reduce_to_fit(image, 1600).width, c.reduced_width) << c.width;
  }
  // 1601 × 3 becomes 1600 × 3: the height keeps its share of the aspect, rounded.
  EXPECT_EQ(reduce_to_fit(scribble(1601, 3, 0, 0, 0, 0), 1600).height, 3);
}

TEST(CleanSignaturePicture, reduction_averages_each_source_pixel_into_one_target) {
  RgbaImage image{4, 1, {0, 0, 0, 255, 200, 200, 200, 255, 100, 100, 100, 255, 100, 100, 100, 255}};
  const RgbaImage reduced = reduce_to_fit(image, 2);
  ASSERT_EQ(reduced.width, 2);
  ASSERT_GE(reduced.pixels.size(), 5u);
  EXPECT_EQ(reduced.pixels[0], 100);
  EXPECT_EQ(reduced.pixels[4], 100);
}

TEST(CleanSignaturePicture, ink_threshold_and_alpha_follow_the_paper) {
  // Four pixels: the threshold is the fourth-smallest luminance (255) less 40.
  RgbaImage image{4, 1, {0, 0, 0, 255, 170, 170, 170, 255, 255, 255, 255, 255, 255, 255, 255, 255}};
  const auto ink = ink_of(image);
  ASSERT_TRUE(ink);
  // Both ink pixels and the 4-pixel margin are inside the picture: the crop is all of it.
  EXPECT_EQ(ink->width, 4);
  ASSERT_GE(ink->pixels.size(), 12u);
  EXPECT_EQ(ink->pixels[3], 255);   // luminance 0 with t = 215
  EXPECT_EQ(ink->pixels[7], 106);   // luminance 170: 510 × 45 ÷ 215
  EXPECT_EQ(ink->pixels[4], 60);    // the grey darkened
  EXPECT_EQ(ink->pixels[11], 0);    // paper
}

TEST(CleanSignaturePicture, a_see_through_background_counts_as_white) {
  // A dark pixel that is see-through is paper; only the opaque dark one is ink.
  RgbaImage image{12, 1, std::vector<std::uint8_t>(48, 0)};
  image.pixels[4 * 11 + 3] = 255;
  for (int i = 0; i < 11; ++i) image.pixels[4 * i + 3] = 10;
  const auto ink = ink_of(image);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->width, 5);  // x 7 to 11
  EXPECT_EQ(ink->pixels[4 * 4 + 3], 255);
  ASSERT_GE(ink->pixels.size(), 4u);
  EXPECT_EQ(ink->pixels[3], 0);
}

TEST(CleanSignaturePicture, failures_give_the_one_sentence) {
  RgbaImage white{30, 20, std::vector<std::uint8_t>(30 * 20 * 4, 255)};
  // A PNG whose header claims 60,000 × 60,000: refused from the header, nothing decoded.
  base::Bytes huge = as_png(scribble(2, 2, 0, 0, 0, 0));
  for (int at : {16, 20}) {
    huge[at] = 0, huge[at + 1] = 0, huge[at + 2] = 0xEA, huge[at + 3] = 0x60;
  }
  const std::vector<std::pair<const char*, base::Bytes>> cases = {
      {"empty", {}},
      {"not a picture", {'h', 'e', 'l', 'l', 'o'}},
      {"all white", as_png(white)},
      {"all white jpeg", testing::make_jpeg(white)},
      {"60000 x 60000", huge},
  };
  for (const auto& [name, bytes] : cases) {
    const auto cleaned = clean_signature_picture(bytes);
    ASSERT_FALSE(cleaned) << name;
    EXPECT_EQ(cleaned.error(), kSentence) << name;
  }
}

TEST(CleanSignaturePicture, an_ink_pixel_in_the_corner_crops_from_the_corner) {
  RgbaImage image = scribble(20, 20, 0, 0, 0, 0);
  const auto ink = ink_of(image);
  ASSERT_TRUE(ink);
  EXPECT_EQ(ink->width, 5);
  EXPECT_EQ(ink->height, 5);
  ASSERT_GE(ink->pixels.size(), 4u);
  EXPECT_EQ(ink->pixels[3], 255);
}

}  // namespace
}  // namespace pdfedit::signatures
