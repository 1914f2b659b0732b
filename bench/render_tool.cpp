// render_tool first-page IN     opens IN and renders its first page at 100 %
// render_tool render-all IN     opens IN and renders every page at 100 %
// As the render workers do: each a context of its own, the document from shared bytes, white
// background, premultiplied RGBA in memory; every page is drawn on the pool of page workers
// (as many as the program's render queue has; BENCH_WORKERS=N sets the number). Prints
// nothing; the exit status says whether every page rendered.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "base/bytes.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_pool.hpp"
#include "platform/file_bytes.hpp"
#include "platform/memory.hpp"

namespace {

// 100 % in the document view: 1.4 screen units per point.
constexpr float kHundredPercent = 1.4f;

std::optional<std::size_t> workers_asked() {
  const char* asked = std::getenv("BENCH_WORKERS");
  if (!asked || !*asked) return std::nullopt;
  return static_cast<std::size_t>(std::max(1, std::atoi(asked)));
}

int render(const std::string& path, bool every_page) {
  // Read as the program reads a file: a large one is mapped rather than copied.
  auto bytes = platform::read_document_file(path);
  if (!bytes) return 1;
  pdfedit::mupdf::RenderOptions options;
  options.scale = kHundredPercent;
  if (!every_page) {
    auto context = pdfedit::mupdf::Context::create();
    if (!context) return 1;
    auto document = pdfedit::mupdf::Document::open(*context, *bytes);
    if (!document) return 1;
    auto image = document->render_page(0, options);
    if (!image) {
      std::cerr << "page 1: " << image.error() << "\n";
      return 1;
    }
    return 0;
  }
  int count = 0;
  {
    auto context = pdfedit::mupdf::Context::create();
    if (!context) return 1;
    auto document = pdfedit::mupdf::Document::open(*context, *bytes);
    if (!document) return 1;
    count = document->page_count();
  }
  pdfedit::mupdf::PagesInOrder<bool> run;
  run.bytes = *bytes;
  run.pages = pdfedit::mupdf::all_pages(count);
  run.workers = workers_asked();
  run.make_worker = [&] {
    return [&](const pdfedit::mupdf::Document& document, std::uint64_t page) {
      auto image = document.render_page(static_cast<int>(page), options);
      if (!image) std::cerr << "page " << page + 1 << ": " << image.error() << "\n";
      return image.ok();
    };
  };
  bool all = true;
  run.deliver = [&](std::uint64_t, bool&& drawn) {
    all = all && drawn;
    return drawn;
  };
  return pdfedit::mupdf::run_pages_in_order(run) == run.pages.size() && all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  if ((command == "first-page" || command == "render-all") && argc == 3)
    return render(argv[2], command == "render-all");
  std::cerr << "usage: render_tool first-page|render-all IN\n";
  return 2;
}
