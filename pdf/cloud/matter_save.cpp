/*
 * Saves one PDF into a matter's storage by one of three conversations, chosen by the request's
 * kind. Each is a chain of calls in which the first error returns at once and skips the rest, so
 * the closing "done" call is reached only after the bytes were accepted. Storage addresses get
 * their PUTs through one shared helper, while Google Drive's bytes go to the server in a multipart
 * body built here. The worker wraps the whole chain in the refresh rule and sends a single
 * numbered reply.
 */
#include "pdf/cloud/matter_save.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "base/text.hpp"
#include "net/strict_json.hpp"
#include "pdf/cloud/retry.hpp"
#include "platform/files.hpp"

namespace pdf::cloud {
namespace {

constexpr std::string_view kNotSavedToDocuments =
    "Could not save it to this matter's documents. Please try again.";
constexpr std::string_view kNotSavedToOneDrive = "Could not save it to OneDrive. Please try again.";
constexpr std::string_view kReadOnly = "This matter's documents are read only.";
constexpr std::string_view kNoDriveFolder =
    "This matter has no Google Drive folder yet, and nobody has chosen where new folders go. An "
    "admin chooses it in Admin, then Storage.";

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// A request without bytes counts as empty, so the callers need no null check of their own.
std::size_t size_of(const SaveRequest& request) {
  return request.bytes ? request.bytes->size() : 0;
}

// A PUT of a slice to a storage address; no answer, or a status outside 2xx, ends the save.
ApiResult<net::HttpAnswer> put_to_storage(const net::ClientSettings& settings,
                                          net::HttpRequest request, std::string_view failed) {
  // The answer is capped like a JSON one, since OneDrive's last answer is parsed as JSON.
  request.method = "PUT";
  request.cap = settings.json_cap;
  auto answer = answered(net::send_request(settings, request));
  if (auto* error = std::get_if<ApiError>(&answer)) return *error;
  const std::uint16_t status = std::get<net::HttpAnswer>(answer).status;
  if (!is_success(status)) return ApiError{status, std::string(failed)};
  return answer;
}

// Returns the name given in the upload-url answer. The access token goes only to the server's own
// calls; the PUT to the storage address is built without it.
ApiResult<std::string> save_to_corvel_storage(const net::ClientSettings& settings,
                                              const SaveRequest& request,
                                              const std::string& token) {
  auto check = get_json(settings, token,
                        "/api/record-documents?table=projects&recordId=" +
                            encode_query_value(request.matter_id) + "&store=s3");
  if (auto* error = std::get_if<ApiError>(&check)) return *error;
  const nlohmann::json& documents = std::get<nlohmann::json>(check);
  // Only an explicit false stops the save here. When the answer says nothing about writing, the
  // save goes on and the later calls decide.
  if (boolean_in(documents, "canWrite") == false) {
    // An empty message would stop on an empty line.
    std::string message = text_in(documents, "readOnlyMessage").value_or(std::string());
    return ApiError{403, message.empty() ? std::string(kReadOnly) : std::move(message)};
  }

  // The size is announced before the upload and comes from the same bytes that are PUT below, so
  // the two agree.
  auto asked = post_json(settings, token, "/api/record-documents",
                         {{"action", "upload-url"},
                          {"contentType", "application/pdf"},
                          {"fileName", request.file_name},
                          {"recordId", request.matter_id},
                          {"size", size_of(request)},
                          {"table", "projects"}});
  if (auto* error = std::get_if<ApiError>(&asked)) return *error;
  const nlohmann::json& upload = std::get<nlohmann::json>(asked);
  // Status 0 marks a failure found here rather than one the server answered with.
  auto url = text_in(upload, "uploadUrl");
  if (!url) return ApiError{0, std::string(kNotSaved)};

  net::HttpRequest put;
  put.url = *url;
  // The slice shares the request's bytes instead of copying them, which also leaves them in place
  // if the conversation has to run again.
  put.slice = net::BodySlice{request.bytes, 0, size_of(request)};
  put.only_given_headers = true;
  if (upload.contains("headers") && upload["headers"].is_object()) {
    for (const auto& [name, value] : upload["headers"].items()) {
      // A header whose value is not a string is skipped, whereas an unacceptable one ends the
      // save.
      if (!value.is_string()) continue;
      // A header that could split the request or change its framing is never sent.
      if (!acceptable_header(name, value.get<std::string>())) {
        return ApiError{0, std::string(kNotSaved)};
      }
      put.headers.push_back({name, value.get<std::string>()});
    }
  }
  auto stored = put_to_storage(settings, std::move(put), kNotSavedToDocuments);
  if (auto* error = std::get_if<ApiError>(&stored)) return *error;

  // Sent only after the PUT succeeded, with the key from the upload-url answer to say which upload
  // is meant. A missing key goes out as an empty string.
  auto done = post_json(settings, token, "/api/record-documents",
                        {{"action", "uploaded"},
                         {"key", text_in(upload, "key").value_or(std::string())},
                         {"recordId", request.matter_id},
                         {"table", "projects"}});
  if (auto* error = std::get_if<ApiError>(&done)) return *error;
  return platform::one_file_name(text_in(upload, "name").value_or(""), request.file_name);
}

// Sends the file as consecutive chunks to a single upload address, then reports the end to the
// server. A chunk that fails ends the save; nothing here resumes a half-finished session.
ApiResult<std::string> save_to_onedrive(const net::ClientSettings& settings,
                                        const SaveRequest& request, const std::string& token) {
  // Without a chosen folder the parent is sent as JSON null, so the field is present either way.
  const nlohmann::json parent =
      request.folder ? nlohmann::json(*request.folder) : nlohmann::json(nullptr);
  auto session = post_json(settings, token, "/api/onedrive/files",
                           {{"action", "upload-session"},
                            {"fileName", request.file_name},
                            {"parentId", parent},
                            {"projectId", request.matter_id}});
  if (auto* error = std::get_if<ApiError>(&session)) return *error;
  auto url = text_in(std::get<nlohmann::json>(session), "uploadUrl");
  if (!url) return ApiError{0, std::string(kNotSavedToOneDrive)};

  const std::size_t total = size_of(request);
  std::size_t start = 0;
  nlohmann::json last;
  do {
    // `end` is exclusive while Content-Range names the last byte. A file of 10,000,000 bytes goes
    // out as "bytes 0-6553599/10000000" and then "bytes 6553600-9999999/10000000".
    const std::size_t end = std::min(start + kOneDriveChunk, total);
    net::HttpRequest put;
    put.url = *url;
    put.headers = {{"Content-Range", "bytes " + std::to_string(start) + "-" +
                                         std::to_string(end == 0 ? 0 : end - 1) + "/" +
                                         std::to_string(total)}};
    put.slice = net::BodySlice{request.bytes, start, end - start};
    // Without this curl would call the chunk a form, which a session may refuse.
    put.only_given_headers = true;
    auto answer = put_to_storage(settings, std::move(put), kNotSavedToOneDrive);
    if (auto* error = std::get_if<ApiError>(&answer)) return *error;
    // Overwritten on each round, so after the loop it holds the answer to the final chunk, where
    // the stored name is looked up. An answer that does not parse becomes null and does not fail
    // the save.
    last = net::read_strict_json(std::get<net::HttpAnswer>(answer).body)
               .value_or(nlohmann::json(nullptr));
    start = end;
  } while (start < total);

  auto done = post_json(settings, token, "/api/onedrive/files",
                        {{"action", "upload-done"},
                         {"fileName", request.file_name},
                         {"parentId", parent},
                         {"projectId", request.matter_id}});
  if (auto* error = std::get_if<ApiError>(&done)) return *error;
  return platform::one_file_name(text_in(last, "name").value_or(""), request.file_name);
}

// Used for the ids only. The file name needs no such test because google_drive_body drops CR and
// LF from it.
bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

ApiResult<std::string> save_to_google_drive(const net::ClientSettings& settings,
                                            const SaveRequest& request, const std::string& token) {
  // Checked before any call, so a file that is too large does not cause a folder to be made.
  // Exactly 4,194,304 bytes still pass; one more is refused.
  if (size_of(request) > kGoogleDriveLimit) {
    return ApiError{413, request.file_name +
                             " is over 4 MB. Save a copy to your computer and add it in Google "
                             "Drive."};
  }
  // The ids go into the body's part headers, where a line break would start a part of its own.
  if (has_line_break(request.matter_id) || (request.folder && has_line_break(*request.folder))) {
    return ApiError{0, std::string(kNotSaved)};
  }
  auto drive = get_json(
      settings, token,
      "/api/record-documents/google-drive?recordId=" + encode_query_value(request.matter_id));
  if (auto* error = std::get_if<ApiError>(&drive)) return *error;
  const nlohmann::json& linked = std::get<nlohmann::json>(drive);
  // A missing "linked" counts as not linked, and a missing "canCreate" as not allowed, so a folder
  // is made only on an explicit true.
  if (boolean_in(linked, "linked") != true) {
    if (boolean_in(linked, "canCreate") != true) return ApiError{400, std::string(kNoDriveFolder)};
    auto made = post_json(settings, token, "/api/record-documents/google-drive",
                          {{"action", "create-folder"}, {"recordId", request.matter_id}});
    if (auto* error = std::get_if<ApiError>(&made)) return *error;
  }

  // The boundary is read for the content type while the body is moved out. They are separate
  // members, so the order in which the arguments are evaluated does not matter.
  Multipart multipart = google_drive_body(request);
  auto answer = answered(net::http_post_raw(
      settings, server_address("/api/record-documents/google-drive"), token,
      "multipart/form-data; boundary=" + multipart.boundary, std::move(multipart.body)));
  if (auto* error = std::get_if<ApiError>(&answer)) return *error;
  // The answer is read only to find an error in it. The name returned below is the one requested,
  // not one taken from the answer.
  auto judged = read_api_answer(std::get<net::HttpAnswer>(answer));
  if (auto* error = std::get_if<ApiError>(&judged)) return *error;
  return request.file_name;
}

}  // namespace

// Names are limited to letters, digits and the token marks, so a space or a colon is refused, and
// so is an empty name. "Content-Type" passes, while "content-length" is refused whatever its case.
bool acceptable_header(std::string_view name, std::string_view value) {
  static constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
  if (name.empty()) return false;
  for (char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       kTokenMarks.find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  static constexpr std::array<std::string_view, 5> kFraming = {
      "Host", "Content-Length", "Transfer-Encoding", "Connection", "Expect"};
  for (std::string_view framing : kFraming) {
    if (base::equal_ignoring_ascii_case(name, framing)) return false;
  }
  // The length is given because the text holds a NUL, at which a plain literal would end and leave
  // NUL out of the search.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Writes the text fields first and the file part last. `parentId` appears only when a folder was
// chosen.
Multipart google_drive_body(const SaveRequest& request) {
  const std::string_view bytes = request.bytes ? base::as_text(*request.bytes) : std::string_view();
  // A boundary the file holds would end the file part early; a fresh one is drawn until the
  // bytes do not hold it.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string boundary;
  do {
    // Sixteen hex digits and the closing NUL. A draw of 255 gives the boundary
    // "corvel00000000000000ff".
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
    boundary = std::string("corvel") + hex;
  } while (bytes.find(boundary) != std::string_view::npos ||
           request.file_name.find(boundary) != std::string::npos ||
           request.matter_id.find(boundary) != std::string::npos ||
           (request.folder && request.folder->find(boundary) != std::string::npos));

  std::string file_name;
  // The name stands between double quotes in a header line, so a quote in it would end the name
  // early and a line break would end the header. The name a"b.pdf goes out as a'b.pdf.
  for (char c : request.file_name) {
    if (c == '\r' || c == '\n') continue;
    file_name += c == '"' ? '\'' : c;
  }
  std::string body;
  // The blank line after the header divides it from the value, and the final CR LF belongs to the
  // next boundary, not to the value.
  auto field = [&](std::string_view name, std::string_view value) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(name) +
            "\"\r\n\r\n" + std::string(value) + "\r\n";
  };
  field("recordId", request.matter_id);
  field("action", "upload");
  if (request.folder) field("parentId", *request.folder);
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
          file_name + "\"\r\nContent-Type: application/pdf\r\n\r\n";
  body += bytes;
  // The two dashes after the boundary mark the end of the whole body.
  body += "\r\n--" + boundary + "--\r\n";
  return {std::move(boundary), std::move(body)};
}

ApiResult<std::string> save_to_matter(const net::ClientSettings& settings,
                                      const SaveRequest& request, const std::string& access_token) {
  switch (request.kind) {
    case StorageKind::S3:
      return save_to_corvel_storage(settings, request, access_token);
    case StorageKind::OneDrive:
      return save_to_onedrive(settings, request, access_token);
    case StorageKind::GoogleDrive:
      return save_to_google_drive(settings, request, access_token);
  }
  // Reached when the kind matches no case above; nothing has been sent by then.
  return ApiError{0, std::string(kNotSaved)};
}

void save_to_matter_worker(net::ClientSettings settings, base::Sender<SaveToReply> reply,
                           std::uint64_t number, SaveRequest request, Session session) {
  // The lambda may run a second time with a new token, so it only borrows `settings` and `request`
  // and must not move from them.
  auto outcome = run_with_refresh<std::string>(
      session, [&](const std::string& token) { return save_to_matter(settings, request, token); },
      refresh_with(settings));
  reply.send(SavedReply{number, std::move(outcome)});
}

}  // namespace pdf::cloud
