#pragma once

// Page text keeps its words as UTF-8 and works on code points.

#include "base/utf8.hpp"

namespace pdfedit::text {

using base::append_utf8;
using base::utf8_code_points;
using base::utf8_of;
using base::valid_utf8;

}  // namespace pdfedit::text
