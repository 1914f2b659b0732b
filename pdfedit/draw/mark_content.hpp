#pragma once

// A mark's drawing, fonts, pictures and text boxes, added to its page's content at save.

#include <cstdint>
#include <string>
#include <vector>

#include "pdfedit/content/page_content.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::draw {

// One line of a filled field's words as the save sets them on the page.
struct FieldLine {
  std::string text;
  float x = 0;
  float baseline = 0;
  float size = 0;
  bool underline = false;
};

// The words of a text field drawn on a flat page (comb cells one character to a line), in the
// face the save chooses for them; the window draws them from the same lines.
std::vector<FieldLine> field_value_lines(const FormField& form);

// Advances `mark_counter` once per picture it adds and names that picture "KqIm{counter}".
void write_mark_content(content::PageContent& content, const Mark& mark,
                        std::uint64_t& mark_counter);

}  // namespace pdfedit::draw
