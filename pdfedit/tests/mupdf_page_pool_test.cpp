// The pool of page workers: Find's first reading, copying all text and drawing every page run
// over all pages on several workers, each with its own context and document, and must give
// what one worker gives, in page order, on real files and on damaged and empty ones.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/mupdf/page_pool.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/text/page_lines.hpp"

namespace pdfedit {
namespace {

using testing::read_corpus;

// Uses a context of its own, and gives -1 both when that fails and when the file does not open, so
// callers need just one check for a positive count.
int page_count(const base::SharedBytes& bytes) {
  auto context = mupdf::Context::create();
  if (!context) return -1;
  auto document = mupdf::Document::open(*context, bytes);
  return document ? document->page_count() : -1;
}

// The two vectors run in parallel: `texts[i]` belongs to `pages[i]`, in the order the pages were
// handed on.
struct Read {
  std::vector<std::uint64_t> pages;
  std::vector<std::string> texts;  // each page's lines with their places
};

// Flattens each page to a string so that runs with different numbers of workers compare with ==. A
// line becomes its text, an @, then the x,y of each span cut to whole numbers: a span at 72.9,
// 700.2 adds "72,700 ".
Read read_lines(const base::SharedBytes& bytes, const std::vector<std::uint64_t>& pages,
                std::size_t workers) {
  Read read;
  text::PageLinesReading reading;
  reading.bytes = bytes;
  reading.pages = pages;
  reading.workers = workers;
  // Appends without a lock, so it relies on pages being delivered one at a time. Returning true
  // asks for the next page.
  reading.deliver = [&](text::PageLines&& page) {
    std::string shown;
    for (const auto& line : page.lines) {
      shown += text::line_text(line) + "@";
      for (const auto& span : line)
        shown += std::to_string(static_cast<int>(span.x)) + "," +
                 std::to_string(static_cast<int>(span.y)) + " ";
      shown += "\n";
    }
    read.pages.push_back(page.page);
    read.texts.push_back(std::move(shown));
    return true;
  };
  // The reader returns how many pages it handed on, which must be as many as were asked for,
  // repeats included.
  EXPECT_EQ(text::read_page_lines(reading), pages.size());
  return read;
}

// Folds a picture into one number, so whole runs compare without keeping their pixels. Byte order
// counts, and the unsigned multiplication wraps around by definition.
std::size_t fnv(const std::vector<std::uint8_t>& data) {
  std::size_t hash = 1469598103934665603u;
  for (std::uint8_t byte : data) hash = (hash ^ byte) * 1099511628211u;
  return hash;
}

// Gives one hash per asked page, in delivery order.
std::vector<std::size_t> draw_all(const base::SharedBytes& bytes,
                                  const std::vector<std::uint64_t>& pages, std::size_t workers) {
  std::vector<std::size_t> drawn;
  mupdf::PagesInOrder<std::size_t> run;
  run.bytes = bytes;
  run.pages = pages;
  run.workers = workers;
  // Called to make a worker's function; that function captures nothing, so workers share no state
  // through it and draw from the document they are handed.
  run.make_worker = [] {
    return [](const mupdf::Document& document, std::uint64_t page) -> std::size_t {
      auto picture = document.render_page(static_cast<int>(page), {.scale = 0.4f});
      // A page that fails to draw gives 0 and still counts as delivered, so a failure keeps its
      // place in the list.
      return picture ? fnv(picture->image.pixels) : 0;
    };
  };
  run.deliver = [&](std::uint64_t, std::size_t&& hash) {
    drawn.push_back(hash);
    return true;
  };
  EXPECT_EQ(mupdf::run_pages_in_order(run), pages.size());
  return drawn;
}

struct Case {
  std::string name;
  base::SharedBytes bytes;
};

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const char* name : {"pdflatex-geotopo_GeoTopo-komprimiert.pdf", "arabic_habibi-rotated.pdf",
                           "latex-multicolumn_multicolumn.pdf"})
    all.push_back({name, read_corpus(name)});
  // Its cross-reference table and trailer cut off: MuPDF mends the file from its objects, every
  // worker alike.
  const base::SharedBytes whole = read_corpus("google-doc-document_google-doc-document.pdf");
  // Only a view of the bytes, so `whole` has to stay alive while it is searched.
  const std::string_view text(reinterpret_cast<const char*>(whole->data()), whole->size());
  // Searches from the end for the last table. The cut keeps the line break before xref and drops
  // everything from the x on.
  const std::size_t table = text.rfind("\nxref");
  if (table != std::string_view::npos)
    all.push_back({"without its table",
                   base::share(base::Bytes(whole->begin(), whole->begin() + table + 1))});
  else
    ADD_FAILURE() << "the file has no table to cut";
  // 23 pages do not divide evenly among 2, 5 or 8 workers, so the shares are uneven in each run.
  all.push_back({"numbered", testing::build_shared_pdf(testing::numbered_pages(23))});
  return all;
}

