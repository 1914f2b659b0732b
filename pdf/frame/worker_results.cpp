#include "pdf/frame/worker_results.hpp"

#include <chrono>
#include <utility>

#include "base/text.hpp"
#include "pdf/cloud/conversions.hpp"
#include "pdf/frame/word_results.hpp"
#include "pdf/state/accessibility.hpp"
#include "pdf/state/comment_files.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"

namespace pdf::frame {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

// The answer, or none while the job runs. A worker that went away without answering gives an
// empty answer; either way the field is emptied before the answer is handled.
template <class T>
std::optional<std::optional<T>> take_answer(base::Receiver<T>& receiver) {
  std::optional<T> answer = receiver.try_recv();
  if (!answer && !receiver.disconnected()) return std::nullopt;
  return answer;
}
template <class T>
std::optional<std::optional<T>> take_answer(std::optional<base::Receiver<T>>& field) {
  if (!field) return std::nullopt;
  auto answer = take_answer(*field);
  if (answer) field.reset();
  return answer;
}

std::string could_not_open(std::string_view name, std::string_view why) {
  return std::string(name) + " could not be opened. " + std::string(why);
}

// What a server job tells the user when it does not succeed.
struct ReplyWords {
  std::string stopped;                    // the worker ended without answering
  std::optional<std::string> signed_out;  // once the sign-in has ended; none: nothing to say
  std::string failed_before;              // put before the server's own sentence
};

// Every server job's reply goes through here: the value of a success, with the renewed session
// kept; otherwise none, the outcome shown and the status line cleared. `reply` is null when
// the worker went away without answering.
template <class T>
cloud::Done<T>* take_reply(state::App& app, cloud::CloudReply<T>* reply, const ReplyWords& words) {
  if (reply) {
    if (auto* done = std::get_if<cloud::Done<T>>(reply)) {
      if (done->new_session) cloud::keep_session(app.account, *done->new_session);
      return done;
    }
  }
  app.ribbon.status_text.clear();
  // A retry that failed after a refresh still hands back the renewed session: the refresh
  // token it replaced is spent.
  if (auto* failed = reply ? std::get_if<cloud::Failed>(reply) : nullptr) {
    if (failed->new_session) cloud::keep_session(app.account, *failed->new_session);
  }
  if (!reply) {
    app.frame.notice = words.stopped;
  } else if (std::holds_alternative<cloud::SignedOut>(*reply)) {
    cloud::end_session(app.account);
    if (words.signed_out) app.frame.notice = *words.signed_out;
  } else {
    app.frame.notice = words.failed_before + std::get<cloud::Failed>(*reply).message;
  }
  return nullptr;
}

// A document that arrives may take the open one's place only when that has no unsaved changes,
// or the user lets them go (or saves them) when asked.
bool may_replace_document(state::App& app, FrameHooks& hooks, std::string_view arriving) {
  if (!app.document || !state::is_modified(*app.document)) return true;
  if (ask_unsaved_changes(app, hooks) == state::UnsavedChoice::go_ahead) return true;
  app.frame.notice = std::string(arriving) +
                     " was not opened, so that your changes are kept. Open it again when they are "
                     "saved.";
  return false;
}

void put_in_place(state::App& app, state::Document document) {
  state::replace_document(app, std::move(document));
  app.frame.notice.reset();
}

void take_sign_in(state::App& app, bool& took) {
  auto answer = take_answer(app.account.attempt);
  if (!answer) return;
  took = true;
  // An attempt that ended without an answer is a failure with nothing to say.
  cloud::take_session_outcome(app.account, answer->value_or(cloud::Failed{}));
  // A notice that asked the user to sign in has said its piece once they have.
  if (cloud::signed_in(app.account) && app.frame.notice &&
      app.frame.notice->starts_with("Sign in to Corvel"))
    app.frame.notice.reset();
}

void take_download(state::App& app, bool& took) {
  auto answer = take_answer(app.jobs.download_rx);
  if (!answer) return;
  took = true;
  auto* done = take_reply(
      app, *answer ? &(*answer)->reply : nullptr,
      {"The download from Corvel stopped without an answer. Try again.", std::nullopt, ""});
  if (!done) return;
  const cloud::DownloadAnswer& download = **answer;
  std::string name = done->value.file_name.empty() ? download.shared.name : done->value.file_name;
  state::start_server_file_read(app, state::ServerFileKind::Download, std::move(name),
                                std::move(done->value.bytes), download.shared.id);
}

// The upload stands for the document as it was when the save began; changes made since stay
// in the window, unsaved.
void saved_without_later_changes(state::App& app, const std::optional<state::JobOrigin>& origin) {
  app.ribbon.status_text = "Saved to Corvel";
  if (app.document && origin && base::same_bytes(app.document->bytes, origin->bytes)) {
    app.frame.notice =
        "Saved to Corvel as it was when you pressed Save. Save again to keep the changes made "
        "since.";
  }
}

void take_upload(state::App& app, bool& took) {
  auto answer = take_answer(app.jobs.upload_rx);
  if (!answer) return;
  took = true;
  std::optional<state::JobOrigin> origin = std::exchange(app.jobs.upload_origin, std::nullopt);
  if (!take_reply(app, *answer ? &(*answer)->reply : nullptr,
                  {"Not saved. The upload to Corvel stopped without an answer.",
                   "Not saved. Your Corvel sign in has ended: sign in again from Home, or use "
                   "Save a copy.",
                   "Not saved. "})) {
    return;
  }
  cloud::UploadAnswer& upload = **answer;
  app.home.shared_list = cloud::SharedListNotLoaded{};
  app.home.listed_generation.reset();
  // The uploaded bytes stand for the document as it was when the save began; reloading them
  // over another document, or over changes made since, would throw work away.
  if (!app.document || !origin || !unchanged_since(*app.document, *origin)) {
    saved_without_later_changes(app, origin);
    return;
  }
  state::start_server_file_read(app, state::ServerFileKind::Upload, app.document->name,
                                std::move(upload.uploaded), app.document->workspace_id,
                                std::move(origin));
}

void take_read_words(state::App& app, std::optional<state::JobOrigin> origin,
                     cloud::ServerFile file) {
  if (!app.document) return;
  if (!origin || !unchanged_since(*app.document, *origin)) {
    app.frame.notice =
        "The words were read, but the PDF changed meanwhile, so they were not put in. Read the "
        "words again to use them.";
    return;
  }
  state::start_server_words_read(app, std::move(*origin), std::move(file.bytes));
}

// The words read on the server go in only over the document they were read from.
void take_server_words_read(state::App& app, bool& took) {
  auto answer = take_answer(app.jobs.server_words_read->parsed);
  if (!answer) return;
  took = true;
  const state::ServerWordsRead read =
      std::exchange(app.jobs.server_words_read, std::nullopt).value();
  if (!*answer) {
    app.frame.notice =
        "The words were read, but the reading stopped before they were put in. Read "
        "the words again.";
    return;
  }
  if (!**answer) {
    app.frame.notice = (*answer)->error();
    return;
  }
  if (!app.document) return;  // closed meanwhile: nothing to put them in
  if (!unchanged_since(*app.document, read.origin)) {
    app.frame.notice =
        "The words were read, but the PDF changed meanwhile, so they were not put in. Read the "
        "words again to use them.";
    return;
  }
  base::Status replaced = state::put_server_copy(app, std::move(**answer).value());
  if (!replaced) {
    app.frame.notice = replaced.error();
    return;
  }
  app.frame.notice.reset();
  app.ribbon.status_text = "Done. Click the words to change them, then Save to keep it.";
}

void take_pdf_job(state::App& app, bool& took) {
  const state::ToolJobKind kind = app.jobs.pdf_job_kind;
  auto answer = take_answer(app.jobs.pdf_job_rx);
  if (!answer) return;
  took = true;
  std::optional<state::JobOrigin> origin = std::exchange(app.jobs.pdf_job_origin, std::nullopt);
  app.ribbon.status_text.clear();
  auto* done = take_reply(app, *answer ? &**answer : nullptr,
                          {"The job on Corvel stopped without an answer. Try again.",
                           "Your Corvel sign in has ended. Sign in again from Home.", ""});
  if (!done) return;
  if (kind == state::ToolJobKind::Ocr) {
    take_read_words(app, std::move(origin), std::move(done->value));
  } else {
    take_word_result(app, kind, std::move(done->value));
  }
}

void take_conversion(state::App& app, bool& took) {
  auto answer = take_answer(app.jobs.conversion_rx);
  if (!answer) return;
  took = true;
  const std::string converted = std::exchange(app.jobs.conversion_name, std::string());
  app.ribbon.status_text.clear();
  auto* done = take_reply(
      app, *answer ? &**answer : nullptr,
      {could_not_open(converted, "The conversion on Corvel stopped without an answer."),
       "Your Corvel sign in has ended. Sign in again from Home, then open " + converted + " again.",
       could_not_open(converted, "")});
  if (!done) return;
  state::start_server_file_read(app, state::ServerFileKind::Conversion,
                                converted_pdf_name(done->value.file_name, converted),
                                std::move(done->value.bytes));
  app.jobs.server_file_read->shown_name = converted;
  app.ribbon.status_text = "Opening " + converted + "…";
}

// A file the server sent takes its place once read: a download or a conversion over a document
// without unsaved changes (or once the user let them go), an upload only over the document as it
// was when the save began.
void take_server_file_read(state::App& app, FrameHooks& hooks, bool& took) {
  auto answer = take_answer(app.jobs.server_file_read->loaded);
  if (!answer) return;
  took = true;
  state::ServerFileRead read = std::exchange(app.jobs.server_file_read, std::nullopt).value();
  const bool upload = read.kind == state::ServerFileKind::Upload;
  if (upload) app.ribbon.status_text = "Saved to Corvel";
  if (!*answer) {
    if (!upload)
      app.frame.notice = could_not_open(read.shown_name, "The reading stopped without an answer.");
    return;
  }
  base::Result<state::Document>& loaded = **answer;
  if (!loaded) {
    app.frame.notice = upload ? loaded.error() : could_not_open(read.shown_name, loaded.error());
    return;
  }
  if (upload) {
    if (!app.document || !read.origin || !unchanged_since(*app.document, *read.origin))
      return saved_without_later_changes(app, read.origin);
  } else if (!may_replace_document(app, hooks, read.name)) {
    app.ribbon.status_text.clear();
    return;
  }
  loaded->workspace_id = read.workspace_id;
  put_in_place(app, std::move(loaded).value());
  if (!upload) state::start_at_first_page(app);
  if (read.kind == state::ServerFileKind::Conversion) app.home.recents.reset();
  if (upload) app.ribbon.status_text = "Saved to Corvel";  // the reopening cleared the status line
}

// A window asked to close while its file was written closes once the file holds everything.
void take_local_save(state::App& app, shell::Shell& shell, bool& took) {
  const std::optional<state::SaveEnd> end = state::take_save_answer(app);
  if (!end) return;
  took = true;
  if (!end->close_window || end->outcome != state::SaveOutcome::saved) return;
  if (app.document && state::is_modified(*app.document)) return;
  app.frame.close_confirmed = true;
  shell.close();
}

}  // namespace

