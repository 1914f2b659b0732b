// The document jobs and conversions as the window starts them and takes their answers, on the
// fake server: which bytes go out, the sentences before a start, and a Word file opened while
// the start-up refresh runs.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "base/testing/temp_dir.hpp"
#include "net/testing/fake_tls_server.hpp"
#include "pdf/frame/worker_results.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "platform/testing/memory_credentials.hpp"

namespace pdf::state {
namespace {

using frame_testing::change;
using frame_testing::test_document;

const cloud::Session kSession{"a1", "r1", "ann@example.com", "Ann"};

// Runs only the step that takes workers' answers, not the whole frame update, so state changes
// here come from a direct call or from an answer taken in frame(). Each Window has its own App and
// credential store.
struct Window {
  // The body runs after all member initialisers, so store already points at its memory store even
  // though it is declared last.
  explicit Window(testing::FakeWorkspace& fake) {
    app.client = fake.settings();
    app.account.credentials = store;
  }
  // Puts the user in place directly, with no refresh under way, so a start after this has no
  // sign-in to wait for.
  void sign_in() { app.account.user = cloud::SignedInUser{kSession.email, kSession.name, kSession}; }
  void frame() { frame::take_worker_results(app, window, hooks); }
  // Frames until no job and no conversion is out, as the window would run them.
  void frames_until_idle() {
    // Past the deadline the loop just ends without failing; the expectations after the call then
    // show what never arrived.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The check comes last, so at least one frame runs. pending_conversion counts as work because
    // a file waiting for the sign-in has no conversion_rx yet.
    do {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while ((app.jobs.pdf_job_rx || app.jobs.conversion_rx || app.jobs.pending_conversion ||
              app.jobs.server_file_read || app.jobs.server_words_read) &&
             std::chrono::steady_clock::now() < give_up);
  }

  App app;
  frame_testing::TestWindow window;
  frame::FrameHooks hooks;
  std::shared_ptr<platform::testing::MemoryCredentialStore> store =
      std::make_shared<platform::testing::MemoryCredentialStore>();
};

// Gives the body of the first upload only, so a test that checks a second upload needs a second
// FakeWorkspace.
std::string uploaded(testing::FakeWorkspace& fake) {
  for (const auto& request : fake.recorded()) {
    if (request.line() == "PUT /tool-storage/input") return request.body;
  }
  return "(nothing)";
}

TEST(PdfToolJobs, nothing_starts_without_a_sign_in_a_document_or_while_a_job_runs) {
  testing::FakeWorkspace fake;
  struct Case {
    ToolJobKind kind;
    const char* notice;
  };
  const Case cases[] = {
      {ToolJobKind::Ocr, "Sign in to Corvel on Home to read the words on this page."},
      {ToolJobKind::SaveAsWord, "Sign in to Corvel on Home to make this a Word document."},
      {ToolJobKind::OpenInWord, "Sign in to Corvel on Home to make this a Word document."},
  };
  // Each kind is tried signed out with a document, which gives a notice, and signed in without
  // one, which is refused silently. Both Word kinds share one sentence.
  for (const Case& c : cases) {
    Window signed_out(fake);
    signed_out.app.document.emplace(test_document());
    start_pdf_tool_job(signed_out.app, c.kind);
    EXPECT_EQ(signed_out.app.frame.notice, c.notice);
    EXPECT_FALSE(signed_out.app.jobs.pdf_job_rx);

    Window empty(fake);
    empty.sign_in();
    start_pdf_tool_job(empty.app, c.kind);
    EXPECT_FALSE(empty.app.jobs.pdf_job_rx);
    EXPECT_FALSE(empty.app.frame.notice);
  }

  // Read the words while a Word job runs: the Word job stays the one under way.
  Window busy(fake);
  busy.sign_in();
  busy.app.document.emplace(test_document());
  start_pdf_tool_job(busy.app, ToolJobKind::SaveAsWord);
  ASSERT_TRUE(busy.app.jobs.pdf_job_rx);
  // Refused because pdf_job_rx is still held. The kind and the status text must both stay, or the
  // Word job's answer would be taken for words read from the page.
  start_pdf_tool_job(busy.app, ToolJobKind::Ocr);
  EXPECT_EQ(busy.app.jobs.pdf_job_kind, ToolJobKind::SaveAsWord);
  EXPECT_EQ(busy.app.ribbon.status_text, "Making the Word document...");
  // Lets the Word job finish while the window and the fake server still exist.
  busy.frames_until_idle();
}

TEST(PdfToolJobs, reading_words_sends_the_saved_bytes_and_word_the_edited_ones) {
  testing::FakeWorkspace fake;
  Window window(fake);
  window.sign_in();
  window.app.document.emplace(test_document("Lease"));
  change(*window.app.document);
  const Document& document = *window.app.document;
  // Copied before the job starts, so the comparison does not depend on what taking the answer does
  // to the document.
  const std::string saved(base::as_text(*document.bytes));

  start_pdf_tool_job(window.app, ToolJobKind::Ocr);
  EXPECT_EQ(window.app.ribbon.status_text, "Reading the words on the page...");
  window.frames_until_idle();
  EXPECT_EQ(uploaded(fake), saved);
  auto requests = fake.recorded();
  // An ASSERT, since the next check indexes requests[2] and would read past the end of a shorter
  // list.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[2].body,
            R"({"fileName":"Lease.pdf","options":{"languages":["eng"],"redo":true},"tool":"ocr"})");

