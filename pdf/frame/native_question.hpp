#pragma once

// The application's default way to ask a yes-or-not-again question: a native message box.

#include <string>

#include "pdf/state/app.hpp"
#include "platform/dialogs.hpp"

namespace pdf::frame {

// Shows the confirming button, "Do not ask again" and "Cancel"; closing the box is "Cancel".
state::QuestionAnswer ask_with_native_dialog(platform::Dialogs& dialogs, const std::string& title,
                                             const std::string& text, const std::string& confirm);

}  // namespace pdf::frame
