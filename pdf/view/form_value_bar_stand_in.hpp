#pragma once

// Stand-in for the form value format bar that the text-box work builds: until it lands the
// row shows nothing and changes nothing.

namespace pdf::view {

void fill_format_row(bool& bold, bool& italic, bool& underline, float& font_size);

}  // namespace pdf::view
