#pragma once

// A fake workspace server: the desktop sign-in page, the session calls, the workspace's PDFs,
// the PDF tools, the matters and their storage, with signed storage addresses of its own, on
// the TLS fake, with CORVEL_SERVER pointing at it. And a
// spawner that plays the browser: it follows the sign-in address to the fake and the fake's
// redirect back to the app's loopback callback.

#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktopauth/tokens.hpp"
#include "net/strict_json.hpp"
#include "net/testing/fake_tls_server.hpp"
#include "platform/process.hpp"

namespace pdf::testing {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct ScriptedAnswer {
  int status = 200;
  std::string body;
};

inline std::string session_json(const std::string& access, const std::string& refresh) {
  return R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
         R"(","email":"ada@corvel.test","name":"Ada"})";
}

class FakeWorkspace {
 public:
  FakeWorkspace() : env_("CORVEL_SERVER", fake_.base()) {
    auto& server = fake_.server();
    server.Get("/auth/desktop", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(mutex_);
      sign_in_query = q.params;
      challenge = q.get_param_value("challenge");
      const std::string query = callback_query(q.get_param_value("state"));
      const std::string back =
          "http://127.0.0.1:" + q.get_param_value("port") + "/callback?" + query;
      r.set_redirect(back);
      r.set_content(back, "text/plain");
    });
    server.Post("/api/desktop-auth/token", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(mutex_);
      auto body = net::read_strict_json(q.body).value_or(nlohmann::json());
      exchanged_code = body.value("code", "");
      verifier = body.value("verifier", "");
      token_had_auth = q.has_header("Authorization");
      if (desktopauth::s256_challenge(verifier) != challenge) {
        r.status = 400;
        r.set_content(R"({"error":"The proof key does not match."})", "application/json");
        return;
      }
      r.status = token_answer.status;
      r.set_content(token_answer.body, "application/json");
    });
    server.Post("/api/desktop-auth/refresh",
                [this](const httplib::Request& q, httplib::Response& r) {
                  ScriptedAnswer answer = next(refresh_answers, {200, session_json("a2", "r2")});
                  std::function<void()> hold;
                  {
                    std::lock_guard lock(mutex_);
                    refreshed_with.push_back(net::read_strict_json(q.body)
                                                 .value_or(nlohmann::json::object())
                                                 .value("refresh_token", ""));
                    hold = before_refresh_answer;
                  }
                  if (hold) hold();
                  r.status = answer.status;
                  r.set_content(answer.body, "application/json");
                });
    server.Post("/api/desktop-auth/sign-out",
                [this](const httplib::Request& q, httplib::Response&) {
                  std::lock_guard lock(mutex_);
                  signed_out_with.push_back(q.get_header_value("Authorization"));
                });
    server.Get("/api/pdf-editor/list", [this](const httplib::Request& q, httplib::Response& r) {
      ScriptedAnswer answer = next(list_answers, {200, "[]"});
      std::lock_guard lock(mutex_);
      list_auth.push_back(q.get_header_value("Authorization"));
      record(q);
      r.status = answer.status;
      r.set_content(answer.body, "application/json");
    });
    // The workspace's PDFs: the server's calls answer with signed addresses on this same fake.
    server.Get("/api/pdf-editor/(.+)", [this](const httplib::Request& q, httplib::Response& r) {
      answer_with(q, r, document_answers,
                  {200, R"({"document":{"name":"Brief.pdf"},"url":"{base}/storage/get"})"});
    });
    server.Put("/api/pdf-editor/(.+)", [this](const httplib::Request& q, httplib::Response& r) {
      answer_with(q, r, upload_answers, {200, R"({"url":"{base}/storage/put"})"});
    });
    server.Get("/storage/get", [this](const httplib::Request& q, httplib::Response& r) {
      answer_with(q, r, storage_get_answers, {200, stored_pdf});
    });
    server.Put("/storage/put", [this](const httplib::Request& q, httplib::Response& r) {
      answer_with(q, r, storage_put_answers, {200, "ignored"});
    });

    // The PDF tools: a run's input goes to and its result comes from signed addresses.
    route("POST", "/api/pdf-tools", fixed(R"({"runId":"R","url":"{base}/tool-storage/input"})"));
    route("POST", "/api/pdf-tools/(.+)",
          fixed(R"({"url":"{base}/tool-storage/result","name":"Result.pdf"})"));
    route("DELETE", "/api/pdf-tools/(.+)", fixed(""));
    route("PUT", "/tool-storage/input", fixed(""));
    route("GET", "/tool-storage/result", [this](const httplib::Request&) {
      return ScriptedAnswer{200, tool_result};
    });

    // Matters and their storage.
    route("GET", "/api/mail/matters",
          fixed(R"({"matters":[{"id":"m1","label":"Smith v Jones"}]})"));
    route("GET", "/api/record-documents/sources", fixed(R"({"sources":["s3"],"preferred":"s3"})"));
    route("GET", "/api/record-documents", fixed(R"({"canWrite":true})"));
    route("POST", "/api/record-documents", [](const httplib::Request& q) {
      if (q.body.find("upload-url") == std::string::npos) return ScriptedAnswer{200, "{}"};
      return ScriptedAnswer{200, R"({"uploadUrl":"{base}/s3/put","key":"k1","name":"Stored.pdf",)"
                                 R"("headers":{"Content-Type":"application/pdf"}})"};
    });
    route("PUT", "/s3/put", fixed(""));
    route("GET", "/api/onedrive/files", fixed(R"({"trail":[],"items":[]})"));
    route("POST", "/api/onedrive/files", [](const httplib::Request& q) {
      if (q.body.find("upload-session") == std::string::npos) return ScriptedAnswer{200, "{}"};
      return ScriptedAnswer{200, R"({"uploadUrl":"{base}/onedrive/upload"})"};
    });
    route("PUT", "/onedrive/upload", fixed(R"({"name":"Stored.pdf"})"));
    route("GET", "/api/record-documents/google-drive",
          fixed(R"({"linked":true,"trail":[],"files":[]})"));
    route("POST", "/api/record-documents/google-drive", fixed("{}"));
  }

  // Answers for a route named as "METHOD pattern", taken in turn before its usual answer.
  void script(const std::string& route, std::deque<ScriptedAnswer> answers) {
    std::lock_guard lock(mutex_);
    scripted_[route] = std::move(answers);
  }

  std::string base() const { return fake_.base(); }
  // The same server under its other name: another origin to a client.
  std::string localhost_base() const { return fake_.localhost_base(); }
  net::ClientSettings settings() const { return fake_.settings(); }
  // For a route of a test's own, added before the first request.
  httplib::SSLServer& server() { return fake_.server(); }

  // What the browser is sent back with; by default two codes, the last one meant.
  std::function<std::string(const std::string& state)> callback_query = [](const std::string& s) {
    return "code=abc&code=def&state=" + s;
  };
  ScriptedAnswer token_answer{200, session_json("a1", "r1")};
  std::deque<ScriptedAnswer> refresh_answers;
  std::deque<ScriptedAnswer> list_answers;
  std::function<void()> before_refresh_answer;
  // Bodies may name "{base}", the fake's own address.
  std::deque<ScriptedAnswer> document_answers;
  std::deque<ScriptedAnswer> upload_answers;
  std::deque<ScriptedAnswer> storage_get_answers;
  std::deque<ScriptedAnswer> storage_put_answers;
  std::string stored_pdf = "%PDF-1.7 stored";
  std::string tool_result = "%PDF-1.7 result";

  // Every workspace request as it arrived: the target is the raw path and query.
  struct Recorded {
    std::string method;
    std::string target;
    httplib::Headers headers;
    std::string body;
    httplib::MultipartFormDataMap parts;  // a multipart body as the fake parsed it
    std::string header(const char* name) const {
      auto found = headers.find(name);
      return found == headers.end() ? std::string("(none)") : found->second;
    }
    std::string path() const { return target.substr(0, target.find('?')); }
    std::string query() const {
      const std::size_t at = target.find('?');
      return at == std::string::npos ? std::string() : target.substr(at + 1);
    }
    // "METHOD target", as tests list the requests a call made.
    std::string line() const { return method + " " + target; }
  };
  std::vector<Recorded> requests;
  std::vector<Recorded> recorded() {
    std::lock_guard lock(mutex_);
    return requests;
  }
  // Each request's line, in the order they came.
  std::vector<std::string> request_lines() {
    std::vector<std::string> lines;
    for (const auto& request : recorded()) lines.push_back(request.line());
    return lines;
  }

  std::mutex mutex_;
  httplib::Params sign_in_query;
  std::string challenge;
  std::string exchanged_code;
  std::string verifier;
  bool token_had_auth = false;
  std::vector<std::string> refreshed_with;
  std::vector<std::string> signed_out_with;
  std::vector<std::string> list_auth;

 private:
  void record(const httplib::Request& q) {
    requests.push_back({q.method, q.target, q.headers, q.body, q.files});
  }

  using Answering = std::function<ScriptedAnswer(const httplib::Request&)>;
  static Answering fixed(std::string body) {
    return [body = std::move(body)](const httplib::Request&) { return ScriptedAnswer{200, body}; };
  }

  void route(const std::string& method, const std::string& pattern, Answering otherwise) {
    auto handler = [this, key = method + " " + pattern, otherwise = std::move(otherwise)](
                       const httplib::Request& q, httplib::Response& r) {
      std::optional<ScriptedAnswer> answer;
      {
        std::lock_guard lock(mutex_);
        auto& queue = scripted_[key];
        if (!queue.empty()) {
          answer = queue.front();
          queue.pop_front();
        }
      }
      answer_with(q, r, empty_, answer.value_or(otherwise(q)));
    };
    auto& server = fake_.server();
    if (method == "GET") server.Get(pattern, handler);
    if (method == "POST") server.Post(pattern, handler);
    if (method == "PUT") server.Put(pattern, handler);
    if (method == "DELETE") server.Delete(pattern, handler);
  }

  void answer_with(const httplib::Request& q, httplib::Response& r,
                   std::deque<ScriptedAnswer>& queue, ScriptedAnswer otherwise) {
    ScriptedAnswer answer = next(queue, std::move(otherwise));
    for (std::size_t at; (at = answer.body.find("{base}")) != std::string::npos;) {
      answer.body.replace(at, 6, fake_.base());
    }
    std::lock_guard lock(mutex_);
    record(q);
    r.status = answer.status;
    r.set_content(answer.body, "application/json");
  }

  ScriptedAnswer next(std::deque<ScriptedAnswer>& queue, ScriptedAnswer otherwise) {
    std::lock_guard lock(mutex_);
    if (queue.empty()) return otherwise;
    ScriptedAnswer answer = queue.front();
    queue.pop_front();
    return answer;
  }

  std::map<std::string, std::deque<ScriptedAnswer>> scripted_;
  std::deque<ScriptedAnswer> empty_;
  net::testing::FakeTlsServer fake_;
  ScopedEnv env_;
};

