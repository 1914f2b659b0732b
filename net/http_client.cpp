/*
 * Makes HTTPS requests through libcurl in two ways: send_request collects the answer in memory,
 * and stream_get passes the body on piece by piece. Both take a new handle, give it the same
 * transport options and block in easy_perform while curl runs the header and body callbacks with a
 * pointer to a state object on the stack. A callback stops the transfer by returning 0 and sets a
 * flag in that state, because curl's error code alone does not tell the reasons apart. The helpers
 * for single methods fill in a request and leave the rest to send_request.
 */
#include "net/http_client.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/text.hpp"
#include "net/curl_api.hpp"

namespace net {
namespace {

constexpr long kMaxRedirects = 10;

// The options every request is made with, whatever it carries and however its answer is read:
// https only, also after a redirect; a bounded chain of redirects; the peer's certificate and
// host name always checked, against the system's roots or the settings' own file. Set here
// alone, so that no kind of request can be made without them.
void set_transport(const CurlApi& lib, CURL* h, const ClientSettings& settings,
                   const std::string& url) {
  lib.easy_setopt(h, CURLOPT_URL, url.c_str());
  lib.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  lib.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  lib.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes curl require that the certificate names the host asked for; VERIFYPEER alone
  // only checks that a known root stands behind it.
  lib.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (settings.ca_file) lib.easy_setopt(h, CURLOPT_CAINFO, settings.ca_file->c_str());
  // Requests may run on worker threads, and without this curl may use signals for time-outs, which
  // act on the whole process.
  lib.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
}

// Owns one easy handle and its header list and frees both at the end of the scope; a copy would
// free them twice. handle is null when easy_init failed, so it is checked before use.
struct CurlHandle {
  explicit CurlHandle(const CurlApi& lib) : lib(lib), handle(lib.easy_init()) {}
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;
  ~CurlHandle() {
    // CURLOPT_HTTPHEADER does not copy the list, so it has to last until the transfer is over.
    // Freeing a null list does nothing.
    lib.slist_free_all(headers);
    if (handle) lib.easy_cleanup(handle);
  }
  void add_header(const std::string& line) {
    // slist_append copies the text, so a temporary string will do. On failure it returns null and
    // leaves the old list intact; headers then stays as it was, and the destructor can still free
    // it.
    if (curl_slist* grown = lib.slist_append(headers, line.c_str())) headers = grown;
  }
  const CurlApi& lib;
  CURL* handle = nullptr;
  curl_slist* headers = nullptr;
};

// What comes back while the transfer runs. A new status line starts a new answer (a followed
// redirect), so only the last request's headers and body are kept.
struct Reception {
  std::size_t cap = 0;
  // Set for a request that carries a body: the address whose origin every redirect must keep.
  const std::string* body_origin_url = nullptr;
  bool redirect_refused = false;
  std::uint16_t status = 0;
  long final_answers = 0;  // status lines other than 1xx
  std::vector<HttpHeader> headers;
  std::string body;
  bool over_cap = false;
};

// The three-digit status of an "HTTP/..." status line; 0 when it has none.
unsigned status_of(std::string_view line) {
  // For "HTTP/2 404" the space is at 6 and the length is 10, just enough for three digits at 7 to
  // 9; the loop gives 4, 40, 404.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  unsigned status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    status = status * 10 + static_cast<unsigned>(line[i] - '0');
  }
  return status;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

// Returns one part of a parsed address as a copy of its own, since the text curl allocates must go
// back through curl_free. None when the part cannot be had.
std::optional<std::string> url_part(const CurlApi& lib, CURLU* url, CURLUPart part,
                                    unsigned flags = 0) {
  char* text = nullptr;
  if (lib.url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string copy = text;
  lib.free_text(text);
  return copy;
}

// Scheme, host and port of `location` read against `base` (a relative location keeps the
// base's); none when either cannot be read as an address.
std::optional<Origin> origin_of(const std::string& base, const std::string& location) {
  const CurlApi* lib = curl_api();
  if (!lib) return std::nullopt;
  std::unique_ptr<CURLU, decltype(lib->url_cleanup)> url(lib->url(), lib->url_cleanup);
  // The second url_set on the same handle resolves location against base, which is how a relative
  // one gets the base's origin.
  if (!url || lib->url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      lib->url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = url_part(*lib, url.get(), CURLUPART_SCHEME);
  auto host = url_part(*lib, url.get(), CURLUPART_HOST);
  // CURLU_DEFAULT_PORT fills in the scheme's port when none is written, so for https an address
  // without a port equals one that names 443.
  auto port = url_part(*lib, url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{base::ascii_lower(*scheme), base::ascii_lower(*host), *port};
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    const unsigned status = status_of(line);
    reception->status = static_cast<std::uint16_t>(status);
    // A 1xx answer is interim and another status line follows, so it does not count. A line
    // without a readable status gives 0 and does count.
    if (status >= 200 || status == 0) ++reception->final_answers;
    reception->headers.clear();
    reception->body.clear();
    return length;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  HttpHeader header{std::string(line.substr(0, colon)),
                    std::string(base::trim_ascii(line.substr(colon + 1)))};
  // A body is never carried to another origin: curl would repeat it there on a 307 or 308.
  // Stopping here, before curl reads the redirect, means nothing connects to that origin.
  if (reception->body_origin_url && reception->status >= 300 && reception->status <= 399 &&
      base::equal_ignoring_ascii_case(header.name, "Location")) {
    // The first address can stand for every hop, because each redirect followed so far had to keep
    // its origin. A location that cannot be read is refused like a foreign one.
    const std::string& asked = *reception->body_origin_url;
    const auto from = origin_of(asked, asked);
    const auto to = origin_of(asked, header.value);
    if (!from || !to || *from != *to) {
      reception->redirect_refused = true;
      return 0;  // stops the transfer
    }
  }
  reception->headers.push_back(std::move(header));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  const std::size_t length = size * count;
  // The piece that would pass the cap is dropped whole: with a cap of 100 and 90 bytes held, 11
  // more leave the body at 90. A body of exactly the cap is accepted.
  if (reception->body.size() + length > reception->cap) {
    reception->over_cap = true;
    return 0;  // stops the transfer
  }
  reception->body.append(data, length);
  return length;
}

// Errors that mean the last request was never answered, even when an earlier one in a chain
// of redirects was.
bool never_answered(CURLcode code) {
  return code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS ||
         code == CURLE_URL_MALFORMAT;
}

bool given_header(const HttpRequest& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(), [&](const HttpHeader& h) {
    return base::equal_ignoring_ascii_case(h.name, name);
  });
}

}  // namespace

std::optional<HttpAnswer> send_request(const ClientSettings& settings, const HttpRequest& request) {
  const CurlApi* api = curl_api();
  if (!api) return std::nullopt;
  const CurlApi& lib = *api;
  CurlHandle curl(lib);
  if (!curl.handle) return std::nullopt;
  CURL* h = curl.handle;
  Reception reception;
  reception.cap = request.cap;

  set_transport(lib, h, settings, request.url);
  lib.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout.count()));
  lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  lib.easy_setopt(h, CURLOPT_HEADERDATA, &reception);
  lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  lib.easy_setopt(h, CURLOPT_WRITEDATA, &reception);

