#include "pdf/state/workspace_calls.hpp"

namespace pdf::state {

// Stand-ins for the workspace client's upload_worker, shared_list_worker and download_worker.
WorkspaceCalls stand_in_workspace_calls() {
  WorkspaceCalls calls;
  calls.start_upload = [](base::Sender<cloud::UploadAnswer> reply, cloud::Session, std::string,
                          base::Bytes bytes) {
    reply.send({std::move(bytes),
                cloud::Failed{"Saving to the workspace is not in this version yet."}});
  };
  calls.start_shared_list = [](base::Sender<cloud::CloudReply<std::vector<cloud::SharedPdf>>> reply,
                               cloud::Session) {
    reply.send(cloud::Failed{"The workspace's PDFs are not in this version yet."});
  };
  calls.start_download = [](base::Sender<cloud::DownloadAnswer> reply, cloud::Session,
                            cloud::SharedPdf pdf) {
    reply.send({std::move(pdf),
                cloud::Failed{"Opening from the workspace is not in this version yet."}});
  };
  return calls;
}

}  // namespace pdf::state
