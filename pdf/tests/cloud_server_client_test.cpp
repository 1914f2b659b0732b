// Reading the server's answers, the two error tables, the server address, and the
// refresh-and-retry rule on a counting fake.

#include <gtest/gtest.h>

#include "pdf/cloud/retry.hpp"
#include "pdf/cloud/server_client.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"

namespace pdf::cloud {
namespace {

using net::HttpAnswer;

// Hand-built HttpAnswer values go through read_api_answer, read_error_message and the two
// error-text functions, so those cases need no server. The address tests change CORVEL_SERVER
// through ScopedEnv and then look at server_address, server_base or the outcome of get_json. The
// retry tests give run_with_refresh a held session: first with Script and a counting refresh,
// which show how often each was called and with which token, then with get_json and refresh_with
// talking to FakeWorkspace.
const std::string kTryAgain(kTryAgainLater);

// Passing false for complete marks a body that broke off, so a case can pair well-formed JSON with
// a broken transfer and show that the flag alone makes it unreadable.
HttpAnswer answer(std::uint16_t status, std::string body, bool complete = true) {
  return HttpAnswer{status, {}, std::move(body), complete};
}

// A success must be one whole JSON value: blanks around it are accepted, but an empty body,
// trailing data or a repeated key turns it into a failure. A failure yields the server's words
// only when the body is a complete object with a single "error" string; otherwise read_api_answer
// falls back to kTryAgain.
TEST(CloudAnswers, read_api_answer_and_read_error_message) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    std::optional<nlohmann::json> value;  // none: a failure
    std::string message;                  // of the failure
    // Compared for successes as well: a 201 holding {"error":"x"} is a plain value to
    // read_api_answer, while read_error_message still finds "x" in it, so the status has to be
    // judged first.
    std::string error_text;               // read_error_message
  };
  const Case cases[] = {
      {"a success of any kind", answer(200, " [1,2] "), nlohmann::json::array({1, 2}), "", ""},
      {"a success holding an error", answer(201, R"({"error":"x"})"),
       nlohmann::json{{"error", "x"}}, "", "x"},
      {"an empty success", answer(200, ""), std::nullopt, std::string(kUnreadableAnswer), ""},
      {"trailing data", answer(200, R"({} {})"), std::nullopt, std::string(kUnreadableAnswer), ""},
      {"a key twice", answer(200, R"({"a":1,"a":2})"), std::nullopt, std::string(kUnreadableAnswer),
       ""},
      {"cut at the cap", answer(200, R"({"a":)", false), std::nullopt,
       std::string(kUnreadableAnswer), ""},
      {"a failure with words", answer(500, R"( {"error":"Down.","code":7} )"), std::nullopt,
       "Down.", "Down."},
      {"a failure without a body", answer(403, ""), std::nullopt, kTryAgain, ""},
      {"error is null", answer(400, R"({"error":null})"), std::nullopt, kTryAgain, ""},
      {"error is a number", answer(400, R"({"error":5})"), std::nullopt, kTryAgain, ""},
      {"error twice", answer(400, R"({"error":"a","error":"b"})"), std::nullopt, kTryAgain, ""},
      {"not an object", answer(400, R"(["error"])"), std::nullopt, kTryAgain, ""},
      {"a failure cut short", answer(400, R"({"error":"x"})", false), std::nullopt, kTryAgain, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_api_answer(c.answer);
    if (c.value) {
      // ASSERT leaves the whole test here, because std::get on the wrong alternative would throw;
      // the cases after a failed one do not run.
      ASSERT_TRUE(std::holds_alternative<nlohmann::json>(read));
      EXPECT_EQ(std::get<nlohmann::json>(read), *c.value);
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(read));
      // The answer's own status stays in the error even when it was a success: an empty 200 gives
      // ApiError{200, kUnreadableAnswer}. A status of 200 in an ApiError therefore does not mean
      // that the call worked.
      EXPECT_EQ(std::get<ApiError>(read), (ApiError{c.answer.status, c.message}));
    }
    EXPECT_EQ(read_error_message(c.answer), c.error_text);
  }
}

