#pragma once

// What becomes of a Word document the server made from the open PDF.

#include <cstdint>

#include "pdf/cloud/account.hpp"
#include "pdf/state/app.hpp"

namespace pdf::frame {

// `kind` is kWordJob (save it where the user chooses) or kOpenInWordJob (open it in Word).
void take_word_result(state::App& app, std::uint8_t kind, cloud::ServerFile file);

}  // namespace pdf::frame
