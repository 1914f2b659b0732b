/*
 * Lists, downloads and uploads workspace PDFs over HTTP. A download or upload takes two calls in
 * order: a JSON call under the access token that yields a `url`, then a transfer of the file's
 * bytes with that address. A failure of either call comes back as an ApiError value, so callers
 * test the result before they use it. The three workers at the end run these calls through
 * run_with_refresh, which hands in the token, and send the outcome over a channel.
 */
#include "pdf/cloud/workspace_pdfs.hpp"

#include "net/strict_json.hpp"
#include "pdf/cloud/retry.hpp"
#include "platform/files.hpp"

namespace pdf::cloud {
namespace {

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// A server call's answer as JSON; failures get the shared-PDF sentence for their status, or
// `not_found` for a 404 without words of the server's.
ApiResult<nlohmann::json> read_workspace_answer(std::optional<net::HttpAnswer> answer,
                                                std::string_view not_found = {}) {
  // Past the next check an HTTP answer is known to exist, though its status may still be a
  // failure.
  auto got = answered(std::move(answer));
  if (auto* error = std::get_if<ApiError>(&got)) return *error;
  const net::HttpAnswer& http = std::get<net::HttpAnswer>(got);
  if (!is_success(http.status)) {
    const std::string said = read_error_message(http);
    // The caller's sentence is used only for a 404 that brings no message. A 404 with a message,
    // or a 500 without one, gets its words from shared_pdf_error_text.
    if (http.status == 404 && said.empty() && !not_found.empty())
      return ApiError{http.status, std::string(not_found)};
    return ApiError{http.status, shared_pdf_error_text(http.status, said)};
  }
  return read_api_answer(http);
}

ApiError unreadable(std::uint16_t status) { return {status, std::string(kUnreadableAnswer)}; }

// The required text `key` of an object; none when missing or of another type.
std::optional<std::string> required_text(const nlohmann::json& object, const char* key) {
  // An array entry that is a bare string or number counts as lacking the text, so callers need not
  // test each entry's type first.
  if (!object.is_object()) return std::nullopt;
  bool wrong_type = false;
  auto text = net::text_member(object, key, wrong_type);
  if (wrong_type) return std::nullopt;
  return text;
}

// Sends no body: this PUT only asks where the file may be stored, so its answer is held to the
// JSON cap and not the download one.
std::optional<net::HttpAnswer> server_put(const net::ClientSettings& settings,
                                          const std::string& path,
                                          const std::string& access_token) {
  net::HttpRequest request;
  request.method = "PUT";
  request.url = server_address(path);
  request.bearer_token = access_token;
  request.cap = settings.json_cap;
  return net::send_request(settings, request);
}

}  // namespace

std::string workspace_pdf_path(std::string_view id) {
  return "/api/pdf-editor/" + path_segment(id);
}

std::optional<std::vector<SharedPdf>> read_shared_list(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("documents")) return std::nullopt;
  // Indexing a const JSON object needs the key to exist, which the `contains` test above ensures.
  const nlohmann::json& documents = answer["documents"];
  if (!documents.is_array()) return std::nullopt;
  std::vector<SharedPdf> pdfs;
  for (const nlohmann::json& entry : documents) {
    auto id = required_text(entry, "id");
    auto name = required_text(entry, "name");
    // One bad entry rejects the whole list: if the seventh of ten has no name, the result is none
    // and not nine PDFs.
    if (!id || !name) return std::nullopt;
    bool wrong_type = false;
    // The date may be absent and then becomes an empty string, but a value of another type still
    // rejects the list.
    auto updated = net::text_member(entry, "updated_at", wrong_type);
    if (wrong_type) return std::nullopt;
    // The name may become a file's, so it is cleaned here, once, for every use.
    pdfs.push_back({std::move(*id), platform::one_file_name(*name, kUnnamedPdf),
                    updated.value_or(std::string())});
  }
  return pdfs;
}

ApiResult<std::vector<SharedPdf>> list_shared_pdfs(const net::ClientSettings& settings,
                                                   const std::string& access_token) {
  auto answer = net::http_get(settings, server_address("/api/pdf-editor/list"), access_token,
                              settings.json_cap);
  // Read before the answer is moved away on the next line, because an unreadable body is reported
  // with its HTTP status.
  const std::uint16_t status = answer ? answer->status : 0;
  auto json = read_workspace_answer(std::move(answer), kListNotFound);
  if (auto* error = std::get_if<ApiError>(&json)) return *error;
  auto pdfs = read_shared_list(std::get<nlohmann::json>(json));
  if (!pdfs) return unreadable(status);
  return std::move(*pdfs);
}

