// Matters, their storage and saving into it, on the fake server: how answers are read, what
// each request carries, and the three conversations of a save with their failures.

#include <gtest/gtest.h>

#include <set>

#include "pdf/cloud/matter_save.hpp"
#include "pdf/cloud/matters.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"

namespace pdf::cloud {
namespace {

using Answers = std::deque<testing::ScriptedAnswer>;

// Passes when the call returned exactly this error, status and message both. ASSERT_TRUE leaves
// only this helper, so std::get is never reached with the wrong alternative, yet the calling test
// runs on. Its macro also needs a function that returns void, which is why the result isn't handed
// back.
template <class T>
void expect_error(const ApiResult<T>& got, const ApiError& error, const std::string& what) {
  ASSERT_TRUE(std::holds_alternative<ApiError>(got)) << what;
  EXPECT_EQ(std::get<ApiError>(got), error) << what;
}

// Each row plays one answer to list_matters and compares either the whole list or the whole error.
// The request itself is checked in every row, so a failed reading still has to come from one
// authorized call.
TEST(Matters, the_matters_answer_is_read_strictly) {
  struct Case {
    int status;
    const char* body;
    std::optional<std::vector<Matter>> matters;  // none: the error
    std::string error;
  };
  // Unknown members such as "client" and "more" are ignored, but one row without a label or with a
  // numeric id makes the whole answer unreadable, as does a repeated "matters" key. A failing
  // status passes on the server's "error" text when the body has one and falls back to
  // kTryAgainLater when it isn't JSON.
  const std::vector<Case> cases = {
      {200, R"({"matters":[]})", std::vector<Matter>{}, ""},
      {200,
       R"({"matters":[{"id":"m1","label":"Smith","client":"x"},{"id":"m2","label":"Jones"}],"more":1})",
       std::vector<Matter>{{"m1", "Smith"}, {"m2", "Jones"}}, ""},
      {200, R"({"matters":[{"id":"m1"}]})", std::nullopt, std::string(kUnreadableAnswer)},
      {200, R"({"matters":[{"id":7,"label":"Smith"}]})", std::nullopt,
       std::string(kUnreadableAnswer)},
      {200, R"({"matters":{}})", std::nullopt, std::string(kUnreadableAnswer)},
      {200, R"({})", std::nullopt, std::string(kUnreadableAnswer)},
      {200, R"({"matters":[],"matters":[]})", std::nullopt, std::string(kUnreadableAnswer)},
      {500, R"({"error":"Matters are down."})", std::nullopt, "Matters are down."},
      {404, "not json", std::nullopt, std::string(kTryAgainLater)},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    fake.script("GET /api/mail/matters", {{c.status, c.body}});
    auto got = list_matters(fake.settings(), "a1");
    if (c.matters) {
      ASSERT_TRUE(std::holds_alternative<std::vector<Matter>>(got)) << c.body;
      EXPECT_EQ(std::get<std::vector<Matter>>(got), *c.matters) << c.body;
    } else {
      // An unreadable body keeps the HTTP status it came with, so those rows expect 200 in the
      // error. The cast is needed because braces refuse to narrow a non-constant int.
      expect_error(got, {static_cast<std::uint16_t>(c.status), c.error}, c.body);
    }
    auto requests = fake.recorded();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer a1");
  }
}

// Kind names are matched case by case, and a name that doesn't match is dropped instead of failing
// the answer. A value of the wrong JSON type does fail it.
TEST(Matters, sources_name_kinds_by_their_exact_text) {
  using K = StorageKind;
  struct Case {
    const char* body;
    std::optional<MatterSources> sources;  // none: unreadable
  };
  // "S3" and "dropbox" match nothing, so that list comes out empty and is replaced by S3 alone. A
  // preferred kind that is null, missing or unknown also becomes S3. Repeats stay in the list, and
  // the preferred kind needn't be in it: the first row prefers Google Drive while listing OneDrive
  // and S3.
  const std::vector<Case> cases = {
      {R"({"sources":["onedrive","s3"],"preferred":"google_drive"})",
       MatterSources{{K::OneDrive, K::S3}, K::GoogleDrive}},
      {R"({"sources":["S3","dropbox"],"preferred":null})", MatterSources{{K::S3}, K::S3}},
      {R"({"sources":["google_drive","google_drive"]})",
       MatterSources{{K::GoogleDrive, K::GoogleDrive}, K::S3}},
      {R"({"sources":[],"preferred":"OneDrive"})", MatterSources{{K::S3}, K::S3}},
      {R"({"sources":["s3",1]})", std::nullopt},
      {R"({"sources":["s3"],"preferred":3})", std::nullopt},
      {R"({"preferred":"s3"})", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    fake.script("GET /api/record-documents/sources", {{200, c.body}});
    auto got = list_record_sources(fake.settings(), record_sources_path("m1"), "a1");
    if (c.sources) {
      ASSERT_TRUE(std::holds_alternative<MatterSources>(got)) << c.body;
      EXPECT_EQ(std::get<MatterSources>(got), *c.sources) << c.body;
    } else {
      expect_error(got, {200, std::string(kUnreadableAnswer)}, c.body);
    }
  }
}

// Runs the worker instead of the plain call, so one pass covers both the query it sends and the id
// it puts in its reply.
TEST(Matters, ids_go_into_queries_encoded_and_come_back_with_the_reply) {
  struct Case {
    const char* id;
    const char* query;
  };
  // Letters, digits and "-._~" pass unchanged and the other characters here become percent codes.
  // Left raw, "#" would cut the query short and "&store=x" would arrive as a second parameter.
  const Case cases[] = {
      {"a b/c", "recordId=a%20b%2Fc"},
      {"Az09-._~", "recordId=Az09-._~"},
      {"../x", "recordId=..%2Fx"},
      {"a?b", "recordId=a%3Fb"},
      {"a#b&store=x", "recordId=a%23b%26store%3Dx"},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    auto [tx, rx] = base::channel<SaveToReply>();
    // The worker runs on this thread and has sent its reply by the time it returns, which is why
    // try_recv below can look once without waiting.
    record_sources_worker(fake.settings(), std::move(tx), c.id, Session{"a1", "r1", "", ""});
    auto requests = fake.recorded();
    ASSERT_EQ(requests.size(), 1u) << c.id;
    EXPECT_EQ(requests[0].path(), "/api/record-documents/sources") << c.id;
    EXPECT_EQ(requests[0].query(), c.query) << c.id;
    auto reply = rx.try_recv();
    ASSERT_TRUE(reply && std::holds_alternative<StorageReply>(*reply));
    // The reply holds the id as it was given, not its encoded form, so it can be compared directly
    // with the id that was asked for.
    EXPECT_EQ(std::get<StorageReply>(*reply).matter_id, c.id);
  }
}

// Both services list their items in the same shape under different keys, "items" and "files", and
// must give the same FolderListing.
TEST(Matters, folder_listings_keep_only_folders) {
  using K = StorageKind;
  // Of these five entries just f1 survives: x isn't a folder, f2 has no name, the next has a
  // numeric id, and f4 doesn't say that it is a folder. Unusable entries are skipped one by one,
  // unlike in the matters list, where a single one spoils the answer.
  const char* items =
      R"([{"id":"f1","name":"Pleadings","isFolder":true},{"id":"x","name":"a.pdf","isFolder":false},)"
      R"({"id":"f2","isFolder":true},{"id":3,"name":"Num","isFolder":true},{"id":"f4","name":"Files"}])";
  // The trail loses its middle entry, which has no id, and keeps the order of the other two.
  const FolderListing listed{{{"root", "Smith"}, {"f0", "Work"}}, {{"f1", "Pleadings"}}};
  const std::string trail =
      R"("trail":[{"id":"root","name":"Smith"},{"name":"no id"},{"id":"f0","name":"Work"}])";
  struct Case {
    const char* what;
    K kind;
    std::optional<std::string> folder;
    std::string body;
    // None here still means a call that succeeded: the matter has no folder to list. That differs
    // from an empty FolderListing, where there is a place to look but nothing in it.
    std::optional<FolderListing> listing;
    std::vector<std::string> requests;
  };
  // OneDrive takes the matter as projectId and Google Drive as recordId, and folderId is added
  // when a folder is given. Google Drive needs "linked" to be the JSON value true, so the text
  // "true" counts as not linked. S3 has no folders and is answered without any request.
  const std::vector<Case> cases = {
      {"onedrive",
       K::OneDrive,
       "f 0",
       "{" + trail + R"(,"items":)" + items + "}",
       listed,
       {"GET /api/onedrive/files?projectId=a%20b%2Fc&folderId=f%200"}},
      {"onedrive not an object",
       K::OneDrive,
       std::nullopt,
       "[]",
       FolderListing{},
       {"GET /api/onedrive/files?projectId=a%20b%2Fc"}},
      {"drive",
       K::GoogleDrive,
       std::nullopt,
       "{" + trail + R"(,"linked":true,"files":)" + items + "}",
       listed,
       {"GET /api/record-documents/google-drive?recordId=a%20b%2Fc"}},
      {"drive not linked",
       K::GoogleDrive,
       "f1",
       R"({"linked":false,"files":[]})",
       std::nullopt,
       {"GET /api/record-documents/google-drive?recordId=a%20b%2Fc&folderId=f1"}},
      {"drive linked as text",
       K::GoogleDrive,
       std::nullopt,
       R"({"linked":"true","files":[]})",
       std::nullopt,
       {"GET /api/record-documents/google-drive?recordId=a%20b%2Fc"}},
      {"corvel storage", K::S3, std::nullopt, "", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    // Both routes get the same body, so the request lines checked at the end are what shows that
    // the kind picked the right service.
    fake.script("GET /api/onedrive/files", {{200, c.body}});
    fake.script("GET /api/record-documents/google-drive", {{200, c.body}});
    auto [tx, rx] = base::channel<SaveToReply>();
    folder_list_worker(fake.settings(), std::move(tx), c.kind, "a b/c", c.folder,
                       Session{"a1", "r1", "", ""});
    auto reply = rx.try_recv();
    ASSERT_TRUE(reply && std::holds_alternative<FoldersReply>(*reply)) << c.what;
    auto& folders = std::get<FoldersReply>(*reply);
    // The kind and folder come back with the reply, so a listing can be told apart from one asked
    // for earlier.
    EXPECT_EQ(folders.kind, c.kind) << c.what;
    EXPECT_EQ(folders.folder, c.folder) << c.what;
    ASSERT_TRUE(std::holds_alternative<Done<std::optional<FolderListing>>>(folders.reply))
        << c.what;
    // Two layers are unwrapped here: Done says the call worked, and the optional inside it says
    // whether there was a folder to list.
    EXPECT_EQ(std::get<Done<std::optional<FolderListing>>>(folders.reply).value, c.listing)
        << c.what;
    EXPECT_EQ(fake.request_lines(), c.requests) << c.what;
  }
}

// ---- Saves ----

SaveRequest request_for(StorageKind kind, std::string bytes,
                        std::optional<std::string> folder = std::nullopt) {
  // The space in "m 1" makes encoding visible: queries must show m%201, while JSON bodies and form
  // parts must show the id untouched.
  return {kind, "m 1", "Brief.pdf", base::share(std::string_view(bytes)), std::move(folder)};
}

// Follows the whole S3 conversation: check that the matter can be written to, ask for an upload
// address, PUT the bytes there, then report the key as uploaded.
TEST(MatterSave, corvel_storage_asks_for_an_address_puts_and_says_it_is_done) {
  testing::FakeWorkspace fake;
  // One answer is queued, so it serves the first POST and the later "uploaded" POST gets the
  // fake's usual reply. The name returned by the save comes from this first answer, which lets the
  // server rename a file, here to "Brief (2).pdf".
  fake.script(
      "POST /api/record-documents",
      {{200, R"({"uploadUrl":"{base}/s3/put","key":"k1","name":"Brief (2).pdf",)"
             R"("headers":{"Content-Type":"application/pdf","x-amz-acl":"private","n":5}})"}});
  auto got = save_to_matter(fake.settings(), request_for(StorageKind::S3, "%PDF-bytes"), "a1");
  EXPECT_EQ(got, (ApiResult<std::string>{"Brief (2).pdf"}));
  auto requests = fake.recorded();
  ASSERT_EQ(fake.request_lines(),
            (std::vector<std::string>{
                "GET /api/record-documents?table=projects&recordId=m%201&store=s3",
                "POST /api/record-documents", "PUT /s3/put", "POST /api/record-documents"}));
  // The bodies are compared as text. That works because nlohmann::json writes object keys in
  // sorted order, whatever order they were set in. The size is 10, the length of "%PDF-bytes".
  EXPECT_EQ(requests[1].body,
            R"({"action":"upload-url","contentType":"application/pdf","fileName":"Brief.pdf",)"
            R"("recordId":"m 1","size":10,"table":"projects"})");
  EXPECT_EQ(requests[2].body, "%PDF-bytes");
  // The bearer token stays out of the PUT to the storage address. The fake's header() gives
  // "(none)" for a header that wasn't sent.
  EXPECT_EQ(requests[2].header("Authorization"), "(none)");
  EXPECT_EQ(requests[2].header("Content-Type"), "application/pdf");
  EXPECT_EQ(requests[2].header("x-amz-acl"), "private");
  // "n" was the number 5 in the answer. Header values that aren't strings are left out and don't
  // fail the save.
  EXPECT_EQ(requests[2].header("n"), "(none)");
  EXPECT_EQ(requests[3].body,
            R"({"action":"uploaded","key":"k1","recordId":"m 1","table":"projects"})");
}

// The minimal answer holds an address and nothing else. The name then falls back to the one in the
// request.
TEST(MatterSave, corvel_storage_sends_only_the_headers_the_answer_names) {
  testing::FakeWorkspace fake;
  fake.script("POST /api/record-documents", {{200, R"({"uploadUrl":"{base}/s3/put"})"}});
  auto got = save_to_matter(fake.settings(), request_for(StorageKind::S3, "%PDF"), "a1");
  EXPECT_EQ(got, (ApiResult<std::string>{"Brief.pdf"}));
  auto requests = fake.recorded();
  ASSERT_EQ(requests.size(), 4u);
  // Headers that the HTTP client might add by itself must be absent too, since the PUT should
  // carry what the answer listed and no content headers beyond that.
  EXPECT_EQ(requests[2].header("Content-Type"), "(none)");
  EXPECT_EQ(requests[2].header("Accept"), "(none)");
  // A missing key doesn't stop the save; it is reported as an empty string.
  EXPECT_EQ(requests[3].body,
            R"({"action":"uploaded","key":"","recordId":"m 1","table":"projects"})");
}

// Each row breaks one step and leaves the others to the fake's usual answers. The request count
// then shows that nothing was sent after the step that failed.
TEST(MatterSave, corvel_storage_failures) {
  struct Case {
    const char* what;
    std::string route;
    Answers answers;
    ApiError error;
    // Counts the failing request as well: 1 stops at the record check, 2 after asking for the
    // address, 3 at the PUT.
    std::size_t requests;
  };
  const char* kRecord = "GET /api/record-documents";
  const char* kAsk = "POST /api/record-documents";
  // Wraps the given members in an answer that is otherwise good, so the header alone is the reason
  // for the refusal.
  auto headers = [](const char* members) {
    return Answers{
        {200, std::string(R"({"uploadUrl":"{base}/s3/put","headers":{)") + members + "}}"}};
  };
  // A read-only matter is reported as 403 although the call itself answered 200, and an empty
  // message counts as none. Status 0 marks errors found on this side, without a failing HTTP
  // answer. Header values with CR, LF or NUL are refused because a line break would start a header
  // of its own, and Host and Content-Length because they govern the request itself. Each of these
  // stops before the PUT, hence the count of 2.
  const std::vector<Case> cases = {
      {"read only, empty message",
       kRecord,
       Answers{{200, R"({"canWrite":false,"readOnlyMessage":""})"}},
       {403, "This matter's documents are read only."},
       1},
      {"read only, no message",
       kRecord,
       Answers{{200, R"({"canWrite":false})"}},
       {403, "This matter's documents are read only."},
       1},
      {"read only, its message",
       kRecord,
       Answers{{200, R"({"canWrite":false,"readOnlyMessage":"Closed matter."})"}},
       {403, "Closed matter."},
       1},
      {"record call 500", kRecord, Answers{{500, R"({"error":"Down."})"}}, {500, "Down."}, 1},
      {"no upload address", kAsk, Answers{{200, R"({"key":"k"})"}}, {0, std::string(kNotSaved)}, 2},
      {"CR LF in a value",
       kAsk,
       headers(R"("x-amz-meta":"a\r\nHost: evil")"),
       {0, std::string(kNotSaved)},
       2},
      {"NUL in a value",
       kAsk,
       headers(R"("x-amz-meta":"a\u0000b")"),
       {0, std::string(kNotSaved)},
       2},
      {"a Host header", kAsk, headers(R"("host":"elsewhere")"), {0, std::string(kNotSaved)}, 2},
      {"a Content-Length header",
       kAsk,
       headers(R"("Content-Length":"1")"),
       {0, std::string(kNotSaved)},
       2},
      {"a name with a space", kAsk, headers(R"("x amz":"1")"), {0, std::string(kNotSaved)}, 2},
      {"http address",
       kAsk,
       Answers{{200, R"({"uploadUrl":"http://127.0.0.1:1/put"})"}},
       {0, std::string(kNoAnswer)},
       2},
      {"storage 500",
       "PUT /s3/put",
       Answers{{500, ""}},
       {500, "Could not save it to this matter's documents. Please try again."},
       3},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    fake.script(c.route, c.answers);
    auto got = save_to_matter(fake.settings(), request_for(StorageKind::S3, "%PDF"), "a1");
    expect_error(got, c.error, c.what);
    EXPECT_EQ(fake.recorded().size(), c.requests) << c.what;
  }
  // No "canWrite" at all lets the save go on.
  testing::FakeWorkspace open;
  open.script(kRecord, {{200, "{}"}});
  // "Stored.pdf" is the name in the fake's usual answer to the upload-url request, so getting it
  // back shows that the save went past the record check.
  EXPECT_EQ(save_to_matter(open.settings(), request_for(StorageKind::S3, "%PDF"), "a1"),
            (ApiResult<std::string>{"Stored.pdf"}));
}

// An upload address belongs to the run that asked for it, so after a refresh the worker starts the
// whole save again instead of repeating the PUT alone.
TEST(MatterSave, a_401_from_storage_asks_for_a_new_address_after_the_refresh) {
  testing::FakeWorkspace fake;
  // A single 401 is queued; the second PUT gets the fake's usual answer and succeeds.
  fake.script("PUT /s3/put", {{401, ""}});
  auto [tx, rx] = base::channel<SaveToReply>();
  save_to_matter_worker(fake.settings(), std::move(tx), 7, request_for(StorageKind::S3, "%PDF"),
                        Session{"a1", "r1", "", ""});
  auto reply = rx.try_recv();
  ASSERT_TRUE(reply && std::holds_alternative<SavedReply>(*reply));
  const SavedReply& saved = std::get<SavedReply>(*reply);
  // The caller's number, 7, comes back in the reply and ties the result to its save.
  EXPECT_EQ(saved.request, 7u);
  ASSERT_TRUE(std::holds_alternative<Done<std::string>>(saved.reply));
  EXPECT_EQ(std::get<Done<std::string>>(saved.reply).value, "Stored.pdf");
  int asked = 0;
  for (const auto& request : fake.recorded()) {
    // Picks out the requests for an address. The closing "uploaded" body doesn't contain
    // "upload-url", so it isn't counted. The first request must carry the old token and the second
    // the refreshed one.
    if (request.body.find("upload-url") != std::string::npos) {
      ++asked;
      EXPECT_EQ(request.header("Authorization"), asked == 1 ? "Bearer a1" : "Bearer a2");
    }
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(fake.refreshed_with, (std::vector<std::string>{"r1"}));
}

// Checks that the chunks join up to the original bytes without gaps or overlaps and that the two
// POSTs enclose them.
TEST(MatterSave, onedrive_sends_chunks_of_6_25_mib) {
  struct Case {
    std::size_t size;
    std::optional<std::string> folder;
    std::vector<std::string> ranges;
  };
  // 6.25 MiB is 6.25 * 1,048,576 = 6,553,600 bytes. The end of a range is inclusive, so a full
  // first chunk is 0-6553599 and one byte more makes a second chunk of 6553600-6553600. An empty
  // file still sends one PUT, whose range end stays at 0.
  const std::vector<Case> cases = {
      {6'553'600, std::nullopt, {"bytes 0-6553599/6553600"}},
      {6'553'601, "f1", {"bytes 0-6553599/6553601", "bytes 6553600-6553600/6553601"}},
      {0, std::nullopt, {"bytes 0-0/0"}},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    std::string pdf(c.size, 'p');
    // A different last byte exposes chunks that are lost or joined in the wrong order, which a run
    // of equal bytes would hide when the length is right. The check is needed because back() on an
    // empty string is undefined.
    if (!pdf.empty()) pdf.back() = 'z';
    auto got =
        save_to_matter(fake.settings(), request_for(StorageKind::OneDrive, pdf, c.folder), "a1");
    EXPECT_EQ(got, (ApiResult<std::string>{"Stored.pdf"})) << c.size;
    // With no folder, parentId is still sent, as a JSON null without quotes.
    const std::string parent = c.folder ? "\"" + *c.folder + "\"" : "null";
    std::vector<std::string> ranges;
    std::string sent;
    std::vector<std::string> posts;
    for (const auto& request : fake.recorded()) {
      if (request.method == "PUT") {
        ranges.push_back(request.header("Content-Range"));
        EXPECT_EQ(request.header("Authorization"), "(none)");
        EXPECT_EQ(request.header("Content-Type"), "(none)");
        sent += request.body;
      } else {
        // Takes everything that isn't a PUT, so the comparison below also proves that OneDrive
        // saves make no record check first.
        posts.push_back(request.body);
      }
    }
    EXPECT_EQ(ranges, c.ranges) << c.size;
    // Compared inside EXPECT_TRUE so that a failure doesn't print two strings of several
    // megabytes.
    EXPECT_TRUE(sent == pdf) << c.size;
    EXPECT_EQ(posts, (std::vector<std::string>{
                         R"({"action":"upload-session","fileName":"Brief.pdf","parentId":)" +
                             parent + R"(,"projectId":"m 1"})",
                         R"({"action":"upload-done","fileName":"Brief.pdf","parentId":)" + parent +
                             R"(,"projectId":"m 1"})"}))
        << c.size;
  }
}

// The three fakes separate what ends a OneDrive save from what doesn't. A body that can't be read
// after the last chunk still counts as saved, and the name falls back to the request's.
TEST(MatterSave, onedrive_failures_and_an_unreadable_last_answer) {
  testing::FakeWorkspace plain;
  plain.script("PUT /onedrive/upload", {{201, "not json"}});
  EXPECT_EQ(save_to_matter(plain.settings(), request_for(StorageKind::OneDrive, "%PDF"), "a1"),
            (ApiResult<std::string>{"Brief.pdf"}));

  // An address of the wrong type is treated as no address, so no chunk is sent.
  testing::FakeWorkspace no_session;
  no_session.script("POST /api/onedrive/files", {{200, R"({"uploadUrl":5})"}});
  expect_error(
      save_to_matter(no_session.settings(), request_for(StorageKind::OneDrive, "%PDF"), "a1"),
      {0, "Could not save it to OneDrive. Please try again."}, "no address");
  EXPECT_EQ(no_session.recorded().size(), 1u);

  testing::FakeWorkspace refused;
  refused.script("PUT /onedrive/upload", {{503, ""}});
  expect_error(save_to_matter(refused.settings(), request_for(StorageKind::OneDrive, "%PDF"), "a1"),
               {503, "Could not save it to OneDrive. Please try again."}, "chunk refused");
  // The PUT is the last request: after a refused chunk, "upload-done" must not be sent, as it
  // would report a file that isn't there.
  EXPECT_EQ(refused.request_lines().back(), "PUT /onedrive/upload");
}

// The body's parts as the fake's multipart reader found them.
TEST(MatterSave, google_drive_sends_one_multipart_body_the_server_reads_back_whole) {
  // A PDF that holds lines like the ones that start and end parts.
  std::string pdf = "%PDF-1.7\r\n--corvel\r\n--corvel0123456789abcdef--\r\n";
  // The length is given because the text starts with a NUL, where the plain constructor would stop
  // and add nothing. It is 11: NUL, 0xff, a space, six letters, CR and LF.
  pdf += std::string("\0\xff binary\r\n", 11);
  // The size is taken before the append, 59 bytes by now, so the line reads "--corvel59".
  pdf += "--corvel" + std::to_string(pdf.size()) + "\r\n%%EOF";
  struct Case {
    std::optional<std::string> folder;
    std::string file_name;
    std::string sent_name;
  };
  // A double quote would end the quoted filename and a line break would end the part's header
  // line. Quotes therefore become apostrophes and CR and LF are removed, in the sent name only;
  // the save still returns the name as it was given.
  const std::vector<Case> cases = {
      {std::nullopt, "Brief.pdf", "Brief.pdf"},
      {"fold 1", "The \"final\"\r\n one.pdf", "The 'final' one.pdf"},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    SaveRequest request = request_for(StorageKind::GoogleDrive, pdf, c.folder);
    request.file_name = c.file_name;
    auto got = save_to_matter(fake.settings(), request, "a1");
    EXPECT_EQ(got, (ApiResult<std::string>{c.file_name}));
    auto requests = fake.recorded();
    ASSERT_EQ(fake.request_lines(),
              (std::vector<std::string>{"GET /api/record-documents/google-drive?recordId=m%201",
                                        "POST /api/record-documents/google-drive"}));
    const auto& post = requests[1];
    EXPECT_EQ(post.header("Authorization"), "Bearer a1");
    EXPECT_EQ(post.header("Content-Type").rfind("multipart/form-data; boundary=corvel", 0), 0u);
    // Gives a part named "(none)" with empty content when the form lacks it. The content alone
    // can't tell a missing parentId from an empty one, so its name is checked as well.
    auto part = [&](const char* name) {
      auto found = post.parts.find(name);
      return found == post.parts.end() ? httplib::MultipartFormData{"(none)", "", "", ""}
                                       : found->second;
    };
    EXPECT_EQ(part("recordId").content, "m 1");
    EXPECT_EQ(part("action").content, "upload");
    EXPECT_EQ(part("parentId").content, c.folder ? *c.folder : "");
    EXPECT_EQ(part("parentId").name, c.folder ? "parentId" : "(none)");
    EXPECT_TRUE(part("file").content == pdf);
    EXPECT_EQ(part("file").filename, c.sent_name);
    EXPECT_EQ(part("file").content_type, "application/pdf");
  }
}

// Calls google_drive_body directly, without a server, because the boundary has to be known before
// bytes that contain it can be built.
TEST(MatterSave, google_drive_boundaries_are_drawn_again_while_the_bytes_hold_them) {
  const SaveRequest request = request_for(StorageKind::GoogleDrive, "%PDF");
  std::set<std::string> boundaries;
  for (int i = 0; i < 20; ++i) {
    Multipart body = google_drive_body(request);
    EXPECT_EQ(body.boundary.rfind("corvel", 0), 0u);
    boundaries.insert(body.boundary);
    // The same bytes with this boundary inside them get another.
    SaveRequest holding = request;
    holding.bytes = base::share(std::string_view("x--" + body.boundary + "\r\n"));
    EXPECT_NE(google_drive_body(holding).boundary, body.boundary);
  }
  // Twenty draws from equal input must not all agree, so the boundary can't depend on the request
  // alone. Asking for more than one value, not for twenty, leaves room for a repeat.
  EXPECT_GT(boundaries.size(), 1u);
}

// The exact request list in each row shows how far a save got before it was stopped.
TEST(MatterSave, google_drive_stops_before_sending_what_it_cannot_take) {
  struct Case {
    const char* what;
    std::size_t size;
    std::string matter;
    Answers drive;
    ApiError error;
    std::vector<std::string> requests;
  };
  const std::string kGet = "GET /api/record-documents/google-drive?recordId=m%201";
  // 4 MiB is 4,194,304 bytes, so 4,194,305 is the smallest size refused; it gets a 413 made here,
  // with no request sent. An id with a line break is also stopped before the first request. A
  // matter that isn't linked costs one GET, and without "canCreate" it ends there.
  const std::vector<Case> cases = {
      {"over 4 MiB",
       4'194'305,
       "m 1",
       {},
       {413, "Brief.pdf is over 4 MB. Save a copy to your computer and add it in Google Drive."},
       {}},
      {"no folder, none may be made",
       4,
       "m 1",
       Answers{{200, R"({"linked":false})"}},
       {400,
        "This matter has no Google Drive folder yet, and nobody has chosen where new "
        "folders go. An admin chooses it in Admin, then Storage."},
       {kGet}},
      {"an id with a line break", 4, "m\r\n1", {}, {0, std::string(kNotSaved)}, {}},
      {"upload refused",
       4,
       "m 1",
       Answers{},
       {502, std::string(kTryAgainLater)},
       {kGet, "POST /api/record-documents/google-drive"}},
  };
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    // An empty queue leaves the fake's usual answer in place, which is a linked folder. That is
    // how the last row gets as far as the refused POST.
    fake.script("GET /api/record-documents/google-drive", c.drive);
    fake.script("POST /api/record-documents/google-drive", {{502, "<html>"}});
    SaveRequest request = request_for(StorageKind::GoogleDrive, std::string(c.size, 'p'));
    request.matter_id = c.matter;
    expect_error(save_to_matter(fake.settings(), request, "a1"), c.error, c.what);
    EXPECT_EQ(fake.request_lines(), c.requests) << c.what;
  }

  // A matter without a folder that may have one gets it first; 4 MiB exactly still goes.
  testing::FakeWorkspace fake;
  // "linked" as text counts as not linked here too, so together with "canCreate" this answer leads
  // to the create-folder request.
  fake.script("GET /api/record-documents/google-drive",
              {{200, R"({"linked":"true","canCreate":true})"}});
  auto got = save_to_matter(
      fake.settings(), request_for(StorageKind::GoogleDrive, std::string(4'194'304, 'p')), "a1");
  EXPECT_EQ(got, (ApiResult<std::string>{"Brief.pdf"}));
  auto requests = fake.recorded();
  // The three are the GET, the create-folder POST and the upload, in that order.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].body, R"({"action":"create-folder","recordId":"m 1"})");
  EXPECT_EQ(requests[2].parts.find("file")->second.content.size(), 4'194'304u);
}

}  // namespace
}  // namespace pdf::cloud
