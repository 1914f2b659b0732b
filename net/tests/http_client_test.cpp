// The HTTPS client against a fake server with its own certificate: answers of any status,
// caps while reading, what counts as no answer, and what is never sent.

#include "net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "net/testing/fake_tls_server.hpp"
#include "platform/loopback.hpp"

namespace net {
namespace {

using namespace std::chrono_literals;
using testing::FakeTlsServer;

// What the server received, one line per request in order of arrival. Handlers run on the server's
// threads while the test reads from its own, so both sides take the mutex.
struct Seen {
  std::mutex mutex;
  std::vector<std::string> lines;  // "METHOD path auth=... body=..."
  void add(const httplib::Request& request) {
    std::lock_guard lock(mutex);
    std::string line = request.method + " " + request.path;
    if (request.has_header("Authorization"))
      line += " auth=" + request.get_header_value("Authorization");
    // An Expect header shows up in the line, so a test that compares whole lines also fails when
    // the client sends one.
    if (request.has_header("Expect")) line += " expect=" + request.get_header_value("Expect");
    if (!request.body.empty()) line += " body=" + request.body;
    lines.push_back(line);
  }
  // Hands out a copy and clears nothing: a later call returns the earlier lines as well.
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return lines;
  }
};

// Starts a fresh server for each test and gives it the routes below. Only routes that call
// `seen.add` leave a trace, so a test can compare the whole list without noise from the others.
class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& server = fake.server();
    server.Get("/ok", [this](const httplib::Request& q, httplib::Response& r) {
      seen.add(q);
      r.set_content(R"({"a":1})", "application/json");
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content(R"({"error":"Gone."})", "application/json");
    });
    // The body is as long as the query asks: `/sized?n=17` answers with 17 bytes, which lets a
    // test stand exactly at a cap or one past it.
    server.Get("/sized", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content(std::string(std::stoul(q.get_param_value("n")), 'x'), "text/plain");
    });
    server.Get("/stall", [](const httplib::Request&, httplib::Response& r) {
      // Longer than the 400 ms time-out of the test that calls it, and shorter than the 5 s of
      // `fake.settings()`, which would wait it out.
      std::this_thread::sleep_for(1500ms);
      r.set_content("late", "text/plain");
    });
    server.Get("/elsewhere", [this](const httplib::Request& q, httplib::Response& r) {
      seen.add(q);
      r.set_redirect(fake.localhost_base() + "/landing");
    });
    server.Get("/to-http", [this](const httplib::Request&, httplib::Response& r) {
      r.set_redirect("http://127.0.0.1:" + std::to_string(fake.port()) + "/ok");
    });
    // Redirects to itself without end, so only a limit in the client can stop it.
    server.Get("/loop",
               [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop"); });
    server.Get("/landing", [this](const httplib::Request& q, httplib::Response& r) {
      seen.add(q);
      r.set_content("{}", "application/json");
    });
    // One handler for three methods. The X-Upload header gives a test something to look up among
    // the answer's headers.
    auto record = [this](const httplib::Request& q, httplib::Response& r) {
      seen.add(q);
      r.set_header("X-Upload", "taken");
      r.set_content("{}", "application/json");
    };
    server.Post("/up", record);
    server.Put("/up", record);
    server.Delete("/up", record);
  }

  FakeTlsServer fake;
  Seen seen;
};

// The cap is inclusive: 16 bytes under a cap of 16 are complete, 17 are not. An answer cut short
// still carries its status, 200 here, and a 404 is an answer like any other.
TEST_F(HttpClient, answers_come_back_with_their_status_and_the_cap_applies_while_reading) {
  ClientSettings settings = fake.settings();
  struct Case {
    std::string path;
    std::size_t cap;
    std::uint16_t status;
    std::string body;
    bool complete;
  };
  const Case cases[] = {
      {"/ok", 100, 200, R"({"a":1})", true},
      {"/missing", 100, 404, R"({"error":"Gone."})", true},
      {"/sized?n=16", 16, 200, std::string(16, 'x'), true},
      {"/sized?n=17", 16, 200, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = http_get(settings, fake.base() + c.path, std::nullopt, c.cap);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->complete, c.complete);
    // For an answer over the cap only the status and the flag are checked; how much of the body
    // was kept is left open.
    if (c.complete) {
      EXPECT_EQ(answer->body, c.body);
    }
  }
}

