#pragma once

// Tick boxes printed on a page: as a box character or bracket form in the page's words, or
// drawn with lines, found near the point the user clicked.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::forms {

// A square box printed as text: its lower-left corner, its side, and whether it is ticked.
struct PrintedBox {
  float x = 0;
  float y = 0;
  float side = 0;
  bool ticked = false;
  bool operator==(const PrintedBox&) const = default;
};

// A box printed as text near `point`, from the spans of all the page's lines in line order.
std::optional<PrintedBox> find_text_checkbox_at(const std::vector<text::TextSpan>& spans,
                                                Point point);

// A box drawn around `point` on the page picture; x, y the lower-left corner in page space.
// Only the few pixels around the point are drawn, however large the page.
std::optional<Rect> measure_checkbox_at(const mupdf::Document& pdf, std::uint64_t page_index,
                                        Point point);
// The same on the document's bytes, parsed for this call alone.
std::optional<Rect> measure_checkbox_at(const base::SharedBytes& bytes, std::uint64_t page_index,
                                        Point point);

}  // namespace pdfedit::forms
