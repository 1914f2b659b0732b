/*
 * Reads page label ranges from a PDF's number tree, puts them in a regular form and works out the
 * label shown for a page position. Reading collects the usable ranges in tree order, and
 * normalising then drops, merges and sorts them. A label comes from the last range starting at or
 * before the position: its prefix, followed by a number in its style. A file that cannot be read
 * yields no ranges rather than an error.
 */
#include "pdfedit/structure/page_labels.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <limits>

#include "base/text.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/qpdf/trees.hpp"

namespace pdfedit {
namespace {

constexpr int kMaxTreeDepth = 8;

// A missing or unknown /S means the label has no number part, only its prefix.
PageLabelStyle style_named(QPDFObjectHandle style) {
  if (!style.isName()) return PageLabelStyle::PrefixOnly;
  const std::string name = style.getName();
  if (name == "/D") return PageLabelStyle::Decimal;
  if (name == "/R") return PageLabelStyle::UpperRoman;
  if (name == "/r") return PageLabelStyle::LowerRoman;
  if (name == "/A") return PageLabelStyle::UpperLetters;
  if (name == "/a") return PageLabelStyle::LowerLetters;
  return PageLabelStyle::PrefixOnly;
}

// Clamps /St to what the field can hold: -3 becomes 1, and 5000000000 becomes 4294967295.
std::uint32_t first_number(QPDFObjectHandle first) {
  if (!first.isInteger()) return 1;
  long long value = first.getIntValue();
  if (value < 1) return 1;
  return static_cast<std::uint32_t>(
      std::min<long long>(value, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

void walk_page_label_tree(QPDFObjectHandle root, std::vector<PageLabelRange>& out) {
  qpdf::for_each_tree_entry(
      root, qpdf::TreeKind::Number, kMaxTreeDepth,
      [&](QPDFObjectHandle start, QPDFObjectHandle label) {
        // A malformed entry is skipped on its own, and the rest of the tree is still read.
        if (!start.isInteger() || !label.isDictionary()) return;
        if (start.getIntValue() < 0) return;
        QPDFObjectHandle prefix = label.getKey("/P");
        out.push_back({prefix.isString() ? prefix.getUTF8Value() : std::string(),
                       static_cast<std::uint64_t>(start.getIntValue()),
                       first_number(label.getKey("/St")), style_named(label.getKey("/S"))});
      });
}

std::vector<PageLabelRange> read_page_labels(const base::SharedBytes& bytes) {
  auto parsed = qpdf::parse_pdf(bytes);
  if (!parsed) return {};
  try {
    QPDF& pdf = **parsed;
    // Checked before getAllPages, so a file without labels does not pay for a walk of its page
    // tree.
    if (!pdf.getRoot().getKey("/PageLabels").isDictionary()) return {};
    return read_page_labels(pdf, pdf.getAllPages().size());
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<PageLabelRange> read_page_labels(QPDF& pdf, std::uint64_t page_count) {
  try {
    QPDFObjectHandle root = pdf.getRoot().getKey("/PageLabels");
    if (!root.isDictionary()) return {};
    std::vector<PageLabelRange> ranges;
    walk_page_label_tree(root, ranges);
    return normalise_label_ranges(ranges, page_count);
  } catch (const std::exception&) {
    // An exception part way through discards the ranges already collected, so the caller gets the
    // full set or none.
    return {};
  }
}

void sort_label_ranges_by_start(std::vector<PageLabelRange>& ranges) {
  // An insertion sort: starts 5, 0, 3 become 0, 5, 3 and then 0, 3, 5. The strict comparison
  // leaves equal starts in their order.
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    for (std::size_t j = i; j > 0 && ranges[j - 1].start > ranges[j].start; --j) {
      std::swap(ranges[j - 1], ranges[j]);
    }
  }
}

std::vector<PageLabelRange> normalise_label_ranges(const std::vector<PageLabelRange>& ranges,
                                                   std::uint64_t page_count) {
  std::vector<PageLabelRange> out;
  for (const PageLabelRange& range : ranges) {
    // With a page count of 0 this drops every range, and the result is empty.
    if (range.start >= page_count) continue;
    PageLabelRange copy = range;
    if (copy.first == 0) copy.first = 1;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const PageLabelRange& r) { return r.start == copy.start; });
    // The later range takes the earlier one's place, so starts in `out` stay distinct.
    if (same != out.end())
      *same = std::move(copy);
    else
      out.push_back(std::move(copy));
  }
  // Both branches give the same order: starts are distinct here, so it does not matter that
  // std::sort is not stable.
  if (out.size() <= 20)
    sort_label_ranges_by_start(out);
  else
    std::sort(out.begin(), out.end(),
              [](const PageLabelRange& a, const PageLabelRange& b) { return a.start < b.start; });
  // Pages before the first range get plain numbers: if it starts at 4, positions 0 to 3 read 1 to
  // 4. Inserting at the front keeps the list sorted.
  if (!out.empty() && out.front().start != 0) {
    out.insert(out.begin(), PageLabelRange{"", 0, 1, PageLabelStyle::Decimal});
  }
  return out;
}

// Takes the largest value that still fits, again and again, so the table must stay in descending
// order with pairs such as CM among the single letters. 1994 gives M, CM, XC, IV. Zero gives an
// empty string.
std::string roman_numeral(std::uint32_t n) {
  static constexpr struct {
    std::uint32_t value;
    const char* letters;
  } table[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
               {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
  std::string out;
  for (const auto& row : table) {
    while (n >= row.value) {
      out += row.letters;
      n -= row.value;
    }
  }
  return out;
}

namespace {

std::string letters(std::uint32_t n, char base) {
  // Letters run A to Z, then AA to ZZ: for 28, k is 27, so there are 27 / 26 + 1 = 2 letters at
  // offset 1, "BB". 2600 is the last number written in letters, as 100 of them; 2601 falls back to
  // digits.
  std::uint32_t k = n == 0 ? 0 : n - 1;
  if (k / 26 + 1 > max_repeated_letters) return std::to_string(n);
  return std::string(k / 26 + 1, static_cast<char>(base + k % 26));
}

std::string roman_or_digits(std::uint32_t n) {
  return n > max_roman_label ? std::to_string(n) : roman_numeral(n);
}

}  // namespace

std::string page_label_text(const std::vector<PageLabelRange>& ranges, std::uint64_t position) {
  const PageLabelRange* found = nullptr;
  for (const PageLabelRange& range : ranges) {
    // Keeps the greatest start not past the position, so the ranges need not be sorted; of two
    // equal starts the later one wins.
    if (range.start <= position && (!found || range.start >= found->start)) found = &range;
  }
  if (!found) return std::to_string(position + 1);
  // A range starting at 4 with first number 1 gives position 7 the number 7 - 4 + 1 = 4.
  auto n = static_cast<std::uint32_t>(position - found->start + found->first);
  std::string number;
  switch (found->style) {
    case PageLabelStyle::Decimal:
      number = std::to_string(n);
      break;
    case PageLabelStyle::UpperRoman:
      number = roman_or_digits(n);
      break;
    case PageLabelStyle::LowerRoman:
      // Lowercasing leaves the digits of the fallback unchanged.
      number = base::ascii_lower(roman_or_digits(n));
      break;
    case PageLabelStyle::UpperLetters:
      number = letters(n, 'A');
      break;
    case PageLabelStyle::LowerLetters:
      number = letters(n, 'a');
      break;
    // The number stays empty, so pages in such a range all show the same prefix.
    case PageLabelStyle::PrefixOnly:
      break;
  }
  return found->prefix + number;
}

}  // namespace pdfedit