// Each case fails before a usable final answer exists, and for all of them the caller gets an
// empty result, not a status.
TEST_F(HttpClient, no_status_line_is_no_answer) {
  ClientSettings settings = fake.settings();
  // Short enough to give up on `/stall`, which sleeps 1500 ms.
  settings.timeout = 400ms;
  std::uint16_t closed_port = 0;
  {
    // The system picks a free port, and the listener goes away at the end of this block. That
    // leaves a port number on which nobody listens.
    auto listener = platform::LoopbackListener::open();
    ASSERT_TRUE(listener);
    closed_port = listener->port();
  }
  // A folder of its own, because every TestCertificate writes to `server.pem` and would overwrite
  // the server's file in a shared one.
  const base::testing::TempDir stranger_folder("corvel-stranger");
  testing::TestCertificate stranger(stranger_folder.path());
  // Trusts only the stranger's certificate. The fake server's own is made with another key, so the
  // handshake has to fail.
  ClientSettings untrusting = settings;
  untrusting.ca_file = stranger.pem_file();
  struct Case {
    const char* name;
    ClientSettings settings;
    std::string url;
  };
  const Case cases[] = {
      {"nobody listens", settings, "https://127.0.0.1:" + std::to_string(closed_port) + "/ok"},
      {"the server stalls", settings, fake.base() + "/stall"},
      {"a certificate nobody vouches for", untrusting, fake.base() + "/ok"},
      {"a redirect to http", settings, fake.base() + "/to-http"},
      {"endless redirects", settings, fake.base() + "/loop"},
      {"a file address", settings, "file:///etc/hostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(http_get(c.settings, c.url, "t", 1000));
  }
}

// The self-update streams its download while the workspace client sends requests: both are
// made with one set of transport rules, so what one refuses the other refuses too.
TEST_F(HttpClient, every_kind_of_request_keeps_the_same_transport_rules) {
  // A root that did not issue the server's certificate, for the case of another issuer.
  const base::testing::TempDir stranger_folder("corvel-stranger");
  testing::TestCertificate stranger(stranger_folder.path());
  ClientSettings untrusting = fake.settings();
  untrusting.ca_file = stranger.pem_file();
  ClientSettings system_roots = fake.settings();
  // With no file named, the system's roots decide, and they do not know a certificate made a
  // moment ago.
  system_roots.ca_file.reset();
  // The fixture has these two redirects for GET only. DELETE needs its own, or it would get a
  // plain 404, which counts as an answer.
  fake.server().Delete("/to-http", [this](const httplib::Request&, httplib::Response& r) {
    r.set_redirect("http://127.0.0.1:" + std::to_string(fake.port()) + "/ok");
  });
  fake.server().Delete(
      "/loop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop"); });
  struct Case {
    const char* name;
    ClientSettings settings;
    std::string url;
    bool reached;
  };
  const Case cases[] = {
      {"a trusted server", fake.settings(), fake.base() + "/ok", true},
      {"a redirect to another https host", fake.settings(), fake.base() + "/elsewhere", true},
      {"a certificate the system's roots do not vouch for", system_roots, fake.base() + "/ok",
       false},
      {"a certificate of another issuer", untrusting, fake.base() + "/ok", false},
      {"a redirect to http", fake.settings(), fake.base() + "/to-http", false},
      {"endless redirects", fake.settings(), fake.base() + "/loop", false},
      {"an http address", fake.settings(),
       "http://127.0.0.1:" + std::to_string(fake.port()) + "/ok", false},
  };
  // Throws the bytes away; here only the outcome of the stream matters.
  const auto sink = [](std::string_view) { return true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(http_get(c.settings, c.url, "t", 1000).has_value(), c.reached);
    // No DELETE route exists for `/ok` or `/elsewhere`, so the server answers 404. That is still
    // an answer, and `has_value` is true as the table expects.
    EXPECT_EQ(http_delete(c.settings, c.url, "t").has_value(), c.reached);
    EXPECT_EQ(stream_get(c.settings, c.url, StreamLimits{}, sink) == StreamOutcome::complete,
              c.reached);
  }
}

