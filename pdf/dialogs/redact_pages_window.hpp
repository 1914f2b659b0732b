#pragma once

// The body of the "Redact pages" window: a page list whose pages are blacked out whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace pdf::dialogs {

// What the status line says of a list that parsed, or the parser's sentence.
std::string redact_pages_status(const base::Result<std::vector<std::uint64_t>>& parsed);

// Edits the list in place; 0 for "Redact" (also Enter in the field while the list parses), 1
// for "Cancel".
std::optional<std::size_t> redact_pages_window(float width, std::string_view title,
                                               std::string& list,
                                               const base::Result<std::vector<std::uint64_t>>& parsed);

}  // namespace pdf::dialogs
