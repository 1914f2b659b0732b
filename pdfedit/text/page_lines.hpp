#pragma once

// The lines of many pages of one document (Find's first reading, copying all the text), read on
// the pool of page workers, each worker with a context and document of its own and each
// embedded font copied once per worker. The pages are handed on in the order asked for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::text {

struct PageLines {
  std::uint64_t page = 0;
  std::vector<TextLine> lines;
};

struct PageLinesReading {
  base::SharedBytes bytes;
  std::vector<std::uint64_t> pages;
  // On the calling thread, page by page in the order of `pages`; false ends the reading.
  std::function<bool(PageLines&&)> deliver;
  // Asked on the workers before each page; true ends the reading.
  std::function<bool()> stop;
  // None: as many as the pages, the cores and memory allow.
  std::optional<std::size_t> workers;
};

// Blocks until the pages are read or the reading ended; gives how many were handed on (fewer
// than asked when it ended early or the bytes could not be opened).
std::size_t read_page_lines(const PageLinesReading& reading);

}  // namespace pdfedit::text
