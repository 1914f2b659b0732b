#pragma once

// The PDFs kept in the user's workspace: the list, the download of one and the upload of an
// edited one back to its entry. The bytes never pass through the server's own calls: it
// answers with a signed storage address, which is used without the access token.

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/cloud/server_client.hpp"

namespace pdf::cloud {

inline constexpr std::string_view kListNotFound =
    "Corvel could not find your workspace's PDFs. Try again in a moment.";
// The name of a listed PDF whose own name cleans to nothing.
inline constexpr std::string_view kUnnamedPdf = "Document.pdf";
inline constexpr std::string_view kDownloadFailed =
    "That PDF could not be downloaded. Try again in a moment.";
inline constexpr std::string_view kDownloadBrokeOff =
    "That PDF stopped downloading part way. Try again.";
inline constexpr std::string_view kUploadFailed =
    "The PDF did not reach Corvel. Your changes are still here; try Save again.";

// "/api/pdf-editor/{id}", the id as one path segment.
std::string workspace_pdf_path(std::string_view id);

// The list's answer body read into its PDFs; none when it is not a readable list.
std::optional<std::vector<SharedPdf>> read_shared_list(const nlohmann::json& answer);

ApiResult<std::vector<SharedPdf>> list_shared_pdfs(const net::ClientSettings& settings,
                                                   const std::string& access_token);
// The file's name is the server's made into one file name; empty when nothing of it is left.
ApiResult<ServerFile> download_pdf(const net::ClientSettings& settings, const std::string& path,
                                   const std::string& access_token);
ApiResult<std::monostate> upload_pdf(const net::ClientSettings& settings, const std::string& path,
                                     const base::SharedBytes& bytes,
                                     const std::string& access_token);

// Thread bodies: each runs its call under the refresh rule and sends one reply.
void shared_list_worker(net::ClientSettings settings,
                        base::Sender<CloudReply<std::vector<SharedPdf>>> reply, Session session);
void download_worker(net::ClientSettings settings, base::Sender<DownloadAnswer> reply,
                     Session session, SharedPdf pdf);
void upload_worker(net::ClientSettings settings, base::Sender<UploadAnswer> reply, Session session,
                   std::string workspace_id, base::Bytes bytes);

}  // namespace pdf::cloud
