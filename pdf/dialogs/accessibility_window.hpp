#pragma once

// The accessibility check's window: one framed row per check with its status icon, its name
// and its advice.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/state/accessibility.hpp"

namespace pdf::dialogs {

// "2", "2 and 5", "2, 5 and 9".
std::string page_list_words(const std::vector<std::uint64_t>& pages);

// "Nothing to fix here.", "1 thing to fix.", "{} things to fix.".
std::string accessibility_summary(std::size_t failed);

std::string_view check_name(state::AccessibilityCheckKind kind);
std::string check_advice(const state::AccessibilityCheck& check);
// "XCircle", "CheckCircle" or "MinusCircle".
std::string_view status_icon(state::AccessibilityStatus status);

// Only failed Title and Language rows offer the properties dialog.
bool offers_properties(const state::AccessibilityCheck& check);

// 0 for "Check again", 1 for "Close"; a row's "Document properties" sets `properties_requested`.
std::optional<std::size_t> accessibility_window(float width, std::string_view title,
                                                std::size_t failed,
                                                const state::AccessibilityReport& report,
                                                bool& properties_requested);

// The rows, one row, and the text block of a row beside its icon.
void accessibility_rows(float width, const state::AccessibilityReport& report,
                        bool& properties_requested);
void accessibility_row(float width, const state::AccessibilityCheck& check,
                       bool& properties_requested);
void accessibility_row_text(float width, const state::AccessibilityCheck& check,
                            bool& properties_requested);

}  // namespace pdf::dialogs
