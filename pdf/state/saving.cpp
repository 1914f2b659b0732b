#include "pdf/state/saving.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/stop.hpp"
#include "pdf/shell/hand_off.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/state/save_file.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/dialogs.hpp"
#include "platform/file_bytes.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace pdf::state {
namespace {

constexpr const char* kSavingToCorvel = "Saving to Corvel...";

constexpr const char* kFieldsLeftOffCopies =
    "Saved. Form fields stay on the first copy of a page: its other copies were saved without "
    "them, since a field can be on one page only.";

constexpr const char* kSignInToUpload =
    "Sign in to Corvel to save this PDF back to your workspace, or use Save a copy.";

// The upload starts once the save pipeline made the bytes on a worker; "Saving to Corvel..."
// stands from the press until the upload's reply.
SaveOutcome upload_to_workspace(App& app, Document& document) {
  if (app.jobs.upload_rx || handed_save_running(app, HandedSaveKind::upload))
    return SaveOutcome::not_saved;
  if (!std::holds_alternative<cloud::SignedInUser>(app.account.user)) {
    app.frame.notice = kSignInToUpload;
    return SaveOutcome::not_saved;
  }
  if (!app.workspace.start_upload) return SaveOutcome::not_saved;
  JobOrigin origin = job_origin(document);
  std::string workspace_id = *document.workspace_id;
  start_handed_save(app, HandedSaveKind::upload, kSavingToCorvel,
                    [origin = std::move(origin), workspace_id = std::move(workspace_id)](
                        const pdfedit::redact::RedactionHooks& hooks) -> FrameStep {
                      auto saved =
                          std::make_shared<base::Result<base::Bytes>>(pdfedit::save_edited_pdf(
                              origin.bytes, origin.pages, origin.marks, origin.edits, hooks));
                      return [saved, origin, workspace_id](App& app) {
                        if (!*saved) {
                          app.frame.notice = "Not saved. " + saved->error();
                          return;
                        }
                        // The sign-in may have ended while the bytes were made.
                        const auto* user = std::get_if<cloud::SignedInUser>(&app.account.user);
                        if (!user) {
                          app.frame.notice = kSignInToUpload;
                          return;
                        }
                        if (app.jobs.upload_rx || !app.workspace.start_upload) return;
                        auto [tx, rx] = base::channel<cloud::UploadAnswer>();
                        app.workspace.start_upload(std::move(tx), user->session, workspace_id,
                                                   std::move(**saved));
                        app.jobs.upload_rx.emplace(std::move(rx));
                        app.jobs.upload_origin = origin;
                        app.ribbon.status_text = kSavingToCorvel;
                      };
                    });
  return SaveOutcome::uploading;
}

std::optional<fs::path> choose_target(App& app, const Document& document, bool save_as) {
  if (!save_as && document.path) return document.path;
  if (!app.desktop.dialogs) return std::nullopt;
  platform::SaveFileRequest request;
  request.file_name = platform::with_pdf_extension(document.name);
  request.filters = {{"PDF document", {"pdf"}}};
  if (document.path && document.path->has_parent_path())
    request.folder = document.path->parent_path();
  return app.desktop.dialogs->save_file(request);
}

// Another window showing the target would keep its own copy on screen, and its next Save would
// overwrite what is written now; that window comes to the front instead.
bool shown_in_another_window(const App& app, const fs::path& target) {
  if (!app.desktop.window || !app.desktop.window->links.windows_dir) return false;
  const shell::WindowLinks& links = app.desktop.window->links;
  return shell::hand_off_to_open_window(*links.windows_dir, target, shell::own_socket(links));
}

constexpr const char* kSaving = "Saving…";
constexpr const char* kCancelling = "Cancelling the save…";
constexpr const char* kCancelled =
    "The save was cancelled. The file is as it was, and your changes are not saved yet.";
constexpr const char* kCancelledUnchanged = "The save was cancelled. The file is as it was.";
constexpr const char* kWrittenBeforeCancel =
    "Saved. The file was already written when you pressed Cancel.";

// The save worker: the document as it was when Save was pressed, through the save pipeline, to
// the file, written only whole; that is answered at once, so that the save ends when the file
// is in place. Then, unless `stop` is set, the file is read back from the written bytes. Once
// `stop` is set the save ends at its next piece of work, the temporary file going with it; a
// file already in place is not read back, or what was read is not used.
void save_to_file(base::Sender<SaveMessage> answer, std::shared_ptr<const JobOrigin> origin,
                  fs::path target, std::shared_ptr<SaveProgress> progress,
                  shell::Repainter repainter, std::shared_ptr<std::atomic<bool>> stop,
                  std::function<void()> gate, std::function<void()> read_back_gate) {
  if (gate) gate();
  const base::StopScope stopping([stop] { return stop->load(); });
  const auto send = [&](SaveMessage message) {
    answer.send(std::move(message));
    repainter.request_repaint();
  };
  pdfedit::redact::RedactionHooks hooks;
  hooks.progress = [&](std::size_t done, std::size_t total) {
    progress->pages_total = total;
    progress->pages_done = done;
    repainter.request_repaint();
  };
  auto saved =
      save_into_file(target, origin->bytes, origin->pages, origin->marks, origin->edits, hooks);
  const bool written = saved.ok();
  if (!written) saved = base::fail("Not saved. " + saved.error());
  send(SaveMessage(std::in_place_index<0>, std::move(saved)));
  origin.reset();  // the frame may let go of it now
  if (!written || stop->load()) return;
  if (read_back_gate) read_back_gate();
  if (stop->load()) return;
  // The written file, read in place where that is safe, is the document's bytes from now on.
  auto bytes = platform::read_document_file(target);
  if (!bytes) return send(base::Result<Document>(base::fail(bytes.error())));
  auto reloaded = load_document(std::move(bytes).value(), target, platform::file_name_of(target));
  // A reading cut short by the stop may have missed items of the file.
  if (!stop->load()) send(std::move(reloaded));
}

void show_progress(App& app, SaveJob& job) {
  if (job.stop->load()) return;  // it says it is cancelling
  std::string status = save_status(kSaving, *job.progress);
  if (status == job.status) return;
  if (app.ribbon.status_text == job.status) app.ribbon.status_text = status;
  job.status = std::move(status);
}

// The written file is what the open document holds from the moment it is in place: the
// document counts as saved there, and changes made since Save was pressed stay, counting as
// changed from what the file holds. True when nothing changed, so that the file read back may
// take the document's place.
bool mark_saved(App& app, const SaveJob& done) {
  const std::string name = platform::file_name_of(done.target);
  if (!app.document || app.document->bytes != done.origin->bytes) {
    app.ribbon.status_text = "Saved " + name;  // another document is shown now
    return false;
  }
  Document& document = *app.document;
  const JobOrigin& origin = *done.origin;
  const bool changed = !unchanged_since(document, origin);
  // Cancelled too late to keep the file as it was: the file is not read back.
  const bool cancelled = done.stop->load();
  document.saved = UndoSnapshot{origin.pages, origin.next_page_key, origin.marks, origin.edits, 0};
  document.path = done.target;
  document.name = name;
  document.workspace_id.reset();
  app.ribbon.status_text = cancelled ? kWrittenBeforeCancel : "Saved";
  if (changed)
    app.frame.notice =
        "Saved as it was when you pressed Save. Save again to keep the changes made since.";
  else if (!cancelled)
    app.frame.notice.reset();
  return !changed && !cancelled;
}

// The user is at work on the document: a mark, a field, a reply or a bookmark being edited, or
// a mark about to be placed. The document read back would start them afresh.
bool being_edited(const App& app) {
  const PerDocument& editing = app.per_document;
  return editing.editing_mark || editing.field_edit || !editing.reply_draft.empty() ||
         editing.pending_placement || editing.text_edit_session || editing.bookmark_rename;
}

// What the save has to tell: that a page used twice kept its form fields on its first use only,
// unless the notice says something else already; then what the redaction took out beside the
// pages and which damaged pages were saved blank, after whatever the notice says.
void tell_save_report(App& app, const pdfedit::SaveReport& report) {
  if (!app.frame.notice && report.widgets_left_off > 0) app.frame.notice = kFieldsLeftOffCopies;
  std::vector<std::string> told = report.removed;
  if (report.saved_blank) told.push_back(*report.saved_blank);
  if (told.empty()) return;
  std::string notice = app.frame.notice ? *app.frame.notice : "Saved.";
  for (const std::string& sentence : told) notice += " " + sentence;
  app.frame.notice = std::move(notice);
}

// Why nothing could be saved into a folder that takes no new file, and what to do instead:
// Save a copy for the document's own file, else another folder.
std::string read_only_folder_sentence(const fs::path& folder, bool own_file) {
  std::string name = platform::file_name_of(folder);
  if (name.empty() || name == ".") name = folder.string();
  return "Not saved. The folder " + name + " cannot be written to. " +
         (own_file ? "Use Save a copy to keep your changes in another folder."
                   : "Choose another folder.");
}

// A link someone else left in a shared folder may point at any file of ours: it is not
// written through.
std::string planted_link_sentence(const fs::path& target, bool own_file) {
  return "Not saved. " + platform::file_name_of(target) +
         " is a link another user made in a shared folder. " +
         (own_file ? "Use Save a copy to keep your changes in another file."
                   : "Choose another name.");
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
  if (app.jobs.saving) return SaveOutcome::saving;  // that save answers first
  Document& document = *app.document;
  if (document.workspace_id && !save_as) return upload_to_workspace(app, document);

  const std::optional<fs::path> target = choose_target(app, document, save_as);
  if (!target) return SaveOutcome::not_saved;
  if (shown_in_another_window(app, *target)) {
    app.frame.notice = open_elsewhere_sentence(*target);
    return SaveOutcome::not_saved;
  }
  if (platform::is_link_another_user_planted(*target)) {
    app.frame.notice = planted_link_sentence(*target, !save_as);
    return SaveOutcome::not_saved;
  }
  if (platform::is_read_only_file(*target)) {
    app.frame.notice =
        not_saved_sentence(*target, std::make_error_code(std::errc::permission_denied), !save_as);
    return SaveOutcome::not_saved;
  }
  // The file is written beside itself first and then put in its place, so the folder must
  // take a new file even when the file itself may be written.
  const fs::path real = platform::canonical_path(*target).value_or(*target);
  if (const fs::path folder = real.has_parent_path() ? real.parent_path() : fs::path(".");
      platform::is_read_only_file(folder)) {
    app.frame.notice = read_only_folder_sentence(folder, !save_as);
    return SaveOutcome::not_saved;
  }
  app.jobs.save_read_back.reset();  // this save reads its own file back
  auto [answer, received] = base::channel<SaveMessage>();
  SaveJob& job = app.jobs.saving.emplace();
  job.target = *target;
  job.origin = std::make_shared<const JobOrigin>(job_origin(document));
  job.progress = std::make_shared<SaveProgress>();
  job.answer.emplace(std::move(received));
  job.status = kSaving;
  app.ribbon.status_text = job.status;
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  try {
    job.worker = std::jthread(save_to_file, answer, job.origin, *target, job.progress, repainter,
                              job.stop, app.jobs.save_worker_gate, app.jobs.read_back_gate);
  } catch (const std::system_error&) {
    save_to_file(std::move(answer), job.origin, *target, job.progress, repainter, job.stop, {},
                 {});  // in the frame
  }
  return SaveOutcome::saving;
}

void cancel_save(App& app) {
  if (!save_can_be_cancelled(app)) return;
  SaveJob& job = *app.jobs.saving;
  job.stop->store(true);
  job.close_when_done = false;
  if (app.ribbon.status_text == job.status) app.ribbon.status_text = kCancelling;
  job.status = kCancelling;
}

bool save_can_be_cancelled(const App& app) {
  return app.jobs.saving && !app.jobs.saving->stop->load();
}

std::optional<SaveEnd> take_save_answer(App& app, bool wait) {
  if (!app.jobs.saving) return std::nullopt;
  SaveJob& job = *app.jobs.saving;
  std::optional<SaveMessage> message = wait ? job.answer->recv() : job.answer->try_recv();
  if (!message) {
    if (!job.answer->disconnected()) {
      show_progress(app, job);
      return std::nullopt;
    }
    message.emplace(std::in_place_index<0>,
                    base::fail("Not saved. The save stopped without an answer."));
  }
  auto* written = std::get_if<base::Result<pdfedit::SaveReport>>(&*message);
  if (!written) written = &message->emplace<0>(base::fail("Not saved. The save gave no report."));
  SaveJob done = std::move(job);
  app.jobs.saving.reset();
  if (app.ribbon.status_text == done.status) app.ribbon.status_text.clear();
  if (!*written) {
    // Cancelled, whatever else then failed, the file is as it was.
    if (done.stop->load()) {
      const bool changes = app.document && is_modified(*app.document);
      app.ribbon.status_text = changes ? kCancelled : kCancelledUnchanged;
    } else {
      app.frame.notice = written->error();
    }
    return SaveEnd{SaveOutcome::not_saved, done.close_when_done};
  }
  shell::record_recent(done.target);
  app.home.recents.reset();
  if (mark_saved(app, done)) {
    // The worker goes on reading the file back; it is joined when the reading goes.
    app.jobs.save_read_back.emplace(SaveReadBack{std::move(done.origin), std::move(*done.answer),
                                                 std::move(done.worker),
                                                 StopWhenDropped(done.stop)});
  } else {
    done.stop->store(true);  // the worker has nothing left to do; it is joined when `done` goes
  }
  tell_save_report(app, **written);
  if (wait) take_save_read_back(app, true);
  return SaveEnd{SaveOutcome::saved, done.close_when_done};
}

bool take_save_read_back(App& app, bool wait) {
  if (!app.jobs.save_read_back) return false;
  SaveReadBack& job = *app.jobs.save_read_back;
  std::optional<SaveMessage> message = wait ? job.answer.recv() : job.answer.try_recv();
  if (!message && !job.answer.disconnected()) return false;
  SaveReadBack done = std::move(job);
  app.jobs.save_read_back.reset();
  // Whatever changed since Save was pressed stays, over what the file holds; so does what is
  // being edited. The bytes the document keeps then hold the same as the file.
  if (!app.document || !unchanged_since(*app.document, *done.origin) || being_edited(app))
    return true;
  auto* reloaded = message ? std::get_if<base::Result<Document>>(&*message) : nullptr;
  if (!reloaded || !*reloaded) {
    app.frame.notice = reloaded ? reloaded->error() : "The saved file could not be read back.";
    return true;
  }
  // What the status line says is not the document's to take with it: the save was told.
  std::string status = std::move(app.ribbon.status_text);
  replace_document(app, std::move(*reloaded).value());
  app.ribbon.status_text = std::move(status);
  return true;
}

}  // namespace pdf::state
