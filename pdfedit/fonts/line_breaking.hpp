#pragma once
// Where single-style text breaks: at hard line breaks, greedily between words to fit a
// width, and cut with an ellipsis to stay on one line. All measure with text_width, so
// the screen and the saved file break at the same places.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/fonts/standard_metrics.hpp"

namespace pdfedit::fonts {

// The lines without their breaks (LF, VT, FF, NEL, LS, PS, CR, CR LF); never empty.
std::vector<std::string> split_lines(std::string_view text);

// Words joined by single spaces; a word wider than `max_width` stands alone and overflows.
std::vector<std::string> wrap_text(std::string_view text, MetricsFont font, std::uint32_t face,
                                   float size, float max_width);

// `text` when it fits, else its longest prefix that fits with "…" after it (at least one
// character is kept).
std::string truncate_to_width(std::string_view text, MetricsFont font, std::uint32_t face,
                              float size, float max_width);

}  // namespace pdfedit::fonts
