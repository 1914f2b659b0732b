#pragma once

// Saving a PDF as a new file into a matter's storage. Each kind has its own conversation:
//   Corvel storage: check the documents may be written, ask for a signed upload address, PUT
//     the bytes there with exactly the headers the answer named, and say the upload is done;
//   OneDrive: open an upload session and PUT the bytes in ranges of 6,553,600 bytes, each a
//     slice of the shared bytes, then say the upload is done;
//   Google Drive: make the matter's folder when it has none and may have one, then POST the
//     bytes (at most 4 MiB) to the server itself as one multipart body.
// The whole conversation runs again after a refresh when any step meets a 401.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/matters.hpp"

namespace pdf::cloud {

inline constexpr std::size_t kOneDriveChunk = 6'553'600;
inline constexpr std::size_t kGoogleDriveLimit = 4'194'304;
inline constexpr std::string_view kNotSaved = "Could not save it. Please try again.";

struct SaveRequest {
  StorageKind kind = StorageKind::S3;
  std::string matter_id;
  std::string file_name;
  base::SharedBytes bytes;
  std::optional<std::string> folder;  // none: the matter's own folder; always none for S3
};

// The name the storage gave the file, or why it was not saved.
ApiResult<std::string> save_to_matter(const net::ClientSettings& settings,
                                      const SaveRequest& request, const std::string& access_token);

// Whether a header an answer asks for may go out as it stands: a token name that is not one
// the transfer itself sets, and a value without CR, LF or NUL.
bool acceptable_header(std::string_view name, std::string_view value);

// The multipart body of a Google Drive upload with a boundary that is not in the bytes.
struct Multipart {
  std::string boundary;
  std::string body;
};
Multipart google_drive_body(const SaveRequest& request);

// Thread body: the save under the refresh rule, answered as `SavedReply` with its number.
void save_to_matter_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                           std::uint64_t number, SaveRequest request, Session session);

}  // namespace pdf::cloud