// "xdg-open {address}": a browser that asks for the site icon first, then follows the
// sign-in address and its redirect to the loopback callback.
class BrowserSpawner final : public platform::ProcessSpawner {
 public:
  explicit BrowserSpawner(net::ClientSettings settings) : settings_(std::move(settings)) {}
  ~BrowserSpawner() override {
    for (std::thread& visit : visits_) visit.join();
  }

  base::Result<std::unique_ptr<platform::ChildProcess>> spawn(
      const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    opened.push_back(argv.back());
    visits_.emplace_back([this, address = argv.back()] { visit(address); });
    return std::unique_ptr<platform::ChildProcess>(std::make_unique<Opened>());
  }
  base::Result<platform::CapturedRun> run_and_capture(
      const std::vector<std::string>&, std::optional<std::chrono::milliseconds>) override {
    return base::fail("Not here.");
  }

  std::vector<std::string> opened;
  std::vector<int> callback_statuses;  // what the app answered the browser

 private:
  struct Opened final : platform::ChildProcess {
    int pid() const override { return 1; }
    int wait() override { return 0; }
  };

  void visit(const std::string& address) {
    const std::size_t path_at = address.find('/', std::string("https://").size());
    httplib::Client site(address.substr(0, path_at));
    site.set_ca_cert_path(settings_.ca_file->c_str());
    site.enable_server_certificate_verification(true);
    auto page = site.Get(address.substr(path_at));
    if (!page || page->status != 302) return;
    // The test client decodes header values; a browser does not, so the fake repeats the
    // address in the body, byte for byte.
    const std::string callback = page->body;
    const std::size_t app_path = callback.find('/', std::string("http://").size());
    httplib::Client app(callback.substr(0, app_path));
    app.set_url_encode(false);  // the address goes back byte for byte, as a browser sends it
    auto icon = app.Get("/favicon.ico");
    auto back = app.Get(callback.substr(app_path));
    std::lock_guard lock(mutex_);
    callback_statuses.push_back(icon ? icon->status : 0);
    callback_statuses.push_back(back ? back->status : 0);
  }

  net::ClientSettings settings_;
  std::mutex mutex_;
  std::vector<std::thread> visits_;
};

}  // namespace pdf::testing
