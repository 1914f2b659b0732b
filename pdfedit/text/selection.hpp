#pragma once

// Selecting the words of a page between two points, as a reader drags across it. Positions are
// gaps between spans (glyphs) of the page's lines.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pdfedit/model/rect.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::text {

// The selected spans [start, end) of one line.
struct SelectionPiece {
  std::size_t line = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const SelectionPiece&) const = default;
};

struct TextPosition {
  std::size_t line = 0;
  std::size_t span = 0;  // the gap before this span; the line's span count for its end
  bool operator==(const TextPosition&) const = default;
};

// The nearest line to the point, however far; none without lines.
std::optional<TextPosition> hit_test_text(const std::vector<TextLine>& lines, Point point);

// In line order, one piece per line at most; blank spans at either end are left out.
std::vector<SelectionPiece> select_text_between(const std::vector<TextLine>& lines, Point press,
                                                Point current);

// One rectangle per piece, page space, y the bottom edge; a piece of turned text is boxed as
// Find boxes it, glyph by glyph where its line runs off the page's axes.
std::vector<Rect> selection_rectangles(const std::vector<TextLine>& lines,
                                       const std::vector<SelectionPiece>& selection);

// Pieces on one baseline joined by a space, lines below one another by a line break.
std::string selected_text(const std::vector<TextLine>& lines,
                          const std::vector<SelectionPiece>& selection);

}  // namespace pdfedit::text