  // The token travels as a header that curl leaves out when a redirect leaves the host.
  if (request.bearer_token) curl.add_header("Authorization: Bearer " + *request.bearer_token);
  for (const HttpHeader& header : request.headers) {
    // curl reads "Name:" as taking a header out, so an empty value needs the form "Name;", which
    // curl sends as "Name:".
    curl.add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // "Name:" with nothing after the colon takes out a header curl would add.
  if (request.only_given_headers) {
    if (!given_header(request, "Accept")) curl.add_header("Accept:");
    if (!given_header(request, "Content-Type")) curl.add_header("Content-Type:");
  }

  const char* body = request.body.data();
  std::size_t body_size = request.body.size();
  if (request.slice) {
    const BodySlice& slice = *request.slice;
    const std::size_t available = slice.bytes ? slice.bytes->size() : 0;
    // Offset and length are both clamped to the bytes there are: 10 bytes with offset 8 and length
    // 5 send 2, while offset 12 becomes 10 and sends none.
    const std::size_t offset = std::min(slice.offset, available);
    body = slice.bytes ? reinterpret_cast<const char*>(slice.bytes->data()) + offset : "";
    body_size = std::min(slice.length, available - offset);
  }
  if (request.method == "GET") {
    lib.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "DELETE") {
    lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
  } else {
    reception.body_origin_url = &request.url;
    // A body goes out at once: no "Expect: 100-continue" round trip.
    curl.add_header("Expect:");
    // Without a body there is nothing to type: curl would name a form.
    if (body_size == 0 && !request.only_given_headers && !given_header(request, "Content-Type"))
      curl.add_header("Content-Type:");
    // curl keeps this pointer and does not copy the bytes; they are held by request, which
    // outlives easy_perform. The explicit size lets the body contain zero bytes, where curl would
    // otherwise stop at the first.
    lib.easy_setopt(h, CURLOPT_POSTFIELDS, body);
    lib.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_size));
    if (request.method != "POST") {
      lib.easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  }
  lib.easy_setopt(h, CURLOPT_HTTPHEADER, curl.headers);

