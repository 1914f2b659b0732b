/*
 * Moves page text from a worker into document.page_texts. start_reading_words lists the source
 * pages still lacking and starts the worker, which sends one PageWords per page; take_page_words,
 * called repeatedly, empties the channel into the cache. The reading kept in app.per_document
 * holds the bytes it was started for, and comparing them with the document's decides whether it
 * still counts.
 */
#include "pdf/state/page_words.hpp"

#include <set>
#include <system_error>
#include <vector>

#include "base/background.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdfedit/text/page_lines.hpp"

namespace pdf::state {
namespace {

// The reading worker: the pages on the pool of page workers, handed on in their order. A file
// the workers' own parse cannot read sends nothing more; the frame reads the pages left over
// itself when it needs them.
void read_words(base::Sender<PageWords> pages, base::SharedBytes bytes,
                std::vector<std::uint64_t> indexes, std::shared_ptr<std::atomic<bool>> stop,
                shell::Repainter repainter) {
  // The callbacks refer to this function's locals, so they may be called only until
  // read_page_lines returns.
  pdfedit::text::PageLinesReading reading;
  reading.bytes = std::move(bytes);
  reading.pages = std::move(indexes);
  reading.deliver = [&](pdfedit::text::PageLines&& page) {
    // A failed send is passed on as false, and no repaint is asked for since no page arrived.
    if (!pages.send({page.page, std::move(page.lines)})) return false;
    repainter.request_repaint();
    return true;
  };
  reading.stop = [&stop] { return stop->load(); };
  pdfedit::text::read_page_lines(reading);
}

}  // namespace

bool words_ready(const Document& document, std::uint64_t index) {
  return document.page_texts.contains(index);
}

void start_reading_words(App& app) {
  if (!app.document || reading_words(app)) return;
  const Document& document = *app.document;
  std::vector<std::uint64_t> indexes;
  std::set<std::uint64_t> listed;
  for (const pdfedit::PageEntry& entry : document.pages) {
    const auto* file_page = std::get_if<pdfedit::FilePage>(&entry.origin);
    if (!file_page || words_ready(document, file_page->index)) continue;
    // A page standing twice in the order is read once: source pages 3, 1, 3 give the list 3, 1.
    if (listed.insert(file_page->index).second) indexes.push_back(file_page->index);
  }
  if (indexes.empty()) return;
  auto [pages, received] = base::channel<PageWords>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  // When no thread starts, the function leaves before recording a reading, so reading_words stays
  // false and a later call can try again.
  try {
    base::run_in_background(read_words, std::move(pages), document.bytes, std::move(indexes), stop,
                            repainter);
  } catch (const std::system_error&) {
    return;
  }
  // Takes the place of a reading of older bytes, if one was still kept.
  app.per_document.text_reading.emplace(document.bytes, std::move(received), std::move(stop));
}

bool reading_words(const App& app) {
  return app.document && app.per_document.text_reading &&
         app.per_document.text_reading->bytes == app.document->bytes &&
         !app.per_document.text_reading->pages.disconnected();
}

bool take_page_words(App& app, bool wait) {
  if (!app.per_document.text_reading) return false;
  if (!app.document || app.per_document.text_reading->bytes != app.document->bytes) {
    app.per_document.text_reading.reset();
    return false;
  }
  bool took = false;
  // recv waits for the next page and gives none once the sender is gone; try_recv gives none as
  // soon as no page is waiting, so a frame is not held up.
  while (std::optional<PageWords> page = wait ? app.per_document.text_reading->pages.recv()
                                              : app.per_document.text_reading->pages.try_recv()) {
    took = true;
    // A page the frame read itself meanwhile keeps its lines.
    app.document->page_texts.try_emplace(page->page_index, std::move(page->lines));
  }
  // Removing the ended reading lets the next call return at once.
  if (app.per_document.text_reading->pages.disconnected()) app.per_document.text_reading.reset();
  return took;
}

}  // namespace pdf::state
