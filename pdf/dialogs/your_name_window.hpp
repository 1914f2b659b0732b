#pragma once

// "Your name": the name on the user's comments and the My name stamp, edited in place.

#include <string>
#include <string_view>

namespace pdf::dialogs {

// Every keystroke goes straight into `name`; true when "Done" was pressed.
bool your_name_window(float width, std::string_view title, std::string& name);

}  // namespace pdf::dialogs
