/*
 * Draws a row of document commands and runs the one clicked in that same frame. Discard and Close
 * may need an answer first: the desktop dialogs are asked, and when they give none the question
 * goes into app.frame.window_question with a callback that finishes the work later. The direct
 * answer and the later one end in the same helper, discard_now or close_now. By the time a
 * callback runs the document may have changed or gone, so it captures no reference to it and works
 * from the App it is handed.
 */
#include "pdf/ribbon/document_menu.hpp"

#include <imgui.h>

#include <algorithm>
#include <utility>

#include "pdf/state/accessibility.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/comment_files.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/server_reads.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/text/white_space.hpp"
#include "ui/buttons.hpp"

namespace pdf::ribbon {

namespace {

// A comment whose text is blank does not count, so a document holding only empty comments leaves
// both export buttons disabled.
bool has_comment(const state::Document& document) {
  return std::any_of(document.marks.begin(), document.marks.end(), [](const pdfedit::Mark& mark) {
    const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
    return comment && !pdfedit::text::is_blank(comment->text);
  });
}

bool pressed(std::string_view icon, std::string_view caption, std::string_view hover_text,
             bool selected, bool enabled) {
  // A click counts only while the button is enabled, so callers can act on the result without
  // testing again.
  const bool clicked =
      ui::ribbon_button(icon, caption, hover_text, selected, enabled, false).clicked && enabled;
  // Leaves the row open for the next button; whoever draws the last one must end it with NewLine.
  ImGui::SameLine();
  return clicked;
}

void discard_now(state::App& app);

// Puts the document back as it was last saved, as one step that Undo takes back.
void discard_changes(state::App& app) {
  // With no dialogs, or nothing changed since the last save, the command does nothing.
  if (!app.document || !state::is_modified(*app.document) || !app.desktop.dialogs) return;
  state::Document& document = *app.document;
  platform::MessageRequest question;
  question.level = platform::MessageLevel::info;
  question.title = "Corvel PDF";
  question.text = "Discard your changes to " + document.name + "?";
  question.buttons = {"Discard", "Keep editing"};
  const std::optional<std::size_t> pressed = app.desktop.dialogs->message(question);
  // No value means the question is still open, which differs from "Keep editing" (1). The window
  // question reuses the same buttons, so index 0 means Discard on either path.
  if (!pressed) {
    app.frame.window_question = state::WindowQuestion{
        question.title, question.text, question.buttons, [](state::App& a, std::size_t button) {
          if (button == 0) discard_now(a);
        }};
    return;
  }
  if (*pressed == 0) discard_now(app);
}

// The order matters. Open edits are ended first, so none is still running on the content about to
// be replaced. push_undo must come before restore_snapshot, or Undo would return to the saved
// state instead of the discarded work. std::exchange empties replaced_bytes as it takes them, so
// one replacement starts one read.
void discard_now(state::App& app) {
  if (!app.document) return;
  state::Document& document = *app.document;
  state::finish_text_edit(app);
  state::end_field_edit(app);
  state::push_undo(document);
  state::restore_snapshot(document, document.saved);
  // The older bytes a server's result replaced can take seconds to parse: on a worker.
  if (std::optional<base::SharedBytes> replaced = std::exchange(document.replaced_bytes, {}))
    state::start_discard_read(app, std::move(*replaced));
  // The selection was made among the marks just replaced, so it must not outlive them.
  app.per_document.selected_mark.reset();
  app.per_document.also_selected.clear();
}

// Home then starts afresh: a sentence about the document, or about a file that could not be
// opened over it, is over with it.
void close_now(state::App& app) {
  state::let_go_of_document(app);
  app.frame.notice.reset();
}

}  // namespace

void close_document(state::App& app) {
  // A save under way keeps its document until it is written: a failure must leave the work.
  if (!app.document || app.jobs.saving) return;
  if (app.desktop.dialogs) {
    // Passing false asks for the ordinary save; "Save a copy" passes true. The later callback
    // keeps its own copy of this lambda.
    const auto save = [](state::App& a) { return state::save_document(a, false); };
    const state::UnsavedChoice choice =
        state::confirm_unsaved_changes(app, *app.desktop.dialogs, save);
    // Nothing is closed in this case: the document stays open until a button of the window
    // question is pressed.
    if (choice == state::UnsavedChoice::unanswered) {
      app.frame.window_question =
          state::WindowQuestion{"Corvel PDF",
                                "Save the changes to " + app.document->name + "?",
                                {"Save", "Don't save", "Cancel"},
                                [save](state::App& a, std::size_t button) {
                                  // Cancel is button 2 and leaves everything as it is. "Don't
                                  // save" (1) skips the save and closes. "Save" (0) closes only
                                  // when the outcome is saved, so any other outcome keeps the
                                  // document and its changes.
                                  if (!a.document || button > 1) return;
                                  if (button == 0 && save(a) != state::SaveOutcome::saved) return;
                                  close_now(a);
                                }};
      return;
    }
    if (choice != state::UnsavedChoice::go_ahead) return;
  } else if (state::is_modified(*app.document)) {
    // Without dialogs nobody can be asked, so a document with unsaved changes stays open.
    return;
  }
  close_now(app);
}

void document_menu(state::App& app, bool is_modified) {
  // Worked out afresh each frame, so the export buttons follow the marks as comments are written
  // or removed.
  const bool can_export = app.document && has_comment(*app.document);
  const std::string_view export_hover =
      can_export ? "Save the comments as an XFDF file another PDF reader can bring in"
                 : "No comments to export yet";
  const std::string_view fdf_hover =
      can_export ? "Save the comments as an FDF file, for a reader that does not take XFDF"
                 : "No comments to export yet";

  if (pressed("Info", "Document properties",
              "The title, author, topic and keywords a PDF reader shows",
              app.dialogs.properties_dialog.has_value(), true)) {
    state::open_properties_dialog(app);
  }
  if (pressed("FileArrowUp", "Export comments", export_hover, false, can_export)) {
    state::export_comments(app, false);
  }
  if (pressed("FileArrowUp", "Export as FDF", fdf_hover, false, can_export)) {
    state::export_comments(app, true);
  }
  if (pressed("FileArrowDown", "Import comments",
              "Bring in comments from an XFDF or FDF file another PDF reader saved", false, true)) {
    state::import_comments(app);
  }
  if (pressed("Wheelchair", "Accessibility check",
              "What a screen reader needs from this PDF, and what to fix",
              app.dialogs.accessibility_report.has_value(), true)) {
    state::check_accessibility(app);
  }
  if (pressed("NumberSquareOne", "Page labels",
              "Number pages as a reader shows them, such as i, ii, iii then 1, 2, 3",
              app.dialogs.page_labels_dialog.has_value(), true)) {
    state::open_page_labels_dialog(app);
  }
  if (pressed("Trash", "Discard", "Put the file back as it was saved", false, is_modified)) {
    discard_changes(app);
  }
  // Close is handled last because it can let the document go, and nothing after it in this
  // function reads app.document.
  if (pressed("House", "Close", "Close this PDF and go back to Home", false, true)) {
    close_document(app);
  }
  ImGui::NewLine();
}

}  // namespace pdf::ribbon