ApiResult<ServerFile> download_pdf(const net::ClientSettings& settings, const std::string& path,
                                   const std::string& access_token) {
  auto answer = net::http_get(settings, server_address(path), access_token, settings.json_cap);
  const std::uint16_t status = answer ? answer->status : 0;
  auto json = read_workspace_answer(std::move(answer));
  if (auto* error = std::get_if<ApiError>(&json)) return *error;
  const nlohmann::json& signed_answer = std::get<nlohmann::json>(json);
  auto url = required_text(signed_answer, "url");
  std::optional<std::string> name;
  // The name sits one level down, in `document`. Both it and the address must be there before the
  // second call is made.
  if (signed_answer.is_object() && signed_answer.contains("document")) {
    name = required_text(signed_answer["document"], "name");
  }
  if (!url || !name) return unreadable(status);

  // No token goes to the storage address.
  auto stored = answered(net::http_get(settings, *url, std::nullopt, settings.download_cap));
  if (auto* error = std::get_if<ApiError>(&stored)) return *error;
  net::HttpAnswer& file = std::get<net::HttpAnswer>(stored);
  // The status is tested before completeness, so a refused download keeps its own status even if
  // its body was cut short.
  if (!is_success(file.status)) return ApiError{file.status, std::string(kDownloadFailed)};
  // A success status does not show that the whole body arrived. Without this test a truncated PDF
  // would be handed on as a good one.
  if (!file.complete) return ApiError{0, std::string(kDownloadBrokeOff)};
  // An empty name leaves the receiver the list's own.
  return ServerFile{base::Bytes(file.body.begin(), file.body.end()),
                    platform::one_file_name(*name, "")};
}

ApiResult<std::monostate> upload_pdf(const net::ClientSettings& settings, const std::string& path,
                                     const base::SharedBytes& bytes,
                                     const std::string& access_token) {
  auto answer = server_put(settings, path, access_token);
  const std::uint16_t status = answer ? answer->status : 0;
  auto json = read_workspace_answer(std::move(answer));
  if (auto* error = std::get_if<ApiError>(&json)) return *error;
  auto url = required_text(std::get<nlohmann::json>(json), "url");
  if (!url) return unreadable(status);

  // A null buffer is treated as zero bytes long, so it is not dereferenced here.
  const std::size_t size = bytes ? bytes->size() : 0;
  auto stored = answered(net::http_put_slice(
      settings, *url, {{"Content-Type", "application/pdf"}, {"x-upsert", "true"}},
      net::BodySlice{bytes, 0, size}));
  if (auto* error = std::get_if<ApiError>(&stored)) return *error;
  const std::uint16_t stored_status = std::get<net::HttpAnswer>(stored).status;
  if (!is_success(stored_status)) return ApiError{stored_status, std::string(kUploadFailed)};
  return std::monostate{};
}

void shared_list_worker(net::ClientSettings settings,
                        base::Sender<CloudReply<std::vector<SharedPdf>>> reply, Session session) {
  // The lambda borrows `settings`, which is this function's own copy and so outlives the call. The
  // token is a parameter, so each run uses the one it is given.
  reply.send(run_with_refresh<std::vector<SharedPdf>>(
      session, [&](const std::string& token) { return list_shared_pdfs(settings, token); },
      refresh_with(settings)));
}

void download_worker(net::ClientSettings settings, base::Sender<DownloadAnswer> reply,
                     Session session, SharedPdf pdf) {
  const std::string path = workspace_pdf_path(pdf.id);
  auto outcome = run_with_refresh<ServerFile>(
      session, [&](const std::string& token) { return download_pdf(settings, path, token); },
      refresh_with(settings));
  // The PDF's entry travels back with the outcome, so the receiver can tell which one was asked
  // for. The path was built earlier, before this move.
  reply.send({std::move(pdf), std::move(outcome)});
}

void upload_worker(net::ClientSettings settings, base::Sender<UploadAnswer> reply, Session session,
                   std::string workspace_id, base::Bytes bytes) {
  const std::string path = workspace_pdf_path(workspace_id);
  // Shared so that every run of the lambda reads the same buffer. Moving the bytes into a first
  // run would leave nothing for another.
  const base::SharedBytes shared = base::share(std::move(bytes));
  auto outcome = run_with_refresh<std::monostate>(
      session, [&](const std::string& token) { return upload_pdf(settings, path, shared, token); },
      refresh_with(settings));
  // The bytes are returned on failure as well as success, so the receiver gets the content that
  // this attempt tried to save.
  reply.send({shared->copy(), std::move(outcome)});
}

}  // namespace pdf::cloud
