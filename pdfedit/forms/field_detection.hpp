#pragma once

// The places on a page where the user can type or tick: the PDF's own text, choice and
// check-box widgets, and the blanks printed on flat pages (underscore and dot runs, drawn
// lines, drawn boxes and rows of one-character boxes), in reading order.

#include <cstdint>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/text/page_text.hpp"

class QPDF;

namespace pdfedit::forms {

// A real field with the 0-based index of its page in the source PDF.
using PageField = std::pair<std::uint64_t, Field>;

// The real fields of every page in one pass, in page order and `Annots` order within a page.
// Hidden, read-only, radio and push-button widgets, those under 4 points wide and those under 1
// point high are left out. Bytes that do not parse give none.
std::vector<PageField> read_acro_fields(QPDF& pdf);
std::vector<PageField> read_acro_fields(const base::SharedBytes& bytes);

// How the neighbour searches look for candidates. `AllPairs` compares every pair; it is slow on
// drawing-heavy pages and is kept as the plain reference that the indexed searches must match.
enum class NeighbourSearch : std::uint8_t { Indexed, AllPairs };

// The finished list of one page: its real fields (from `read_acro_fields`) merged with the
// blanks found in its text layer, overlaps removed, neighbours fitted, in reading order.
std::vector<Field> find_page_fields(const std::vector<Field>& real,
                                    const text::PageTextLayer& layer, std::uint64_t page_index,
                                    NeighbourSearch search = NeighbourSearch::Indexed);

// The area that belongs to a field for clicks, outlines and overlaps. Blanks drawn as lines
// reach from a little below their baseline to a line's height above it; a real widget thinner
// than 10 points reaches 10 points about its middle.
Bounds field_reach(const Field& field);

}  // namespace pdfedit::forms