// The two tables differ in when the server's words win. "Disk full." with a 500 is shown by the
// PDF tools but replaced for shared PDFs, while "Moved." with a 404 passes through both. Without
// words, 401 and 403 share a sentence in each table, and 404 has one of its own only for shared
// PDFs.
TEST(CloudAnswers, error_tables) {
  struct Case {
    std::uint16_t status;
    const char* server_text;
    // A C string, so the data() calls below need kTryAgainLater to be a view of a whole literal; a
    // view cut from a longer text would bring the rest of it along.
    const char* pdf_tools;
    const char* shared_pdfs;
  };
  const Case cases[] = {
      {500, "Disk full.", "Disk full.", kTryAgainLater.data()},
      {404, "", kTryAgainLater.data(), "That PDF is no longer in your workspace."},
      {403, "", "Sign in to Corvel to use this.", "Your Corvel account cannot open these PDFs."},
      {401, "", "Sign in to Corvel to use this.", "Your Corvel account cannot open these PDFs."},
      {404, "Moved.", "Moved.", "Moved."},
      {503, "", kTryAgainLater.data(), kTryAgainLater.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(pdf_tool_error_text(c.status, c.server_text), c.pdf_tools);
    EXPECT_EQ(shared_pdf_error_text(c.status, c.server_text), c.shared_pdfs);
  }
}

// Base and path are joined as plain text, with no slash trimmed or added. Each block holds one
// ScopedEnv, so the settings do not overlap.
TEST(CloudAnswers, the_server_address_is_taken_as_it_stands) {
  {
    testing::ScopedEnv env("CORVEL_SERVER", "https://corvel.test/");
    EXPECT_EQ(server_address("/api/pdf-editor/list"), "https://corvel.test//api/pdf-editor/list");
  }
  {
    testing::ScopedEnv env("CORVEL_SERVER", "https://corvel.test\xff");
    EXPECT_EQ(server_base(), "https://app.corvel.example") << "not UTF-8: the built-in server";
  }
  {
    testing::ScopedEnv env("CORVEL_SERVER", "http://127.0.0.1:9");
    // Status 0 stands for having no HTTP status at all, which keeps this failure apart from an
    // answer that came but could not be read.
    EXPECT_EQ(std::get<ApiError>(get_json({}, "t", "/api/x")),
              (ApiError{0, std::string(kNoAnswer)}))
        << "plain http is never spoken";
  }
}

TEST(CloudAnswers, a_trailing_slash_reaches_the_server_as_a_double_slash) {
  net::testing::FakeTlsServer fake;
  std::string path_seen;
  // The pattern takes any path, so a changed address would show up in path_seen instead of as a
  // 404. The handler stores the path before it answers, and the test reads it only after get_json
  // has returned.
  fake.server().Get(".*", [&](const httplib::Request& q, httplib::Response& r) {
    path_seen = q.path;
    r.set_content("{}", "application/json");
  });
  testing::ScopedEnv env("CORVEL_SERVER", fake.base() + "/");
  auto got = get_json(fake.settings(), "t", "/api/pdf-editor/list");
  EXPECT_TRUE(std::holds_alternative<nlohmann::json>(got));
  EXPECT_EQ(path_seen, "//api/pdf-editor/list");
}

// An operation whose attempts answer from a script; each remembers the token it was given.
struct Script {
  std::vector<ApiResult<int>> answers;
  std::vector<std::string> tokens;
  ApiResult<int> operator()(const std::string& token) {
    // Recorded before the lookup, so the first call reads index 0. An attempt beyond the script
    // makes at() throw instead of repeating an old answer.
    tokens.push_back(token);
    return answers.at(tokens.size() - 1);
  }
};

TEST(CloudRetry, at_most_two_attempts_and_one_refresh) {
  // The two sessions differ in both tokens, so "r1" seen by the refresh and "a2" seen by the
  // second attempt show which session each value came from.
  const Session held{"a1", "r1", "ada@corvel.test", "Ada"};
  const Session renewed{"a2", "r2", "ada@corvel.test", "Ada"};
  const ApiError unauthorised{401, "Sign in."};
  struct Case {
    const char* name;
    std::vector<ApiResult<int>> answers;
    // Filled in even where no refresh is expected; there the count of 0 shows that it was not
    // used.
    SessionOutcome refresh;
    CloudReply<int> reply;
    std::size_t attempts;
    int refreshes;
  };
  // Only a 401 leads to a refresh, and a second 401 ends in SignedOut instead of a third attempt.
  // When the retry fails for another reason, the renewed session travels inside Failed, so the
  // caller can still keep it.
  const Case cases[] = {
      {"success", {7}, SignedOut{}, Done<int>{7, std::nullopt}, 1, 0},
      {"403 never refreshes",
       {ApiError{403, "No."}},
       SignedOut{},
       Failed{"No.", std::nullopt},
       1,
       0},
      {"an empty sentence is never shown",
       {ApiError{500, ""}},
       SignedOut{},
       Failed{kTryAgain, std::nullopt},
       1,
       0},
      {"401, refresh, success",
       {unauthorised, 8},
       NewSession{renewed},
       Done<int>{8, renewed},
       2,
       1},
      {"401, refresh, 401", {unauthorised, unauthorised}, NewSession{renewed}, SignedOut{}, 2, 1},
      {"401, refresh, 503 keeps the new token",
       {unauthorised, ApiError{503, ""}},
       NewSession{renewed},
       Failed{kTryAgain, renewed},
       2,
       1},
      {"401, refused refresh", {unauthorised}, SignedOut{}, SignedOut{}, 1, 1},
      {"401, refresh without words",
       {unauthorised},
       Failed{"", std::nullopt},
       Failed{kTryAgain, std::nullopt},
       1,
       1},
      {"401, unreachable refresh",
       {unauthorised},
       Failed{std::string(kNoAnswer), std::nullopt},
       Failed{std::string(kNoAnswer), std::nullopt},
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script{c.answers, {}};
    int refreshes = 0;
    RefreshCall refresh = [&](const std::string& token) {
      ++refreshes;
      EXPECT_EQ(token, "r1");
      return c.refresh;
    };
    // The script has to be used in place, not copied: the checks below read the tokens it gathered
    // during the call.
    CloudReply<int> reply = run_with_refresh<int>(held, script, refresh);
    EXPECT_EQ(reply, c.reply);
    EXPECT_EQ(script.tokens.size(), c.attempts);
    EXPECT_EQ(refreshes, c.refreshes);
    if (script.tokens.size() == 2) {
      EXPECT_EQ(script.tokens[1], "a2");
    }
  }
}

TEST(CloudRetry, a_real_call_refreshes_on_401_and_goes_again) {
  testing::FakeWorkspace fake;
  fake.list_answers = {{401, ""}, {200, "[1]"}};
  // The empty e-mail and name show that the new session is filled from the refresh answer and not
  // from the held one.
  const Session held{"a1", "r1", "", ""};
  auto reply = run_with_refresh<nlohmann::json>(
      held,
      [&](const std::string& token) {
        return get_json(fake.settings(), token, "/api/pdf-editor/list");
      },
      refresh_with(fake.settings()));
  ASSERT_TRUE(std::holds_alternative<Done<nlohmann::json>>(reply));
  const auto& done = std::get<Done<nlohmann::json>>(reply);
  EXPECT_EQ(done.value, nlohmann::json::array({1}));
  EXPECT_EQ(done.new_session, (Session{"a2", "r2", "ada@corvel.test", "Ada"}));
  EXPECT_EQ(fake.list_auth, (std::vector<std::string>{"Bearer a1", "Bearer a2"}));
  EXPECT_EQ(fake.refreshed_with, (std::vector<std::string>{"r1"}));
}

}  // namespace
}  // namespace pdf::cloud
