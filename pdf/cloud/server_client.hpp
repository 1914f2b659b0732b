#pragma once

// How the window talks to the workspace server: the address of a call, one authenticated
// request, and how an answer becomes a value or one sentence for the user. Called from worker
// threads only; nothing here keeps state between calls.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/http_client.hpp"

namespace pdf::cloud {

inline constexpr std::string_view kNoAnswer =
    "Could not reach Corvel. Check the connection and try again.";
inline constexpr std::string_view kUnreadableAnswer =
    "Corvel sent an answer this app could not read.";
inline constexpr std::string_view kRedirectRefused =
    "Corvel sent this request on to another server, so the app stopped it. Try again in a "
    "moment.";
inline constexpr std::string_view kTryAgainLater =
    "Corvel could not answer just now. Try again in a moment.";

// The failure of one server operation; `status` is 0 when no answer came.
struct ApiError {
  std::uint16_t status = 0;
  std::string message;
  bool operator==(const ApiError&) const = default;
};

template <class T>
using ApiResult = std::variant<T, ApiError>;

// CORVEL_SERVER when set and valid UTF-8, as it stands; else the maker's server. Read on
// every call.
std::string server_base();

// The server base followed by the path, with nothing put between them.
std::string server_address(std::string_view path);

// An authenticated GET or POST (the body as JSON) of a server path. `status`, when given, gets
// the answer's status (0 for none), for readers that find the value unreadable.
ApiResult<nlohmann::json> get_json(const net::ClientSettings& settings,
                                   const std::string& access_token, std::string_view path,
                                   std::uint16_t* status = nullptr);
ApiResult<nlohmann::json> post_json(const net::ClientSettings& settings,
                                    const std::string& access_token, std::string_view path,
                                    const nlohmann::json& body, std::uint16_t* status = nullptr);

// The body as one JSON value for a success; otherwise the server's error text or the fixed
// sentence.
ApiResult<nlohmann::json> read_api_answer(const net::HttpAnswer& answer);

// The `error` text of a failure body; empty when there is none to read.
std::string read_error_message(const net::HttpAnswer& answer);

// Members of an answer object read leniently: a text (none when missing or of another type),
// and a boolean (none likewise); `object` need not be an object.
std::optional<std::string> text_in(const nlohmann::json& object, const char* key);
std::optional<bool> boolean_in(const nlohmann::json& object, const char* key);

// The answer, or the failure of no answer or of a body stopped on its way to another server.
ApiResult<net::HttpAnswer> answered(std::optional<net::HttpAnswer> answer);

// The text percent-encoded for a query string: only letters, digits and "-._~" stay as they are.
std::string encode_query_value(std::string_view text);

// An id from an answer made into exactly one path segment: encoded as a query value, and "."
// or ".." with their dots encoded too, so no id can reach another call.
std::string path_segment(std::string_view id);

// JSON text as the server is sent it: keys in alphabetical order, bad UTF-8 replaced.
std::string json_body(const nlohmann::json& value);

// Sentences for failed calls of the server's PDF tools and of the workspace's PDFs.
std::string pdf_tool_error_text(std::uint16_t status, std::string_view server_text);
std::string shared_pdf_error_text(std::uint16_t status, std::string_view server_text);

}  // namespace pdf::cloud
