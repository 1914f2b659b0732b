#pragma once

// What a screen reader will miss in the open PDF as it would be saved.

#include <cstdint>
#include <string>
#include <vector>

namespace pdf::state {

struct App;

enum class CheckOutcome : std::uint8_t { Failed, Passed, NotNeeded };

struct AccessibilityRow {
  std::string check;  // "Title", "Language", "Tags", "Readable text", "Bookmarks", "Tab order"
  CheckOutcome outcome = CheckOutcome::NotNeeded;
  std::string detail;
};

struct AccessibilityReport {
  std::vector<AccessibilityRow> rows;
};

// Checks the open document with its edits applied and replaces `app.accessibility_report`; when
// the document cannot be written the report stays and the notice says so. No document: nothing.
void check_accessibility(App& app);

}  // namespace pdf::state
