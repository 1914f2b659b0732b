#pragma once

// What the frame does with the answers of the document dialogs: each dialog edits a working
// copy, and only these functions write it into the document, one undo step per recorded change.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/state/page_label_rows.hpp"
#include "pdfedit/model/document_edits.hpp"

namespace pdf::state {

struct App;

// One frame of a hosted dialog: Escape taken, or the button its contents reported (none while
// nothing was pressed or the window was not shown). Button 0 is the main one, 1 Cancel or Close.
struct DialogResult {
  bool escaped = false;
  std::optional<std::size_t> button;
  bool operator==(const DialogResult&) const = default;
};

// The Number and watermark window's running change: the widget being dragged or typed into and
// the undo snapshot its first changed frame pushed.
struct StampGesture {
  std::uint32_t widget = 0;
  std::uint64_t snapshot = 0;
  bool operator==(const StampGesture&) const = default;
};

// The document name as the stamps' "{file}": trailing ".pdf", then trailing ".PDF", removed.
std::string stamp_file_name(std::string_view document_name);

// Records the window's copy of the stamp options when it differs from the document's. A change
// made while `active_widget` (0: none) is still the widget of the running gesture replaces the
// edits without another undo step, so a drag or a run of typing is one step.
void apply_stamp_options(App& app, const pdfedit::PageStampOptions& copy,
                         std::uint32_t active_widget);
void close_number_and_watermark(App& app);

// Document properties: the working copy from the recorded properties, else the file's.
void open_properties_dialog(App& app);
void apply_properties_result(App& app, pdfedit::DocInfo copy, const DialogResult& result);

// Page labels: one row per current range (the recorded ones, else the file's).
void open_page_labels_dialog(App& app);
// The recorded ranges, else the file's, read once and kept by the document.
const std::vector<pdfedit::PageLabelRange>& current_label_ranges(App& app);
void apply_page_labels_result(App& app, std::vector<LabelRow> rows, const DialogResult& result);

void apply_crop_result(App& app, pdfedit::CropSettings copy, const DialogResult& result);

// Your name: the contents edit the settings' name directly; Done and Escape both save it.
using SettingsSaver = std::function<base::Status(const shell::Settings&)>;
void apply_name_result(App& app, bool done, const DialogResult& result,
                       const SettingsSaver& save = shell::save_settings);

// Keyboard shortcuts: open exactly while shown and not asked to close.
void apply_shortcuts_result(App& app, bool shown, bool close, const DialogResult& result);

// Read the words on this page: Escape closes it only while no server job runs.
void apply_read_words_result(App& app, bool close, const DialogResult& result);

}  // namespace pdf::state
