// pages_tool insert A B OUT   adds every page of B after A's, as "Add a PDF" does, and writes
//                             the joined file

#include <iostream>
#include <string>

#include "bench_pdfs.hpp"
#include "pdfedit/pages/insert_pages.hpp"
#include "platform/memory.hpp"

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "insert" && argc == 5) {
    auto merged = pdfedit::merge_pdf_pages(bench::read_file(argv[2]), bench::read_file(argv[3]));
    if (!merged) {
      std::cerr << merged.error() << "\n";
      return 1;
    }
    return bench::write_file(argv[4], merged->bytes) ? 0 : 1;
  }
  std::cerr << "usage: pages_tool insert A B OUT\n";
  return 2;
}
