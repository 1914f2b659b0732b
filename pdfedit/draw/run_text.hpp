#pragma once

// The one door through which every mark's text reaches the page's content.

#include <string_view>

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/save/page_content.hpp"

namespace pdfedit::draw {

// Unrotated text starting on the baseline at (x, y); marks turn their own text.
void write_text(save::PageContent& content, std::string_view text, fonts::MeasuredFont font,
                float size, float x, float y, const Color& color);

}  // namespace pdfedit::draw
