/*
 * Places the same two-coloured picture on a page in several file formats, saves, and checks that
 * it looks right outside this program. One test draws the saved page with two independent
 * renderers and samples a point in each half. The other opens the saved file with qpdf and checks
 * the colour space and decode array that a CMYK JPEG depends on.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Left half red, right half blue: a swap of channels or an inverted ink shows at once.
RgbaImage red_then_blue(int width, int height) {
  // Every byte starts at 255 and the loop writes only the three colours, so alpha stays opaque.
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t(y) * width + x) * 4];
      const bool left = x < width / 2;
      p[0] = left ? 255 : 0;
      p[1] = 0;
      p[2] = left ? 0 : 255;
    }
  return image;
}

// Which of red, green and blue clearly leads, or '?' (grey, black, white, or a mix).
char leading_channel(const std::array<int, 3>& c) {
  const char names[] = {'r', 'g', 'b'};
  // A lead of more than 60 over both others leaves room for each renderer's own CMYK conversion,
  // yet rejects mixes: (200, 150, 40) gives '?' because 200 is not above 150 + 60.
  for (int i = 0; i < 3; ++i)
    if (c[i] > 110 && c[i] > c[(i + 1) % 3] + 60 && c[i] > c[(i + 2) % 3] + 60) return names[i];
  return '?';
}

TEST(SavedPictures, keep_their_colours_in_other_readers) {
  const RgbaImage picture = red_then_blue(40, 20);
  struct Case {
    const char* name;
    base::Bytes bytes;
    bool jpeg;
  };
  const Case cases[] = {
      {"PNG", testing::make_png(picture), false},
      {"BMP", testing::make_bmp(picture), false},
      {"WebP", testing::make_webp(picture), false},
      {"RGB JPEG", testing::make_jpeg(picture), true},
      {"Adobe CMYK JPEG", testing::make_adobe_cmyk_jpeg(picture), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageData data{base::share(c.bytes), c.jpeg, 40, 20};
    // 160 by 80 points, its lower left corner at (100, 100).
    const Mark mark{1, 1, 100, 100, Image{160, 80, data}};
    auto saved = save_edited_pdf(base::share(testing::build_pdf({testing::TestPage{}})),
                                 testing::pages_in_order(1), {mark}, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
    // Two renderers, so that a file which only one of them happens to read as meant still fails.
    for (auto renderer : {testing::Renderer::Mutool, testing::Renderer::Poppler}) {
      const auto page = testing::draw_page(*saved, 1, renderer);
      ASSERT_TRUE(page);
      // The picture spans x 100 to 260 and its colours meet at 180, so 140 and 220 are the middles
      // of the halves, 40 points clear of any edge that smoothing could blur.
      const auto left = page->at(140, 140), right = page->at(220, 140);
      EXPECT_EQ(leading_channel(left), 'r') << left[0] << " " << left[1] << " " << left[2];
      EXPECT_EQ(leading_channel(right), 'b') << right[0] << " " << right[1] << " " << right[2];
      // Outside the picture the page stays white.
      EXPECT_TRUE(testing::near_colour(page->at(300, 140), {255, 255, 255}));
    }
  }
}

TEST(SavedPictures, an_adobe_cmyk_jpeg_is_read_with_its_inverted_decode) {
  ImageData data{base::share(testing::make_adobe_cmyk_jpeg(red_then_blue(8, 8))), true, 8, 8};
  auto saved =
      save_edited_pdf(base::share(testing::build_pdf({testing::TestPage{}})),
                      testing::pages_in_order(1), {{1, 1, 100, 100, Image{40, 40, data}}}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto pdf = testing::parse_test_pdf(*saved);
  ASSERT_TRUE(pdf);
  int images = 0;
  // Walks every object in the file, not the page's resources; the count at the end keeps the test
  // from passing when no image was stored.
  for (auto& object : pdf->getAllObjects()) {
    if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
      continue;
    ++images;
    EXPECT_EQ(object.getDict().getKey("/ColorSpace").getName(), "/DeviceCMYK");
    // A pair of 1 0 for each of the four inks turns the samples round, so a stored 255 means no
    // ink.
    EXPECT_EQ(object.getDict().getKey("/Decode").unparse(), "[ 1 0 1 0 1 0 1 0 ]");
  }
  EXPECT_EQ(images, 1);
}

}  // namespace
}  // namespace pdfedit
