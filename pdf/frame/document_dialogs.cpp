/*
 * Hosts the document windows, one function for each, run in a fixed order every frame. Most follow
 * one pattern: return if the window's state is not set, copy that state, let the dialog edit the
 * copy inside ui::host_dialog, then hand the copy and the result to a state::apply_ function. The
 * state change therefore happens after the drawing callback has returned. The certificate,
 * signature and name windows differ in working on the app directly.
 */
#include "pdf/frame/document_dialogs.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "pdf/dialogs/accessibility_window.hpp"
#include "pdf/dialogs/certify_window.hpp"
#include "pdf/dialogs/crop_window.hpp"
#include "pdf/dialogs/link_window.hpp"
#include "pdf/dialogs/page_labels_window.hpp"
#include "pdf/dialogs/properties_window.hpp"
#include "pdf/dialogs/read_words_window.hpp"
#include "pdf/dialogs/redact_list_window.hpp"
#include "pdf/dialogs/redact_pages_window.hpp"
#include "pdf/dialogs/shortcuts_window.hpp"
#include "pdf/dialogs/signature_window.hpp"
#include "pdf/dialogs/tools_panel.hpp"
#include "pdf/dialogs/your_name_window.hpp"
#include "pdf/panels/comment_window.hpp"
#include "pdf/panels/find_results.hpp"
#include "pdf/panels/manage_pages_window.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/mark_dialogs.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "pdf/state/phrase_search.hpp"
#include "pdf/view/mark_painting.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_window.hpp"

namespace pdf::frame {
namespace {

using state::DialogResult;
using ui::DialogPass;

// A button counts only when the content was drawn in this pass, so a dialog that was escaped
// reports the escape and no button with it.
DialogResult result_of(DialogPass pass, std::optional<std::size_t> button) {
  return {pass == DialogPass::escaped, pass == DialogPass::drawn ? button : std::nullopt};
}

void number_and_watermark(state::App& app, platform::Dialogs* dialogs) {
  if (!app.dialogs.number_and_watermark_open || !app.document) return;
  const state::Document& document = *app.document;
  // Only the stamps are copied: the window edits nothing else of the document's edits.
  pdfedit::PageStampOptions copy = document.edits.stamps;
  const std::string file = state::stamp_file_name(document.name);
  bool done = false;
  const DialogPass pass = ui::host_dialog({"tools", "Number and watermark", 460}, [&] {
    ui::dialog_heading("Number and watermark");
    done = dialogs::tools_panel(copy, document.pages.size(), file, dialogs,
                                app.dialogs.stamp_picture_error);
  });
  // Leaving here skips apply_stamp_options, so edits made to the copy in this very frame are
  // dropped. Changes applied in earlier frames are not undone by this function.
  if (pass == DialogPass::escaped) {
    state::close_number_and_watermark(app);
    return;
  }
  // Runs on every frame that was not escaped, which is what makes the settings live. It comes
  // before closing so that an edit made in the same frame as "Done" still counts. The active ImGui
  // item goes along with the options.
  state::apply_stamp_options(app, copy, ImGui::GetActiveID());
  if (done) state::close_number_and_watermark(app);
}

void document_properties(state::App& app) {
  if (!app.dialogs.properties_dialog || !app.document) return;
  const state::Document& document = *app.document;
  // The size passed to the window is that of the first page in the present order. It stays 0 by 0
  // when there are no pages or the page's index lies outside source_pages.
  float width = 0, height = 0;
  if (!document.pages.empty()) {
    const pdfedit::PageOrigin& first = document.pages.front().origin;
    // A blank page carries its own size, while a page from the file only has an index into
    // source_pages. The std::get below relies on these being the two kinds of origin.
    if (const auto* blank = std::get_if<pdfedit::Blank>(&first)) {
      width = blank->width;
      height = blank->height;
    } else if (const auto& page = std::get<pdfedit::FilePage>(first);
               page.index < document.source_pages.size()) {
      width = document.source_pages[page.index].width;
      height = document.source_pages[page.index].height;
    }
  }
  pdfedit::DocInfo copy = *app.dialogs.properties_dialog;
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"properties", "Document properties", 420}, [&] {
    button = dialogs::properties_window(420, "Document properties", copy, width, height,
                                        document.pages.size());
  });
  state::apply_properties_result(app, std::move(copy), result_of(pass, button));
}

void page_labels(state::App& app) {
  if (!app.dialogs.page_labels_dialog || !app.document) return;
  const std::size_t count = app.document->pages.size();
  // Keeps the current page inside the document: with 3 pages a stored index of 5 becomes 2. The
  // test for no pages stops count - 1 from wrapping round.
  const std::size_t current = count == 0 ? 0 : std::min(app.per_document.current_page, count - 1);
  std::vector<state::LabelRow> rows = *app.dialogs.page_labels_dialog;
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"page-labels", "Page labels", 560}, [&] {
    button = dialogs::page_labels_window(560, "Page labels", rows, count, current);
  });
  state::apply_page_labels_result(app, std::move(rows), result_of(pass, button));
}

