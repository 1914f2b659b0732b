/*
 * Drives one server tool from job to finished file. run_pdf_tool gets a run through tool_call and
 * read_started, uploads the input, lets start_and_fetch do the rest, and deletes the run. A step
 * that fails returns an ApiError, and its status matters beyond the message:
 * run_pdf_tool_with_refresh passes it to run_with_refresh, which repeats the whole chain on 401
 * and on no other value. The two workers wrap that call and send its single reply. Nothing is kept
 * between runs.
 */
#include "pdf/cloud/pdf_tools.hpp"

#include <array>
#include <utility>

#include "base/text.hpp"
#include "net/strict_json.hpp"
#include "pdf/cloud/retry.hpp"
#include "platform/files.hpp"
#include "platform/system_text.hpp"

namespace pdf::cloud {
namespace {

// Both ends count, so 200 and 299 pass, while 304 is a failure.
bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// The extensions must be lower case, because they are compared with the lowered result of
// file_extension_lower. The size has to match the rows: a size left too large would add rows with
// an empty extension, which a name without an extension would match, getting an empty type in
// place of the PDF one.
constexpr std::array<ContentType, 23> kContentTypes = {{
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"rtf", "application/rtf"},
    {"txt", "text/plain"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"csv", "text/csv"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"key", "application/vnd.apple.keynote"},
    {"pages", "application/vnd.apple.pages"},
    {"numbers", "application/vnd.apple.numbers"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"bmp", "image/bmp"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
}};

// A run request or run start: the JSON answer, or the tools' sentence for a failure.
ApiResult<nlohmann::json> tool_call(const net::ClientSettings& settings,
                                    const std::string& access_token, const std::string& path,
                                    const nlohmann::json& body, std::uint16_t& status) {
  // Uses answered rather than post_json so that a failure can be worded by pdf_tool_error_text: a
  // 403 without server text asks the user to sign in, where read_api_answer would say to try
  // later.
  auto answer =
      answered(net::http_post_json(settings, server_address(path), access_token, json_body(body)));
  if (auto* error = std::get_if<ApiError>(&answer)) return *error;
  const net::HttpAnswer& http = std::get<net::HttpAnswer>(answer);
  // Set before the success check, so a caller that finds well-formed JSON without the needed
  // members can still report the real status. With no answer it keeps the caller's 0.
  status = http.status;
  if (!is_success(http.status)) {
    return ApiError{http.status, pdf_tool_error_text(http.status, read_error_message(http))};
  }
  return read_api_answer(http);
}

struct Started {
  std::string run_id;
  std::optional<std::string> url;  // none: the server wants a newer program
};

// Separates two cases: a url that is missing or null still gives a Started, which run_pdf_tool
// answers with the newer-program sentence, while a url of another type, such as 5, makes the whole
// answer unreadable.
std::optional<Started> read_started(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  bool wrong_type = false;
  auto run_id = net::text_member(answer, "runId", wrong_type);
  if (wrong_type || !run_id) return std::nullopt;
  Started started{std::move(*run_id), std::nullopt};
  auto url = answer.find("url");
  if (url != answer.end() && !url->is_null()) {
    if (!url->is_string()) return std::nullopt;
    started.url = url->get<std::string>();
  }
  return started;
}

struct Ran {
  std::string url;
  std::string name;
};

// Unlike in read_started, the url is required here, since without it there is no result to fetch.
std::optional<Ran> read_ran(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  bool wrong_type = false;
  auto url = net::text_member(answer, "url", wrong_type);
  auto name = net::text_member(answer, "name", wrong_type);
  if (wrong_type || !url || !name) return std::nullopt;
  return Ran{std::move(*url), std::move(*name)};
}

// Steps 3 and 4 of a run whose input is uploaded: start it and fetch its result.
ApiResult<ServerFile> start_and_fetch(const net::ClientSettings& settings, const PdfToolJob& job,
                                      const std::string& run_path,
                                      const std::string& access_token) {
  std::uint16_t status = 0;
  auto ran_answer = tool_call(settings, access_token, run_path,
                              {{"tool", job.tool}, {"fileName", job.file_name},
                               {"options", job.options}},
                              status);
  if (auto* error = std::get_if<ApiError>(&ran_answer)) return *error;
  auto ran = read_ran(std::get<nlohmann::json>(ran_answer));
  if (!ran) return ApiError{status, std::string(kUnreadableAnswer)};

  // The nullopt keeps the access token out of a request whose address came from an answer. The
  // size limit is download_cap, as the body is a file and not JSON.
  auto result = answered(net::http_get(settings, ran->url, std::nullopt, settings.download_cap));
  if (auto* error = std::get_if<ApiError>(&result)) return *error;
  net::HttpAnswer& file = std::get<net::HttpAnswer>(result);
  // The status is tested before completeness, so a refused download keeps its own code and a 401
  // still leads to a refresh. A 200 whose body was cut short reports 0, which does not start the
  // chain again.
  if (!is_success(file.status)) return ApiError{file.status, std::string(kResultNotArrived)};
  if (!file.complete) return ApiError{0, std::string(kResultBrokeOff)};
  return ServerFile{base::Bytes(file.body.begin(), file.body.end()),
                    platform::one_file_name(ran->name, "")};
}

}  // namespace

// Works on the last path part only, so a dot in a folder name is not taken for an extension:
// "scans.d/Plan.PDF" gives "pdf", "scans.d/Plan" gives nothing, and "a.tar.gz" gives "gz".
std::string file_extension_lower(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view extension = name.substr(dot + 1);
  if (!platform::is_valid_utf8(extension)) return {};
  return base::ascii_lower(extension);
}

// "scan.TIFF" is lowered to "tiff" and gives "image/tiff"; "a.pdf" and "a" match no row and take
// the fallback. The returned view points at string literals, so it outlives the call.
std::string_view upload_content_type(std::string_view file_name) {
  const std::string extension = file_extension_lower(file_name);
  for (const ContentType& row : kContentTypes) {
    if (row.extension == extension) return row.type;
  }
  return "application/pdf";
}

ApiResult<ServerFile> run_pdf_tool(const net::ClientSettings& settings, const PdfToolJob& job,
                                   const std::string& access_token) {
  std::uint16_t status = 0;
  auto started_answer =
      tool_call(settings, access_token, "/api/pdf-tools", {{"tool", job.tool}}, status);
  if (auto* error = std::get_if<ApiError>(&started_answer)) return *error;
  auto started = read_started(std::get<nlohmann::json>(started_answer));
  // The status here is a success such as 200, so an unreadable answer is reported without a
  // refresh.
  if (!started) return ApiError{status, std::string(kUnreadableAnswer)};
  // Checked before the upload, and with status 0, because a new token would not change the
  // outcome.
  if (!started->url) return ApiError{0, std::string(kNeedsNewerCorvel)};

  // A job without bytes becomes a slice of length 0; the pointer is tested first because size() on
  // null would be undefined.
  const std::size_t size = job.file_bytes ? job.file_bytes->size() : 0;
  auto uploaded = answered(net::http_put_slice(
      settings, *started->url, {{"Content-Type", std::string(upload_content_type(job.file_name))}},
      net::BodySlice{job.file_bytes, 0, size}));
  // A run whose input never arrived is left to the server.
  if (auto* error = std::get_if<ApiError>(&uploaded)) return *error;
  const std::uint16_t upload_status = std::get<net::HttpAnswer>(uploaded).status;
  // The storage status is passed on unchanged, so a 401 from the signed address makes the refresh
  // rule ask for a new run and thus a new address.
  if (!is_success(upload_status)) return ApiError{upload_status, std::string(kInputNotUploaded)};

  // The id is encoded once and the same path serves both the start and the delete: "a/b" gives
  // "/api/pdf-tools/a%2Fb".
  const std::string run_path = "/api/pdf-tools/" + path_segment(started->run_id);
  ApiResult<ServerFile> result = start_and_fetch(settings, job, run_path, access_token);
  // The run is deleted however it went; nobody waits on whether that worked.
  net::http_delete(settings, server_address(run_path), access_token);
  // Held back until the delete call has returned, so success and failure both pass through the
  // clean-up.
  return result;
}

// The job is only read, never moved from, because a second attempt uploads the same bytes again.
CloudReply<ServerFile> run_pdf_tool_with_refresh(const net::ClientSettings& settings,
                                                 const Session& session, const PdfToolJob& job) {
  return run_with_refresh<ServerFile>(
      session, [&](const std::string& token) { return run_pdf_tool(settings, job, token); },
      refresh_with(settings));
}

// The parameters are taken by value so that the thread owns them after its starter has gone on.
void pdf_tool_worker(net::ClientSettings settings, base::Sender<CloudReply<ServerFile>> reply,
                     Session session, PdfToolJob job) {
  reply.send(run_pdf_tool_with_refresh(settings, session, job));
}

void convert_to_open_worker(net::ClientSettings settings,
                            base::Sender<CloudReply<ServerFile>> reply, Session session,
                            std::string tool, std::string file_name, base::SharedBytes bytes) {
  // The empty options object makes the run start send {} and not null.
  PdfToolJob job{std::move(tool), std::move(file_name), std::move(bytes),
                 nlohmann::json::object()};
  reply.send(run_pdf_tool_with_refresh(settings, session, job));
}

}  // namespace pdf::cloud
