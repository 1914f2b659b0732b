#pragma once

// The workspace server's workers that saving and Home start: each runs on a thread of its own
// and sends one reply. The App holds them so that tests can put fakes in their place.

#include <functional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"

namespace pdf::state {

struct App;

using UploadStarter = std::function<void(base::Sender<cloud::UploadAnswer> reply,
                                         cloud::Session session, std::string workspace_id,
                                         base::Bytes bytes)>;
using SharedListStarter = std::function<void(
    base::Sender<cloud::CloudReply<std::vector<cloud::SharedPdf>>> reply, cloud::Session session)>;
using DownloadStarter = std::function<void(base::Sender<cloud::DownloadAnswer> reply,
                                           cloud::Session session, cloud::SharedPdf pdf)>;

struct WorkspaceCalls {
  UploadStarter start_upload;
  SharedListStarter start_shared_list;
  DownloadStarter start_download;
};

// The workspace server's workers, each started on a thread of its own with these settings.
WorkspaceCalls server_workspace_calls(const net::ClientSettings& settings);

// Home's pick of a shared PDF: starts its download, shown as "Opening {} from Corvel...", or
// asks for a sign-in. The frame update opens what arrives.
void start_shared_download(App& app, const cloud::SharedPdf& pdf);

}  // namespace pdf::state
