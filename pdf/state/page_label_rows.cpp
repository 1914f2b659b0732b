/*
 * Turns typed text into page-label ranges and builds page captions. page_label_rows calls
 * next_page_label_range with one shared position until it returns none; rows without a usable
 * first page are dropped without a message, while a bad start number falls back to 1.
 */
#include "pdf/state/page_label_rows.hpp"

#include <cstdint>
#include <limits>

#include "pdfedit/text/white_space.hpp"

namespace pdf::state {
namespace {

// Digits with one optional leading "+"; none when anything else is there or it overflows.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so value never passes max. With max 4294967295 and value
    // 429496729, a digit 5 still fits, but for 6 the limit is 429496728 and the text is refused.
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<pdfedit::PageLabelRange> next_page_label_range(const std::vector<LabelRow>& rows,
                                                             std::size_t& position) {
  while (position < rows.size()) {
    const LabelRow& row = rows[position++];
    auto first_page = whole_number(pdfedit::text::trim_white_space(row.from_page),
                                   std::numeric_limits<std::uint64_t>::max());
    // Page 0 must be skipped here, as the subtraction below would wrap around.
    if (!first_page || *first_page < 1) continue;
    auto start = whole_number(pdfedit::text::trim_white_space(row.start_at),
                              std::numeric_limits<std::uint32_t>::max());
    // The limit given above makes this cast lossless. From page "5" with an empty start gives page
    // index 4, numbered from 1.
    auto first = static_cast<std::uint32_t>(start && *start >= 1 ? *start : 1);
    return pdfedit::PageLabelRange{row.prefix, *first_page - 1, first, row.style};
  }
  return std::nullopt;
}

std::vector<pdfedit::PageLabelRange> page_label_rows(const std::vector<LabelRow>& rows) {
  std::vector<pdfedit::PageLabelRange> ranges;
  std::size_t position = 0;
  while (auto range = next_page_label_range(rows, position)) ranges.push_back(std::move(*range));
  return ranges;
}

std::string page_caption(const std::optional<std::vector<std::string>>& labels,
                         std::size_t position) {
  const std::string number = std::to_string(position + 1);
  // A label equal to the page's number is not shown twice: the fourth page labelled "4" stays
  // "Page 4".
  if (!labels || position >= labels->size() || (*labels)[position] == number)
    return "Page " + number;
  return "Page " + (*labels)[position] + " (" + number + ")";
}

}  // namespace pdf::state
