#include "pdf/frame/worker_results.hpp"

#include <chrono>
#include <utility>

#include "pdf/cloud/conversions.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/frame/word_results.hpp"

namespace pdf::frame {
namespace {

constexpr std::chrono::milliseconds kPollInterval{250};

// The answer, or none while the job runs. A worker that went away without answering gives an
// empty answer; either way the field is emptied before the answer is handled.
template <class T>
std::optional<std::optional<T>> take_answer(std::optional<base::Receiver<T>>& field) {
  if (!field) return std::nullopt;
  std::optional<T> answer = field->try_recv();
  if (!answer && !field->disconnected()) return std::nullopt;
  field.reset();
  return answer;
}

template <class T>
void keep_new_session(state::App& app, const cloud::Done<T>& done) {
  if (done.new_session) cloud::keep_session(app.account, *done.new_session);
}

std::string could_not_open(std::string_view name, std::string_view why) {
  return std::string(name) + " could not be opened. " + std::string(why);
}

bool ends_with_pdf(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// A document that arrives may take the open one's place only when that has no unsaved changes,
// or the user lets them go (or saves them) when asked.
bool may_replace_document(state::App& app, FrameHooks& hooks, std::string_view arriving) {
  if (!app.document || !state::is_modified(*app.document)) return true;
  if (ask_unsaved_changes(app, hooks) == state::UnsavedChoice::go_ahead) return true;
  app.notice = std::string(arriving) +
               " was not opened, so that your changes are kept. Open it again when they are "
               "saved.";
  return false;
}

void put_in_place(state::App& app, state::Document document) {
  app.document.reset();
  app.document.emplace(std::move(document));
  state::reset_view_caches(app);
  app.notice.reset();
}

void take_startup_refresh(state::App& app, bool& took) {
  auto answer = take_answer(app.account.startup_refresh);
  if (!answer) return;
  took = true;
  // A check that ended without an answer is a failure with nothing to say.
  cloud::RefreshAnswer outcome = answer->value_or(cloud::RefreshAnswer(std::string()));
  if (auto* session = std::get_if<cloud::Session>(&outcome)) {
    cloud::keep_session(app.account, *session);
  } else if (std::holds_alternative<cloud::SignedOut>(outcome)) {
    app.account.user = cloud::NotSignedIn{};
  } else {
    const std::string& sentence = std::get<std::string>(outcome);
    if (!sentence.empty()) app.account.notice = sentence;
    if (std::holds_alternative<cloud::SigningIn>(app.account.user)) {
      app.account.user = cloud::NotSignedIn{};
    }
  }
}

void take_download(state::App& app, FrameHooks& hooks, bool& took) {
  auto answer = take_answer(app.download_rx);
  if (!answer) return;
  took = true;
  if (!*answer) {
    app.status_text.clear();
    app.notice = "The download from Corvel stopped without an answer. Try again.";
    return;
  }
  cloud::DownloadAnswer& download = **answer;
  if (std::holds_alternative<cloud::SignedOut>(download.reply)) {
    cloud::end_session(app.account);
    return;
  }
  if (auto* failed = std::get_if<cloud::Failed>(&download.reply)) {
    app.status_text.clear();
    app.notice = failed->message;
    return;
  }
  auto& done = std::get<cloud::Done<cloud::ServerFile>>(download.reply);
  keep_new_session(app, done);
  const std::string name =
      done.value.file_name.empty() ? download.shared.name : done.value.file_name;
  auto loaded = state::load_document(std::move(done.value.bytes), std::nullopt, name);
  if (!loaded) {
    app.notice = could_not_open(name, loaded.error());
    return;
  }
  if (!may_replace_document(app, hooks, name)) {
    app.status_text.clear();
    return;
  }
  loaded->workspace_id = download.shared.id;
  put_in_place(app, std::move(loaded).value());
}

void take_upload(state::App& app, bool& took) {
  auto answer = take_answer(app.upload_rx);
  if (!answer) return;
  took = true;
  std::optional<state::JobOrigin> origin = std::exchange(app.upload_origin, std::nullopt);
  if (!*answer) {
    app.status_text.clear();
    app.notice = "Not saved. The upload to Corvel stopped without an answer.";
    return;
  }
  cloud::UploadAnswer& upload = **answer;
  if (std::holds_alternative<cloud::SignedOut>(upload.reply)) {
    cloud::end_session(app.account);
    app.status_text.clear();
    app.notice =
        "Not saved. Your Corvel sign in has ended: sign in again from Home, or use Save a copy.";
    return;
  }
  if (auto* failed = std::get_if<cloud::Failed>(&upload.reply)) {
    app.status_text.clear();
    app.notice = "Not saved. " + failed->message;
    return;
  }
  keep_new_session(app, std::get<cloud::Done<std::monostate>>(upload.reply));
  app.shared_list = cloud::SharedListNotLoaded{};
  app.shared_list_generation.reset();
  // The uploaded bytes stand for the document as it was when the save began; reloading them
  // over another document, or over changes made since, would throw work away.
  if (!app.document || !origin || !unchanged_since(*app.document, *origin)) {
    app.status_text = "Saved to Corvel";
    if (app.document && origin && base::same_bytes(app.document->bytes, origin->bytes)) {
      app.notice =
          "Saved to Corvel as it was when you pressed Save. Save again to keep the changes made "
          "since.";
    }
    return;
  }
  const std::optional<std::string> workspace_id = app.document->workspace_id;
  auto loaded = state::load_document(std::move(upload.uploaded), std::nullopt, app.document->name);
  if (!loaded) {
    app.notice = loaded.error();
    return;
  }
  loaded->workspace_id = workspace_id;
  put_in_place(app, std::move(loaded).value());
  app.status_text = "Saved to Corvel";
}

void take_read_words(state::App& app, std::optional<state::JobOrigin> origin, cloud::ServerFile file) {
  if (!app.document) return;
  if (!origin || !unchanged_since(*app.document, *origin)) {
    app.notice =
        "The words were read, but the PDF changed meanwhile, so they were not put in. Read the "
        "words again to use them.";
    return;
  }
  base::Status replaced = state::replace_document_bytes(*app.document, std::move(file.bytes));
  if (!replaced) {
    app.notice = replaced.error();
    return;
  }
  state::drop_page_pictures(app);
  app.read_words_open = false;
  app.notice.reset();
  app.status_text = "Done. Click the words to change them, then Save to keep it.";
}

void take_pdf_job(state::App& app, bool& took) {
  const std::uint8_t kind = app.pdf_job_kind;
  auto answer = take_answer(app.pdf_job_rx);
  if (!answer) return;
  took = true;
  std::optional<state::JobOrigin> origin = std::exchange(app.pdf_job_origin, std::nullopt);
  app.status_text.clear();
  if (!*answer) {
    app.notice = "The job on Corvel stopped without an answer. Try again.";
    return;
  }
  cloud::CloudReply<cloud::ServerFile>& reply = **answer;
  if (std::holds_alternative<cloud::SignedOut>(reply)) {
    cloud::end_session(app.account);
    app.notice = "Your Corvel sign in has ended. Sign in again from Home.";
    return;
  }
  if (auto* failed = std::get_if<cloud::Failed>(&reply)) {
    app.notice = failed->message;
    return;
  }
  auto& done = std::get<cloud::Done<cloud::ServerFile>>(reply);
  keep_new_session(app, done);
  if (kind == state::kReadWordsJob) {
    take_read_words(app, std::move(origin), std::move(done.value));
  } else {
    take_word_result(app, kind, std::move(done.value));
  }
}

void take_conversion(state::App& app, FrameHooks& hooks, bool& took) {
  auto answer = take_answer(app.conversion_rx);
  if (!answer) return;
  took = true;
  const std::string converted = std::exchange(app.conversion_name, std::string());
  app.status_text.clear();
  if (!*answer) {
    app.notice = could_not_open(converted, "The conversion on Corvel stopped without an answer.");
    return;
  }
  cloud::CloudReply<cloud::ServerFile>& reply = **answer;
  if (std::holds_alternative<cloud::SignedOut>(reply)) {
    cloud::end_session(app.account);
    app.notice = "Your Corvel sign in has ended. Sign in again from Home, then open " + converted +
                 " again.";
    return;
  }
  if (auto* failed = std::get_if<cloud::Failed>(&reply)) {
    app.notice = could_not_open(converted, failed->message);
    return;
  }
  auto& done = std::get<cloud::Done<cloud::ServerFile>>(reply);
  keep_new_session(app, done);
  const std::string name = converted_pdf_name(done.value.file_name, converted);
  auto loaded = state::load_document(std::move(done.value.bytes), std::nullopt, name);
  if (!loaded) {
    app.notice = could_not_open(converted, loaded.error());
    return;
  }
  if (!may_replace_document(app, hooks, name)) return;
  put_in_place(app, std::move(loaded).value());
  app.home_recents.reset();
}

}  // namespace

state::JobOrigin job_origin(const state::Document& document) {
  return {document.bytes, document.pages, document.next_page_key, document.marks, document.edits};
}

bool unchanged_since(const state::Document& document, const state::JobOrigin& origin) {
  return document.bytes == origin.bytes && document.pages == origin.pages &&
         document.next_page_key == origin.next_page_key && document.marks == origin.marks &&
         document.edits == origin.edits;
}

std::string converted_pdf_name(std::string_view server_name, std::string_view converted_name) {
  if (ends_with_pdf(server_name)) return std::string(server_name);
  std::string_view stem = converted_name;
  const std::size_t dot = converted_name.rfind('.');
  if (dot != std::string_view::npos && dot != 0 && converted_name != "..") {
    stem = converted_name.substr(0, dot);
  }
  stem = trimmed(stem);
  return std::string(stem.empty() ? "Document" : stem) + ".pdf";
}

void take_update_report(state::App& app) {
  if (!app.update) return;
  auto report = take_answer(app.update->update_rx);
  if (report && *report) app.update->update_ready = std::move(**report);
}

void take_worker_results(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  bool took = false;
  take_startup_refresh(app, took);
  take_download(app, hooks, took);
  take_upload(app, took);
  take_pdf_job(app, took);
  bool conversion_started = false;
  if (!app.account.startup_refresh && app.pending_conversion) {
    const std::filesystem::path waiting = std::move(*app.pending_conversion);
    app.pending_conversion.reset();
    app.status_text.clear();
    state::open_by_conversion(app, waiting);
    conversion_started = true;
  } else {
    take_conversion(app, hooks, took);
  }

  if (took || conversion_started) shell.request_repaint();
  if (app.pdf_job_rx || app.conversion_rx || app.pending_conversion) {
    shell.request_repaint_after(kPollInterval);
  }
  if (app.account.startup_refresh || app.download_rx || app.upload_rx) {
    shell.request_repaint_after(kPollInterval);
  }
}

}  // namespace pdf::frame
