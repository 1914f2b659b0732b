#pragma once

// The one HTTPS client of the program. Every request gets a fresh handle, so nothing (no
// connection, cookie or setting) is shared between requests or threads. Only https is
// spoken, redirects included, and certificates are always checked: there is no switch that
// turns either off. A test that needs a server of its own trusts its own certificate through
// `ClientSettings::ca_file` instead.
//
// A request with a body (POST, PUT) follows redirects only within its own origin; one that
// would take the body elsewhere is stopped and answered as `redirect_refused`.
//
// Any status is an answer, so callers read failure bodies themselves; "no answer" means no
// status line came for the last request (refused, unresolved, TLS failure, time-out before
// the headers, an address of another scheme). Bodies are capped while they are read.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"

namespace net {

inline constexpr std::size_t kJsonAnswerCap = 10 * 1024 * 1024;
inline constexpr std::size_t kDownloadCap = 200 * 1024 * 1024;

// How every request is made. The window holds one and each worker gets a copy.
struct ClientSettings {
  std::chrono::milliseconds timeout = std::chrono::seconds(60);  // the whole request
  std::size_t json_cap = kJsonAnswerCap;
  std::size_t download_cap = kDownloadCap;
  std::optional<std::filesystem::path> ca_file;  // none: the system's roots
  bool operator==(const ClientSettings&) const = default;
};

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

// A part of shared bytes sent as a body without copying them.
struct BodySlice {
  base::SharedBytes bytes;
  std::size_t offset = 0;
  std::size_t length = 0;
};

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT or DELETE
  std::string url;
  std::optional<std::string> bearer_token;  // sent as "Authorization: Bearer ..."
  std::vector<HttpHeader> headers;
  std::string body;  // used unless `slice` is set
  std::optional<BodySlice> slice;
  std::size_t cap = kJsonAnswerCap;  // the most body bytes taken
  // Sends no header but the caller's (and the token's): none of curl's own "Accept" or form
  // "Content-Type", for addresses signed over exactly the headers their answer named.
  bool only_given_headers = false;
};

struct HttpAnswer {
  std::uint16_t status = 0;
  std::vector<HttpHeader> headers;  // of the last answer, names as sent
  std::string body;
  // False when the body was longer than the cap, broke off or ran past the time-out.
  bool complete = true;
  // A POST or PUT was sent to another origin (scheme, host or port) by a redirect, and was
  // stopped before anything went there; `status` is the redirect's.
  bool redirect_refused = false;
};

// Sends the request; none when no answer came.
std::optional<HttpAnswer> send_request(const ClientSettings& settings, const HttpRequest& request);

std::optional<HttpAnswer> http_get(const ClientSettings& settings, std::string url,
                                   std::optional<std::string> bearer_token, std::size_t cap);
// A POST of a JSON text with "Content-Type: application/json; charset=utf-8".
std::optional<HttpAnswer> http_post_json(const ClientSettings& settings, std::string url,
                                         std::optional<std::string> bearer_token, std::string json);
// A POST of a raw body of the given type.
std::optional<HttpAnswer> http_post_raw(const ClientSettings& settings, std::string url,
                                        std::optional<std::string> bearer_token,
                                        std::string content_type, std::string body);
std::optional<HttpAnswer> http_put_slice(const ClientSettings& settings, std::string url,
                                         std::vector<HttpHeader> headers, BodySlice slice);
std::optional<HttpAnswer> http_delete(const ClientSettings& settings, std::string url,
                                      std::optional<std::string> bearer_token);

// When a streamed download is given up: no connection in time, a rate below `low_speed_bytes`
// a second for `low_speed_time`, or more than `cap` bytes.
struct StreamLimits {
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(30);
  std::size_t low_speed_bytes = 1024;
  std::chrono::seconds low_speed_time = std::chrono::seconds(60);
  std::uint64_t cap = std::uint64_t{2} << 30;
  bool operator==(const StreamLimits&) const = default;
};

enum class StreamOutcome : std::uint8_t {
  complete,
  no_answer,  // no status line, or not 2xx
  broke_off,  // the body stopped part way, or too slowly
  over_cap,
  sink_failed  // the sink asked to stop
};

// A GET without credentials and without an overall time-out whose 2xx body goes to `sink` as
// it arrives; the sink answers false to stop the transfer.
StreamOutcome stream_get(const ClientSettings& settings, const std::string& url,
                         const StreamLimits& limits,
                         const std::function<bool(std::string_view)>& sink);

// The value of the first header of that name (any letter case).
std::optional<std::string> header_value(const HttpAnswer& answer, std::string_view name);

}  // namespace net
