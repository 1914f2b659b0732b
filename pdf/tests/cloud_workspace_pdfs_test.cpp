// The workspace's PDFs on the fake server: the list's reading, the download and the upload
// through signed addresses, the refresh on a storage 401, and ids kept to their one segment.

#include <gtest/gtest.h>

#include "pdf/cloud/workspace_pdfs.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"

namespace pdf::cloud {
namespace {

// Each test scripts replies on a FakeWorkspace, calls a client function or worker with that fake's
// settings, and then checks the returned variant and often the requests the fake recorded. A
// download or an upload takes two requests: an API call carrying the bearer token, which yields a
// signed address, then a storage request that must not carry it. The workers wrap the same pair,
// add the session and its refresh, and deliver their result through a channel. Replies left
// unscripted fall back to the fake's own defaults.
TEST(WorkspacePdfs, the_list_is_read_strictly) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::vector<SharedPdf>> pdfs;  // none: the error below
    std::string error;
  };
  // A missing updated_at reads as an empty string, but a null one spoils the whole list. Names
  // lose their folders and control characters, so "../../contract.pdf" becomes "contract.pdf";
  // when nothing usable is left, as with "..\..", the name becomes "Document.pdf". A 404 shows the
  // server's sentence if it sent one, while a 500 never shows its body.
  const std::vector<Case> cases = {
      {200, R"({"documents":[]})", std::vector<SharedPdf>{}, ""},
      {200, R"({"documents":[{"id":"1","name":"a.pdf","extra":3}]})",
       std::vector<SharedPdf>{{"1", "a.pdf", ""}}, ""},
      {200,
       R"({"documents":[{"id":"1","name":"a.pdf","updated_at":"2026-01-02"},{"id":"2","name":"b.pdf"}]})",
       std::vector<SharedPdf>{{"1", "a.pdf", "2026-01-02"}, {"2", "b.pdf", ""}}, ""},
      {200, R"({"documents":[{"id":"1","name":"a.pdf","updated_at":null}]})", std::nullopt,
       std::string(kUnreadableAnswer)},
      {200, R"({"documents":[{"name":"a.pdf"}]})", std::nullopt, std::string(kUnreadableAnswer)},
      {200, R"({"documents":[{"id":1,"name":"a.pdf"}]})", std::nullopt,
       std::string(kUnreadableAnswer)},
      {200, R"({})", std::nullopt, std::string(kUnreadableAnswer)},
      {200, R"([])", std::nullopt, std::string(kUnreadableAnswer)},
      {500, R"({"error":"stack trace"})", std::nullopt, std::string(kTryAgainLater)},
      {404, R"({"error":"Gone."})", std::nullopt, "Gone."},
      {404, "", std::nullopt,
       "Corvel could not find your workspace's PDFs. Try again in a moment."},
      {200,
       R"({"documents":[{"id":"1","name":"../../contract.pdf"},{"id":"2","name":"/etc/x.pdf"},)"
       R"({"id":"3","name":"a\u0000b.pdf"},{"id":"4","name":"..\\.."},{"id":"5","name":" \u0001"}]})",
       std::vector<SharedPdf>{{"1", "contract.pdf", ""},
                              {"2", "x.pdf", ""},
                              {"3", "ab.pdf", ""},
                              {"4", "Document.pdf", ""},
                              {"5", "Document.pdf", ""}},
       ""},
      {403, "", std::nullopt, "Your Corvel account cannot open these PDFs."},
  };
  // A new fake for each case, so that no scripted answer is left over for the next one.
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    fake.list_answers = {{c.status, c.body}};
    auto got = list_shared_pdfs(fake.settings(), "a1");
    if (c.pdfs) {
      // std::get throws on the wrong alternative, so the kind is asserted first. A failed ASSERT
      // leaves the whole test, and the remaining cases do not run.
      ASSERT_TRUE(std::holds_alternative<std::vector<SharedPdf>>(got)) << c.body;
      EXPECT_EQ(std::get<std::vector<SharedPdf>>(got), *c.pdfs) << c.body;
    } else {
      ASSERT_TRUE(std::holds_alternative<ApiError>(got)) << c.body;
      // The error keeps the HTTP status even when that was a success: an unreadable body gives 200
      // together with kUnreadableAnswer.
      EXPECT_EQ(std::get<ApiError>(got), (ApiError{static_cast<std::uint16_t>(c.status), c.error}))
          << c.body;
    }
  }
}

