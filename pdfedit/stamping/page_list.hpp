#pragma once

// Page lists as users type them everywhere: "1, 3 to 5".

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pdfedit/model/document_edits.hpp"

namespace pdfedit {

// The sorted, distinct 0-based page indices the text names, or the sentence saying what is
// wrong. Every range is checked against `page_count` before it is expanded.
base::Result<std::vector<std::uint64_t>> parse_page_list(std::string_view text,
                                                         std::uint64_t page_count);

// Whether the page at 0-based `index` is one the scope takes; `listed` is the sorted list of
// "These pages".
bool page_in_scope(std::uint64_t index, PageScope scope, bool skip_first,
                   const std::vector<std::uint64_t>& listed);

}  // namespace pdfedit
