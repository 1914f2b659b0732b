#pragma once
// The one writer of text operators: a line or run of text in one font, size, colour, position
// and angle, appended to a page's content. Standard fonts are written as WinAnsi strings;
// registered faces glyph by glyph in their subset ids, recording each glyph for embedding.
#include <cstdint>
#include <string_view>

#include "pdfedit/content/page_content.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::embedding {

// (x, y) is the start of the baseline in page space; `rotation` is in degrees counter-clockwise
// about it; `face` is read only when `font` is a registered face. Text that encodes or shapes
// to nothing writes nothing.
void write_run_text(content::PageContent& content, std::string_view text, fonts::MetricsFont font,
                    std::uint32_t face, float size, float x, float y, const Color& color,
                    float rotation);

// Unrotated text starting on the baseline at (x, y) in a measured font; marks turn their own text.
void write_text(content::PageContent& content, std::string_view text, fonts::MeasuredFont font,
                float size, float x, float y, const Color& color);

}  // namespace pdfedit::embedding
