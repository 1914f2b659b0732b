#pragma once

// The Page labels dialog: ranges of page labels edited as rows of text, with their preview.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/state/page_label_rows.hpp"

namespace pdf::dialogs {

// Whether the row's first page is a page of the document.
bool label_row_valid(const state::LabelRow& row, std::uint64_t page_count);

// The preview lines ("Pages 1 to 4: i to iv"), or the one failure sentence when a row's first
// page is not a page of the document (then `valid` is false).
std::vector<std::string> label_preview(const std::vector<state::LabelRow>& rows,
                                       std::uint64_t page_count, bool& valid);

// Edits the rows in place; 0 for "Apply", 1 for "Cancel".
std::optional<std::size_t> page_labels_window(float width, std::string_view title,
                                              std::vector<state::LabelRow>& rows,
                                              std::uint64_t page_count, std::uint64_t current_page);

}  // namespace pdf::dialogs
