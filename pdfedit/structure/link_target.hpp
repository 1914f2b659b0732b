#pragma once

// The address a link opens: checked as the user types it, and turned into the stored form.

#include <string_view>

#include "base/result.hpp"

namespace pdfedit {

// The address to store (an e-mail address gains "mailto:", a bare domain "https://"), or the
// sentence saying what is wrong with it.
base::Result<std::string> check_link_target(std::string_view typed);

}  // namespace pdfedit
