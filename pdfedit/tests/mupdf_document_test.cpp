/*
 * Opens small built PDFs and one corpus file with MuPDF and checks what drawing them gives, who
 * owns the bytes, and how failures come back. The steps are the same throughout: create a context,
 * open a document on shared bytes with it, then ask for bounds or pictures by page index from 0.
 * Failures arrive as results to test with ok(), and content damage as diagnostics beside a picture
 * that was still made. Two tests depend on when the document is destroyed, so their inner scopes
 * matter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/mupdf_store.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

#include <optional>
#include <qpdf/QPDF.hh>

namespace pdfedit::mupdf {
namespace {

using testing::TestPage;

// Each call builds its own context and document, so two threads calling it share nothing but the
// bytes. A MuPDF context must not be used by two threads at once. TRY_ASSIGN hands an error from
// either step back to the caller.
base::Result<Rendering> render_first_page(const base::SharedBytes& bytes) {
  TRY_ASSIGN(auto context, Context::create());
  TRY_ASSIGN(auto doc, Document::open(context, bytes));
  return doc.render_page(0, {.scale = 1.5f});
}

TEST(MupdfDocument, two_threads_render_the_same_page_identically) {
  std::vector<TestPage> pages(1);
  ASSERT_GE(pages.size(), 1u);
  pages[0].text = "Hello from both threads";
  auto bytes = testing::build_shared_pdf(pages);
  // Each thread fills its own slot, so no lock is needed; the slots are read only after both
  // joins.
  std::optional<base::Result<Rendering>> a, b;
  std::thread first([&] { a = render_first_page(bytes); });
  std::thread second([&] { b = render_first_page(bytes); });
  first.join();
  second.join();
  ASSERT_TRUE(a->ok()) << a->error();
  ASSERT_TRUE(b->ok()) << b->error();
  // The page is 612 by 792 points, and 1.5 times that is 918 by 1188 pixels.
  EXPECT_EQ((*a)->image.width, 918);
  EXPECT_EQ((*a)->image.height, 1188);
  EXPECT_TRUE((*a)->diagnostics.clean());
  EXPECT_EQ((*a)->image.pixels, (*b)->image.pixels);
  // Text was drawn: some pixel is not the white background.
  bool inked = false;
  // Two blank pictures would also be equal, so this looks for ink. It steps four bytes at a time,
  // reading the first byte of each pixel, and ends at the first dark one.
  for (std::size_t i = 0; i < (*a)->image.pixels.size() && !inked; i += 4)
    inked = (*a)->image.pixels[i] < 128;
  EXPECT_TRUE(inked);
}

TEST(MupdfDocument, document_outlives_callers_handle_on_its_bytes) {
  auto bytes = testing::build_shared_pdf(testing::numbered_pages(3));
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  // A weak pointer sees whether the bytes are alive without keeping them so. The move below then
  // leaves the document as their owner.
  std::weak_ptr<const base::ByteBuffer> watch = bytes;
  auto doc = Document::open(*context, std::move(bytes));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(doc->page_count(), 3);
  EXPECT_TRUE(doc->render_page(2, {}).ok());
  { auto gone = std::move(doc).value(); }
  // The context is still alive here, so this also shows that it does not hold on to the bytes.
  EXPECT_TRUE(watch.expired());
}

// Page 24 of the corpus file draws pictures with soft masks, whose decoded tiles MuPDF keeps in
// its store past the document; each open of the same bytes leaves a new set.
TEST(MupdfDocument, emptying_the_store_leaves_nothing_of_documents_drawn_and_dropped) {
  std::ifstream in(testing::corpus_file("pdflatex-geotopo_GeoTopo-komprimiert.pdf"),
                   std::ios::binary);
  const base::SharedBytes bytes = base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  for (int open = 0; open < 2; ++open) {
    {
      auto doc = Document::open(*context, bytes);
      ASSERT_TRUE(doc.ok()) << doc.error();
      ASSERT_TRUE(doc->render_page(23, {}).ok());
      // Without this, a store that was never filled would pass the check for zero below.
      EXPECT_GT(testing::stored_items(*context), 0u);
    }
    // Must follow the end of the inner scope: the document is destroyed by then and holds none of
    // its stored items in use.
    empty_store(*context);
    EXPECT_EQ(testing::stored_items(*context), 0u) << "after open " << open + 1;
  }
}

TEST(MupdfDocument, page_bounds_and_rotation) {
  std::vector<TestPage> pages(2);
  for (auto& page : pages) page.width = 300, page.height = 400;
  ASSERT_GE(pages.size(), 2u);
  // The page's own rotation is part of its bounds, so the 300 by 400 page reports a width of 400.
  // The turn asked for while drawing swaps the sides of the unrotated page in the same way.
  pages[1].rotate = 90;
  auto bytes = testing::build_shared_pdf(pages);
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  auto doc = Document::open(*context, bytes);
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(doc->page_bounds(0)->width(), 300);
  EXPECT_EQ(doc->page_bounds(1)->width(), 400);
  auto turned = doc->render_page(0, {.scale = 1.0f, .quarter_turns = 1});
  ASSERT_TRUE(turned.ok());
  EXPECT_EQ(turned->image.width, 400);
  EXPECT_EQ(turned->image.height, 300);
  // Index 2 is one past the last of two pages; it and a negative index give an error.
  EXPECT_FALSE(doc->page_bounds(2).ok());
  EXPECT_FALSE(doc->render_page(-1, {}).ok());
}

TEST(MupdfDocument, bad_bytes_fail_as_values) {
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  // Wrong bytes, no bytes and a handle that holds nothing all give the same sentence.
  for (const auto& bytes :
       {base::share(std::string_view("not a pdf at all")), base::share(""), base::SharedBytes{}}) {
    auto doc = Document::open(*context, bytes);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), "The file is damaged or is not a PDF.");
  }
}

TEST(MupdfDocument, damaged_content_is_reported_while_rendering) {
  std::vector<TestPage> pages(1);
  auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  ASSERT_TRUE(pdf);
  // An unknown font resource and a broken inline image: MuPDF draws what it can and warns.
  auto page = pdf->getAllPages().at(0);
  // The null filter and parameters mark the new content as uncompressed, so it is read as written.
  page.getKey("/Contents")
      .replaceStreamData("BT /Missing 12 Tf (x) Tj ET BI /W 4 /H ID xx EI",
                         QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  auto bytes = base::share(testing::write_test_pdf(*pdf));
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  auto doc = Document::open(*context, bytes);
  ASSERT_TRUE(doc.ok());
  // The second round draws from the same open document, where the damage must be reported again
  // and not only the first time.
  for (int round = 0; round < 2; ++round) {
    auto image = doc->render_page(0, {});
    ASSERT_TRUE(image.ok());
    EXPECT_FALSE(image->diagnostics.clean()) << "round " << round;
  }
}

}  // namespace
}  // namespace pdfedit::mupdf
