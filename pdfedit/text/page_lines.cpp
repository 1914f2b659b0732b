/*
 * Turns a reading request into a run of the page pool: workers extract each page's text and group
 * it into lines, and the caller receives them.
 */
#include "pdfedit/text/page_lines.hpp"

#include <memory>

#include "pdfedit/mupdf/page_pool.hpp"

namespace pdfedit::text {

std::size_t read_page_lines(const PageLinesReading& reading) {
  mupdf::PagesInOrder<PageLines> run;
  run.bytes = reading.bytes;
  run.pages = reading.pages;
  run.workers = reading.workers;
  run.make_worker = [] {
    // One cache per worker, shared by copies of the returned function and kept from page to page.
    auto programs = std::make_shared<FontProgramCache>();
    return [programs](const mupdf::Document& document, std::uint64_t page) {
      PageTextLayer layer = extract_page_text(document, page, programs.get());
      return PageLines{page, group_spans_into_lines(std::move(layer.spans))};
    };
  };
  run.deliver = [&](std::uint64_t, PageLines&& lines) {
    // Without a deliver function the reading goes on.
    return !reading.deliver || reading.deliver(std::move(lines));
  };
  run.stop = reading.stop;
  return mupdf::run_pages_in_order(run);
}

}  // namespace pdfedit::text