void crop_pages(state::App& app) {
  if (!app.dialogs.crop_settings || !app.document) return;
  pdfedit::CropSettings copy = *app.dialogs.crop_settings;
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"crop", "Crop pages", 420}, [&] {
    button = dialogs::crop_window(420, "Crop pages", copy, app.document->pages.size());
  });
  state::apply_crop_result(app, std::move(copy), result_of(pass, button));
}

void link(state::App& app) {
  if (!app.dialogs.link_editor || !app.document) return;
  state::LinkEditor copy = *app.dialogs.link_editor;
  // Checked before drawing because the window shows the problem. What is typed in this frame
  // changes only the copy, and this check does not cover it; the next frame's does.
  const state::LinkCheck check = state::check_link_editor(copy, app.document->pages.size());
  const std::string_view title = copy.editing ? "Change the link" : "Add a link";
  bool remove = false;
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"link", title, 380}, [&] {
    button = dialogs::link_window(380, title, copy, check.problem, remove);
  });
  state::apply_link_result(app, std::move(copy), check, remove, result_of(pass, button));
}

void redact_pages(state::App& app) {
  if (!app.dialogs.redact_pages) return;
  std::string copy = *app.dialogs.redact_pages;
  // Parsed ahead of the window, which shows the outcome, so it describes the text as it stood when
  // the frame began. The same parse goes to the apply step.
  const state::PageListParse parsed = state::parse_redact_pages(app, copy);
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"redact-pages", "Redact pages", 380}, [&] {
    button = dialogs::redact_pages_window(380, "Redact pages", copy, parsed);
  });
  state::apply_redact_pages_result(app, std::move(copy), parsed, result_of(pass, button));
}

void redact_list(state::App& app) {
  if (!app.dialogs.redact_list) return;
  state::RedactListWindow copy = *app.dialogs.redact_list;
  const pdfedit::text::FindOptions options = app.per_document.find.options;
  // Split once per frame and shared by the count, the window and the apply step, so all three work
  // from the same phrases. Match case is passed in from the Find options.
  const std::vector<std::string> phrases = state::redaction_phrases(copy.list, options.match_case);
  const std::uint64_t matches = state::redact_list_count(app, copy, phrases);
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"redact-list", "Redact a list", 400}, [&] {
    button =
        dialogs::redact_list_window(400, "Redact a list", copy.list, phrases, matches,
                                    options.match_case, options.whole_words, copy.cached_missing);
  });
  state::apply_redact_list_result(app, std::move(copy), phrases, result_of(pass, button));
}

void certify(state::App& app) {
  if (!app.dialogs.certify) return;
  const auto kept = state::kept_signature_list(app, false);
  const bool can_keep = app.settings.signatures.size() < shell::MAX_KEPT_SIGNATURES;
  // This window can be shown without a document, and the page count it is given is never below 1.
  const std::size_t page_count =
      app.document ? std::max<std::size_t>(app.document->pages.size(), 1) : 1;
  std::optional<state::CertificatePlacement> place;
  std::optional<pdfedit::Signature> keep;
  bool cancelled = false;
  const DialogPass pass = ui::host_dialog(
      {"certificate", dialogs::certify_title(app.dialogs.certify->form.kind), 502}, [&] {
        // The form is edited in place and not through a copy. `place` and `keep` stay empty unless
        // the window fills them, and are acted on only after the dialog has finished.
        cancelled = dialogs::certify_window(app, *app.dialogs.certify, page_count, kept, can_keep,
                                            place, keep);
      });
  dialogs::apply_certify_window(app, cancelled, pass == DialogPass::escaped, std::move(place),
                                keep);
}

// The "Your signature" / "Your initials" window that the Signature menu's cards open.
void signature_window(state::App& app) {
  if (!app.dialogs.open_pad) return;
  // Starts with nothing to place, keep or cancel, so a pass in which the content is not drawn
  // hands on an empty outcome.
  dialogs::SignatureWindowOutcome outcome;
  const DialogPass pass =
      ui::host_dialog({"pad", app.dialogs.pad_makes_initials ? "Your initials" : "Your signature",
                       dialogs::signature_window_width(app.dialogs.pad_makes_initials)},
                      [&] { outcome = dialogs::signature_picker_window(app); });
  dialogs::apply_signature_window(app, std::move(outcome), pass == DialogPass::escaped);
}

