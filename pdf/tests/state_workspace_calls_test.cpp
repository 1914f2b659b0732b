// The window's starts of the workspace's workers, on the fake server: a shared PDF picked on
// Home, and the "Save to" window from the matters list to a stored file.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pdf/state/app.hpp"
#include "pdf/state/save_to.hpp"
#include "pdf/state/workspace_calls.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"

namespace pdf::state {
namespace {

const cloud::Session kSession{"a1", "r1", "ann@example.com", "Ann"};

// Signs in by filling the account state directly; no request goes to the server, so the request
// counts below hold only what the test itself started.
void sign_in(App& app) { app.account.user = cloud::SignedInUser{kSession.email, kSession.name, kSession}; }

TEST(WorkspaceCalls, a_shared_pdf_picked_on_home_downloads_once_signed_in) {
  testing::FakeWorkspace fake;
  App app;
  app.workspace = server_workspace_calls(fake.settings());
  // The id is shaped like a relative path on purpose. Put into the address unescaped, it would
  // lead out of the pdf-editor folder to the sign-out address; with its slashes written as %2F it
  // stays one path segment.
  const cloud::SharedPdf pdf{"../desktop-auth/sign-out", "Lease.pdf", ""};
  start_shared_download(app, pdf);
  EXPECT_EQ(app.frame.notice, "Sign in to Corvel to open shared PDFs.");
  // Without a user the call leaves a notice and starts no job, so there is no channel to wait on.
  EXPECT_FALSE(app.jobs.download_rx);

  sign_in(app);
  app.frame.notice.reset();
  start_shared_download(app, pdf);
  EXPECT_EQ(app.ribbon.status_text, "Opening Lease.pdf from Corvel...");
  ASSERT_TRUE(app.jobs.download_rx);
  // The reply comes over a channel from the worker, so the wait has a limit and a lost reply fails
  // the test instead of hanging it.
  auto answer = app.jobs.download_rx->recv_for(std::chrono::seconds(20));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->shared, pdf);
  ASSERT_TRUE(std::holds_alternative<cloud::Done<cloud::ServerFile>>(answer->reply));
  auto requests = fake.recorded();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/api/pdf-editor/..%2Fdesktop-auth%2Fsign-out");
  EXPECT_TRUE(fake.signed_out_with.empty());
}

// Frames of the window until `done` holds.
template <class Done>
void frames_until(App& app, Done done) {
  // Replies reach the app only through take_save_to_replies, so it is called again and again, as a
  // window would each frame. Running out of time is not a failure here: callers have to check
  // their condition again afterwards.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    take_save_to_replies(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(WorkspaceCalls, the_save_to_window_reaches_a_stored_file_through_the_server) {
  testing::FakeWorkspace fake;
  // These two answers belong to the step after a matter is chosen: the first names the storage to
  // use, the second lists its folders.
  fake.script("GET /api/record-documents/sources",
              {{200, R"({"sources":["onedrive"],"preferred":"onedrive"})"}});
  fake.script("GET /api/onedrive/files",
              {{200, R"({"trail":[{"id":"root","name":"Smith v Jones"}],)"
                     R"("items":[{"id":"f1","name":"Pleadings","isFolder":true}]})"}});
  App app;
  app.save_to_calls = server_save_to_calls(fake.settings());
  sign_in(app);
  open_save_to(app, "Lease.pdf", base::share(std::string_view("%PDF-1.7")));
  // The condition reads through save_to, so the window has to be open before the wait begins.
  frames_until(app, [&] { return app.dialogs.save_to->matters.has_value(); });
  ASSERT_TRUE(app.dialogs.save_to->matters);
  EXPECT_EQ(*app.dialogs.save_to->matters, (std::vector<Matter>{{"m1", "Smith v Jones"}}));

  SaveToRequests choose;
  // One choice sets off both scripted requests. "preferred" decides the storage kind, and the item
  // marked isFolder becomes the single folder of the listing.
  choose.choose_matter = ChosenMatter{"m1", "Smith v Jones"};
  apply_save_to_requests(app, choose);
  frames_until(app,
               [&] { return std::holds_alternative<ListingListed>(app.dialogs.save_to->listing); });
  ASSERT_TRUE(std::holds_alternative<ListingListed>(app.dialogs.save_to->listing));
  EXPECT_EQ(app.dialogs.save_to->kind, StorageKind::OneDrive);
  EXPECT_EQ(std::get<ListingListed>(app.dialogs.save_to->listing).listing.folders,
            (std::vector<FolderItem>{{"f1", "Pleadings"}}));

  SaveToRequests save;
  save.save = true;
  apply_save_to_requests(app, save);
  // The flag goes up as soon as the request is applied, before any reply, which is what lets the
  // next wait use its fall as the sign that the save has ended.
  EXPECT_TRUE(app.dialogs.save_to->saving);
  frames_until(app, [&] { return !app.dialogs.save_to->saving; });
  // The window was opened with Lease.pdf, yet the message says Stored.pdf: it reports the name the
  // file was stored under.
  EXPECT_EQ(app.dialogs.save_to->saved,
            "Saved Stored.pdf to the OneDrive folder of Smith v Jones.");
  EXPECT_FALSE(app.dialogs.save_to->error);
}

}  // namespace
}  // namespace pdf::state
