// The server's PDF tools on the fake server: the five requests of a run with their bodies and
// headers, the content types, each step's failure, the result cap and the refresh on a 401.

#include <gtest/gtest.h>

#include "pdf/cloud/conversions.hpp"
#include "pdf/cloud/pdf_tools.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"

namespace pdf::cloud {
namespace {

// Shared by the upload test and the extension table, so both expect the same type for .docx.
const std::string kWordType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// The options start as an empty object because a default nlohmann::json is null and would be
// written as null in the start request.
PdfToolJob job_for(std::string file_name, std::string tool = "office-to-pdf") {
  return {std::move(tool), std::move(file_name), base::share(std::string_view("input bytes")),
          nlohmann::json::object()};
}

// The run id "R" and both storage addresses come from the fake's usual answers, so this is the
// path on which nothing fails. The DELETE comes last, after the result has been fetched.
TEST(PdfTools, a_run_uploads_starts_fetches_and_deletes) {
  testing::FakeWorkspace fake;
  PdfToolJob job = job_for("X.DOCX");
  job.tool = "ocr";
  // nlohmann::json reads a braced list of pairs that each start with a string as an object, and
  // the lone {"eng"} as an array, hence ["eng"] in the expected body.
  job.options = {{"languages", {"eng"}}, {"redo", true}};
  auto got = run_pdf_tool(fake.settings(), job, "a1");
  ASSERT_TRUE(std::holds_alternative<ServerFile>(got));
  EXPECT_EQ(
      std::get<ServerFile>(got),
      (ServerFile{base::Bytes(fake.tool_result.begin(), fake.tool_result.end()), "Result.pdf"}));

  auto requests = fake.recorded();
  ASSERT_EQ(fake.request_lines(),
            (std::vector<std::string>{"POST /api/pdf-tools", "PUT /tool-storage/input",
                                      "POST /api/pdf-tools/R", "GET /tool-storage/result",
                                      "DELETE /api/pdf-tools/R"}));
  ASSERT_GE(requests.size(), 5u);
  EXPECT_EQ(requests[0].body, R"({"tool":"ocr"})");
  EXPECT_EQ(requests[1].body, "input bytes");
  // The type is chosen from the file name, and the upper-case extension must not matter.
  EXPECT_EQ(requests[1].header("Content-Type"), kWordType);
  // The tool is named again at the start although the first request named it too. Keys appear in
  // sorted order, as nlohmann::json writes them.
  EXPECT_EQ(requests[2].body,
            R"({"fileName":"X.DOCX","options":{"languages":["eng"],"redo":true},"tool":"ocr"})");
  EXPECT_EQ(requests[4].body, "");
  for (std::size_t i : {0, 2, 4}) EXPECT_EQ(requests[i].header("Authorization"), "Bearer a1") << i;
  // The signed addresses never see the token.
  for (std::size_t i : {1, 3}) EXPECT_EQ(requests[i].header("Authorization"), "(none)") << i;
}

// The three functions share one table because they must agree on what the extension is.
TEST(PdfTools, extensions_choose_the_upload_type_and_the_conversion) {
  struct Case {
    const char* name;
    const char* extension;
    std::string type;
    std::optional<std::string_view> tool;
  };
  // Only the text after the last dot counts, so "backup.tar.gz" gives "gz", and a dot in a folder
  // name is not looked at. A name whose sole dot comes first has no extension, nor has one whose
  // ending isn't readable text. Whatever isn't recognized is uploaded as application/pdf and has
  // no conversion.
  const Case cases[] = {
      {"X.DOCX", "docx", kWordType, "office-to-pdf"},
      {"a.JPEG", "jpeg", "image/jpeg", "images-to-pdf"},
      {"scan.Tif", "tif", "image/tiff", "images-to-pdf"},
      {"sheet.csv", "csv", "text/csv", "office-to-pdf"},
      {"deck.key", "key", "application/vnd.apple.keynote", "office-to-pdf"},
      {"backup.tar.gz", "gz", "application/pdf", std::nullopt},
      {"brief.pdf", "pdf", "application/pdf", std::nullopt},
      {"README", "", "application/pdf", std::nullopt},
      {".docx", "", "application/pdf", std::nullopt},
      {"..", "", "application/pdf", std::nullopt},
      {"folder.docx/notes", "", "application/pdf", std::nullopt},
      {"C:\\work\\memo.Doc", "doc", "application/msword", "office-to-pdf"},
      {"bad.\xff", "", "application/pdf", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_extension_lower(c.name), c.extension) << c.name;
    EXPECT_EQ(upload_content_type(c.name), c.type) << c.name;
    EXPECT_EQ(conversion_tool_for(c.name), c.tool) << c.name;
  }
}

// The list of requests matters as much as the error: it shows which failures still lead to a
// DELETE.
TEST(PdfTools, each_step_fails_with_its_sentence) {
  using Answers = std::deque<testing::ScriptedAnswer>;
  struct Case {
    const char* what;
    std::string route;
    Answers answers;
    // An empty message marks the row that is expected to succeed.
    ApiError error;
    std::vector<std::string> requests;
  };
  const std::vector<std::string> all = {"POST /api/pdf-tools", "PUT /tool-storage/input",
                                        "POST /api/pdf-tools/R", "GET /tool-storage/result",
                                        "DELETE /api/pdf-tools/R"};
  // Once the start request has been sent, the run is deleted even if that request failed or its
  // answer was unusable; just the fetch is left out.
  const std::vector<std::string> started_and_deleted = {
      "POST /api/pdf-tools", "PUT /tool-storage/input", "POST /api/pdf-tools/R",
      "DELETE /api/pdf-tools/R"};
  const std::vector<std::string> only_asked = {"POST /api/pdf-tools"};
  // A failed upload ends the run before it is started, and no DELETE follows.
  const std::vector<std::string> not_uploaded = {"POST /api/pdf-tools", "PUT /tool-storage/input"};
  // Errors from the API show the server's own text, while those from storage ("full", "gone") are
  // replaced by a fixed sentence that keeps the status. A missing or null url has its own message,
  // apart from a missing runId, which is plain unreadable. Addresses with the schemes http, ftp or
  // file are given up with status 0 and never reach the fake. A failed DELETE doesn't spoil a
  // result that has already arrived.
  const std::vector<Case> cases = {
      {"url null",
       "POST /api/pdf-tools",
       Answers{{200, R"({"runId":"R","url":null})"}},
       {0, std::string(kNeedsNewerCorvel)},
       only_asked},
      {"url missing",
       "POST /api/pdf-tools",
       Answers{{200, R"({"runId":"R"})"}},
       {0, std::string(kNeedsNewerCorvel)},
       only_asked},
      {"no runId",
       "POST /api/pdf-tools",
       Answers{{200, R"({"url":"{base}/tool-storage/input"})"}},
       {200, std::string(kUnreadableAnswer)},
       only_asked},
      {"403 without text",
       "POST /api/pdf-tools",
       Answers{{403, ""}},
       {403, "Sign in to Corvel to use this."},
       only_asked},
      {"500 with text",
       "POST /api/pdf-tools",
       Answers{{500, R"({"error":"Tools are down."})"}},
       {500, "Tools are down."},
       only_asked},
      {"502 without text",
       "POST /api/pdf-tools",
       Answers{{502, "<html>"}},
       {502, std::string(kTryAgainLater)},
       only_asked},
      {"http upload address",
       "POST /api/pdf-tools",
       Answers{{200, R"({"runId":"R","url":"http://127.0.0.1:1/in"})"}},
       {0, std::string(kNoAnswer)},
       only_asked},
      {"ftp upload address",
       "POST /api/pdf-tools",
       Answers{{200, R"({"runId":"R","url":"ftp://127.0.0.1/in"})"}},
       {0, std::string(kNoAnswer)},
       only_asked},
      {"upload 500",
       "PUT /tool-storage/input",
       Answers{{500, R"({"error":"full"})"}},
       {500, std::string(kInputNotUploaded)},
       not_uploaded},
      {"422 on the start",
       "POST /api/pdf-tools/(.+)",
       Answers{{422, R"({"error":"That PDF has no pages."})"}},
       {422, "That PDF has no pages."},
       started_and_deleted},
      {"start answer without name",
       "POST /api/pdf-tools/(.+)",
       Answers{{201, R"({"url":"{base}/tool-storage/result"})"}},
       {201, std::string(kUnreadableAnswer)},
       started_and_deleted},
      {"file result address",
       "POST /api/pdf-tools/(.+)",
       Answers{{200, R"({"url":"file:///etc/passwd","name":"a.pdf"})"}},
       {0, std::string(kNoAnswer)},
       started_and_deleted},
      {"result 404",
       "GET /tool-storage/result",
       Answers{{404, R"({"error":"gone"})"}},
       {404, std::string(kResultNotArrived)},
       all},
      {"failed delete", "DELETE /api/pdf-tools/(.+)", Answers{{500, ""}}, {0, ""}, all},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    fake.script(c.route, c.answers);
    auto got = run_pdf_tool(fake.settings(), job_for("in.docx"), "a1");
    if (c.error.message.empty()) {
      EXPECT_TRUE(std::holds_alternative<ServerFile>(got)) << c.what;
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(got)) << c.what;
      EXPECT_EQ(std::get<ApiError>(got), c.error) << c.what;
    }
    EXPECT_EQ(fake.request_lines(), c.requests) << c.what;
  }
}

// Lowers the cap to 1000 bytes so that both sides of the limit can be tried cheaply: 1000 passes
// and 1001 fails.
TEST(PdfTools, a_result_at_the_cap_is_taken_and_one_byte_more_refused) {
  for (std::size_t extra : {0, 1}) {
    testing::FakeWorkspace fake;
    fake.tool_result = std::string(1000 + extra, 'x');
    net::ClientSettings settings = fake.settings();
    settings.download_cap = 1000;
    auto got = run_pdf_tool(settings, job_for("in.png"), "a1");
    if (extra == 0) {
      ASSERT_TRUE(std::holds_alternative<ServerFile>(got));
      EXPECT_EQ(std::get<ServerFile>(got).bytes.size(), 1000u);
    } else {
      // The status is 0 because the transfer was given up on this side; the server's answer was no
      // failure.
      EXPECT_EQ(got, (ApiResult<ServerFile>{ApiError{0, std::string(kResultBrokeOff)}}));
    }
    // A result that was too large still leaves a run on the server, so the DELETE has to follow in
    // both rounds.
    EXPECT_EQ(fake.request_lines().back(), "DELETE /api/pdf-tools/R") << extra;
  }
}

// Text from the server ends up in a request path and in a file name, and neither may reach outside
// its own segment.
TEST(PdfTools, ids_and_names_from_answers_are_kept_in_their_place) {
  struct Case {
    const char* run_id;
    const char* name;
    const char* run_path;
    const char* file_name;
  };
  // A run id of ".." has no character that encoding would normally touch, but as a path segment it
  // would mean the parent, so its dots are written as %2E%2E. In "../x" encoding the slash is
  // enough. Names keep what follows the last slash or backslash and lose line breaks, and ".."
  // leaves nothing.
  const Case cases[] = {
      {"R-1_a.b~", "Result.pdf", "/api/pdf-tools/R-1_a.b~", "Result.pdf"},
      {"../x", "../../x.pdf", "/api/pdf-tools/..%2Fx", "x.pdf"},
      {"a?b", "dir\\\\Word.docx", "/api/pdf-tools/a%3Fb", "Word.docx"},
      {"a#b", "..", "/api/pdf-tools/a%23b", ""},
      {"..", "line\\nbreak.pdf", "/api/pdf-tools/%2E%2E", "linebreak.pdf"},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    // dump() adds the quotes and escapes to the id. The name is put between quotes as it stands,
    // so its backslashes are JSON escapes: "line\\nbreak.pdf" arrives with a real line break.
    const std::string run_id = nlohmann::json(c.run_id).dump();
    fake.script("POST /api/pdf-tools",
                {{200, R"({"runId":)" + run_id + R"(,"url":"{base}/tool-storage/input"})"}});
    fake.script(
        "POST /api/pdf-tools/(.+)",
        {{200, std::string(R"({"url":"{base}/tool-storage/result","name":")") + c.name + R"("})"}});
    auto got = run_pdf_tool(fake.settings(), job_for("in.docx"), "a1");
    ASSERT_TRUE(std::holds_alternative<ServerFile>(got)) << c.run_id;
    EXPECT_EQ(std::get<ServerFile>(got).file_name, c.file_name) << c.run_id;
    auto requests = fake.recorded();
    ASSERT_EQ(requests.size(), 5u) << c.run_id;
    // The start and the DELETE must use the same encoded path, or the run that was started would
    // not be the one removed.
    EXPECT_EQ(requests[2].target, c.run_path) << c.run_id;
    EXPECT_EQ(requests[4].target, c.run_path) << c.run_id;
  }
}

// The 401 comes from storage at the fourth step, late enough to show that the second run repeats
// everything, upload included.
TEST(PdfTools, a_401_on_the_result_refreshes_once_and_runs_it_all_again) {
  testing::FakeWorkspace fake;
  fake.script("GET /tool-storage/result", {{401, ""}});
  auto [tx, rx] = base::channel<CloudReply<ServerFile>>();
  pdf_tool_worker(fake.settings(), std::move(tx), Session{"a1", "r1", "", ""}, job_for("X.DOCX"));
  auto reply = rx.try_recv();
  ASSERT_TRUE(reply);
  ASSERT_TRUE(std::holds_alternative<Done<ServerFile>>(*reply));
  // The refreshed session travels back with the result, so the caller can replace the tokens it
  // holds.
  EXPECT_EQ(std::get<Done<ServerFile>>(*reply).new_session,
            (Session{"a2", "r2", "ada@corvel.test", "Ada"}));
  std::vector<std::string> seen;
  for (const auto& request : fake.recorded()) {
    seen.push_back(request.line() + " " + request.header("Authorization"));
  }
  // The first run is deleted with the old token before the second begins, so the retry leaves no
  // run behind.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "POST /api/pdf-tools Bearer a1", "PUT /tool-storage/input (none)",
                      "POST /api/pdf-tools/R Bearer a1", "GET /tool-storage/result (none)",
                      "DELETE /api/pdf-tools/R Bearer a1", "POST /api/pdf-tools Bearer a2",
                      "PUT /tool-storage/input (none)", "POST /api/pdf-tools/R Bearer a2",
                      "GET /tool-storage/result (none)", "DELETE /api/pdf-tools/R Bearer a2"}));
  EXPECT_EQ(fake.refreshed_with, (std::vector<std::string>{"r1"}));

  // A second 401 ends the sign-in.
  testing::FakeWorkspace again;
  // The first 401 leads to a refresh and the second meets the new token. There is no third try:
  // the worker answers SignedOut instead of an error.
  again.script("POST /api/pdf-tools", {{401, ""}, {401, ""}});
  auto [tx2, rx2] = base::channel<CloudReply<ServerFile>>();
  convert_to_open_worker(again.settings(), std::move(tx2), Session{"a1", "r1", "", ""},
                         "office-to-pdf", "brief.docx", base::share(std::string_view("x")));
  auto second = rx2.try_recv();
  ASSERT_TRUE(second);
  EXPECT_TRUE(std::holds_alternative<SignedOut>(*second));
}

}  // namespace
}  // namespace pdf::cloud