TEST(WorkspacePdfs, a_download_reads_the_signed_address_without_the_token) {
  testing::FakeWorkspace fake;
  fake.document_answers = {
      {200, R"({"document":{"name":"../../x.pdf"},"url":"{base}/storage/get"})"}};
  auto got = download_pdf(fake.settings(), workspace_pdf_path("doc1"), "a1");
  ASSERT_TRUE(std::holds_alternative<ServerFile>(got));
  const ServerFile& file = std::get<ServerFile>(got);
  EXPECT_EQ(base::as_text(file.bytes), fake.stored_pdf);
  // The name comes from the document answer, cut to its last segment, and not from the signed
  // address.
  EXPECT_EQ(file.file_name, "x.pdf");
  auto requests = fake.recorded();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/pdf-editor/doc1");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer a1");
  EXPECT_EQ(requests[1].target, "/storage/get");
  // "(none)" is how the fake reports a header that was not sent. The signed address is its own
  // permission, so the token must stay with the API.
  EXPECT_EQ(requests[1].header("Authorization"), "(none)");
}

TEST(WorkspacePdfs, download_failures) {
  struct Case {
    const char* what;
    // An empty queue means the fake's default answer, which is why "storage 500" still gets as far
    // as its second request.
    std::deque<testing::ScriptedAnswer> document;
    std::deque<testing::ScriptedAnswer> storage;
    std::size_t cap;
    ApiError error;
    // Shows where the download stopped: 1 means that storage was never asked, 2 that the fault
    // came from storage.
    std::size_t requests;
  };
  // Status 0 marks a failure that no HTTP status describes, such as a body of 1001 bytes against a
  // cap of 1000, or an address that is refused. A 200 without its document keeps the 200.
  const std::vector<Case> cases = {
      {"storage 500",
       {},
       {{500, R"({"error":"no"})"}},
       1000,
       {500, std::string(kDownloadFailed)},
       2},
      {"over the cap",
       {},
       {{200, std::string(1001, 'x')}},
       1000,
       {0, std::string(kDownloadBrokeOff)},
       2},
      {"http address",
       {{200, R"({"document":{"name":"a"},"url":"http://127.0.0.1:1/x"})"}},
       {},
       1000,
       {0, std::string(kNoAnswer)},
       1},
      {"file address",
       {{200, R"({"document":{"name":"a"},"url":"file:///etc/passwd"})"}},
       {},
       1000,
       {0, std::string(kNoAnswer)},
       1},
      {"no document",
       {{200, R"({"url":"{base}/storage/get"})"}},
       {},
       1000,
       {200, std::string(kUnreadableAnswer)},
       1},
      {"document call 404",
       {{404, ""}},
       {},
       1000,
       {404, "That PDF is no longer in your workspace."},
       1},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    fake.document_answers = c.document;
    fake.storage_get_answers = c.storage;
    net::ClientSettings settings = fake.settings();
    settings.download_cap = c.cap;
    auto got = download_pdf(settings, workspace_pdf_path("d"), "a1");
    ASSERT_TRUE(std::holds_alternative<ApiError>(got)) << c.what;
    EXPECT_EQ(std::get<ApiError>(got), c.error) << c.what;
    EXPECT_EQ(fake.recorded().size(), c.requests) << c.what;
  }
}

TEST(WorkspacePdfs, a_result_at_the_cap_is_taken) {
  testing::FakeWorkspace fake;
  // Exactly the cap, 1000 bytes, is accepted; with the 1001 bytes refused above, this pins the
  // limit as inclusive.
  fake.stored_pdf = std::string(1000, 'x');
  net::ClientSettings settings = fake.settings();
  settings.download_cap = 1000;
  EXPECT_TRUE(
      std::holds_alternative<ServerFile>(download_pdf(settings, "/api/pdf-editor/d", "a1")));
}

TEST(WorkspacePdfs, an_upload_puts_the_bytes_to_the_signed_address) {
  testing::FakeWorkspace fake;
  const char raw[] = "%PDF-1.4\n--boundary\r\n\0tail";
  // The bytes hold a NUL before "tail", so the length comes from sizeof, less the terminator.
  // Built from the pointer alone, the string would end at that NUL and the test would miss a cut
  // upload.
  const std::string pdf(raw, sizeof raw - 1);
  auto got = upload_pdf(fake.settings(), workspace_pdf_path("w1"), base::share(pdf), "a1");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(got));
  auto requests = fake.recorded();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/api/pdf-editor/w1");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer a1");
  // The first PUT only asks for an address; the PDF itself travels in the second.
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(requests[1].target, "/storage/put");
  EXPECT_EQ(requests[1].header("Authorization"), "(none)");
  EXPECT_EQ(requests[1].header("Content-Type"), "application/pdf");
  EXPECT_EQ(requests[1].header("x-upsert"), "true");
  EXPECT_EQ(requests[1].body, pdf);

  testing::FakeWorkspace failing;
  // The server's "disk full" is replaced by the fixed upload sentence; only the status is passed
  // on.
  failing.storage_put_answers = {{500, R"({"error":"disk full"})"}};
  EXPECT_EQ(upload_pdf(failing.settings(), "/api/pdf-editor/w1", base::share(pdf), "a1"),
            (ApiResult<std::monostate>{ApiError{500, std::string(kUploadFailed)}}));
}

TEST(WorkspacePdfs, a_401_from_storage_refreshes_once_and_runs_both_requests_again) {
  testing::FakeWorkspace fake;
  // Only one 401 is scripted, so the second storage request gets the default answer and succeeds.
  fake.storage_get_answers = {{401, ""}};
  auto [tx, rx] = base::channel<DownloadAnswer>();
  const SharedPdf shared{"d1", "Listed.pdf", ""};
  download_worker(fake.settings(), std::move(tx), Session{"a1", "r1", "", ""}, shared);
  // The worker is called directly, not on a thread, so its answer is already waiting and try_recv
  // need not block.
  auto answer = rx.try_recv();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->shared, shared);
  ASSERT_TRUE(std::holds_alternative<Done<ServerFile>>(answer->reply));
  EXPECT_EQ(std::get<Done<ServerFile>>(answer->reply).new_session,
            (Session{"a2", "r2", "ada@corvel.test", "Ada"}));
  // The order matters: after the refresh the signed address is asked for again with the new token,
  // instead of the old address being tried twice.
  std::vector<std::string> seen;
  for (const auto& request : fake.recorded()) {
    seen.push_back(request.target + " " + request.header("Authorization"));
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"/api/pdf-editor/d1 Bearer a1", "/storage/get (none)",
                                      "/api/pdf-editor/d1 Bearer a2", "/storage/get (none)"}));
  EXPECT_EQ(fake.refreshed_with, (std::vector<std::string>{"r1"}));
}

