/*
 * Turns one frame's answer from each document dialog into changes to the application state. A
 * dialog with a working copy keeps it in an optional under `app.dialogs`: an open function fills
 * it, and the matching apply function puts it back, drops it or records it. Recording compares
 * with the edits first, then calls `push_undo`, then assigns, so an unchanged answer adds no undo
 * step. The stamp options skip the working copy and are written as they change, with steps grouped
 * by gesture.
 */
#include "pdf/state/dialog_results.hpp"

#include <string>

#include "pdf/state/app.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/structure/page_labels.hpp"

namespace pdf::state {
namespace {

// The size test must come first: for a shorter text the subtraction would wrap and `substr` would
// throw.
bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The part every dialog with a working copy shares: Escape and Cancel drop the copy, no button
// keeps it for the next frame, the main button closes. True only for the main button.
template <class T>
bool main_button(std::optional<T>& field, T& copy, const DialogResult& result) {
  // Escape outranks a button reported in the same frame. `copy` is moved from only when this
  // returns false, so a caller may still use it after true.
  const bool main = !result.escaped && result.button == 0u;
  if (main || result.escaped || result.button == 1u) {
    field.reset();
  } else {
    field = std::move(copy);
  }
  return main;
}

}  // namespace

// The order matters: "a.PDF.pdf" becomes "a", but "a.pdf.PDF" becomes "a.pdf".
std::string stamp_file_name(std::string_view name) {
  while (ends_with(name, ".pdf")) name.remove_suffix(4);
  while (ends_with(name, ".PDF")) name.remove_suffix(4);
  return std::string(name);
}

void apply_stamp_options(App& app, const pdfedit::PageStampOptions& copy,
                         std::uint32_t active_widget) {
  if (!app.document || copy == app.document->edits.stamps) return;
  Document& document = *app.document;
  // The serial test ends the gesture once its snapshot is no longer the newest undo entry.
  // Dragging one widget through three changed frames pushes in the first only; with widget 0 each
  // change pushes.
  const bool same_gesture = app.per_document.stamp_gesture && active_widget != 0 &&
                            app.per_document.stamp_gesture->widget == active_widget &&
                            !document.undo.empty() &&
                            document.undo.back().serial == app.per_document.stamp_gesture->snapshot;
  if (!same_gesture)
    app.per_document.stamp_gesture = StampGesture{active_widget, push_undo(document)};
  document.edits.stamps = copy;
}

void close_number_and_watermark(App& app) {
  app.dialogs.number_and_watermark_open = false;
  // Without this, reopening the window and using the same widget could continue the old undo step.
  app.per_document.stamp_gesture.reset();
}

void open_properties_dialog(App& app) {
  if (!app.document) return;
  const Document& document = *app.document;
  app.dialogs.properties_dialog = document.edits.info
                                      ? *document.edits.info
                                      : pdfedit::read_document_properties(document.bytes);
}

void apply_properties_result(App& app, pdfedit::DocInfo copy, const DialogResult& result) {
  if (!main_button(app.dialogs.properties_dialog, copy, result) || !app.document) return;
  Document& document = *app.document;
  if (document.edits.info && pdfedit::doc_info_eq(*document.edits.info, copy)) return;
  push_undo(document);
  document.edits.info = std::move(copy);
}

// Needs an open document, which callers check. Recorded ranges win even when empty, and the
// reference points into the document, so finish with it before replacing the ranges.
const std::vector<pdfedit::PageLabelRange>& current_label_ranges(App& app) {
  Document& document = *app.document;
  if (document.edits.page_labels) return *document.edits.page_labels;
  if (!document.file_page_labels)
    document.file_page_labels = pdfedit::read_page_labels(document.bytes);
  return *document.file_page_labels;
}

void open_page_labels_dialog(App& app) {
  if (!app.document) return;
  std::vector<LabelRow> rows;
  for (const pdfedit::PageLabelRange& range : current_label_ranges(app)) {
    // Page starts count from 0 in the model and from 1 in the row, so start 4 shows as "5";
    // `first` is shown as it is.
    rows.push_back(
        {std::to_string(range.start + 1), range.prefix, std::to_string(range.first), range.style});
  }
  app.dialogs.page_labels_dialog = std::move(rows);
}

void apply_page_labels_result(App& app, std::vector<LabelRow> rows, const DialogResult& result) {
  if (!main_button(app.dialogs.page_labels_dialog, rows, result) || !app.document) return;
  auto ranges = pdfedit::normalise_label_ranges(page_label_rows(rows), app.document->pages.size());
  if (ranges == current_label_ranges(app)) return;
  push_undo(*app.document);
  app.document->edits.page_labels = std::move(ranges);
}

void apply_crop_result(App& app, pdfedit::CropSettings copy, const DialogResult& result) {
  if (!main_button(app.dialogs.crop_settings, copy, result) || !app.document) return;
  Document& document = *app.document;
  // Crop sets progress words, not a notice: the notice is for failures.
  app.ribbon.status_text = "The pages are cropped when you save.";
  if (document.edits.crop == copy) return;
  push_undo(document);
  document.edits.crop = std::move(copy);
}

void apply_name_result(App& app, bool done, const DialogResult& result, const SettingsSaver& save) {
  if (!done && !result.escaped) return;
  app.dialogs.name_dialog_open = false;
  // The window is already closed here, so a failed save leaves only the notice.
  if (!save(app.settings)) app.frame.notice = "Your name could not be saved on this computer.";
}

void apply_shortcuts_result(App& app, bool shown, bool close, const DialogResult& result) {
  app.dialogs.shortcuts_window_open = !result.escaped && shown && !close;
}

void apply_read_words_result(App& app, bool close, const DialogResult& result) {
  // On an Escape frame `close` is ignored and the running job alone decides.
  if (result.escaped ? !app.jobs.pdf_job_rx.has_value() : close)
    app.dialogs.read_words_page.reset();
}

}  // namespace pdf::state
