/*
 * Checks how the answers of background workers are taken up between frames and what they leave in
 * the app. A test puts a receiver in one of the job slots, sends an answer or drops the sender,
 * runs frames until the server's file has been read, and then looks at the document, the notices,
 * the status line and the account. Uploads and word reading also carry an origin, noted from the
 * document when the job starts; if the document no longer matches it, the result is not put in
 * place. A download instead asks before it replaces unsaved changes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "pdf/frame/worker_results.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdf/tests/held_workers.hpp"
#include "platform/testing/memory_credentials.hpp"
#include "platform/testing/scripted_dialogs.hpp"

namespace pdf::frame {
namespace {

using cloud::CloudReply;
using cloud::Done;
using cloud::Failed;
using cloud::ServerFile;
using cloud::SignedOut;
using frame_testing::change;
using frame_testing::HeldWorkers;
using frame_testing::test_document;
using frame_testing::TestWindow;
using platform::testing::DialogAnswer;

// The page count serves as a mark: the test document has 2 pages, so a document with 4 can only
// have come from the server's bytes.
base::Bytes pdf_bytes(int pages = 3) {
  return pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages));
}

// Stands for a session renewed during a job. Its second value is what the download test expects to
// find in the credential store afterwards.
const cloud::Session kRefreshed{"access-2", "refresh-2", "ann@example.com", "Ann"};

// In the dropped case the sender goes away without a message, which must be told apart from a job
// that has not answered yet.
enum class Outcome { success, failure, signed_out, dropped };

// One app with its window, dialogs and credential store. The hooks point at the dialogs member, so
// a Jobs object has to stay where it was built.
struct Jobs {
  Jobs() {
    // The store is shared with the account, so a test can read back what the account wrote.
    app.account.credentials = store;
    hooks.dialogs = &dialogs;
    // Saving does not succeed here, so pressing Save in the question about unsaved changes must
    // leave the document open.
    hooks.save = [](state::App&) { return state::SaveOutcome::not_saved; };
  }
  // What the server sent is read on a worker; the frames after put it in place.
  void frame() {
    // The first call takes the answers and may start a read on a worker; the loop then calls again
    // until both read slots are empty. A test that holds the workers must let them go before
    // calling this, or the loop never ends.
    take_worker_results(app, window, hooks);
    while (app.jobs.server_file_read || app.jobs.server_words_read) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      take_worker_results(app, window, hooks);
    }
  }

  state::App app;
  TestWindow window;
  std::shared_ptr<platform::testing::MemoryCredentialStore> store =
      std::make_shared<platform::testing::MemoryCredentialStore>();
  platform::testing::ScriptedDialogs dialogs;
  FrameHooks hooks;
};

// Sends the reply for `outcome` (or drops the sender) once the job's field is set.
template <class T, class Message>
void answer(std::optional<base::Receiver<T>>& field, Outcome outcome, Message success,
            Message failure, Message signed_out) {
  // The sender is local to this call and is gone on return for every outcome. What tells a
  // finished job from a dropped one is the message already waiting in the channel.
  auto [sender, receiver] = base::channel<T>();
  field = std::move(receiver);
  switch (outcome) {
    case Outcome::success:
      sender.send(std::move(success));
      break;
    case Outcome::failure:
      sender.send(std::move(failure));
      break;
    case Outcome::signed_out:
      sender.send(std::move(signed_out));
      break;
    case Outcome::dropped:
      break;
  }
}

// A session that ends during a job signs the user out, explains it in the account's own notice and
// raises the generation from 0 to 1.
void expect_ended_session(const Jobs& jobs) {
  EXPECT_TRUE(std::holds_alternative<cloud::NotSignedIn>(jobs.app.account.user));
  EXPECT_EQ(jobs.app.account.notice,
            "Your Corvel sign in has ended. Sign in again to see shared PDFs.");
  EXPECT_EQ(jobs.app.account.generation, 1u);
}

TEST(FrameWorkerResults, Download) {
  const cloud::SharedPdf shared{"sh-1", "Lease.pdf", "2026-01-01"};
  struct Case {
    Outcome outcome;
    std::optional<std::string> notice;
  };
  // A signed-out answer leaves the frame's notice as it was, because the explanation goes to the
  // account's notice instead.
  const Case cases[] = {
      {Outcome::success, std::nullopt},
      {Outcome::failure, "Could not reach Corvel. Check the connection and try again."},
      {Outcome::signed_out, "old"},
      {Outcome::dropped, "The download from Corvel stopped without an answer. Try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    Jobs jobs;
    // Starting with an old notice shows which outcomes clear it, replace it or leave it alone.
    jobs.app.frame.notice = "old";
    jobs.app.ribbon.status_text = "Opening Lease.pdf from Corvel...";
    // The failure sends the very text its case expects, so the server side's message must reach
    // the notice unchanged.
    answer(jobs.app.jobs.download_rx, c.outcome,
           cloud::DownloadAnswer{shared, Done<ServerFile>{{pdf_bytes(), ""}, kRefreshed}},
           cloud::DownloadAnswer{shared, Failed{*cases[1].notice}},
           cloud::DownloadAnswer{shared, SignedOut{}});
    jobs.frame();
    EXPECT_FALSE(jobs.app.jobs.download_rx);
    EXPECT_EQ(jobs.app.frame.notice, c.notice);
    // Zero milliseconds means the window is asked to draw again at once, so the result does not
    // wait for the next input.
    EXPECT_TRUE(jobs.window.repaint_within(std::chrono::milliseconds(0)));
    if (c.outcome == Outcome::success) {
      ASSERT_TRUE(jobs.app.document);
      EXPECT_EQ(jobs.app.document->name, "Lease.pdf");  // the listed name: none came
      EXPECT_EQ(jobs.app.document->workspace_id, "sh-1");
      // The answer carried a renewed session, so its refresh token must be stored, or the next
      // start would use the old one.
      EXPECT_EQ(jobs.store->read(cloud::server_base()).value(), "refresh-2");
      EXPECT_TRUE(cloud::signed_in(jobs.app.account));
    } else {
      EXPECT_FALSE(jobs.app.document);
    }
    if (c.outcome == Outcome::signed_out) expect_ended_session(jobs);
  }
}

TEST(FrameWorkerResults, DownloadAsksBeforeReplacingUnsavedChanges) {
  struct Case {
    std::size_t pressed;  // Save, Don't save, Cancel
    bool replaced;
  };
  // Cancel and Save both keep the document, Save because the hook reports that nothing was saved.
  // Only Don't save lets the download in.
  for (const Case c : {Case{2, false}, Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.pressed);
    Jobs jobs;
    jobs.app.document = test_document("Mine.pdf");
    change(*jobs.app.document);
    jobs.dialogs.queue(DialogAnswer::pressed(c.pressed));
    // The two empty replies are never sent. The message type is worked out from the success reply
    // alone.
    answer(jobs.app.jobs.download_rx, Outcome::success,
           cloud::DownloadAnswer{{"sh-1", "Lease.pdf", ""},
                                 Done<ServerFile>{{pdf_bytes(), "Lease v2.pdf"}, std::nullopt}},
           {}, {});
    jobs.frame();
    ASSERT_EQ(jobs.dialogs.asked().size(), 1u);
    ASSERT_TRUE(jobs.app.document);
    // The name sent with the file, "Lease v2.pdf", goes before the listed "Lease.pdf", which is
    // used only when the server sent none.
    EXPECT_EQ(jobs.app.document->name, c.replaced ? "Lease v2.pdf" : "Mine.pdf");
    if (!c.replaced) {
      EXPECT_TRUE(state::is_modified(*jobs.app.document));  // the failed save kept the changes too
      // 77 is the place change() gives the mark when no other is passed, so finding it proves the
      // user's edit is still there.
      EXPECT_EQ(jobs.app.document->marks.at(0).x, 77.0f);
      EXPECT_TRUE(jobs.app.frame.notice);
    }
  }

  // An unchanged document is replaced without a question.
  Jobs jobs;
  // No answer is queued, since no dialog may be asked.
  jobs.app.document = test_document("Mine.pdf");
  answer(jobs.app.jobs.download_rx, Outcome::success,
         cloud::DownloadAnswer{{"sh-1", "Lease.pdf", ""},
                               Done<ServerFile>{{pdf_bytes(), ""}, std::nullopt}},
         {}, {});
  jobs.frame();
  EXPECT_TRUE(jobs.dialogs.asked().empty());
  EXPECT_EQ(jobs.app.document->name, "Lease.pdf");
}

TEST(FrameWorkerResults, SaveToTheWorkspace) {
  struct Case {
    Outcome outcome;
    std::optional<std::string> notice;
    std::string status;
  };
  const Case cases[] = {
      {Outcome::success, std::nullopt, "Saved to Corvel"},
      {Outcome::failure, "Not saved. The file is too large.", ""},
      {Outcome::signed_out,
       "Not saved. Your Corvel sign in has ended: sign in again from Home, or use Save a copy.",
       ""},
      {Outcome::dropped, "Not saved. The upload to Corvel stopped without an answer.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    Jobs jobs;
    jobs.app.document = test_document("Memo.pdf");
    jobs.app.document->workspace_id = "ws-9";
    change(*jobs.app.document);
    // The origin is noted after the change, so the document still matches it when the answer comes
    // and the uploaded bytes may be reopened.
    jobs.app.jobs.upload_origin = job_origin(*jobs.app.document);
    jobs.app.ribbon.status_text = "Saving to Corvel...";
    // A loaded list and a generation are planted to show that a successful save throws both away,
    // as the list may now be out of date. The number 4 only has to be present.
    jobs.app.home.shared_list = cloud::SharedListLoaded{};
    jobs.app.home.listed_generation = 4;
    using Reply = CloudReply<std::monostate>;
    answer(jobs.app.jobs.upload_rx, c.outcome,
           cloud::UploadAnswer{pdf_bytes(4), Reply(Done<std::monostate>{})},
           cloud::UploadAnswer{{}, Reply(Failed{"The file is too large."})},
           cloud::UploadAnswer{{}, Reply(SignedOut{})});
    jobs.frame();
    EXPECT_FALSE(jobs.app.jobs.upload_rx);
    EXPECT_FALSE(jobs.app.jobs.upload_origin);
    EXPECT_EQ(jobs.app.frame.notice, c.notice);
    EXPECT_EQ(jobs.app.ribbon.status_text, c.status);
    ASSERT_TRUE(jobs.app.document);
    EXPECT_EQ(jobs.app.document->name, "Memo.pdf");
    EXPECT_EQ(jobs.app.document->workspace_id, "ws-9");
    if (c.outcome == Outcome::success) {
      // Four pages instead of the test document's two show that the document was reopened from the
      // uploaded bytes, while its name and workspace id stay.
      EXPECT_EQ(jobs.app.document->pages.size(), 4u);  // the uploaded bytes, reopened
      EXPECT_FALSE(state::is_modified(*jobs.app.document));
      EXPECT_TRUE(std::holds_alternative<cloud::SharedListNotLoaded>(jobs.app.home.shared_list));
      EXPECT_FALSE(jobs.app.home.listed_generation);
    } else {
      EXPECT_TRUE(state::is_modified(*jobs.app.document));  // still changed, still open
    }
    if (c.outcome == Outcome::signed_out) expect_ended_session(jobs);
  }
}

TEST(FrameWorkerResults, AnUploadIsNotReloadedOverLaterChanges) {
  Jobs jobs;
  jobs.app.document = test_document("Memo.pdf");
  // Noted before the change below, so the origin no longer matches when the upload is done.
  jobs.app.jobs.upload_origin = job_origin(*jobs.app.document);
  change(*jobs.app.document, 123);  // typed while the upload ran
  answer(jobs.app.jobs.upload_rx, Outcome::success,
         cloud::UploadAnswer{pdf_bytes(4), CloudReply<std::monostate>(Done<std::monostate>{})}, {},
         {});
  jobs.frame();
  ASSERT_TRUE(jobs.app.document);
  EXPECT_EQ(jobs.app.document->marks.at(0).x, 123.0f);
  // The document still has its own 2 pages and not the 4 that were uploaded. The upload itself
  // succeeded, so the status line says saved, and a notice appears beside it.
  EXPECT_EQ(jobs.app.document->pages.size(), 2u);
  EXPECT_EQ(jobs.app.ribbon.status_text, "Saved to Corvel");
  EXPECT_TRUE(jobs.app.frame.notice);
}

TEST(FrameWorkerResults, ReadingTheWords) {
  struct Case {
    Outcome outcome;
    std::optional<std::string> notice;
    std::string status;
  };
  const Case cases[] = {
      {Outcome::success, std::nullopt,
       "Done. Click the words to change them, then Save to keep it."},
      {Outcome::failure, "Corvel could not read this page.", ""},
      {Outcome::signed_out, "Your Corvel sign in has ended. Sign in again from Home.", ""},
      {Outcome::dropped, "The job on Corvel stopped without an answer. Try again.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    Jobs jobs;
    jobs.app.document = test_document();
    // The page waiting to be read is set beforehand. Success clears it, while the other outcomes
    // leave it so that the user can try again.
    jobs.app.dialogs.read_words_page = 0;
    jobs.app.ribbon.status_text = "Reading the words on the page...";
    jobs.app.jobs.pdf_job_kind = state::ToolJobKind::Ocr;
    jobs.app.jobs.pdf_job_origin = job_origin(*jobs.app.document);
    // Kept from before the frame to tell whether the document's bytes were replaced.
    const base::SharedBytes before = jobs.app.document->bytes;
    using Reply = CloudReply<ServerFile>;
    answer(jobs.app.jobs.pdf_job_rx, c.outcome, Reply(Done<ServerFile>{{pdf_bytes(2), ""}, {}}),
           Reply(Failed{"Corvel could not read this page."}), Reply(SignedOut{}));
    jobs.frame();
    EXPECT_FALSE(jobs.app.jobs.pdf_job_rx);
    EXPECT_EQ(jobs.app.frame.notice, c.notice);
    EXPECT_EQ(jobs.app.ribbon.status_text, c.status);
    EXPECT_EQ(jobs.app.document->bytes != before, c.outcome == Outcome::success);
    EXPECT_EQ(jobs.app.dialogs.read_words_page.has_value(), c.outcome != Outcome::success);
    // The test document starts with one mark, and it must survive even when the page's bytes are
    // replaced by the read ones.
    EXPECT_EQ(jobs.app.document->marks.size(), 1u);
  }
}

TEST(FrameWorkerResults, ReadWordsAreNotPutIntoAnotherOrAChangedDocument) {
  enum class Meanwhile { changed, replaced, closed };
  for (Meanwhile meanwhile : {Meanwhile::changed, Meanwhile::replaced, Meanwhile::closed}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    Jobs jobs;
    jobs.app.document = test_document("First.pdf");
    // The origin belongs to the document as it is now; each of the three events below makes it
    // stale.
    jobs.app.jobs.pdf_job_origin = job_origin(*jobs.app.document);
    if (meanwhile == Meanwhile::changed) change(*jobs.app.document, 5);
    // The new document comes from the same helper, so having similar content must not be enough to
    // match the origin.
    if (meanwhile == Meanwhile::replaced) jobs.app.document = test_document("Second.pdf");
    if (meanwhile == Meanwhile::closed) jobs.app.document.reset();
    std::optional<base::SharedBytes> before;
    // A closed document has no bytes to compare, which is why this is optional and the loop leaves
    // that case early.
    if (jobs.app.document) before = jobs.app.document->bytes;
    answer(jobs.app.jobs.pdf_job_rx, Outcome::success,
           CloudReply<ServerFile>(Done<ServerFile>{{pdf_bytes(2), ""}, {}}), {}, {});
    jobs.frame();
    if (meanwhile == Meanwhile::closed) {
      EXPECT_FALSE(jobs.app.frame.notice);  // dropped without a word
      continue;
    }
    EXPECT_EQ(jobs.app.document->bytes, *before);
    EXPECT_TRUE(jobs.app.frame.notice);
    if (meanwhile == Meanwhile::changed) {
      ASSERT_GE(jobs.app.document->marks.size(), 1u);
      EXPECT_EQ(jobs.app.document->marks[0].x, 5.0f);
    }
  }
}

// A file the server sent is read on a worker; what the user does meanwhile is never lost.
TEST(FrameWorkerResults, ChangesMadeWhileTheServersFileIsReadAreKept) {
  enum class Job { download, upload, read_words };
  for (Job job : {Job::download, Job::upload, Job::read_words}) {
    SCOPED_TRACE(static_cast<int>(job));
    Jobs jobs;
    jobs.app.document = test_document("Memo.pdf");
    // Queued for every job, though only the download may use it. The count at the end shows that
    // the other two ask nothing.
    jobs.dialogs.queue(DialogAnswer::pressed(2));  // Cancel, when the download asks
    switch (job) {
      case Job::download:
        answer(jobs.app.jobs.download_rx, Outcome::success,
               cloud::DownloadAnswer{{"sh-1", "Lease.pdf", ""},
                                     Done<ServerFile>{{pdf_bytes(), ""}, std::nullopt}},
               {}, {});
        break;
      case Job::upload:
        jobs.app.jobs.upload_origin = job_origin(*jobs.app.document);
        answer(
            jobs.app.jobs.upload_rx, Outcome::success,
            cloud::UploadAnswer{pdf_bytes(2), CloudReply<std::monostate>(Done<std::monostate>{})},
            {}, {});
        break;
      case Job::read_words:
        jobs.app.jobs.pdf_job_kind = state::ToolJobKind::Ocr;
        jobs.app.jobs.pdf_job_origin = job_origin(*jobs.app.document);
        answer(jobs.app.jobs.pdf_job_rx, Outcome::success,
               CloudReply<ServerFile>(Done<ServerFile>{{pdf_bytes(2), ""}, {}}), {}, {});
        break;
    }
    const base::SharedBytes before = jobs.app.document->bytes;
    // The gate has to be in place before the call below, because the worker passes it as soon as
    // the reading starts.
    HeldWorkers held(jobs.app.jobs.server_read_gate);
    // Called directly, since frame() would loop until the read is done and the held worker cannot
    // finish yet.
    take_worker_results(jobs.app, jobs.window, jobs.hooks);  // the reading starts
    ASSERT_TRUE(jobs.app.jobs.server_file_read || jobs.app.jobs.server_words_read);
    change(*jobs.app.document, 42);  // typed while the file is read
    held.let_go();
    jobs.frame();
    ASSERT_TRUE(jobs.app.document);
    EXPECT_EQ(jobs.app.document->name, "Memo.pdf");
    EXPECT_EQ(jobs.app.document->bytes, before);
    EXPECT_EQ(jobs.app.document->marks.at(0).x, 42.0f);
    EXPECT_TRUE(state::is_modified(*jobs.app.document));
    EXPECT_TRUE(jobs.app.frame.notice);
    // The document was unchanged when the download arrived, so the one question must come from a
    // check made after the reading, when the edit was there.
    EXPECT_EQ(jobs.dialogs.asked().size(), job == Job::download ? 1u : 0u);
  }
}

TEST(FrameWorkerResults, ConversionOfAFileBeingOpened) {
  struct Case {
    Outcome outcome;
    std::optional<std::string> notice;
  };
  // Each message names the file being opened, as no document is open yet that could show what
  // failed. The name comes from conversion_name, which is emptied afterwards.
  const Case cases[] = {
      {Outcome::success, std::nullopt},
      {Outcome::failure, "Brief.docx could not be opened. Corvel could not convert it."},
      {Outcome::signed_out,
       "Your Corvel sign in has ended. Sign in again from Home, then open Brief.docx again."},
      {Outcome::dropped,
       "Brief.docx could not be opened. The conversion on Corvel stopped without an answer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    Jobs jobs;
    jobs.app.jobs.conversion_name = "Brief.docx";
    jobs.app.ribbon.status_text = "Making Brief.docx into a PDF...";
    // A list of recent files is put in place to show that opening the converted file discards it.
    jobs.app.home.recents.emplace();
    using Reply = CloudReply<ServerFile>;
    // "result" does not end in .pdf, so the new document takes its name from the file that was
    // converted: "Brief.docx" gives "Brief.pdf".
    answer(jobs.app.jobs.conversion_rx, c.outcome,
           Reply(Done<ServerFile>{{pdf_bytes(), "result"}, {}}),
           Reply(Failed{"Corvel could not convert it."}), Reply(SignedOut{}));
    jobs.frame();
    EXPECT_FALSE(jobs.app.jobs.conversion_rx);
    EXPECT_TRUE(jobs.app.jobs.conversion_name.empty());
    EXPECT_TRUE(jobs.app.ribbon.status_text.empty());
    EXPECT_EQ(jobs.app.frame.notice, c.notice);
    EXPECT_EQ(jobs.app.document.has_value(), c.outcome == Outcome::success);
    if (c.outcome == Outcome::success) {
      EXPECT_EQ(jobs.app.document->name, "Brief.pdf");
      EXPECT_FALSE(jobs.app.home.recents);
    }
  }
}

TEST(FrameWorkerResults, ConvertedNames) {
  struct Case {
    const char* server;
    const char* converted;
    const char* name;
  };
  // A server name is used only if it ends in .pdf, in either case, so "x.pdf.txt" is passed over.
  // Otherwise the converted name loses its last extension and the blanks around it: " a.b.c "
  // gives "a.b.pdf". A leading dot is no extension, so ".profile" stays whole, and a blank rest
  // becomes "Document.pdf".
  const Case cases[] = {
      {"Scan.PDF", "scan.png", "Scan.PDF"},
      {"result", "Brief.docx", "Brief.pdf"},
      {"", "  .docx", "Document.pdf"},
      {"", ".profile", ".profile.pdf"},
      {"", "..", "...pdf"},
      {"", "notes", "notes.pdf"},
      {"x.pdf.txt", " a.b.c ", "a.b.pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(converted_pdf_name(c.server, c.converted), c.name) << c.converted;
  }
}

TEST(FrameWorkerResults, StartupSignInCheck) {
  struct Case {
    std::optional<cloud::SessionOutcome> answer;  // none: the worker went away
    bool signing_in;
    bool signed_in_after;
    std::optional<std::string> account_notice;
    std::uint32_t generation;
  };
  // Only a new session raises the generation. Being signed out at startup is silent, unlike a
  // session that ends during a job, and a failure without a text shows no notice.
  const Case cases[] = {
      {cloud::SessionOutcome(cloud::NewSession{kRefreshed}), false, true, std::nullopt, 1},
      {cloud::SessionOutcome(SignedOut{}), false, false, std::nullopt, 0},
      {cloud::SessionOutcome(Failed{"Could not reach Corvel."}), true, false,
       "Could not reach Corvel.", 0},
      {cloud::SessionOutcome(Failed{}), false, false, std::nullopt, 0},
      {std::nullopt, true, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    Jobs jobs;
    if (c.signing_in) jobs.app.account.user = cloud::SigningIn{};
    auto [sender, receiver] = base::channel<cloud::SessionOutcome>();
    jobs.app.account.attempt = std::move(receiver);
    // The block after this destroys the sender before the frame runs. Without a message the
    // receiver then finds a closed channel, not a check that is still running.
    if (c.answer) sender.send(*c.answer);
    { auto gone = std::move(sender); }
    jobs.frame();
    EXPECT_FALSE(jobs.app.account.attempt);
    EXPECT_EQ(cloud::signed_in(jobs.app.account), c.signed_in_after);
    // Whatever the answer, even none, the account must not stay in the signing-in state.
    EXPECT_FALSE(std::holds_alternative<cloud::SigningIn>(jobs.app.account.user));
    EXPECT_EQ(jobs.app.account.notice, c.account_notice);
    EXPECT_EQ(jobs.app.account.generation, c.generation);
    EXPECT_FALSE(jobs.app.frame.notice);
  }
}

TEST(FrameWorkerResults, KeepsPollingWhileAJobIsOut) {
  Jobs jobs;
  // The sender stays alive and unused to the end of the test, so the job counts as running.
  auto [sender, receiver] = base::channel<cloud::DownloadAnswer>();
  jobs.app.jobs.download_rx = std::move(receiver);
  jobs.frame();
  EXPECT_TRUE(jobs.app.jobs.download_rx);  // nothing yet: still running
  // Together the two checks place the next repaint later than 100 and no later than 250
  // milliseconds: often enough to notice the answer, without drawing all the time.
  EXPECT_TRUE(jobs.window.repaint_within(std::chrono::milliseconds(250)));
  EXPECT_FALSE(jobs.window.repaint_within(std::chrono::milliseconds(100)));

  Jobs idle;
  idle.frame();
  // With no job out, no repaint is planned, so an idle window is not woken.
  EXPECT_FALSE(idle.window.repaints.deadline());
}

TEST(FrameWorkerResults, AWaitingConversionStartsOnceTheSignInCheckIsDone) {
  Jobs jobs;
  jobs.app.jobs.pending_conversion = "/tmp/Brief.docx";
  jobs.app.ribbon.status_text = "Opening Brief.docx...";
  // The sender is kept open, so the sign-in check is still pending during the first frame.
  auto [sender, receiver] = base::channel<cloud::SessionOutcome>();
  jobs.app.account.attempt = std::move(receiver);
  jobs.frame();
  EXPECT_TRUE(jobs.app.jobs.pending_conversion);  // still waiting for the check
  // The check ends signed out. The waiting file must leave its slot all the same, and the status
  // line must not go on saying that it is being opened.
  sender.send(SignedOut{});
  jobs.frame();
  EXPECT_FALSE(jobs.app.jobs.pending_conversion);
  EXPECT_TRUE(jobs.app.ribbon.status_text.empty());
  EXPECT_TRUE(jobs.window.repaint_within(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace pdf::frame
