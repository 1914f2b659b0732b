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
#include "pdfedit/testing/mupdf_store.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/tests/helpers.hpp"

namespace {

using pdf::render::RenderJob;
using pdf::render::RgbaImage;

base::SharedBytes read_shared_file(const std::filesystem::path& path) {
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
    auto bytes = read_shared_file(pdfedit::testing::corpus_file(c.file));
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

// Page 24 of the corpus file draws pictures with soft masks: MuPDF keeps their decoded tiles past
// the document. After each forget nothing of the document is held: not its bytes, not its parse,
// not what the store kept of it; so a second open and close leaves no more behind than the first.
TEST(MupdfRender, forgetting_the_document_lets_go_of_its_bytes_and_what_the_store_kept) {
  pdf::render::MupdfPageRenderer renderer;
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE("open " + std::to_string(open + 1));
    auto bytes =
        read_shared_file(pdfedit::testing::corpus_file("pdflatex-geotopo_GeoTopo-komprimiert.pdf"));
    const std::weak_ptr<const base::ByteBuffer> watch = bytes;
    for (std::uint64_t page : {0, 23})
      ASSERT_TRUE(renderer.render(RenderJob{page, page + 1, bytes, 1.4f, 0}));
    bytes.reset();
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(renderer.context());
    EXPECT_GT(pdfedit::testing::stored_items(*renderer.context()), 0u);
    renderer.forget();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(pdfedit::testing::stored_items(*renderer.context()), 0u);
  }
}

// A one-page form (300 by 200 points) with the text field "Name" at [50 100 250 130] holding
// "Alice", written by pikepdf. `appearance` is the field's own drawing: none, blank, or the
// stale value "Bob" in the field's left half.
base::SharedBytes pikepdf_form(const std::string& appearance, bool need_appearances) {
  const char* program = R"(
import sys, pikepdf
from pikepdf import Name, Dictionary, Array, String
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 200))
page = pdf.pages[0]
helv = pdf.make_indirect(Dictionary(Type=Name.Font, Subtype=Name.Type1, BaseFont=Name.Helvetica,
                                    Encoding=Name.WinAnsiEncoding))
w = pdf.make_indirect(Dictionary(Type=Name.Annot, Subtype=Name.Widget, FT=Name.Tx, T=String("Name"),
    V=String("Alice"), Rect=Array([50, 100, 250, 130]), F=4, DA=String("/Helv 14 Tf 0 g"), P=page.obj))
drawings = {"blank": b"/Tx BMC EMC",
            "stale": b"/Tx BMC BT /Helv 14 Tf 0 g 2 9 Td (Bob) Tj ET EMC"}
if sys.argv[2] in drawings:
    w.AP = Dictionary(N=pdf.make_stream(drawings[sys.argv[2]], Type=Name.XObject,
        Subtype=Name.Form, BBox=Array([0, 0, 200, 30]),
        Resources=Dictionary(Font=Dictionary(Helv=helv))))
page.obj.Annots = Array([w])
pdf.Root.AcroForm = Dictionary(Fields=Array([w]), NeedAppearances=sys.argv[3] == "yes",
    DA=String("/Helv 0 Tf 0 g"), DR=Dictionary(Font=Dictionary(Helv=helv)))
pdf.save(sys.argv[4])
)";
  platform::tests::TempDir dir;
  const auto out = dir.path() / "form.pdf";
  auto run = pdfedit::testing::run_tool_on({}, {"/usr/bin/python3", "-c", program, "{}", appearance,
                                                need_appearances ? "yes" : "no", out.string()});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return read_shared_file(out);
}

// The darkest grey inside pixels [x0, x1) x [y0, y1) of a drawn page.
int darkest(const RgbaImage& image, int x0, int y0, int x1, int y1) {
  int least = 255;
  for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
      const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
      least = std::min(least, (p[0] + p[1] + p[2]) / 3);
    }
  return least;
}

// A form that leaves the drawing of its values to the reader shows them as other readers do,
// before anyone clicks a field; a form that does not keeps the drawings it holds.
TEST(MupdfRender, values_of_forms_that_leave_their_drawing_to_the_reader_are_shown) {
  struct Case {
    const char* appearance;
    bool need_appearances;
    bool alice_shown;  // dark pixels past where "Bob" ends, which only "Alice" reaches
  };
  const Case cases[] = {
      {"none", true, true},  {"blank", true, true},   {"stale", true, true},
      {"none", false, true}, {"blank", false, false}, {"stale", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.appearance) + (c.need_appearances ? " needing" : " own"));
    auto bytes = pikepdf_form(c.appearance, c.need_appearances);
    ASSERT_TRUE(bytes && !bytes->empty());
    const base::SharedBytes before = base::share(bytes->copy());
    pdf::render::MupdfPageRenderer renderer;
    auto page = renderer.render(RenderJob{0, 1, bytes, 1.0f, 0});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->height, 200);
    // At 14 points "Alice" ends about 82 points in, "Bob" about 77; pixels 72 to 98 down are the
    // field.
    EXPECT_EQ(darkest(*page, 79, 72, 83, 98) < 100, c.alice_shown);
    EXPECT_EQ(*bytes, *before) << "the file itself is left as it was";
  }
}

// The corpus form made by an office suite keeps "Alice" in First Name under a blank drawing.
TEST(MupdfRender, the_office_form_shows_its_first_name_value) {
  auto bytes =
      read_shared_file(pdfedit::testing::corpus_file("libreoffice-form_libreoffice-form.pdf"));
  pdf::render::MupdfPageRenderer renderer;
  auto ours = renderer.render(RenderJob{0, 1, bytes, 1.0f, 0});
  ASSERT_TRUE(ours);
  // The field's box runs from x 119.5 to 203.9 and y 123.7 to 131.5 down the page at 72 dpi.
  EXPECT_LT(darkest(*ours, 122, 125, 140, 130), 160);
}

}  // namespace
