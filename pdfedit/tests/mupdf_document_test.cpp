#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/glyph_metrics.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/mupdf_store.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

#include <optional>
#include <qpdf/QPDF.hh>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit::mupdf {
namespace {

using testing::TestPage;

base::Result<Rendering> render_first_page(const base::SharedBytes& bytes) {
  TRY_ASSIGN(auto context, Context::create());
  TRY_ASSIGN(auto doc, Document::open(context, bytes));
  return doc.render_page(0, {.scale = 1.5f});
}

// MuPDF's store compares keys while it holds its allocation lock, and a comparison may
// allocate: the thread takes that lock again while it holds it, and must not wait for itself.
TEST(MupdfDocument, a_thread_holding_the_allocation_lock_may_allocate) {
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  fz_context* ctx = context->get();
  std::optional<bool> done;
  std::thread worker([&] {
    auto own = Context::create();
    fz_context* c = own->get();
    // The lock as MuPDF's store takes it (fz_lock, without its debug build's checks).
    c->locks.lock(c->locks.user, FZ_LOCK_ALLOC);
    void* block = fz_malloc_no_throw(c, 64);
    c->locks.unlock(c->locks.user, FZ_LOCK_ALLOC);
    done = block != nullptr;
    fz_free(c, block);
  });
  worker.join();
  EXPECT_EQ(done, true);
  // And the lock is free again for another thread's context.
  ctx->locks.lock(ctx->locks.user, FZ_LOCK_ALLOC);
  ctx->locks.unlock(ctx->locks.user, FZ_LOCK_ALLOC);
}

TEST(MupdfDocument, two_threads_render_the_same_page_identically) {
  std::vector<TestPage> pages(1);
  pages[0].text = "Hello from both threads";
  auto bytes = testing::build_shared_pdf(pages);
  std::optional<base::Result<Rendering>> a, b;
  std::thread first([&] { a = render_first_page(bytes); });
  std::thread second([&] { b = render_first_page(bytes); });
  first.join();
  second.join();
  ASSERT_TRUE(a->ok()) << a->error();
  ASSERT_TRUE(b->ok()) << b->error();
  EXPECT_EQ((*a)->image.width, 918);
  EXPECT_EQ((*a)->image.height, 1188);
  EXPECT_TRUE((*a)->diagnostics.clean());
  EXPECT_EQ((*a)->image.pixels, (*b)->image.pixels);
  // Text was drawn: some pixel is not the white background.
  bool inked = false;
  for (std::size_t i = 0; i < (*a)->image.pixels.size() && !inked; i += 4)
    inked = (*a)->image.pixels[i] < 128;
  EXPECT_TRUE(inked);
}

// Runs `work(i, ctx)` for i below kThreads, each on a thread with a context of its own, all set
// off at once: they spin until every one is there, since woken one by one from a wait the first
// would be done before the last set off. MuPDF's errors in `work` are dropped.
constexpr int kThreads = 8;
void run_together(const std::function<void(int, fz_context*)>& work) {
  std::atomic<int> arrived{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      auto context = Context::create();
      arrived.fetch_add(1);
      while (arrived.load() < kThreads) std::this_thread::yield();
      if (!context) return;
      fz_context* ctx = context->get();
      fz_try(ctx) { work(i, ctx); }
      fz_catch(ctx) {}
    });
  for (auto& thread : threads) thread.join();
}

// Threads that meet a standard font at the same moment, each in a context of its own, are given
// the one font MuPDF keeps for the process; a second copy made in the race would never be freed.
// A copy lost to the race is never freed, which the leak check reports at exit; the copies the
// threads were given tell the same at once.
TEST(MupdfDocument, threads_meeting_a_cached_font_at_once_share_one_copy) {
  struct Case {
    const char* what;
    fz_font* (*load)(fz_context*);  // a reference of the caller's own, dropped by the test
  };
  const Case cases[] = {
      {"Helvetica", [](fz_context* ctx) { return fz_new_base14_font(ctx, "Helvetica"); }},
      {"ZapfDingbats", [](fz_context* ctx) { return fz_new_base14_font(ctx, "ZapfDingbats"); }},
      {"a CJK font", [](fz_context* ctx) { return fz_new_cjk_font(ctx, FZ_ADOBE_JAPAN); }},
      {"the fallback for Hebrew",
       [](fz_context* ctx) {
         fz_font* base = fz_new_base14_font(ctx, "Helvetica");
         fz_font* found = nullptr;
         fz_try(ctx) { fz_encode_character_with_fallback(ctx, base, 0x05D0, 0, 0, &found); }
         fz_always(ctx) { fz_drop_font(ctx, base); }
         fz_catch(ctx) { fz_rethrow(ctx); }
         return fz_keep_font(ctx, found);
       }},
  };
  for (const Case& c : cases) {
    std::vector<fz_font*> fonts(kThreads, nullptr);
    run_together([&](int i, fz_context* ctx) {
      fonts[i] = c.load(ctx);
      // The pointer is compared only: the cache keeps the font alive after this drop.
      fz_drop_font(ctx, fonts[i]);
    });
    ASSERT_NE(fonts[0], nullptr) << c.what;
    for (fz_font* font : fonts) EXPECT_EQ(font, fonts[0]) << c.what;
  }
}

