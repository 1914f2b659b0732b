#pragma once

// A text box's lines drawn into its page; a box that stays editable is moved into a content
// stream of its own that carries its description.

#include "pdfedit/content/page_content.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::textbox {

// Called between the mark's own "q" and "Q".
void write_text_box_content(content::PageContent& content, const Mark& mark, const TextBox& box);

}  // namespace pdfedit::textbox
