#pragma once

// A mark's drawing, fonts, pictures and text boxes, added to its page's content at save.

#include <cstdint>

#include "pdfedit/content/page_content.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::draw {

// Advances `mark_counter` once per picture it adds and names that picture "KqIm{counter}".
void write_mark_content(content::PageContent& content, const Mark& mark,
                        std::uint64_t& mark_counter);

}  // namespace pdfedit::draw