// A font is shared by the threads of other documents: a standard font always (MuPDF makes form
// fields' appearances with its Helvetica as a page loads), and a font read from a file whenever
// MuPDF's store finds it equal to theirs. Its glyph boxes and the glyphs of its
// characters are kept in blocks made at first use. Threads that meet one font at once must make
// each block once: in the race a thread reads a block another has not yet filled, and a block
// made twice loses one for good, which the leak check reports at exit.
TEST(MupdfDocument, threads_using_one_font_at_once_fill_its_tables_once) {
  struct Case {
    const char* what;
    int (*use)(fz_context*, fz_font*);  // what a thread makes of the font, the same each time
  };
  const Case cases[] = {
      {"glyph boxes",
       [](fz_context* ctx, fz_font* font) {
         int sum = 0;
         for (int gid = 0; gid < 1024; ++gid)
           sum += static_cast<int>(fz_bound_glyph(ctx, font, gid, fz_identity).x1);
         return sum;
       }},
      {"glyphs of characters",
       [](fz_context* ctx, fz_font* font) {
         int sum = 0;
         for (int ucs = 0; ucs < 0x10000; ucs += 7) sum += fz_encode_character(ctx, font, ucs);
         return sum;
       }},
  };
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  fz_context* ctx = context->get();
  int size = 0;
  const unsigned char* data = fz_lookup_base14_font(ctx, "Times-Roman", &size);
  ASSERT_NE(data, nullptr);
  for (const Case& c : cases) {
    fz_font* alone = fz_new_font_from_memory(ctx, "Alone", data, size, 0, 1);
    const int expected = c.use(ctx, alone);
    fz_drop_font(ctx, alone);
    for (int round = 0; round < 20; ++round) {
      fz_font* font = fz_new_font_from_memory(ctx, "Shared", data, size, 0, 1);
      std::vector<int> made(kThreads, -1);
      run_together([&](int i, fz_context* own) { made[i] = c.use(own, font); });
      fz_drop_font(ctx, font);
      for (int value : made) ASSERT_EQ(value, expected) << c.what << ", round " << round;
    }
  }
}

// While metrics are kept, the interpreter is told of a glyph what MuPDF itself says, however
// the text is turned and however often it asks, and MuPDF answers for itself again after.
TEST(MupdfDocument, kept_glyph_metrics_are_mupdfs_own) {
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  fz_context* ctx = context->get();
  int size = 0;
  const unsigned char* data = fz_lookup_base14_font(ctx, "Times-Italic", &size);
  ASSERT_NE(data, nullptr);
  fz_font* font = fz_new_font_from_memory(ctx, "Italic", data, size, 0, 1);
  const struct {
    const char* what;
    fz_matrix trm;
  } placings[] = {
      {"upright", fz_make_matrix(12, 0, 0, 12, 100, 700)},
      {"mirrored and flipped", fz_make_matrix(-12, 0, 0, -12, 100, 700)},
      {"turned a quarter", fz_make_matrix(0, 12, -12, 0, 300, 200)},
      {"sheared", fz_make_matrix(12, 0, 3, 12, 50, 50)},
  };
  auto same = [](fz_rect a, fz_rect b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
  };
  // A tall letter, one below the baseline, italic ones leaning past their advance, and a space,
  // which has no outline.
  for (int letter : {'A', 'g', 'f', 'Q', ' '}) {
    const int gid = fz_encode_character(ctx, font, letter);
    std::vector<fz_rect> own;
    for (const auto& placing : placings) own.push_back(fz_bound_glyph(ctx, font, gid, placing.trm));
    const float advance = fz_advance_glyph(ctx, font, gid, 0);
    {
      const KeepGlyphMetrics reading;
      for (int again = 0; again < 2; ++again) {
        for (std::size_t i = 0; i < own.size(); ++i) {
          SCOPED_TRACE(std::string(placings[i].what) + ", '" + static_cast<char>(letter) + "'");
          EXPECT_TRUE(same(fz_bound_glyph(ctx, font, gid, placings[i].trm), own[i]));
        }
        EXPECT_EQ(fz_advance_glyph(ctx, font, gid, 0), advance);
      }
    }
    for (std::size_t i = 0; i < own.size(); ++i)
      EXPECT_TRUE(same(fz_bound_glyph(ctx, font, gid, placings[i].trm), own[i]));
  }
  fz_drop_font(ctx, font);
}

TEST(MupdfDocument, document_outlives_callers_handle_on_its_bytes) {
  auto bytes = testing::build_shared_pdf(testing::numbered_pages(3));
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  std::weak_ptr<const base::ByteBuffer> watch = bytes;
  auto doc = Document::open(*context, std::move(bytes));
  ASSERT_TRUE(doc.ok()) << doc.error();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(doc->page_count(), 3);
  EXPECT_TRUE(doc->render_page(2, {}).ok());
  { auto gone = std::move(doc).value(); }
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
      EXPECT_GT(testing::stored_items(*context), 0u);
    }
    empty_store(*context);
    EXPECT_EQ(testing::stored_items(*context), 0u) << "after open " << open + 1;
  }
}

TEST(MupdfDocument, page_bounds_and_rotation) {
  std::vector<TestPage> pages(2);
  for (auto& page : pages) page.width = 300, page.height = 400;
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
  EXPECT_FALSE(doc->page_bounds(2).ok());
  EXPECT_FALSE(doc->render_page(-1, {}).ok());
}

TEST(MupdfDocument, bad_bytes_fail_as_values) {
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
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
  page.getKey("/Contents")
      .replaceStreamData("BT /Missing 12 Tf (x) Tj ET BI /W 4 /H ID xx EI",
                         QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  auto bytes = base::share(testing::write_test_pdf(*pdf));
  auto context = Context::create();
  ASSERT_TRUE(context.ok());
  auto doc = Document::open(*context, bytes);
  ASSERT_TRUE(doc.ok());
  for (int round = 0; round < 2; ++round) {
    auto image = doc->render_page(0, {});
    ASSERT_TRUE(image.ok());
    EXPECT_FALSE(image->diagnostics.clean()) << "round " << round;
  }
}

}  // namespace
}  // namespace pdfedit::mupdf
