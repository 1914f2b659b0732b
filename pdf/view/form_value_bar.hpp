#pragma once

// The compact bar above a place to type while its value is typed: bold, italic and underline
// toggles and the value's size.

namespace pdf::view {

// Draws the toggles and the size field at the cursor, changing the values in place.
void fill_format_bar(bool& bold, bool& italic, bool& underline, float& font_size);

// A row of the toolkit's standard height, items centred, holding `fill_format_bar`.
void fill_format_row(bool& bold, bool& italic, bool& underline, float& font_size);

}  // namespace pdf::view