void your_name(state::App& app) {
  if (!app.dialogs.name_dialog_open) return;
  bool done = false;
  const DialogPass pass = ui::host_dialog({"name", "Your name", 320}, [&] {
    // The field writes into the settings themselves, so there is no copy to throw away on Escape.
    done = dialogs::your_name_window(320, "Your name", app.settings.name);
  });
  // "Done" travels as its own flag, so the result carries only whether the window was escaped.
  state::apply_name_result(app, done, result_of(pass, std::nullopt));
}

void keyboard_shortcuts(state::App& app) {
  if (!app.dialogs.shortcuts_window_open) return;
  bool close = false;
  const DialogPass pass = ui::host_dialog({"shortcuts", "Keyboard shortcuts", 460}, [&] {
    close = dialogs::shortcuts_window(460, "Keyboard shortcuts");
  });
  // Whether the content was drawn is passed separately, as the result alone cannot tell a drawn
  // pass without a button from one that drew nothing.
  state::apply_shortcuts_result(app, pass == DialogPass::drawn, close,
                                result_of(pass, std::nullopt));
}

void read_the_words(state::App& app) {
  if (!app.dialogs.read_words_page) return;
  const bool job_running = app.jobs.pdf_job_rx.has_value();
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"read-words", "Read the words on this page", 380}, [&] {
    button = dialogs::read_words_window(380, "Read the words on this page", job_running);
  });
  // The spinner turns while nothing else asks for a frame.
  if (job_running && app.desktop.shell)
    app.desktop.shell->request_repaint_after(std::chrono::milliseconds(250));
  // Button 0 starts the reading job and button 1 goes to the apply step as a flag. An empty
  // `button` equals neither, so a frame without a press does nothing here.
  if (pass == DialogPass::drawn && button == 0)
    state::start_pdf_tool_job(app, state::ToolJobKind::Ocr);
  state::apply_read_words_result(app, button == 1, result_of(pass, std::nullopt));
}

void accessibility_check(state::App& app) {
  if (!app.dialogs.accessibility_report) return;
  const state::AccessibilityReport report = *app.dialogs.accessibility_report;
  // Counts only checks whose status is Failed; any other status is left out of the number given to
  // the window.
  const auto failed = static_cast<std::size_t>(std::count_if(
      report.checks.begin(), report.checks.end(),
      [](const auto& check) { return check.status == state::AccessibilityStatus::Failed; }));
  bool properties = false;
  std::optional<std::size_t> button;
  const DialogPass pass = ui::host_dialog({"accessibility", "Accessibility check", 460}, [&] {
    button = dialogs::accessibility_window(460, "Accessibility check", failed, report, properties);
  });
  state::apply_accessibility_result(app, result_of(pass, button), properties);
}

// The marks of a Manage pages tile, painted as the document view paints them. Links are not
// part of the page's look.
void paint_tile_marks(state::App& app, ImDrawList& painter, std::uint64_t marks_of,
                      const view::PageTransform& transform) {
  if (!app.document) return;
  for (const pdfedit::Mark& mark : app.document->marks) {
    // Marks of other pages are passed over, and the rest are painted in the order the document
    // holds them, so later marks land on top where they overlap.
    if (mark.page != marks_of || std::holds_alternative<pdfedit::Link>(mark.kind)) continue;
    // Without a shell there is nothing to make a texture with, so the mark is painted with a null
    // one.
    view::paint_mark(
        painter, transform, mark,
        app.desktop.shell ? view::image_mark_texture(app, *app.desktop.shell, mark) : nullptr);
  }
}

}  // namespace

// Calling every function each frame is cheap, as each one defined here returns at once while its
// window is closed. The order of the calls is also the order in which windows are hosted within a
// frame.
void document_windows(state::App& app, platform::Dialogs* dialogs) {
  number_and_watermark(app, dialogs);
  document_properties(app);
  page_labels(app);
  crop_pages(app);
  link(app);
  redact_pages(app);
  redact_list(app);
  // Unlike the functions above, which test their own state, this call is guarded here and is made
  // only with a document.
  if (app.document) panels::find_results_window(app);
  // The callback joins the tile's page geometry, corner and zoom into the transform that mark
  // painting expects, so the panel needs no knowledge of how marks are drawn.
  panels::show_manage_pages(
      app, [&app](ImDrawList& painter, std::uint64_t marks_of, const state::PageGeometry& geometry,
                  ImVec2 min, float zoom) {
        paint_tile_marks(app, painter, marks_of,
                         {geometry.transform, {geometry.width, geometry.height}, min, zoom});
      });
  certify(app);
  signature_window(app);  // the signature pad's window, beside the Certify window
  panels::comment_window(app);
  your_name(app);
  keyboard_shortcuts(app);
  read_the_words(app);
  accessibility_check(app);
}

}  // namespace pdf::frame
