#pragma once

// What a screen reader will miss in the open PDF as it would be saved, and what the frame does
// with the answers of the window that shows it.

#include "pdfedit/accessibility/accessibility_report.hpp"

namespace pdf::state {

struct App;
struct DialogResult;

using pdfedit::AccessibilityCheck;
using pdfedit::AccessibilityCheckKind;
using pdfedit::AccessibilityReport;
using pdfedit::AccessibilityStatus;

inline constexpr const char* kCouldNotCheck = "Could not check this PDF, please try again.";

// Checks the open document with its edits applied and replaces `app.accessibility_report`.
// When the document cannot be written or what was written cannot be read back, the report stays
// as it was and the notice says so. No document: nothing.
void check_accessibility(App& app);

// One frame of the window: Escape, Close and a row's "Document properties" drop the report (the
// last also opens the properties dialog); "Check again" (button 0) checks again.
void apply_accessibility_result(App& app, const DialogResult& result, bool properties_requested);

}  // namespace pdf::state
