#pragma once

// The font menu under the format bar's font button: a search field and the fonts, the three
// standard ones first, then the installed families, narrowed by the search.

#include <string>
#include <string_view>
#include <vector>

#include "pdf/shell/font_fallback.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::ribbon {

// The names whose lower-cased form holds `query` (already trimmed and lower-cased), in list
// order; every name for an empty query.
std::vector<std::string> filter_fonts_by_query(const std::vector<std::string>& names,
                                               std::string_view query);

// The rows; sets `chosen` when one was clicked. Lists the installed families first if that
// was not done yet.
void font_list(std::string_view query, pdfedit::FontChoice& font, bool& chosen,
               shell::SystemFontList& fonts, std::string_view search);

// The menu's content: the search field (its text is `search`, forgotten once a font is
// chosen) over the scrolling rows; closes the menu when a row is chosen.
void font_search_menu(float width, std::string& search, pdfedit::FontChoice& font,
                      shell::SystemFontList& fonts);

}  // namespace pdf::ribbon