// A bare TCP listener stands in for the server, so even a connection on which no request follows
// would be noticed.
TEST_F(HttpClient, other_schemes_send_nothing) {
  auto listener = platform::LoopbackListener::open();
  ASSERT_TRUE(listener);
  const std::string port = std::to_string(listener->port());
  for (const std::string& url :
       {"http://127.0.0.1:" + port + "/x", "ftp://127.0.0.1:" + port + "/x"}) {
    SCOPED_TRACE(url);
    // Requests and streamed downloads alike.
    EXPECT_FALSE(http_get(fake.settings(), url, "t", 1000));
    EXPECT_FALSE(http_delete(fake.settings(), url, "t"));
    EXPECT_EQ(
        stream_get(fake.settings(), url, StreamLimits{}, [](std::string_view) { return true; }),
        StreamOutcome::no_answer);
    // The outer value tells whether waiting worked, the inner one whether somebody connected
    // within the 100 ms. Both are needed: a failed wait would otherwise look like silence.
    auto connection = listener->accept(100ms);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(*connection) << "nothing may connect";
  }
}

// The first request must carry the token and the second must not, though both reach the same
// server: the host name alone makes the difference.
TEST_F(HttpClient, the_token_does_not_follow_a_redirect_to_another_host) {
  auto answer = http_get(fake.settings(), fake.base() + "/elsewhere", "secret-token", 1000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(seen.taken(),
            (std::vector<std::string>{"GET /elsewhere auth=Bearer secret-token", "GET /landing"}));
}

TEST_F(HttpClient, bodies_go_out_as_given) {
  ClientSettings settings = fake.settings();
  auto bytes = base::share(std::string_view("0123456789"));
  ASSERT_TRUE(http_post_json(settings, fake.base() + "/up", "t", R"({"k":1})"));
  // The slice starts at offset 2 and is 4 bytes long, so "0123456789" yields "2345", the bytes 2
  // to 5 that Content-Range names. No token is passed, and the recorded PUT line shows none.
  auto put = http_put_slice(settings, fake.base() + "/up", {{"Content-Range", "bytes 2-5/10"}},
                            BodySlice{bytes, 2, 4});
  ASSERT_TRUE(put);
  // The server sent `X-Upload`; asking in lower case shows that the lookup ignores case.
  EXPECT_EQ(header_value(*put, "x-upload"), "taken");
  ASSERT_TRUE(http_delete(settings, fake.base() + "/up", "t"));
  EXPECT_EQ(seen.taken(),
            (std::vector<std::string>{"POST /up auth=Bearer t body={\"k\":1}", "PUT /up body=2345",
                                      "DELETE /up auth=Bearer t"}));
}

// Percent-encodes everything but letters and digits, so that a whole address fits into one query
// parameter: "//localhost:80" becomes "%2F%2Flocalhost%3A80". Without it an `&` or `?` in the
// address could be taken for part of the outer query.
std::string query_value(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because `isalnum` is undefined for negative values and `c >> 4` must stay between 0
  // and 15 to index `kHex`.
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

// A second server on another port, trusted beside the first, so that a body sent on to it by
// mistake would arrive and be seen.
class HttpRedirects : public HttpClient {
 protected:
  // The fixture's own routes come first; the tests here still use `/elsewhere`.
  void SetUp() override {
    HttpClient::SetUp();
    // Target and status both come from the query, so one route covers every combination. The
    // request is recorded in `seen`, apart from what arrives at the target.
    auto away = [this](const httplib::Request& q, httplib::Response& r) {
      seen.add(q);
      r.set_redirect(q.get_param_value("to"), std::stoi(q.get_param_value("status")));
    };
    fake.server().Post("/away", away);
    fake.server().Put("/away", away);
    auto caught = [this](const httplib::Request& q, httplib::Response& r) {
      elsewhere.add(q);
      r.set_content("{}", "application/json");
    };
    // Both servers record into `elsewhere`, so a body is caught whether it moves to the other port
    // or only to the other host name.
    for (httplib::SSLServer* server : {&fake.server(), &other.server()}) {
      server->Post("/catch", caught);
      server->Put("/catch", caught);
      server->Get("/catch", caught);
    }
    both_roots = fake.folder() / "both.pem";
    std::ofstream out(both_roots);
    // Joins both certificates into one PEM bundle. The stream closes when SetUp returns, so the
    // file is complete before a test reads it.
    for (const FakeTlsServer* server : {&fake, &other}) {
      std::ifstream in(*server->settings().ca_file);
      out << in.rdbuf();
    }
  }

  // Hides nothing of the base settings but the root file: the time-out stays that of `fake`.
  ClientSettings settings() const {
    ClientSettings settings = fake.settings();
    settings.ca_file = both_roots;
    return settings;
  }

  FakeTlsServer other;
  Seen elsewhere;
  std::filesystem::path both_roots;
};

TEST_F(HttpRedirects, a_body_never_follows_a_redirect_to_another_origin) {
  // The roots are good for both servers: only the client's rule keeps the body here.
  ASSERT_TRUE(http_get(settings(), other.base() + "/catch", std::nullopt, 100));
  // Proves that the other server can be reached and does record. Without this the empty result at
  // the end could come from a broken set-up.
  ASSERT_EQ(elsewhere.taken(), (std::vector<std::string>{"GET /catch"}));

  // An origin is scheme, host and port together; each entry changes just one of them from
  // `fake.base()`.
  const std::string origins[] = {
      other.base() + "/catch",                                       // another port
      fake.localhost_base() + "/catch",                              // another host
      "http://127.0.0.1:" + std::to_string(fake.port()) + "/catch",  // another scheme
      "//localhost:" + std::to_string(fake.port()) + "/catch",       // another host, scheme kept
  };
  auto bytes = base::share(std::string_view("secret-bytes"));
  for (const std::string& to : origins) {
    // 307 and 308 ask for the same method and body again, while clients commonly turn a POST into
    // a GET after the other three. The refusal must hold for them all.
    for (int status : {307, 308, 302, 303, 301}) {
      SCOPED_TRACE(to + " " + std::to_string(status));
      const std::string from =
          fake.base() + "/away?status=" + std::to_string(status) + "&to=" + query_value(to);
      auto posted =
          http_post_json(settings(), from, "secret-token", R"({"refresh_token":"secret-refresh"})");
      ASSERT_TRUE(posted);
      // A refused redirect is still an answer: the caller sees the redirect's own status, such as
      // 307, with the flag set.
      EXPECT_TRUE(posted->redirect_refused);
      EXPECT_EQ(posted->status, status);
      auto put = http_put_slice(settings(), from, {}, BodySlice{bytes, 0, bytes->size()});
      ASSERT_TRUE(put);
      EXPECT_TRUE(put->redirect_refused);
    }
  }
  // After 4 targets, 5 statuses and 2 methods, 40 requests in all, the list still holds only the
  // first GET.
  EXPECT_EQ(elsewhere.taken(), (std::vector<std::string>{"GET /catch"}))
      << "nothing more reached the other origin";
}

// A relative target stays on the same scheme, host and port, so the 307 is followed with method,
// body and token intact.
TEST_F(HttpRedirects, a_body_follows_a_redirect_within_its_origin) {
  const std::string from = fake.base() + "/away?status=307&to=" + query_value("/catch");
  auto posted = http_post_json(settings(), from, "t", R"({"k":1})");
  ASSERT_TRUE(posted);
  EXPECT_FALSE(posted->redirect_refused);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(elsewhere.taken(),
            (std::vector<std::string>{"POST /catch auth=Bearer t body={\"k\":1}"}));
  // A GET keeps the usual rule: it may go elsewhere, without the token.
  auto got = http_get(settings(), fake.base() + "/elsewhere", "secret-token", 1000);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->redirect_refused);
}

// The type is absent when nobody named one, instead of a default filled in by the transport.
TEST_F(HttpClient, a_request_without_a_body_names_no_type) {
  std::vector<std::string> types;
  std::mutex mutex;
  auto record = [&](const httplib::Request& q, httplib::Response& r) {
    std::lock_guard lock(mutex);
    types.push_back(
        q.method + " " +
        (q.has_header("Content-Type") ? q.get_header_value("Content-Type") : std::string("none")));
    r.set_content("{}", "application/json");
  };
  fake.server().Put("/bare", record);
  fake.server().Post("/bare", record);
  HttpRequest put;
  put.method = "PUT";
  put.url = fake.base() + "/bare";
  put.bearer_token = "t";
  ASSERT_TRUE(send_request(fake.settings(), put));
  // A copy with only the method changed, so any difference in the recorded type comes from the
  // method.
  HttpRequest post = put;
  post.method = "POST";
  ASSERT_TRUE(send_request(fake.settings(), post));
  // Here the caller names a type, and it goes out even though the body is empty.
  ASSERT_TRUE(http_post_raw(fake.settings(), fake.base() + "/bare", "t", "text/plain", ""));
  EXPECT_EQ(types, (std::vector<std::string>{"PUT none", "POST none", "POST text/plain"}));
}

}  // namespace
}  // namespace net
