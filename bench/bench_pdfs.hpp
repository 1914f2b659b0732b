#pragma once

// Large generated PDFs and page orders shared by the benchmarks and the comparison tools.

#include <cstdint>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace bench {

// `pages` Letter pages, each with a few lines of text in one shared standard font.
base::Bytes generate_text_pdf(int pages);

// Every page in file order.
std::vector<pdfedit::PageEntry> same_order(std::uint64_t pages);

// The pages reversed, every third page of the new order followed by a copy of itself.
std::vector<pdfedit::PageEntry> reversed_with_copies(std::uint64_t pages);

}  // namespace bench
