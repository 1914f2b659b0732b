#pragma once

// The search fields' text rules: Unicode white space trimmed, Unicode lower-casing.

#include <string>
#include <string_view>
#include <vector>

namespace pdf::state {

// The byte offset where each code point starts, then the text's length.
std::vector<std::size_t> code_point_starts(std::string_view text);

// Without Unicode white space at either end, as a string to build a sentence with.
std::string trimmed(std::string_view text);
std::string lower_cased(std::string_view text);
// Trimmed, then lower-cased: what a search field matches against.
std::string search_query(std::string_view search);

}  // namespace pdf::state
