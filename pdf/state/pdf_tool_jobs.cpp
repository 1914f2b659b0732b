/*
 * Both entry points follow one course: check that no such job runs and that a user is signed in,
 * set the status text, start a worker with the sending end of a channel, and keep the receiving
 * end in app.jobs. A receiver in place is also the mark of a running job, so no further job of its
 * sort starts until it is removed. The workers get copies of the client and session and do not
 * touch App.
 */
#include "pdf/state/pdf_tool_jobs.hpp"

#include <optional>
#include <thread>

#include "base/background.hpp"
#include "pdf/cloud/conversions.hpp"
#include "pdf/cloud/pdf_tools.hpp"
#include "pdf/state/app.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/files.hpp"

namespace pdf::state {
namespace {

// The pointer leads into app.account.user and holds only while that value stays; callers copy the
// session before handing it to a worker.
const cloud::Session* session_of(const App& app) {
  const auto* user = std::get_if<cloud::SignedInUser>(&app.account.user);
  return user ? &user->session : nullptr;
}

}  // namespace

void start_pdf_tool_job(App& app, ToolJobKind kind) {
  if (app.jobs.pdf_job_rx) return;
  const bool reading = kind == ToolJobKind::Ocr;
  const cloud::Session* session = session_of(app);
  if (!session) {
    app.frame.notice = reading ? "Sign in to Corvel on Home to read the words on this page."
                               : "Sign in to Corvel on Home to make this a Word document.";
    return;
  }
  if (!app.document) return;
  const Document& document = *app.document;

  cloud::PdfToolJob job;
  std::optional<JobOrigin> to_save;  // the edits, saved on the worker before the job is sent
  if (reading) {
    // The words are read from the PDF as last saved or opened; its marks stay in the window.
    job.tool = "ocr";
    job.options = {{"languages", {"eng"}}, {"redo", true}};
    job.file_bytes = document.bytes;
  } else {
    job.tool = "to-word";
    // Gathered here and not on the worker, so that the worker saves from what it was given and has
    // no need of the open document, which the user may go on editing.
    to_save = job_origin(document);
  }
  // Either kind of job sends a PDF, so the name gets the extension in both cases.
  job.file_name = platform::with_pdf_extension(document.name);

  app.ribbon.status_text =
      reading ? "Reading the words on the page..." : "Making the Word document...";
  auto [tx, rx] = base::channel<cloud::CloudReply<cloud::ServerFile>>();
  base::run_in_background(
      [client = app.client, session = *session, to_save = std::move(to_save)](
          base::Sender<cloud::CloudReply<cloud::ServerFile>> reply, cloud::PdfToolJob job) {
        if (to_save) {
          auto edited = pdfedit::save_edited_pdf(to_save->bytes, to_save->pages, to_save->marks,
                                                 to_save->edits);
          if (!edited) {
            // Sent through the same channel as the server's replies, so whoever takes the answer
            // handles a failed save like any other failed job.
            reply.send(cloud::Failed("Could not start. " + edited.error()));
            return;
          }
          job.file_bytes = base::share(std::move(edited).value());
        }
        cloud::pdf_tool_worker(client, std::move(reply), session, std::move(job));
      },
      std::move(tx), std::move(job));
  app.jobs.pdf_job_rx.emplace(std::move(rx));
  app.jobs.pdf_job_kind = kind;
  // Recorded for the reading of words too, although that job sends the bytes without the edits.
  app.jobs.pdf_job_origin = job_origin(document);
}

void open_by_conversion(App& app, const std::filesystem::path& path) {
  const std::string name = platform::file_name_of(path);
  const auto tool = cloud::conversion_tool_for(name);
  // A name that no conversion tool matches is left without a notice, as is a request while a
  // conversion runs.
  if (!tool || app.jobs.conversion_rx) return;
  const cloud::Session* session = session_of(app);
  if (!session) {
    if (app.account.attempt) {
      // The frame update asks again once the sign-in or start-up refresh has ended.
      app.jobs.pending_conversion = path;
      app.ribbon.status_text = "Opening " + name + "...";
    } else {
      app.frame.notice =
          "Sign in to Corvel on Home to open " + name + ". Corvel makes it into a PDF.";
    }
    return;
  }
  // Read on the calling thread before anything is started, so an unreadable file leaves no job
  // behind, only the notice.
  auto bytes = platform::read_file(path);
  if (!bytes) {
    app.frame.notice = name + " could not be opened. " + bytes.error();
    return;
  }
  // Clears a notice left from before, such as an earlier request to sign in.
  app.frame.notice.reset();
  app.ribbon.status_text = "Making " + name + " into a PDF...";
  auto [tx, rx] = base::channel<cloud::CloudReply<cloud::ServerFile>>();
  base::run_in_background(cloud::convert_to_open_worker, app.client, std::move(tx), *session,
                          std::string(*tool), name, base::share(std::move(bytes).value()));
  app.jobs.conversion_rx.emplace(std::move(rx));
  app.jobs.conversion_name = name;
}

}  // namespace pdf::state
