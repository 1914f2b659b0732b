#pragma once

// Page labels: the page numbers a reader shows instead of plain positions (i, ii, 1, 2, ...).

#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/document_edits.hpp"

class QPDF;
class QPDFObjectHandle;

namespace pdfedit {

// Numbers above these are labelled in decimal digits: a start number read from a file can be
// four thousand million, and its numeral or letters would run to millions of characters.
inline constexpr std::uint32_t max_roman_label = 4999;
inline constexpr std::uint32_t max_repeated_letters = 100;

// The file's own label ranges, normalised; empty when it has none or cannot be read.
std::vector<PageLabelRange> read_page_labels(const base::SharedBytes& bytes);
// The same from a parse already made, whose page list has `page_count` pages.
std::vector<PageLabelRange> read_page_labels(QPDF& pdf, std::uint64_t page_count);

// Appends the ranges of the number tree `root`, down to eight levels below it, each node read
// once however often the tree lists it.
void walk_page_label_tree(QPDFObjectHandle root, std::vector<PageLabelRange>& out);

// Keeps ranges that start below `page_count`, one per start (the later wins), every `first` at
// least 1, sorted by start, beginning at page 0 when not empty. The input is not changed.
std::vector<PageLabelRange> normalise_label_ranges(const std::vector<PageLabelRange>& ranges,
                                                   std::uint64_t page_count);

void sort_label_ranges_by_start(std::vector<PageLabelRange>& ranges);

// The label of the page at 0-based position `position`; Roman numerals above
// `max_roman_label` and letters repeated more than `max_repeated_letters` times fall back to
// decimal digits.
std::string page_label_text(const std::vector<PageLabelRange>& ranges, std::uint64_t position);

std::string roman_numeral(std::uint32_t n);

}  // namespace pdfedit