TEST(WorkspacePdfs, ids_stay_one_path_segment) {
  struct Case {
    const char* id;
    const char* target;
  };
  // An encoded slash keeps "../x" in one segment, so its dots may stay. An id of only "." or ".."
  // would be resolved as a step in the path, so there the dots are encoded too.
  const Case cases[] = {
      {"plain-id_1.x~", "/api/pdf-editor/plain-id_1.x~"},
      {"../desktop-auth/sign-out", "/api/pdf-editor/..%2Fdesktop-auth%2Fsign-out"},
      {"../x", "/api/pdf-editor/..%2Fx"},
      {"a?b", "/api/pdf-editor/a%3Fb"},
      {"a#b", "/api/pdf-editor/a%23b"},
      {"..", "/api/pdf-editor/%2E%2E"},
      {".", "/api/pdf-editor/%2E"},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    auto [tx, rx] = base::channel<UploadAnswer>();
    // Going through the worker checks the target as it was really sent, not just the text the path
    // helper builds.
    upload_worker(fake.settings(), std::move(tx), Session{"a1", "r1", "", ""}, c.id,
                  base::Bytes{'%'});
    auto requests = fake.recorded();
    ASSERT_FALSE(requests.empty()) << c.id;
    EXPECT_EQ(requests[0].target, c.target) << c.id;
    auto answer = rx.try_recv();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->uploaded, base::Bytes{'%'});
  }
}

TEST(WorkspacePdfs, query_values_are_percent_encoded) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  // Bytes are encoded one by one, so the two UTF-8 bytes of "é" give %C3%A9. A space becomes %20,
  // and a literal plus becomes %2B, since many readers of a query take "+" for a space.
  const Case cases[] = {
      {"a b/c", "a%20b%2Fc"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"\xC3\xA9", "%C3%A9"},
      {"a&b=c+d", "a%26b%3Dc%2Bd"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_query_value(c.text), c.encoded) << c.text;
}

}  // namespace
}  // namespace pdf::cloud