std::string converted_pdf_name(std::string_view server_name, std::string_view converted_name) {
  if (base::ends_with_ignoring_ascii_case(server_name, ".pdf")) return std::string(server_name);
  std::string_view stem = converted_name;
  const std::size_t dot = converted_name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && converted_name != "..") {
    stem = converted_name.substr(0, dot);
  }
  stem = base::trim_ascii(stem);
  return std::string(stem.empty() ? "Document" : stem) + ".pdf";
}

void take_update_report(state::App& app) {
  if (!app.jobs.update) return;
  auto report = take_answer(app.jobs.update->update_rx);
  if (report && *report) app.jobs.update->update_ready = std::move(**report);
}

void take_worker_results(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  bool took = false;
  take_sign_in(app, took);
  take_download(app, took);
  take_upload(app, took);
  take_pdf_job(app, took);
  if (app.jobs.server_file_read) take_server_file_read(app, hooks, took);
  if (app.jobs.server_words_read) take_server_words_read(app, took);
  if (state::take_discard_read(app)) took = true;
  if (state::take_opened_file(app)) took = true;
  take_local_save(app, shell, took);
  if (state::take_save_read_back(app)) took = true;
  if (state::take_import_answer(app)) took = true;
  if (state::take_handed_saves(app)) took = true;
  if (state::take_page_words(app)) took = true;
  if (state::take_accessibility_check(app)) took = true;
  if (state::take_outline_read(app)) took = true;
  bool conversion_started = false;
  if (!app.account.attempt && app.jobs.pending_conversion) {
    const std::filesystem::path waiting = std::move(*app.jobs.pending_conversion);
    app.jobs.pending_conversion.reset();
    app.ribbon.status_text.clear();
    state::open_by_conversion(app, waiting);
    conversion_started = true;
  } else {
    take_conversion(app, took);
  }

  if (took || conversion_started) shell.request_repaint();
  if (app.jobs.pdf_job_rx || app.jobs.conversion_rx || app.jobs.pending_conversion) {
    shell.request_repaint_after(kPollInterval);
  }
  if (app.account.attempt || app.jobs.download_rx || app.jobs.upload_rx || app.jobs.opening ||
      app.jobs.saving || app.jobs.save_read_back || app.jobs.server_file_read ||
      app.jobs.server_words_read || app.jobs.discard_read || app.jobs.accessibility_checking ||
      app.jobs.outline_reading || !app.jobs.handed_saves.empty() || app.per_document.text_reading ||
      app.jobs.comment_import) {
    shell.request_repaint_after(kPollInterval);
  }
}

}  // namespace pdf::frame
