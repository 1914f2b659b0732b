// text_tool text-all IN          extracts every page's lines and prints them, one line each
// text_tool find-all IN WORD     counts the matches of WORD over the whole document
// text_tool words IN PAGE        prints the lines of one page (1-based)
// As the Find bar's first reading does: the lines of each page on the pool of page workers, each
// with a context and document of its own, embedded font programs copied once per worker.
// BENCH_WORKERS=N sets the number of workers (as many as the cores and memory allow without).

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "base/bytes.hpp"
#include "bench_pdfs.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_pool.hpp"
#include "pdfedit/text/page_lines.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"
#include "platform/memory.hpp"

namespace {

std::optional<std::size_t> workers_asked() {
  const char* asked = std::getenv("BENCH_WORKERS");
  if (!asked || !*asked) return std::nullopt;
  return static_cast<std::size_t>(std::max(1, std::atoi(asked)));
}

int run(const std::string& command, const std::string& path, const std::string& argument) {
  base::SharedBytes bytes = bench::read_file(path);
  int count = 0;
  {
    auto context = pdfedit::mupdf::Context::create();
    if (!context) return 1;
    auto document = pdfedit::mupdf::Document::open(*context, bytes);
    if (!document) return 1;
    count = document->page_count();
  }
  pdfedit::text::PageLinesReading reading;
  reading.bytes = bytes;
  if (command == "words") {
    reading.pages = {static_cast<std::uint64_t>(std::stoi(argument) - 1)};
  } else {
    reading.pages = pdfedit::mupdf::all_pages(count);
  }
  reading.workers = workers_asked();
  std::size_t found = 0;
  std::string out;
  reading.deliver = [&](pdfedit::text::PageLines&& page) {
    if (command == "find-all") {
      found += pdfedit::text::find_text_matches(page.lines, argument, true, true).size();
      return true;
    }
    for (const auto& line : page.lines) {
      out += pdfedit::text::line_text(line);
      out += '\n';
    }
    return true;
  };
  if (pdfedit::text::read_page_lines(reading) != reading.pages.size()) return 1;
  if (command == "find-all") {
    std::cout << found << "\n";
  } else {
    std::cout << out;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "text-all" && argc == 3) return run(command, argv[2], "");
  if ((command == "find-all" || command == "words") && argc == 4)
    return run(command, argv[2], argv[3]);
  std::cerr << "usage: text_tool text-all IN | find-all IN WORD | words IN PAGE\n";
  return 2;
}
