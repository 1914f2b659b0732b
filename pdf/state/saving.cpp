#include "pdf/state/saving.hpp"

#include <optional>
#include <string>

#include "pdf/shell/hand_off.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace pdf::state {
namespace {

// The document's bytes with its edits; none, with the reason in the notice, on a failure.
std::optional<base::Bytes> saved_bytes(App& app, const Document& document) {
  auto saved =
      pdfedit::save_edited_pdf(document.bytes, document.pages, document.marks, document.edits);
  if (!saved) {
    app.notice = "Not saved. " + saved.error();
    return std::nullopt;
  }
  return std::move(saved).value();
}

SaveOutcome upload_to_workspace(App& app, Document& document) {
  if (app.upload_rx) return SaveOutcome::not_saved;
  const auto* user = std::get_if<cloud::SignedInUser>(&app.account.user);
  if (!user) {
    app.notice =
        "Sign in to Corvel to save this PDF back to your workspace, or use Save a copy.";
    return SaveOutcome::not_saved;
  }
  auto saved = saved_bytes(app, document);
  if (!saved) return SaveOutcome::not_saved;
  if (!app.workspace.start_upload) return SaveOutcome::not_saved;
  auto [tx, rx] = base::channel<cloud::UploadAnswer>();
  app.workspace.start_upload(std::move(tx), user->session, *document.workspace_id,
                             std::move(*saved));
  app.upload_rx.emplace(std::move(rx));
  app.upload_origin = JobOrigin{document.bytes, document.pages, document.next_page_key,
                                document.marks, document.edits};
  app.status_text = "Saving to Corvel...";
  return SaveOutcome::uploading;
}

std::optional<fs::path> choose_target(App& app, const Document& document, bool save_as) {
  if (!save_as && document.path) return document.path;
  if (!app.dialogs) return std::nullopt;
  platform::SaveFileRequest request;
  request.file_name = platform::with_pdf_extension(document.name);
  request.filters = {{"PDF document", {"pdf"}}};
  if (document.path && document.path->has_parent_path()) request.folder = document.path->parent_path();
  return app.dialogs->save_file(request);
}

// Another window showing the target would keep its own copy on screen, and its next Save would
// overwrite what is written now; that window comes to the front instead.
bool shown_in_another_window(const App& app, const fs::path& target) {
  if (!app.window || !app.window->links.windows_dir) return false;
  std::optional<std::uint16_t> own_port;
  if (app.window->links.registration) own_port = app.window->links.registration->port;
  return shell::hand_off_to_open_window(*app.window->links.windows_dir, target, own_port);
}

}  // namespace

std::string open_elsewhere_sentence(const fs::path& target) {
  return "Not saved. " + platform::file_name_of(target) +
         " is open in another window. Close it there first, or choose another name.";
}

std::string not_saved_sentence(const fs::path& target, std::error_code error, bool own_file) {
  if (!platform::is_read_only_file(target)) return "Not saved. " + error.message();
  return "Not saved. " + platform::file_name_of(target) + " is read-only. " +
         (own_file ? "Use Save a copy to keep your changes in another file."
                   : "Choose another name.");
}

SaveOutcome save_document(App& app, bool save_as) {
  if (!app.document) return SaveOutcome::not_saved;
  Document& document = *app.document;
  if (document.workspace_id && !save_as) return upload_to_workspace(app, document);

  const std::optional<fs::path> target = choose_target(app, document, save_as);
  if (!target) return SaveOutcome::not_saved;
  if (shown_in_another_window(app, *target)) {
    app.notice = open_elsewhere_sentence(*target);
    return SaveOutcome::not_saved;
  }
  auto saved = saved_bytes(app, document);
  if (!saved) return SaveOutcome::not_saved;
  if (std::error_code error = platform::write_file_atomically(*target, *saved)) {
    app.notice = not_saved_sentence(*target, error, !save_as);
    return SaveOutcome::not_saved;
  }
  auto loaded = load_document(std::move(*saved), *target, platform::file_name_of(*target));
  if (!loaded) {
    app.notice = loaded.error();
    return SaveOutcome::saved;
  }
  app.document.reset();
  app.document.emplace(std::move(loaded).value());
  reset_view_caches(app);
  app.status_text = "Saved";
  app.notice.reset();
  shell::record_recent(*target);
  app.home.recents.reset();
  return SaveOutcome::saved;
}

}  // namespace pdf::state