TEST(PagePool, several_workers_give_what_one_gives_in_page_order) {
  for (const Case& file : cases()) {
    SCOPED_TRACE(file.name);
    const int count = page_count(file.bytes);
    ASSERT_GT(count, 0);
    std::vector<std::uint64_t> pages = mupdf::all_pages(count);
    // Asked for out of the file's order, with a page twice: handed on as asked.
    std::vector<std::uint64_t> shuffled(pages.rbegin(), pages.rend());
    // Page 0 already ends the reversed list, so it now comes twice in a row: three pages would be
    // asked for as 2, 1, 0, 0.
    shuffled.push_back(0);
    for (const auto& asked : {pages, shuffled}) {
      // The run with one worker is the reference for the larger ones, and is itself checked
      // against the order asked for.
      const Read alone = read_lines(file.bytes, asked, 1);
      EXPECT_EQ(alone.pages, asked);
      for (std::size_t workers : {2u, 5u, 8u}) {
        SCOPED_TRACE(workers);
        const Read together = read_lines(file.bytes, asked, workers);
        EXPECT_EQ(together.pages, asked);
        EXPECT_EQ(together.texts, alone.texts);
      }
    }
    // At most twelve pages are drawn; the minimum keeps the end iterator inside a shorter list.
    const std::vector<std::uint64_t> some(pages.begin(), pages.begin() + std::min(count, 12));
    EXPECT_EQ(draw_all(file.bytes, some, 4), draw_all(file.bytes, some, 1));
  }
}

TEST(PagePool, nothing_to_read_hands_nothing_on) {
  struct Empty {
    std::string name;
    base::SharedBytes bytes;
    std::vector<std::uint64_t> pages;
  };
  const base::SharedBytes three = testing::build_shared_pdf(testing::numbered_pages(3));
  // The unreadable files are asked for pages they cannot give and must hand on none, while the
  // sound file asked for page 5 of 3 still delivers that page, without lines.
  const std::vector<Empty> empties = {
      {"no pages asked", three, {}},
      {"not a PDF", base::share(std::string_view("%PDF-1.7 nothing else")), {0, 1}},
      {"no bytes", base::share(base::Bytes{}), {0}},
      {"a page past the end", three, {5}},
  };
  for (const Empty& empty : empties) {
    SCOPED_TRACE(empty.name);
    std::vector<std::uint64_t> handed;
    text::PageLinesReading reading;
    reading.bytes = empty.bytes;
    reading.pages = empty.pages;
    reading.deliver = [&](text::PageLines&& page) {
      handed.push_back(page.page);
      EXPECT_TRUE(page.lines.empty());
      return true;
    };
    const std::size_t count = text::read_page_lines(reading);
    // The returned count has to match the deliveries made, not the pages asked for.
    EXPECT_EQ(count, handed.size());
    // A page that is not there reads as no lines, as one worker reads it.
    EXPECT_EQ(handed,
              empty.name == "a page past the end" ? empty.pages : std::vector<std::uint64_t>{});
  }
}

TEST(PagePool, a_stop_ends_every_worker_midway) {
  const base::SharedBytes bytes = testing::build_shared_pdf(testing::numbered_pages(400));
  // Atomic because the delivery sets it while workers may be asking whether to stop. `read` is
  // raised by several workers at once, whereas `handed` changes only in the delivery.
  std::atomic<bool> stop{false};
  std::atomic<int> read{0};
  std::size_t handed = 0;
  mupdf::PagesInOrder<int> run;
  run.bytes = bytes;
  run.pages = mupdf::all_pages(400);
  run.workers = 4;
  run.make_worker = [&] {
    return [&](const mupdf::Document& document, std::uint64_t page) {
      ++read;
      return static_cast<int>(text::extract_page_text(document, page).spans.size());
    };
  };
  run.deliver = [&](std::uint64_t page, int&&) {
    // Pages were asked for as 0, 1, 2 and so on, so the next page always equals the number handed
    // on so far.
    EXPECT_EQ(page, handed);
    // The fifth delivery, page 4, raises the flag. The delivery still returns true, so it is
    // `run.stop` that ends the run.
    if (++handed == 5) stop = true;
    return true;
  };
  run.stop = [&] { return stop.load(); };
  EXPECT_EQ(mupdf::run_pages_in_order(run), handed);
  EXPECT_LT(handed, 400u);
  // Workers may read ahead of the deliveries, so this can exceed `handed`; the bound shows that
  // they stopped well short of all 400 pages.
  EXPECT_LT(read.load(), 100) << "the workers read on after the stop";
}

}  // namespace
}  // namespace pdfedit
