#pragma once

// The "Your signature" / "Your initials" window: kept ones to choose, or a new one made on the
// pad, placed with or without keeping it.

#include <optional>

#include "pdf/state/app.hpp"

namespace pdf::dialogs {

// What the window's content gave this frame.
struct SignatureWindowOutcome {
  std::optional<pdfedit::Signature> place;
  std::optional<pdfedit::Signature> keep;
  bool cancel = false;
};

// The content, for the open pad of `app` (which must be present).
SignatureWindowOutcome signature_picker_window(state::App& app);

// The width of the window `signature_picker_window` is drawn in.
float signature_window_width(bool initials);

// Acts on the outcome: keeps, then arms the placement (closing the window), or closes on Cancel
// and Escape.
void apply_signature_window(state::App& app, SignatureWindowOutcome outcome, bool escaped);

// The line under a disabled "Save" box.
std::string keep_limit_text();

}  // namespace pdf::dialogs
