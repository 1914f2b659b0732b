/*
 * Binds the cloud workers to one set of client settings and starts a shared download through them.
 * The reply travels over a channel: the worker gets the sending end, and the app's jobs keep the
 * receiving end.
 */
#include "pdf/state/workspace_calls.hpp"

#include <thread>

#include "base/background.hpp"
#include "pdf/cloud/workspace_pdfs.hpp"
#include "pdf/state/app.hpp"

namespace pdf::state {

WorkspaceCalls server_workspace_calls(const net::ClientSettings& settings) {
  WorkspaceCalls calls;
  // The settings are captured by copy because the starters outlive the reference passed in.
  calls.start_upload = [settings](base::Sender<cloud::UploadAnswer> reply, cloud::Session session,
                                  std::string workspace_id, base::Bytes bytes) {
    base::run_in_background(cloud::upload_worker, settings, std::move(reply), std::move(session),
                            std::move(workspace_id), std::move(bytes));
  };
  calls.start_shared_list =
      [settings](base::Sender<cloud::CloudReply<std::vector<cloud::SharedPdf>>> reply,
                 cloud::Session session) {
        base::run_in_background(cloud::shared_list_worker, settings, std::move(reply),
                                std::move(session));
      };
  calls.start_download = [settings](base::Sender<cloud::DownloadAnswer> reply,
                                    cloud::Session session, cloud::SharedPdf pdf) {
    base::run_in_background(cloud::download_worker, settings, std::move(reply), std::move(session),
                            std::move(pdf));
  };
  return calls;
}

void start_shared_download(App& app, const cloud::SharedPdf& pdf) {
  const auto* user = std::get_if<cloud::SignedInUser>(&app.account.user);
  if (!user) {
    app.frame.notice = "Sign in to Corvel to open shared PDFs.";
    return;
  }
  // Calling an empty std::function would throw, so an unset starter ends the call here, before the
  // status text changes.
  if (!app.workspace.start_download) return;
  app.ribbon.status_text = "Opening " + pdf.name + " from Corvel...";
  auto [tx, rx] = base::channel<cloud::DownloadAnswer>();
  app.workspace.start_download(std::move(tx), user->session, pdf);
  // Storing the receiver replaces one left from an earlier download, so only the latest pick is
  // listened for.
  app.jobs.download_rx.emplace(std::move(rx));
}

}  // namespace pdf::state
