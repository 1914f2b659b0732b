/*
 * Draws a row of file actions and hands the clicked one to the state functions in the same frame.
 * The two Word conversions share one job slot, app.jobs.pdf_job_rx: while it holds a receiver both
 * are disabled, and the one matching pdf_job_kind is shown as selected.
 */
#include "pdf/ribbon/file_group_buttons.hpp"

#include <imgui.h>

#include "pdf/state/app.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "pdf/state/saving.hpp"
#include "ui/buttons.hpp"

namespace pdf::ribbon {
namespace {

bool job_under_way(const state::App& app) { return app.jobs.pdf_job_rx.has_value(); }

// The kind is compared only while a receiver is held, so a value left in pdf_job_kind after a job
// cannot light a button.
bool job_of_kind(const state::App& app, state::ToolJobKind kind) {
  return app.jobs.pdf_job_rx && app.jobs.pdf_job_kind == kind;
}

bool pressed(std::string_view icon, std::string_view caption, std::string_view tip,
             bool selected = false, bool enabled = true) {
  const bool clicked = ui::ribbon_button(icon, caption, tip, selected, enabled, false).clicked;
  ImGui::SameLine();
  return clicked && enabled;
}

}  // namespace

void file_group_actions(state::App& app) {
  if (pressed("FolderOpen", "Open", "Open another PDF in a new window"))
    state::open_chosen_file(app);
  // The button is drawn before the window is tested. With the operands the other way round it
  // would vanish from the row whenever there is no window.
  if (pressed("PlusSquare", "New window", "Open another window") && app.desktop.window)
    state::open_in_new_window(app, *app.desktop.window);
  if (pressed("DownloadSimple", "Save a copy", "Save the PDF somewhere else"))
    state::save_document(app, true);
  if (pressed("FolderSimple", "Save to files",
              "Into a matter's files: Corvel storage, OneDrive or Google Drive, in the folder you "
              "choose (sign in on Home)"))
    state::save_to_files(app);
  if (pressed("EnvelopeSimple", "Email it",
              "A new email in Corvel Mail with this PDF attached, as it stands"))
    state::email_it(app);
  // This needs an open document as well as a free job slot.
  if (pressed("FileDoc", "Open in Word",
              "Make this PDF into a Word document and open it in Corvel Word to edit (sign in on "
              "Home)",
              job_of_kind(app, state::ToolJobKind::OpenInWord),
              !job_under_way(app) && app.document))
    state::start_pdf_tool_job(app, state::ToolJobKind::OpenInWord);
  if (pressed("FileDoc", "Save as Word",
              "An editable Word document, made on Corvel (sign in on Home)",
              job_of_kind(app, state::ToolJobKind::SaveAsWord), !job_under_way(app)))
    state::start_pdf_tool_job(app, state::ToolJobKind::SaveAsWord);
  ImGui::NewLine();
}

}  // namespace pdf::ribbon
