#pragma once

// The rows of the Page labels dialog, as typed, and their reading into page-label ranges: kept
// with the state, since the frame applies them as well as the dialog previews them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pdfedit/model/document_edits.hpp"

namespace pdf::state {

struct LabelRow {
  std::string from_page;  // 1-based
  std::string prefix;
  std::string start_at;
  pdfedit::PageLabelStyle style = pdfedit::PageLabelStyle::Decimal;
  bool operator==(const LabelRow&) const = default;
};

// From `position` on, skips rows whose first page is not a whole number of at least 1 and
// reads the next one; `position` moves past it. None when the rows are used up.
std::optional<pdfedit::PageLabelRange> next_page_label_range(const std::vector<LabelRow>& rows,
                                                             std::size_t& position);

// Every range the rows give, in order.
std::vector<pdfedit::PageLabelRange> page_label_rows(const std::vector<LabelRow>& rows);

// How a list names the page at `position` of the page order: "Page 4" in a file without labels;
// with them its label and its number in the order beside it, as the page navigator shows them
// ("Page iv (4)"), so that either, typed into the navigator, finds the page.
std::string page_caption(const std::optional<std::vector<std::string>>& labels,
                         std::size_t position);

}  // namespace pdf::state
