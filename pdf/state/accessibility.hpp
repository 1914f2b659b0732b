#pragma once

// What a screen reader will miss in the open PDF as it would be saved, and what the frame does
// with the answers of the window that shows it.

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "base/result.hpp"
#include "pdfedit/accessibility/accessibility_report.hpp"

namespace pdf::state {

struct App;
struct DialogResult;

using pdfedit::AccessibilityCheck;
using pdfedit::AccessibilityCheckKind;
using pdfedit::AccessibilityReport;
using pdfedit::AccessibilityStatus;

inline constexpr const char* kCouldNotCheck = "Could not check this PDF, please try again.";

// Starts checking the open document with its edits applied, on a worker: the check saves the
// whole document, which takes seconds for a large one. No document: nothing.
void check_accessibility(App& app);

// Takes the check's answer once it came; true when it did. The report replaces
// `app.dialogs.accessibility_report`; when the document could not be written or what was written
// could not be read back, the report stays as it was and the notice says so. An answer about a
// document no longer open is dropped. With `wait`, blocks until the check has ended.
bool take_accessibility_check(App& app, bool wait = false);

// A check under way, and the bytes of the document it checks.
struct AccessibilityChecking {
  base::SharedBytes bytes;
  base::Receiver<base::Result<AccessibilityReport>> answer;
};

// One frame of the window: Escape, Close and a row's "Document properties" drop the report (the
// last also opens the properties dialog); "Check again" (button 0) checks again.
void apply_accessibility_result(App& app, const DialogResult& result, bool properties_requested);

}  // namespace pdf::state
