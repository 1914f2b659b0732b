#pragma once

// What becomes of a Word document the server made from the open PDF.

#include <cstdint>

#include "pdf/cloud/account.hpp"
#include "pdf/state/app.hpp"

namespace pdf::frame {

// `kind` is SaveAsWord (save it where the user chooses) or OpenInWord (open it in Word).
void take_word_result(state::App& app, state::ToolJobKind kind, cloud::ServerFile file);

}  // namespace pdf::frame
