/*
 * Reads a typed list of pages into sorted indices and decides whether a given page falls in a
 * chosen scope. The text is cut at commas, each piece is read as one page or a range, and a set
 * gathers the results. The scope test relies on that sorted order, so a list built elsewhere has
 * to be sorted too.
 */
#include "pdfedit/stamping/page_list.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "base/text.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {
namespace {

std::optional<std::uint64_t> page_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so a number too long for 64 bits is refused instead of wrapping
    // round to a small page.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

base::Result<std::vector<std::uint64_t>> parse_page_list(std::string_view text,
                                                         std::uint64_t page_count) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    std::size_t comma = text.find(',', start);
    std::string_view piece = text::trim_white_space(text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (pieces.empty()) return base::fail("Type the pages, such as 1, 3 to 5");

  std::set<std::uint64_t> pages;
  for (std::string_view piece : pieces) {
    // Only ASCII letters can lower-case into "to", so ASCII lower-casing finds the same splits.
    const std::string lower = base::ascii_lower(piece);
    std::string_view start_text = piece;
    std::optional<std::string_view> end_text;
    // The word is looked for before the hyphen. "3 to 5" splits at offset 2 and leaves "3" and "5"
    // once trimmed.
    std::size_t split = lower.find("to");
    std::size_t split_len = 2;
    if (split == std::string::npos) {
      split = lower.find('-');
      split_len = 1;
    }
    if (split != std::string::npos) {
      start_text = text::trim_white_space(piece.substr(0, split));
      end_text = text::trim_white_space(piece.substr(split + split_len));
    }
    auto bad_piece = [&] {
      return base::fail("\"" + std::string(piece) + "\" is not a page or a range of pages");
    };
    std::optional<std::uint64_t> first = page_number(start_text);
    // A single page is a range from itself to itself, so both forms share the checks below.
    std::optional<std::uint64_t> last = end_text ? page_number(*end_text) : first;
    if (!first || !last) return bad_piece();
    if (*first == 0 || *first > *last) return bad_piece();
    // This has to come before the loop, which would otherwise expand a huge range into memory.
    if (*last > page_count) {
      if (page_count == 1) return base::fail("This PDF has 1 page");
      return base::fail("This PDF has " + std::to_string(page_count) + " pages");
    }
    // The set drops repeats and sorts: "3, 1 to 3" gives 0, 1, 2.
    for (std::uint64_t page = *first; page <= *last; ++page) pages.insert(page - 1);
  }
  return std::vector<std::uint64_t>(pages.begin(), pages.end());
}

bool page_in_scope(std::uint64_t index, PageScope scope, bool skip_first,
                   const std::vector<std::uint64_t>& listed) {
  // Leaving out the first page wins over the scope, even when the list names page 1.
  if (index == 0 && skip_first) return false;
  switch (scope) {
    // Indices start at 0, so an odd page number has an even index.
    case PageScope::OddPages:
      return index % 2 == 0;
    case PageScope::EvenPages:
      return index % 2 == 1;
    case PageScope::ThesePages:
      return std::binary_search(listed.begin(), listed.end(), index);
    case PageScope::EveryPage:
      break;
  }
  return true;
}

}  // namespace pdfedit
