/*
 * Drives the window that saves a PDF into a matter's files, with the test standing in for the
 * workers. Requests go in through apply_save_to_requests, a fake worker notes the call and keeps
 * its sender, and the test sends the answer, which take_save_to_replies applies to
 * app.dialogs.save_to. The usual order is matters, the sources of the chosen matter, the folders
 * of one storage kind, then the save. Storage, folder and save replies say what they answer, so
 * one that no longer fits can be dropped.
 */
#include <gtest/gtest.h>

#include <deque>

#include "pdf/state/app.hpp"
#include "pdf/state/save_to.hpp"

namespace pdf::state {
namespace {

// The window on fake workers that only record what they were asked; the test answers.
struct SaveToWindow : ::testing::Test {
  // The user and the fakes must be in place before open_save_to: opening asks for the matters at
  // once, and a test that replies first thing uses the sender that call left behind.
  void SetUp() override {
    app.account.user = cloud::SignedInUser{"ann@a.com", "Ann", {"a", "r", "ann@a.com", "Ann"}};
    app.save_to_calls.matters = [this](base::Sender<SaveToReply> tx, cloud::Session) {
      started.push_back("matters");
      sender.emplace(std::move(tx));
    };
    app.save_to_calls.sources = [this](base::Sender<SaveToReply> tx, std::string id,
                                       cloud::Session) {
      started.push_back("sources " + id);
      sender.emplace(std::move(tx));
    };
    app.save_to_calls.folders = [this](base::Sender<SaveToReply> tx, StorageKind, std::string id,
                                       std::optional<std::string> folder, cloud::Session) {
      started.push_back("folders " + id + " " + folder.value_or("-"));
      sender.emplace(std::move(tx));
    };
    app.save_to_calls.save = [this](base::Sender<SaveToReply> tx, std::uint64_t request,
                                    SaveRequest asked, cloud::Session) {
      started.push_back("save " + asked.matter_id + " " + asked.folder.value_or("-"));
      saves.push_back(request);
      sender.emplace(std::move(tx));
    };
    open_save_to(app, "Lease.pdf", base::share(std::string_view("%PDF")));
  }

  // Answers through the newest sender, so some worker must have been started first. A sender can
  // be used more than once, which lets a test send late or stray messages after the real answer.
  void reply(SaveToReply message) {
    sender->send(std::move(message));
    take_save_to_replies(app);
  }
  // An empty id stands for "Choose another" and leaves no matter chosen.
  void choose(const char* id, const char* label) {
    SaveToRequests asked;
    asked.choose_matter = ChosenMatter{id, label};
    apply_save_to_requests(app, asked);
  }
  // A OneDrive matter listed down to its "Leases" sub-folder.
  void inside_leases(const char* id, const char* label) {
    // Each reply must match the step before it. The storage reply prefers Google Drive, but only
    // S3 and OneDrive are connected, so the first connected kind is taken until OneDrive is
    // chosen.
    choose(id, label);
    reply(StorageReply{
        id, cloud::Done<MatterSources>{
                {{StorageKind::S3, StorageKind::OneDrive}, StorageKind::GoogleDrive}, {}}});
    EXPECT_EQ(app.dialogs.save_to->kind, StorageKind::S3) << "the preferred kind is not connected";
    SaveToRequests kind;
    kind.choose_kind = StorageKind::OneDrive;
    apply_save_to_requests(app, kind);
    SaveToRequests folder;
    folder.open_folder = std::optional<std::string>("f2");
    apply_save_to_requests(app, folder);
    reply(FoldersReply{id, StorageKind::OneDrive, "f2",
                       cloud::Done<std::optional<FolderListing>>{
                           FolderListing{{{"root", label}, {"f2", "Leases"}}, {}}, {}}});
  }
  // The request number has to be one the save fake recorded in saves, or the reply counts as that
  // of a save nobody started.
  static SavedReply saved(std::uint64_t request, const char* name) {
    return SavedReply{request, cloud::Done<std::string>{name, {}}};
  }

