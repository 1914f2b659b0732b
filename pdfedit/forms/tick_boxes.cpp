#include "pdfedit/forms/tick_boxes.hpp"

namespace pdfedit::forms {

// Stand-in until the box searches land: nothing is found, so the click uses the default size.
std::optional<PrintedBox> find_text_checkbox_at(const std::vector<text::TextSpan>&, Point) {
  return std::nullopt;
}

std::optional<Rect> measure_checkbox_at(const base::SharedBytes&, std::uint64_t, Point) {
  return std::nullopt;
}

}  // namespace pdfedit::forms
