#pragma once

// The server's PDF tools: reading the words of scanned pages, making a Word document and
// turning office files and pictures into PDFs. Every tool runs the same way, one request after
// another with no polling: ask for a run, PUT the input to the address the answer gives, start
// the run, GET the result from the address that answer gives, and delete the run. The storage
// addresses get no access token; the run's id goes into the paths as one segment, so no answer
// can steer the token to another call.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/cloud/server_client.hpp"

namespace pdf::cloud {

inline constexpr std::string_view kNeedsNewerCorvel =
    "This needs a newer Corvel. Try again once it has updated.";
inline constexpr std::string_view kInputNotUploaded = "The file did not upload, please try again.";
inline constexpr std::string_view kResultNotArrived =
    "The result did not arrive, please try again.";
inline constexpr std::string_view kResultBrokeOff =
    "The result stopped arriving part way. Try again.";

struct PdfToolJob {
  std::string tool;       // "ocr", "to-word", "office-to-pdf" or "images-to-pdf"
  std::string file_name;  // sent with the run; its extension chooses the upload's type
  base::SharedBytes file_bytes;
  nlohmann::json options = nlohmann::json::object();
};

// The extension of the last part of the path in ASCII lower case; empty when the name has no
// ".", only a leading one, is "..", or when the extension is not valid UTF-8.
std::string file_extension_lower(std::string_view path);

// The upload's content type for the file name's extension; "application/pdf" for any other.
std::string_view upload_content_type(std::string_view file_name);

// One run of the tool with this access token. The result's name is the server's made into one
// file name, empty when nothing of it is left.
ApiResult<ServerFile> run_pdf_tool(const net::ClientSettings& settings, const PdfToolJob& job,
                                   const std::string& access_token);

// The run under the refresh rule: a 401 anywhere in it refreshes once and runs it all again.
CloudReply<ServerFile> run_pdf_tool_with_refresh(const net::ClientSettings& settings,
                                                 const Session& session, const PdfToolJob& job);

// Thread bodies: a job on the open document, and the conversion of a file for opening.
void pdf_tool_worker(net::ClientSettings settings, base::Sender<CloudReply<ServerFile>> reply,
                     Session session, PdfToolJob job);
void convert_to_open_worker(net::ClientSettings settings,
                            base::Sender<CloudReply<ServerFile>> reply, Session session,
                            std::string tool, std::string file_name, base::SharedBytes bytes);

}  // namespace pdf::cloud