  App app;
  // Each new call replaces the sender kept from the one before.
  std::optional<base::Sender<SaveToReply>> sender;
  // One line for each call, such as "sources m1" or "folders m1 f2"; "-" means that no folder was
  // named.
  std::vector<std::string> started;
  std::vector<std::uint64_t> saves;
};

TEST_F(SaveToWindow, TheSearchListsTheFirstSixtyMatches) {
  std::vector<Matter> matters;
  // All 100 names hold "estate" in some case, but the odd ones begin with it. Without trimming, "
  // Estate " would match just the 50 even ones; trimmed, it matches all, and the list stops at ids
  // 0 to 59.
  for (int i = 0; i < 100; ++i)
    matters.push_back(
        {std::to_string(i), (i % 2 ? "ESTATE of " : "Smith estate ") + std::to_string(i)});
  matters.push_back({"x", "Lease"});
  reply(MattersReply{cloud::Done<std::vector<Matter>>{matters, {}}});
  const auto shown = matching_matters(*app.dialogs.save_to->matters, " Estate ");
  ASSERT_EQ(shown.size(), 60u);
  EXPECT_EQ(shown.front()->id, "0");
  EXPECT_EQ(shown.back()->id, "59");
  // An empty search matches everything and is still cut, here from 101 matters to 60.
  EXPECT_EQ(matching_matters(*app.dialogs.save_to->matters, "").size(), 60u);
  EXPECT_TRUE(matching_matters(*app.dialogs.save_to->matters, "probate").empty());
}

TEST_F(SaveToWindow, TheSavedSentenceNamesTheSubFolder) {
  inside_leases("m1", "Smith v Jones");
  SaveToRequests save;
  save.save = true;
  apply_save_to_requests(app, save);
  EXPECT_TRUE(app.dialogs.save_to->saving);
  EXPECT_EQ(started.back(), "save m1 f2");
  reply(saved(saves.back(), "Lease.pdf"));
  EXPECT_FALSE(app.dialogs.save_to->saving);
  EXPECT_EQ(app.dialogs.save_to->saved,
            "Saved Lease.pdf to the Leases folder of Smith v Jones, in OneDrive.");

  struct Case {
    StorageKind kind;
    std::vector<FolderItem> trail;
    const char* expected;
  };
  // The first trail entry is the matter's own folder, so a sub-folder is named only when the trail
  // goes deeper: {"r", "s"} gives Deeds, while one entry or none gives the matter's folder.
  const Case cases[] = {
      {StorageKind::S3, {}, "Saved a.pdf to the documents of M, in Corvel storage."},
      {StorageKind::OneDrive, {{"r", "M"}}, "Saved a.pdf to the OneDrive folder of M."},
      {StorageKind::GoogleDrive,
       {{"r", "M"}, {"s", "Deeds"}},
       "Saved a.pdf to the Deeds folder of M, in Google Drive."},
      {StorageKind::GoogleDrive, {}, "Saved a.pdf to the Google Drive folder of M."},
  };
  for (const Case& c : cases) EXPECT_EQ(saved_sentence("a.pdf", c.kind, "M", c.trail), c.expected);
}

TEST_F(SaveToWindow, LateRepliesAreIgnored) {
  inside_leases("m1", "Smith v Jones");
  // A listing of the matter's own folder, asked before "Leases" was opened, comes late.
  reply(FoldersReply{
      "m1", StorageKind::OneDrive, std::nullopt,
      cloud::Done<std::optional<FolderListing>>{FolderListing{{{"root", "S"}}, {}}, {}}});
  // The late listing has a trail of one entry, so two entries show that the Leases listing still
  // stands.
  const auto* listed = std::get_if<ListingListed>(&app.dialogs.save_to->listing);
  ASSERT_NE(listed, nullptr);
  EXPECT_EQ(listed->listing.trail.size(), 2u);
  // Storage of a matter no longer chosen changes nothing either.
  reply(StorageReply{"m9", cloud::Failed{"gone"}});
  EXPECT_FALSE(app.dialogs.save_to->error);
  // Nor does a save nobody started.
  reply(saved(99, "Other.pdf"));
  EXPECT_FALSE(app.dialogs.save_to->saved);
}

TEST_F(SaveToWindow, AfterChooseAnotherTheSentenceNamesWhereTheFileWent) {
  inside_leases("m1", "Smith v Jones");
  SaveToRequests save;
  save.save = true;
  apply_save_to_requests(app, save);
  choose("", "");  // "Choose another" while the save is out
  EXPECT_FALSE(app.dialogs.save_to->matter);
  choose("m2", "Brown Estate");
  // The newest sender may belong to another worker by now; the request number ties the answer to
  // the save, whose target was fixed when it started.
  reply(saved(saves.back(), "Lease.pdf"));
  EXPECT_EQ(app.dialogs.save_to->saved,
            "Saved Lease.pdf to the Leases folder of Smith v Jones, in OneDrive.");
}

TEST_F(SaveToWindow, SignedOutNothingWaitsForAWorkerThatNeverStarted) {
  reply(MattersReply{cloud::Done<std::vector<Matter>>{{{"m1", "Smith"}}, {}}});
  // Signing out after the window has opened leaves its matters listed, so a choice can still be
  // made but no worker can be started for it.
  app.account.user = cloud::NotSignedIn{};
  const std::size_t before = started.size();
  choose("m1", "Smith");
  EXPECT_EQ(started.size(), before);
  EXPECT_FALSE(std::holds_alternative<ListingWaiting>(app.dialogs.save_to->listing));
  EXPECT_EQ(app.dialogs.save_to->error, "Sign in to Corvel on Home to save to a matter's files.");
  EXPECT_FALSE(take_save_to_replies(app)) << "no repaints for a reply that cannot come";

  // Set by hand, since no worker can deliver the sources while signed out. With a kind on offer,
  // one request both chooses it and saves, and neither may leave the window waiting.
  app.dialogs.save_to->sources = MatterSources{{StorageKind::S3}, StorageKind::S3};
  SaveToRequests kind_and_save;
  kind_and_save.choose_kind = StorageKind::S3;
  kind_and_save.save = true;
  apply_save_to_requests(app, kind_and_save);
  EXPECT_FALSE(app.dialogs.save_to->saving);
  EXPECT_FALSE(std::holds_alternative<ListingWaiting>(app.dialogs.save_to->listing));
  EXPECT_EQ(app.dialogs.save_to->error, "Sign in to Corvel on Home to save to a matter's files.");
  EXPECT_EQ(started.size(), before);
}

TEST_F(SaveToWindow, AFirstSaveToGoogleDriveListsTheFolderItMade) {
  choose("m1", "Smith");
  reply(StorageReply{"m1", cloud::Done<MatterSources>{
                               {{StorageKind::GoogleDrive}, StorageKind::GoogleDrive}, {}}});
  // No folder yet: the listing answers none.
  reply(FoldersReply{"m1", StorageKind::GoogleDrive, std::nullopt,
                     cloud::Done<std::optional<FolderListing>>{std::nullopt, {}}});
  ASSERT_TRUE(std::holds_alternative<ListingNothing>(app.dialogs.save_to->listing));
  SaveToRequests save;
  save.save = true;
  apply_save_to_requests(app, save);
  // Counted after the save has started, so the one call more is the listing that the save's reply
  // sets off. It is needed because the folder did not exist when the window last asked.
  const std::size_t before = started.size();
  reply(saved(saves.back(), "Lease.pdf"));
  EXPECT_EQ(app.dialogs.save_to->saved, "Saved Lease.pdf to the Google Drive folder of Smith.");
  ASSERT_EQ(started.size(), before + 1);
  EXPECT_EQ(started.back(), "folders m1 -");
  EXPECT_TRUE(std::holds_alternative<ListingWaiting>(app.dialogs.save_to->listing));
  reply(FoldersReply{
      "m1", StorageKind::GoogleDrive, std::nullopt,
      cloud::Done<std::optional<FolderListing>>{FolderListing{{{"root", "Smith"}}, {}}, {}}});
  EXPECT_TRUE(std::holds_alternative<ListingListed>(app.dialogs.save_to->listing));
  EXPECT_EQ(app.dialogs.save_to->saved, "Saved Lease.pdf to the Google Drive folder of Smith.")
      << "the sentence stays";

  // A save into a folder that was listed already asks for nothing more.
  SaveToRequests kind;
  // Choosing the kind again asks for a fresh listing, which the reply below fills before the
  // second save.
  kind.choose_kind = StorageKind::GoogleDrive;
  apply_save_to_requests(app, kind);
  reply(FoldersReply{
      "m1", StorageKind::GoogleDrive, std::nullopt,
      cloud::Done<std::optional<FolderListing>>{FolderListing{{{"root", "Smith"}}, {}}, {}}});
  apply_save_to_requests(app, save);
  // Taken once the save is out, so a count that stays the same means its reply started no listing.
  const std::size_t listed = started.size();
  reply(saved(saves.back(), "Lease.pdf"));
  EXPECT_EQ(started.size(), listed);
}

TEST_F(SaveToWindow, ASignedOutReplyEndsTheSessionAndKeepsTheWindow) {
  // The session ends for the whole app, not just for this window, which stays open to show the
  // error until it is asked to close.
  reply(MattersReply{cloud::SignedOut{}});
  ASSERT_TRUE(app.dialogs.save_to);
  EXPECT_EQ(app.dialogs.save_to->error, "Your Corvel sign in has ended. Sign in again from Home.");
  EXPECT_TRUE(std::holds_alternative<cloud::NotSignedIn>(app.account.user));
  SaveToRequests close;
  close.close = true;
  apply_save_to_requests(app, close);
  EXPECT_FALSE(app.dialogs.save_to);
}

}  // namespace
}  // namespace pdf::state
