// open_tool open-first-page IN   opens IN as the program does and waits for its first page
// open_tool open-save IN OUT     opens IN as the program does, reads it whole, saves it to OUT
// The program's own path from a file to the first picture: the file read as it opens one, the
// document loaded (the own items, the parse, the page geometry), then page 1 at 100 % out of
// the render worker, asked for as soon as the loading knows it, as the program asks; the own
// items and the other pages' sizes are read once that picture is drawn, as the program reads
// them. Prints nothing; the exit status says whether the page arrived.

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/gate.hpp"
#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/render/render_queue.hpp"
#include "pdf/state/document_view_state.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/save_file.hpp"
#include "platform/file_bytes.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"

namespace {

// 100 % in the document view on a screen of one pixel per unit.
constexpr float kHundredPercent = 1.4f;

int open_first_page(const std::string& path) {
  auto bytes = platform::read_document_file(path);
  if (!bytes) {
    std::cerr << bytes.error() << "\n";
    return 1;
  }
  std::mutex lock;
  std::condition_variable arrived;
  bool repainted = false;
  pdf::render::RenderQueue queue = pdf::render::start_mupdf_paint_workers([&] {
    std::lock_guard guard(lock);
    repainted = true;
    arrived.notify_one();
  });
  auto ask = [&queue](const base::SharedBytes& shown, std::uint64_t page_key,
                      const pdf::state::PageGeometry& page, std::shared_ptr<const void> drawn) {
    pdf::render::request_page_render(
        queue, pdf::render::RenderOwner::Page, shown, 0, page_key, 0,
        pdf::state::picture_scale(kHundredPercent, 1, page.width, page.height), std::move(drawn));
  };
  std::shared_ptr<base::Gate> first_drawn;
  auto loaded = pdf::state::load_document_shown_first(
      std::move(bytes).value(), path, path,
      [&](const base::SharedBytes& shown, std::uint64_t page_key,
          const pdf::state::PageGeometry& page) {
        auto [gate, token] = base::Gate::with_token();
        first_drawn = std::move(gate);
        ask(shown, page_key, page, std::move(token));
      });
  const bool asked = first_drawn != nullptr;
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 1;
  }
  pdf::state::Document& document = loaded->document;
  // The own items are read after the document is on screen, on the open's worker, as the
  // program reads them; page 1 waits for them only when they may be on it.
  std::optional<std::thread> later;
  if (loaded->items_later) {
    if (asked) {
      later.emplace([shown = document.bytes, first_drawn] {
        platform::yield_to_other_threads();
        (void)first_drawn->wait_for(std::chrono::milliseconds(1000));
        (void)pdf::state::read_later_items(shown);
      });
    } else {
      auto read = pdf::state::read_later_items(document.bytes);
      if (!read) {
        std::cerr << read.error() << "\n";
        return 1;
      }
      pdf::state::take_later_reading(document, std::move(read).value());
    }
  }
  if (!asked)
    ask(document.bytes, document.pages.front().page_key, document.source_pages.front(), {});
  {
    std::unique_lock guard(lock);
    arrived.wait(guard, [&] { return repainted; });
  }
  const std::vector<pdf::render::RenderedPage> pages = pdf::render::take_rendered_pages(queue);
  const bool rendered = !pages.empty() && pages.front().image;
  if (!rendered) std::cerr << "page 1 did not render\n";
  if (later) {
    // The page is on screen: the program goes on reading the items while it is looked at.
    if (rendered) std::_Exit(0);
    later->join();
  }
  return rendered ? 0 : 1;
}

// The whole of an open, the own items and every page's size included, then the program's save
// into OUT: the file read back there and renamed. The sentence on standard error on failure.
int open_save(const std::string& path, const std::string& out) {
  auto bytes = platform::read_document_file(path);
  if (!bytes) {
    std::cerr << bytes.error() << "\n";
    return 1;
  }
  auto loaded = pdf::state::load_document_shown_first(std::move(bytes).value(), path, path);
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 1;
  }
  pdf::state::Document& document = loaded->document;
  if (loaded->items_later) {
    auto read = pdf::state::read_later_items(document.bytes);
    if (!read) {
      std::cerr << read.error() << "\n";
      return 1;
    }
    pdf::state::take_later_reading(document, std::move(read).value());
  }
  auto saved = pdf::state::save_into_file(out, document.bytes, document.pages, document.marks,
                                          document.edits);
  if (!saved) {
    std::cerr << saved.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "open-first-page" && argc == 3) return open_first_page(argv[2]);
  if (command == "open-save" && argc == 4) return open_save(argv[2], argv[3]);
  std::cerr << "usage: open_tool open-first-page IN | open-save IN OUT\n";
  return 2;
}
