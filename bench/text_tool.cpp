// text_tool text-all IN          extracts every page's lines and prints them, one line each
// text_tool find-all IN WORD     counts the matches of WORD over the whole document
// text_tool words IN PAGE        prints the lines of one page (1-based)
// As the Find bar does: a context and document of this thread's own, the lines of each page,
// embedded font programs copied once for the document.

#include <iostream>
#include <string>

#include "base/bytes.hpp"
#include "bench_pdfs.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"
#include "platform/memory.hpp"

namespace {

int run(const std::string& command, const std::string& path, const std::string& argument) {
  base::SharedBytes bytes = bench::read_file(path);
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return 1;
  auto document = pdfedit::mupdf::Document::open(*context, bytes);
  if (!document) return 1;
  pdfedit::text::FontProgramCache programs;
  int first = 0;
  int last = document->page_count();
  if (command == "words") {
    first = std::stoi(argument) - 1;
    last = first + 1;
  }
  std::size_t found = 0;
  std::string out;
  for (int page = first; page < last; ++page) {
    auto layer = pdfedit::text::extract_page_text(*document, page, &programs);
    const auto lines = pdfedit::text::group_spans_into_lines(std::move(layer.spans));
    if (command == "find-all") {
      found += pdfedit::text::find_text_matches(lines, argument, true, true).size();
      continue;
    }
    for (const auto& line : lines) {
      out += pdfedit::text::line_text(line);
      out += '\n';
    }
  }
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