  testing::FakeWorkspace word_fake;
  Window word(word_fake);
  word.sign_in();
  word.app.document.emplace(test_document("Lease"));
  change(*word.app.document);
  start_pdf_tool_job(word.app, ToolJobKind::OpenInWord);
  EXPECT_EQ(word.app.ribbon.status_text, "Making the Word document...");
  word.frames_until_idle();
  // The save is made afresh (its file id differs each time), so the edited bytes are known
  // by being a PDF other than the saved one.
  EXPECT_EQ(uploaded(word_fake).rfind("%PDF", 0), 0u);
  EXPECT_NE(uploaded(word_fake), saved);
  requests = word_fake.recorded();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[2].body, R"({"fileName":"Lease.pdf","options":{},"tool":"to-word"})");
}

class Conversion : public ::testing::Test {
 protected:
  // Must stay declared before folder_, whose initialiser calls path() on it.
  base::testing::TempDir temp_dir_{"conversion"};
  std::filesystem::path folder_ = temp_dir_.path();
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before its path is returned. Binary mode keeps the bytes as given on every platform.
  std::filesystem::path write(const char* name, std::string_view text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
    return folder_ / name;
  }
};

// The test holds the sending end of the sign-in attempt and so decides when the refresh ends.
// Until then the file only waits; afterwards it is either converted or answered with the sign-in
// notice, with nothing sent.
TEST_F(Conversion, a_word_file_opened_during_the_start_up_refresh_waits_for_it) {
  struct Case {
    cloud::SessionOutcome outcome;
    std::optional<std::string> opened;  // none: the notice below
    std::optional<std::string> notice;
  };
  const std::vector<Case> cases = {
      {cloud::NewSession{kSession}, "Result.pdf", std::nullopt},
      {cloud::SignedOut{}, std::nullopt,
       "Sign in to Corvel on Home to open brief.docx. Corvel makes it into a PDF."},
  };
  const auto path = write("brief.docx", "word bytes");
  for (const Case& c : cases) {
    testing::FakeWorkspace fake;
    // The converted file is opened as a document, so the fake has to answer with a PDF that really
    // loads; one page is enough.
    fake.tool_result =
        std::string(base::as_text(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1))));
    Window window(fake);
    auto [tx, rx] = base::channel<cloud::SessionOutcome>();
    window.app.account.attempt.emplace(std::move(rx));
    open_file(window.app, path);
    EXPECT_EQ(window.app.ribbon.status_text, "Opening brief.docx...");
    EXPECT_EQ(window.app.jobs.pending_conversion, path);
    // A frame with the attempt still unanswered must neither start the conversion nor drop the
    // waiting file.
    window.frame();
    EXPECT_TRUE(window.app.jobs.pending_conversion);

    tx.send(c.outcome);
    // One frame both takes the session and starts the waiting conversion, so conversion_rx is
    // already set when checked below.
    window.frame();
    if (c.opened) {
      EXPECT_EQ(window.app.ribbon.status_text, "Making brief.docx into a PDF...");
      EXPECT_TRUE(window.app.jobs.conversion_rx);
    }
    window.frames_until_idle();
    EXPECT_EQ(window.app.frame.notice, c.notice);
    EXPECT_EQ(window.app.document.has_value(), c.opened.has_value());
    if (c.opened) {
      EXPECT_EQ(window.app.document->name, *c.opened);
      EXPECT_EQ(uploaded(fake), "word bytes");
      auto requests = fake.recorded();
      ASSERT_GE(requests.size(), 2u);
      EXPECT_EQ(requests[0].body, R"({"tool":"office-to-pdf"})");
      EXPECT_EQ(requests[1].header("Content-Type"),
                "application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    } else {
      // A refresh that ends signed out must not let the file's bytes or even the tool request
      // reach the server.
      EXPECT_TRUE(fake.recorded().empty());
    }
    EXPECT_TRUE(window.app.ribbon.status_text.empty());
  }
}

// Three refusals in turn: a file that cannot be read, an error from the server, and a second file
// while the first is out.
TEST_F(Conversion, failures_name_the_file) {
  testing::FakeWorkspace fake;
  fake.script("POST /api/pdf-tools", {{500, R"({"error":"Conversions are paused."})"}});
  Window window(fake);
  window.sign_in();
  open_file(window.app, folder_ / "missing.pptx");
  ASSERT_TRUE(window.app.frame.notice);
  // rfind with position 0 is a "starts with" test; the rest of the notice, the reason for the
  // failure, is left open.
  EXPECT_EQ(window.app.frame.notice->rfind("missing.pptx could not be opened. ", 0), 0u);
  EXPECT_FALSE(window.app.jobs.conversion_rx);

  // The capital extension shows that the file type is matched without regard to case. Starting
  // this file also clears the notice left by the missing one.
  open_file(window.app, write("Scan.PNG", "png"));
  EXPECT_FALSE(window.app.frame.notice);
  EXPECT_EQ(window.app.ribbon.status_text, "Making Scan.PNG into a PDF...");
  // A second file while the first converts is left alone.
  open_by_conversion(window.app, write("other.doc", "doc"));
  EXPECT_EQ(window.app.jobs.conversion_name, "Scan.PNG");
  window.frames_until_idle();
  // The file's name comes first, then the text of the server's "error" field unchanged.
  EXPECT_EQ(window.app.frame.notice, "Scan.PNG could not be opened. Conversions are paused.");
  EXPECT_FALSE(window.app.document);
  // The one request is for Scan.PNG: the missing file failed before any was sent, and other.doc
  // was never started.
  EXPECT_EQ(fake.recorded().size(), 1u);
}

}  // namespace
}  // namespace pdf::state