  const CURLcode code = lib.easy_perform(h);
  // Checked first, because the stopped transfer would otherwise look like an ordinary incomplete
  // redirect answer. Only the status is passed on.
  if (reception.redirect_refused) {
    HttpAnswer refused;
    refused.status = reception.status;
    refused.complete = false;
    refused.redirect_refused = true;
    return refused;
  }
  long redirects = 0;
  lib.easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
  // Every request in the chain must have had its final answer. A 302 followed by a 200 gives 2
  // answers and 1 redirect, so 2 = 1 + 1 holds; if the second host cannot be reached there is 1
  // answer for 1 redirect, and the 302 must not pass for the result.
  if (never_answered(code) || reception.status == 0 || reception.final_answers != redirects + 1) {
    return std::nullopt;
  }
  HttpAnswer answer;
  answer.status = reception.status;
  answer.headers = std::move(reception.headers);
  answer.body = std::move(reception.body);
  // A transfer that failed after the headers still returns its status and the body so far, marked
  // incomplete.
  answer.complete = code == CURLE_OK && !reception.over_cap;
  return answer;
}

std::optional<HttpAnswer> http_get(const ClientSettings& settings, std::string url,
                                   std::optional<std::string> bearer_token, std::size_t cap) {
  HttpRequest request;
  request.url = std::move(url);
  request.bearer_token = std::move(bearer_token);
  request.cap = cap;
  return send_request(settings, request);
}

std::optional<HttpAnswer> http_post_raw(const ClientSettings& settings, std::string url,
                                        std::optional<std::string> bearer_token,
                                        std::string content_type, std::string body) {
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.bearer_token = std::move(bearer_token);
  request.headers.push_back({"Content-Type", std::move(content_type)});
  request.body = std::move(body);
  request.cap = settings.json_cap;
  return send_request(settings, request);
}

std::optional<HttpAnswer> http_post_json(const ClientSettings& settings, std::string url,
                                         std::optional<std::string> bearer_token,
                                         std::string json) {
  return http_post_raw(settings, std::move(url), std::move(bearer_token),
                       "application/json; charset=utf-8", std::move(json));
}

std::optional<HttpAnswer> http_put_slice(const ClientSettings& settings, std::string url,
                                         std::vector<HttpHeader> headers, BodySlice slice) {
  HttpRequest request;
  request.method = "PUT";
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.slice = std::move(slice);
  request.cap = settings.json_cap;
  return send_request(settings, request);
}

std::optional<HttpAnswer> http_delete(const ClientSettings& settings, std::string url,
                                      std::optional<std::string> bearer_token) {
  HttpRequest request;
  request.method = "DELETE";
  request.url = std::move(url);
  request.bearer_token = std::move(bearer_token);
  request.cap = settings.json_cap;
  return send_request(settings, request);
}

namespace {

// Shared by the two stream callbacks and read by stream_get afterwards. taken never exceeds cap,
// and at most one of the three flags is set, since setting one ends the transfer.
struct StreamState {
  const std::function<bool(std::string_view)>* sink = nullptr;
  std::uint64_t cap = 0;
  std::uint64_t taken = 0;
  std::uint16_t status = 0;
  bool over_cap = false;
  bool sink_failed = false;
  bool wrong_status = false;
};

std::size_t on_stream_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<StreamState*>(user);
  const std::string_view line(data, size * count);
  // Overwritten by each status line, so after redirects it is the last answer's, and
  // on_stream_body judges the body by that.
  if (line.starts_with("HTTP/")) state->status = static_cast<std::uint16_t>(status_of(line));
  return size * count;
}

std::size_t on_stream_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<StreamState*>(user);
  const std::size_t length = size * count;
  if (state->status < 200 || state->status > 299) {
    state->wrong_status = true;
    return 0;
  }
  // The subtraction cannot wrap because taken stays within cap, whereas taken + length could. With
  // cap 100 and taken 90, a piece of 11 is refused before the sink sees any of it.
  if (length > state->cap - state->taken) {
    state->over_cap = true;
    return 0;
  }
  state->taken += length;
  if (!(*state->sink)(std::string_view(data, length))) {
    state->sink_failed = true;
    return 0;
  }
  return length;
}

}  // namespace

