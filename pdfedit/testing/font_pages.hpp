#pragma once

// One-page PDFs whose words are set in a TrueType font of the test's choosing.

#include <optional>
#include <string>

#include "base/bytes.hpp"

namespace pdfedit::testing {

// A Letter page showing `text` at (72, 700) in 12-point /F1, a WinAnsi TrueType font called
// `base_name` whose program is the file at `program` (none: not embedded). The font is always
// the same object number.
base::Bytes page_in_truetype_font(const std::string& base_name,
                                  const std::optional<std::string>& program,
                                  const std::string& text);

}  // namespace pdfedit::testing
