#pragma once

// One line for the user that needs no dialog, shown until it is dismissed or replaced.

#include <optional>
#include <string>

namespace pdf::view {

// Draws the text and the dismiss button in the current row; the button clears `notice`.
void notice_bar(std::optional<std::string>& notice);

// Lays out one row across the current panel and draws the bar in it; nothing without a notice.
void notice_panel(std::optional<std::string>& notice);

}  // namespace pdf::view