StreamOutcome stream_get(const ClientSettings& settings, const std::string& url,
                         const StreamLimits& limits,
                         const std::function<bool(std::string_view)>& sink) {
  const CurlApi* api = curl_api();
  if (!api) return StreamOutcome::no_answer;
  const CurlApi& lib = *api;
  CurlHandle curl(lib);
  if (!curl.handle) return StreamOutcome::no_answer;
  CURL* h = curl.handle;
  StreamState state;
  state.sink = &sink;
  state.cap = limits.cap;
  set_transport(lib, h, settings, url);
  lib.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  lib.easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
  lib.easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
  // Lets curl give up before the body arrives when the announced length is over the cap;
  // on_stream_body catches a body whose length was not announced.
  lib.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.cap));
  lib.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  lib.easy_setopt(h, CURLOPT_HEADERFUNCTION, on_stream_header);
  lib.easy_setopt(h, CURLOPT_HEADERDATA, &state);
  lib.easy_setopt(h, CURLOPT_WRITEFUNCTION, on_stream_body);
  lib.easy_setopt(h, CURLOPT_WRITEDATA, &state);
  const CURLcode code = lib.easy_perform(h);
  // A stop from a callback reaches code as a write error, whatever the reason, so the flags are
  // read before it to tell which one it was.
  if (state.sink_failed) return StreamOutcome::sink_failed;
  if (state.over_cap || code == CURLE_FILESIZE_EXCEEDED) return StreamOutcome::over_cap;
  if (state.wrong_status || state.status < 200 || state.status > 299 || never_answered(code))
    return StreamOutcome::no_answer;
  if (code != CURLE_OK)
    return state.taken == 0 && state.status == 0 ? StreamOutcome::no_answer
                                                 : StreamOutcome::broke_off;
  return StreamOutcome::complete;
}

std::optional<std::string> header_value(const HttpAnswer& answer, std::string_view name) {
  for (const HttpHeader& header : answer.headers) {
    if (base::equal_ignoring_ascii_case(header.name, name)) return header.value;
  }
  return std::nullopt;
}

}  // namespace net
