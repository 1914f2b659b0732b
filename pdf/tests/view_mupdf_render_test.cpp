#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "pdf/render/mupdf_renderer.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/tests/helpers.hpp"

namespace {

using pdf::render::RenderJob;
using pdf::render::RgbaImage;

base::SharedBytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
}

// `mutool draw` of one page (1-based) at a resolution and a rotation in degrees, as opaque RGBA.
std::optional<RgbaImage> mutool_draw(const base::Bytes& pdf, int page, int dpi, int degrees) {
  auto drawn =
      pdfedit::testing::draw_page(pdf, page, pdfedit::testing::Renderer::Mutool, dpi, degrees);
  if (!drawn) return std::nullopt;
  RgbaImage image{drawn->width, drawn->height, {}};
  image.pixels.reserve(drawn->rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < drawn->rgb.size(); i += 3)
    image.pixels.insert(image.pixels.end(),
                        {drawn->rgb[i], drawn->rgb[i + 1], drawn->rgb[i + 2], 255});
  return image;
}

double mean_difference(const RgbaImage& a, const RgbaImage& b) {
  double total = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    total += std::abs(static_cast<int>(a.pixels[i]) - static_cast<int>(b.pixels[i]));
  return total / static_cast<double>(a.pixels.size());
}

TEST(MupdfRender, matches_mutool_at_zoom_two_and_turned_a_quarter) {
  struct Case {
    const char* file;
    std::uint64_t page;
    std::uint8_t rotation;
  };
  const Case cases[] = {
      {"pdflatex-geotopo_GeoTopo-komprimiert.pdf", 0, 0},
      {"pdflatex-geotopo_GeoTopo-komprimiert.pdf", 4, 1},
      {"arabic_habibi-rotated.pdf", 0, 0},
      {"cmyk-image_cmyk-image.pdf", 0, 3},
  };
  pdf::render::MupdfPageRenderer renderer;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page + 1));
    auto bytes = read_file(pdfedit::testing::corpus_file(c.file));
    auto ours = renderer.render(RenderJob{c.page, 1, bytes, 2.0f, c.rotation});
    ASSERT_TRUE(ours);
    auto theirs = mutool_draw(bytes->copy(), static_cast<int>(c.page) + 1, 144, 90 * c.rotation);
    ASSERT_TRUE(theirs);
    ASSERT_EQ(ours->width, theirs->width);
    ASSERT_EQ(ours->height, theirs->height);
    EXPECT_LT(mean_difference(*ours, *theirs), 1.0);
  }
}

TEST(MupdfRender, pages_it_cannot_draw_whole_give_no_picture) {
  auto good = pdfedit::testing::build_shared_pdf(pdfedit::testing::numbered_pages(2));
  // A page whose content paints an image that is not there: MuPDF reports an error and would
  // give a picture without it.
  auto broken_pdf = pdfedit::testing::parse_test_pdf(*good);
  ASSERT_TRUE(broken_pdf);
  auto page = QPDFPageDocumentHelper(*broken_pdf).getAllPages().at(1).getObjectHandle();
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(broken_pdf.get(),
                                                           "0 0 1 rg 10 10 50 50 re f /Gone Do"));
  auto broken = base::share(pdfedit::testing::write_test_pdf(*broken_pdf));

  pdf::render::MupdfPageRenderer renderer;
  EXPECT_TRUE(renderer.render(RenderJob{0, 1, good, 1.0f, 0}));
  EXPECT_FALSE(renderer.render(RenderJob{2, 3, good, 1.0f, 0})) << "past the last page";
  EXPECT_FALSE(
      renderer.render(RenderJob{0, 1, base::share(std::string_view("not a pdf")), 1.0f, 0}));
  EXPECT_TRUE(renderer.render(RenderJob{0, 1, broken, 1.0f, 0}));
  EXPECT_FALSE(renderer.render(RenderJob{1, 2, broken, 1.0f, 0})) << "drawn only in part";
  renderer.forget();
  EXPECT_TRUE(renderer.render(RenderJob{1, 2, good, 1.0f, 0}));
}

}  // namespace
