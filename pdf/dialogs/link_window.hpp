#pragma once

// The body of the "Add a link" / "Change the link" window.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/state/document_windows.hpp"

namespace pdf::dialogs {

// Edits the address, the page and the choice between them in place; the page keeps only its
// digits. `error` is shown once `show_errors` is set. Returns 0 for the main button (also for
// Enter in a field), 1 for "Cancel"; "Remove the link" sets `remove` instead.
std::optional<std::size_t> link_window(float width, std::string_view title,
                                       state::LinkEditor& editor,
                                       const std::optional<std::string>& error, bool& remove);

}  // namespace pdf::dialogs
