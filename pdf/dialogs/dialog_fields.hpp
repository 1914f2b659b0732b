#pragma once

// The small fields the document dialogs share, each recorded for the widget registry.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdfedit/model/document_edits.hpp"

namespace pdf::dialogs {

// Returns true when ticked or unticked this frame.
bool checkbox(std::string_view label, bool& value);

// A one-line field `width` wide (0: the width left); true when edited. `label` names it in the
// registry; its "##" part keeps fields of the same name apart.
bool text_field(std::string_view label, std::string& value, float width,
                std::string_view hint = {});

// Drops every character that is not an ASCII digit; true when any was dropped.
bool keep_digits(std::string& text);

// "Which pages" and its four choices in one row; true when the scope changed.
bool page_scope_choice(pdfedit::PageScope& scope);

// The page list field under "These pages", with the list's failure under it when not empty.
// Returns whether the list parses against `page_count`.
bool page_list_field(std::string& pages, std::uint64_t page_count);

}  // namespace pdf::dialogs
