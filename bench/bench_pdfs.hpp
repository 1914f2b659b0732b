#pragma once

// Large generated PDFs and page orders shared by the benchmarks and the comparison tools.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace bench {

// `pages` Letter pages, each with a few lines of text in one shared standard font.
base::Bytes generate_text_pdf(int pages);

// Every page in file order.
std::vector<pdfedit::PageEntry> same_order(std::uint64_t pages);

// The pages reversed, every third page of the new order followed by a copy of itself.
std::vector<pdfedit::PageEntry> reversed_with_copies(std::uint64_t pages);

// A whole file's bytes, read as the program opens a document; empty when it cannot be read.
base::SharedBytes read_file(const std::string& path);

// False when the file could not be written whole.
bool write_file(const std::string& path, const base::Bytes& bytes);

// The number of pages, from the page tree's count, as the open document already knows it when
// the program saves; 0 for bytes that are not a PDF.
std::uint64_t page_count_of(const base::SharedBytes& pdf);

// Saves `source` with the edits and writes the result to `out_path`; the tool's exit code, the
// save's sentence on standard error when it fails.
int save_to_file(const base::SharedBytes& source, const std::vector<pdfedit::PageEntry>& order,
                 const std::vector<pdfedit::Mark>& marks, const pdfedit::DocumentEdits& edits,
                 const std::string& out_path);

}  // namespace bench
