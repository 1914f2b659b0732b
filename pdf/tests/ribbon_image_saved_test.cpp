/*
 * Follows a picture from the Insert tab's Image button to the saved PDF. For each file the test
 * writes it to a temporary folder, queues its path as the dialog's answer, clicks the button and
 * inspects the placement that is then pending. A click on the page turns that placement into a
 * mark, and the saved bytes are read back through pdfimages. The order is fixed: the answer must
 * be queued before the button asks for it, and the page clicked before the save.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/files.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using platform::testing::DialogAnswer;

// A picture with some detail, so that a re-encoding would show.
pdfedit::RgbaImage stripes(int width, int height) {
  pdfedit::RgbaImage image{width, height,
                           std::vector<std::uint8_t>(std::size_t(width) * height * 4, 255)};
  // Every third column takes red and green from its position and the rest stay white: the pixel at
  // x 3, y 2 becomes 15, 14, 255, 255. At 40 by 30 the largest values are 195 and 203, so nothing
  // wraps.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 3) {
      std::uint8_t* p = &image.pixels[(std::size_t(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 5);
      p[1] = static_cast<std::uint8_t>(y * 7);
    }
  return image;
}

// One "image" row of `pdfimages -list`: its width, height and encoding.
struct ListedImage {
  int width = 0;
  int height = 0;
  std::string encoding;
};

std::vector<ListedImage> listed_images(const base::Bytes& pdf) {
  std::vector<ListedImage> out;
  std::istringstream lines(pdfedit::testing::read_with(pdf, {"pdfimages", "-list", "{}"}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string page, number, type, colour, components, bits;
    ListedImage image;
    // The header fails at the width, which is a word there, and the dashed rule has no second
    // field. Requiring the type "image" also passes over soft masks, so a picture with
    // transparency counts once.
    if (!(fields >> page >> number >> type >> image.width >> image.height >> colour >> components >>
          bits >> image.encoding) ||
        type != "image")
      continue;
    out.push_back(image);
  }
  return out;
}

TEST(ImageButton, a_chosen_picture_is_placed_as_it_came_and_saved_at_its_pixel_size) {
  struct Case {
    const char* file;
    base::Bytes bytes;
    bool kept;  // embedded byte for byte, or converted to PNG
    std::uint32_t width, height;
    // The encoding as pdfimages names it: "jpeg" for JPEG data, "image" for plain samples.
    const char* encoding;
  };
  const Case cases[] = {
      {"photo.jpg", pdfedit::testing::make_jpeg(stripes(40, 30)), true, 40, 30, "jpeg"},
      {"logo.png", pdfedit::testing::make_png(30, 20, 128), true, 30, 20, "image"},
      {"sticker.webp", pdfedit::testing::make_webp(stripes(25, 15)), false, 25, 15, "image"},
  };
  const platform::tests::TempDir temp_dir("image-button");
  const fs::path& folder = temp_dir.path();
  platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", (folder / "config").native());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The result is true on failure, hence the negated check.
    ASSERT_FALSE(platform::write_file_atomically(folder / c.file, c.bytes));
    ribbon_testing::RibbonFrame frame;
    frame.app.view.zoom = 0.6f;
    frame.show(pdf::state::RibbonTab::Insert);
    frame.dialogs.queue(DialogAnswer::path(folder / c.file));
    frame.click("Image");
    ASSERT_TRUE(frame.app.per_document.pending_placement);
    const auto& image =
        std::get<pdf::state::placement::Picture>(*frame.app.per_document.pending_placement).image;
    EXPECT_EQ(image.pixel_width, c.width);
    EXPECT_EQ(image.pixel_height, c.height);
    if (c.kept) {
      EXPECT_EQ(*image.bytes, c.bytes);
    } else {
      // The length is checked first because the next check copies four bytes.
      ASSERT_GE(image.bytes->size(), 4u);
      EXPECT_EQ(base::Bytes(image.bytes->begin(), image.bytes->begin() + 4),
                (base::Bytes{0x89, 'P', 'N', 'G'}));
      const auto png = pdfedit::save::decode_picture(*image.bytes);
      ASSERT_TRUE(png);
      EXPECT_EQ(png->width, int(c.width));
      EXPECT_EQ(png->height, int(c.height));
    }

    frame.harness.click_at(frame.on_page(0, {200, 500}));
    frame.harness.run_frames(1);
    std::size_t pictures = 0;
    for (const pdfedit::Mark& mark : frame.app.document->marks)
      pictures += std::holds_alternative<pdfedit::Image>(mark.kind);
    // One click must leave exactly one picture.
    ASSERT_EQ(pictures, 1u);

    const base::Bytes saved = frame.save_to(folder / "Pictured.pdf");
    // save_to gives empty bytes when the file cannot be read back.
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(pdfedit::testing::qpdf_check(saved).exit_code, 0);
    const auto listed = listed_images(saved);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].width, int(c.width));
    EXPECT_EQ(listed[0].height, int(c.height));
    EXPECT_EQ(listed[0].encoding, c.encoding);
  }
}

}  // namespace
