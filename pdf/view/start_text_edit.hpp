#pragma once

// A Select click on the page's own words: the run of same-styled words under the pointer
// becomes a text edit mark in the line's size, colour and font, ready for typing. The font is
// the standard one the words resemble, an installed family of the PDF font's name, or the PDF's
// own program with a character map rebuilt from what the page showed with it.

#include <cstdint>

#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// `point` is in page space. Changes nothing off the page's lines or on a blank page; a page
// of the file without any text opens the Read the words window for it instead.
void start_text_edit(state::App& app, std::uint64_t page_key, pdfedit::Point point);

}  // namespace pdf::view
