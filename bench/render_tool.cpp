// render_tool first-page IN     opens IN and renders its first page at 100 %
// render_tool render-all IN     opens IN and renders every page at 100 %
// As the render worker does: a context of its own, the document from shared bytes, white
// background, premultiplied RGBA in memory. Prints nothing; the exit status says whether every
// page rendered.

#include <iostream>
#include <string>

#include "base/bytes.hpp"
#include "platform/file_bytes.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "platform/memory.hpp"

namespace {

// 100 % in the document view: 1.4 screen units per point.
constexpr float kHundredPercent = 1.4f;

int render(const std::string& path, bool every_page) {
  // Read as the program reads a file: a large one is mapped rather than copied.
  auto bytes = platform::read_document_file(path);
  if (!bytes) return 1;
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return 1;
  auto document = pdfedit::mupdf::Document::open(*context, *bytes);
  if (!document) return 1;
  const int pages = every_page ? document->page_count() : 1;
  pdfedit::mupdf::RenderOptions options;
  options.scale = kHundredPercent;
  for (int page = 0; page < pages; ++page) {
    auto image = document->render_page(page, options);
    if (!image) {
      std::cerr << "page " << page + 1 << ": " << image.error() << "\n";
      return 1;
    }
  }
  return 0;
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
