/*
 * Builds server addresses, sends JSON requests with the access token and turns answers into a
 * value or an ApiError. get_json and post_json go through read_answer, where answered sorts out
 * missing and stopped answers before read_api_answer looks at status and body. Callers wanting
 * their own failure sentences, such as the PDF tools, use answered, json_body and
 * read_error_message directly.
 */
#include "pdf/cloud/server_client.hpp"

#include <cstdlib>

#include "net/strict_json.hpp"
#include "platform/system_text.hpp"

namespace pdf::cloud {
namespace {

bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace

std::string server_base() {
  const char* value = std::getenv("CORVEL_SERVER");
  if (value && platform::is_valid_utf8(value)) return value;
  return "https://app.corvel.example";
}

std::string server_address(std::string_view path) { return server_base() + std::string(path); }

// Both failures carry status 0, so the refresh rule, which looks for 401, spends no refresh token
// on them.
ApiResult<net::HttpAnswer> answered(std::optional<net::HttpAnswer> answer) {
  if (!answer) return ApiError{0, std::string(kNoAnswer)};
  if (answer->redirect_refused) return ApiError{0, std::string(kRedirectRefused)};
  return std::move(*answer);
}

std::optional<std::string> text_in(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<bool> boolean_in(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

std::string encode_query_value(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Made unsigned because a negative char shifted right would index before kHex. A UTF-8 "é" is
    // the bytes C3 A9 and becomes "%C3%A9"; a space becomes "%20".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
  return out;
}

std::string path_segment(std::string_view id) {
  // encode_query_value leaves dots alone, so these two ids need a case of their own. Other ids
  // with dots do not: "a/../b" becomes "a%2F..%2Fb", still one segment.
  if (id == "." || id == "..") return id == "." ? "%2E" : "%2E%2E";
  return encode_query_value(id);
}

std::string json_body(const nlohmann::json& value) {
  // With the default handler dump throws on invalid UTF-8; replace writes U+FFFD instead. The -1
  // keeps the text on one line.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

ApiResult<nlohmann::json> read_answer(std::optional<net::HttpAnswer> answer,
                                      std::uint16_t* status) {
  // Read before the answer is moved away. For a refused redirect this is the answer's own status,
  // while the returned error carries 0.
  if (status) *status = answer ? answer->status : 0;
  auto got = answered(std::move(answer));
  if (auto* error = std::get_if<ApiError>(&got)) return *error;
  return read_api_answer(std::get<net::HttpAnswer>(got));
}

}  // namespace

ApiResult<nlohmann::json> get_json(const net::ClientSettings& settings,
                                   const std::string& access_token, std::string_view path,
                                   std::uint16_t* status) {
  return read_answer(net::http_get(settings, server_address(path), access_token, settings.json_cap),
                     status);
}

ApiResult<nlohmann::json> post_json(const net::ClientSettings& settings,
                                    const std::string& access_token, std::string_view path,
                                    const nlohmann::json& body, std::uint16_t* status) {
  return read_answer(
      net::http_post_json(settings, server_address(path), access_token, json_body(body)), status);
}

ApiResult<nlohmann::json> read_api_answer(const net::HttpAnswer& answer) {
  if (is_success(answer.status)) {
    std::optional<nlohmann::json> value;
    // A body cut short is not parsed and ends as unreadable, with its success status kept.
    if (answer.complete) value = net::read_strict_json(answer.body);
    if (!value) return ApiError{answer.status, std::string(kUnreadableAnswer)};
    return std::move(*value);
  }
  std::string message = read_error_message(answer);
  if (message.empty()) message = kTryAgainLater;
  return ApiError{answer.status, std::move(message)};
}

// Empty means the server gave no usable words, which leaves the choice of sentence to the caller.
std::string read_error_message(const net::HttpAnswer& answer) {
  if (!answer.complete) return {};
  std::optional<nlohmann::json> value = net::read_strict_json(answer.body);
  if (!value) return {};
  bool wrong_type = false;
  std::optional<std::string> text = net::text_member(*value, "error", wrong_type);
  return text.value_or(std::string());
}

std::string pdf_tool_error_text(std::uint16_t status, std::string_view server_text) {
  // The server's words win at any status, even 401; the status picks a sentence only when they are
  // empty.
  if (!server_text.empty()) return std::string(server_text);
  if (status == 401 || status == 403) return "Sign in to Corvel to use this.";
  return std::string(kTryAgainLater);
}

std::string shared_pdf_error_text(std::uint16_t status, std::string_view server_text) {
  // At 500 the server's text is set aside for the general sentence, while at 502 it is shown.
  if (status != 500 && !server_text.empty()) return std::string(server_text);
  if (status == 401 || status == 403) return "Your Corvel account cannot open these PDFs.";
  if (status == 404) return "That PDF is no longer in your workspace.";
  return std::string(kTryAgainLater);
}

}  // namespace pdf::cloud
