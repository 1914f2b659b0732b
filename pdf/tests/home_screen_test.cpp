/*
 * Drives Home through headless ImGui frames and checks the state it leaves and the actions it
 * returns. A frame runs home_navigation on the fixture's own state and stores what it returned, so
 * a test clicks a widget by its label, runs a set number of frames and then reads the outcome. The
 * worker that fetches the workspace list is a function here, which answers at once from next_reply
 * or leaves the request waiting. Recent files are real files in a temporary folder. The card test
 * at the end lets the picture workers run and polls for their results.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <thread>

#include "pdf/cloud/session.hpp"
#include "pdf/home/cards.hpp"
#include "pdf/home/file_lists.hpp"
#include "pdf/home/home_screen.hpp"
#include "pdf/home/list_text.hpp"
#include "pdf/state/search_text.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/testing/memory_credentials.hpp"
#include "platform/tests/helpers.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::home {
namespace {

namespace fs = std::filesystem;
using SharedReply = cloud::CloudReply<std::vector<cloud::SharedPdf>>;

cloud::Session session_of(const std::string& email) { return {"access", "refresh", email, "Ann"}; }

// Home drawn headless in a full-window panel, on fakes of the workspace's list worker.
struct HomeFrames {
  HomeFrames() : harness([this] { frame(); }) {
    // Stands in for starting a worker: it notes whose session was used and, when a reply was
    // prepared, sends it within the call, so a later frame can find it without any waiting.
    workspace.start_shared_list = [this](base::Sender<SharedReply> tx, cloud::Session session) {
      asked.push_back(session.email);
      // The exchange empties next_reply, so one prepared reply answers one request and a further
      // request stays unanswered until the test prepares another.
      if (next_reply) tx.send(*std::exchange(next_reply, std::nullopt));
      // Keeps the sender alive past this call, so an unanswered request stays open; the next
      // request replaces it.
      held.emplace(std::move(tx));
    };
  }
  void frame() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    HomeInputs inputs{"Ann Lee", std::nullopt, &workspace, &window};
    // One entry per frame, empty ones too, so that an index in returned is a frame number counted
    // from the last clear().
    returned.push_back(home_navigation(home, account, inputs));
    ImGui::End();
  }
  const ui::WidgetRecord* widget(std::string_view label) const { return ui::find_widget(label); }

  // First of the members, so the environment already points at the temporary folder when the
  // others are built.
  home_testing::ConfigFolder config;
  frame_testing::TestWindow window;
  state::HomeState home;
  cloud::CloudAccount account;
  state::WorkspaceCalls workspace;
  std::optional<SharedReply> next_reply;
  std::optional<base::Sender<SharedReply>> held;
  std::vector<std::string> asked;
  std::vector<std::optional<state::HomeAction>> returned;
  // Last of the members: its callback draws from all those above, so it must be built after them
  // and destroyed before them.
  ui::testing::FrameHarness harness;
};

TEST(HomeScreen, AnOpenIsShownForOneFrameThenHandedOver) {
  HomeFrames home;
  home.harness.run_frames(2);
  home.returned.clear();
  ASSERT_TRUE(home.harness.click_widget("Open"));  // frame N is the release
  // The click only leaves a request; the next frame moves it to opening, which is what draws the
  // button as selected.
  EXPECT_TRUE(home.home.pending_action);
  home.harness.run_frames(1);  // N + 1
  EXPECT_EQ(home.home.opening, state::HomeAction(state::ChooseFiles{}));
  ASSERT_NE(home.widget("Open"), nullptr);
  EXPECT_TRUE(home.widget("Open")->selected);
  home.harness.run_frames(1);  // N + 2
  // The click took two frames, press and release, and two more were run. So entry 0 is the press,
  // 1 is frame N, 2 is N + 1 and 3 is N + 2, the only one that may carry the action.
  ASSERT_EQ(home.returned.size(), 4u);
  EXPECT_FALSE(home.returned[0] || home.returned[1] || home.returned[2]);
  EXPECT_EQ(home.returned[3], state::HomeAction(state::ChooseFiles{}));
  EXPECT_FALSE(home.widget("Open")->selected);

  // "Open a PDF" of the empty Recommended section does the same.
  home.returned.clear();
  ASSERT_TRUE(home.harness.click_widget("Open a PDF"));
  home.harness.run_frames(2);
  EXPECT_EQ(home.returned.back(), state::HomeAction(state::ChooseFiles{}));
}

TEST(HomeScreen, TheWorkspaceListFollowsTheAccount) {
  HomeFrames home;
  home.harness.run_frames(1);
  EXPECT_TRUE(std::holds_alternative<cloud::SharedListNotLoaded>(home.home.shared_list));
  EXPECT_TRUE(home.asked.empty()) << "nobody is signed in";

  // Signed in: one fetch; the reply's refreshed session is of another e-mail, which raises the
  // generation, and still no second fetch starts.
  home.account.user = cloud::SignedInUser{"ann@a.com", "Ann", session_of("ann@a.com")};
  // The test writes the user directly, so it has to raise the generation itself.
  ++home.account.generation;
  home.next_reply = cloud::Done<std::vector<cloud::SharedPdf>>{
      {{"1", "Lease.pdf", "2024-03-14T14:00:00Z"}}, session_of("bo@b.com")};
  // More frames than the fetch and its reply need, so that an unwanted second request would show
  // up in asked.
  home.harness.run_frames(3);
  EXPECT_EQ(home.asked, (std::vector<std::string>{"ann@a.com"}));
  auto* loaded = std::get_if<cloud::SharedListLoaded>(&home.home.shared_list);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->pdfs.size(), 1u);
  EXPECT_EQ(std::get<cloud::SignedInUser>(home.account.user).email, "bo@b.com");

  // The server ends the session: the list is dropped and nothing is asked again.
  ++home.account.generation;
  home.next_reply = cloud::SignedOut{};
  home.harness.run_frames(3);
  EXPECT_EQ(home.asked.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<cloud::SharedListNotLoaded>(home.home.shared_list));
  EXPECT_TRUE(std::holds_alternative<cloud::NotSignedIn>(home.account.user));
}

TEST(HomeScreen, AFailedListOffersTryAgain) {
  HomeFrames home;
  home.account.user = cloud::SignedInUser{"ann@a.com", "Ann", session_of("ann@a.com")};
  // "Try again" belongs to this tab, so it has to be the one shown before the click.
  home.home.tab = state::HomeTab::SharedWithMe;
  home.next_reply = cloud::Failed{"Could not reach Corvel."};
  home.harness.run_frames(2);
  ASSERT_TRUE(std::holds_alternative<cloud::SharedListFailed>(home.home.shared_list));
  ASSERT_TRUE(home.harness.click_widget("Try again"));
  home.harness.run_frames(1);
  // The failed reply was used up by the first request, so the second gets no answer and the list
  // stays in its loading state.
  EXPECT_EQ(home.asked.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<cloud::SharedListLoading>(home.home.shared_list));
}

TEST(HomeScreen, TheAccountBoxSignsOutAtOnce) {
  HomeFrames home;
  auto store = std::make_shared<platform::testing::MemoryCredentialStore>();
  // Gives sign-out a stored token to remove; without it the check for an empty store below would
  // prove nothing.
  ASSERT_TRUE(store->write(cloud::server_base(), "refresh").ok());
  home.account.credentials = store;
  home.account.user = cloud::SignedInUser{"ann@a.com", "Ann Lee", session_of("ann@a.com")};
  home.account.notice = "old";
  home.harness.run_frames(1);
  // Read after a frame has run, so that only the sign-out can account for the difference of one.
  const std::uint32_t generation = home.account.generation;
  ASSERT_TRUE(home.harness.click_widget("Your Corvel account"));
  home.harness.run_frames(1);
  ASSERT_TRUE(home.harness.click_widget("Sign out"));
  EXPECT_TRUE(std::holds_alternative<cloud::NotSignedIn>(home.account.user));
  EXPECT_EQ(home.account.generation, generation + 1);
  EXPECT_FALSE(home.account.notice);
  EXPECT_EQ(store->size(), 0u);
  home.harness.run_frames(2);
  EXPECT_EQ(home.widget("Sign out"), nullptr) << "the popup closed";
  EXPECT_TRUE(std::holds_alternative<cloud::SharedListNotLoaded>(home.home.shared_list));

  // A sign-in under way is cancelled from the box, and its flag tells the sign-in thread.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  home.account.user = cloud::SigningIn{cancel};
  ASSERT_TRUE(home.harness.click_widget("Your Corvel account"));
  home.harness.run_frames(1);
  ASSERT_TRUE(home.harness.click_widget("Cancel"));
  EXPECT_TRUE(cancel->load());
  EXPECT_TRUE(std::holds_alternative<cloud::NotSignedIn>(home.account.user));
}

// Recent files on disk, one starred.
struct HomeWithRecents : HomeFrames {
  HomeWithRecents() {
    folder = config.dir / "Leases";
    fs::create_directories(folder);
    const base::Bytes pdf = pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1));
    for (const char* name : {"Smith.pdf", "Jones.pdf"})
      platform::tests::write_text(folder / name, std::string(base::as_text(pdf)));
    platform::tests::write_text(config.dir / "Notes.pdf", std::string(base::as_text(pdf)));
    // Gone.pdf gets an entry but no file, which the tests of missing files need. Notes.pdf is the
    // starred one and lies outside the Leases folder.
    shell::store_recents({{folder / "Smith.pdf", 30, false},
                          {config.dir / "Notes.pdf", 20, true},
                          {config.dir / "Gone.pdf", 15, false},
                          {folder / "Jones.pdf", 10, false}});
    home.page = state::HomePage::Recents;
  }
  fs::path folder;
};

TEST(HomeScreen, TheSearchKeepsFilesWhosePathMatches) {
  HomeWithRecents home;
  // Spaces around the query and the case of its letters do not count, so this finds "Leases" in
  // the path of both files there.
  home.home.search = "  Lease ";
  home.harness.run_frames(1);
  EXPECT_NE(home.widget("Smith"), nullptr);
  EXPECT_NE(home.widget("Jones"), nullptr) << "the folder's name matches";
  EXPECT_EQ(home.widget("Notes"), nullptr);
  EXPECT_EQ(home.widget("Gone"), nullptr) << "a missing file is not listed";

  // The search text stays when the tab changes, so Notes, though starred, appears only once it is
  // cleared.
  home.home.tab = state::HomeTab::Favourites;
  home.harness.run_frames(1);
  EXPECT_EQ(home.widget("Smith"), nullptr);
  home.home.search.clear();
  home.harness.run_frames(1);
  EXPECT_NE(home.widget("Notes"), nullptr);

  // The query runs across the separator: "Leases/Jones.pdf" contains "leases/j", while
  // "Leases/Smith.pdf" does not.
  EXPECT_EQ(filter_pdfs_by_query(*home.home.recents, false, state::search_query("  LEASES/J")).size(), 1u);
}

TEST(HomeScreen, AStarChangesTheRecordAndOpensNothing) {
  HomeWithRecents home;
  home.harness.run_frames(1);
  // Every unstarred row has this label; the lookup gives the top row, Smith, which is record[0]
  // below.
  const ui::WidgetRecord* star = home.widget("Add to Favourites");
  ASSERT_NE(star, nullptr);
  home.harness.click_at(ImVec2(star->rect.centre_x(), star->rect.centre_y()));
  // An open would be returned two frames after the click, so three frames are enough to catch one.
  home.harness.run_frames(3);
  const auto record = shell::load_recents();
  ASSERT_EQ(record.size(), 4u) << "the missing file keeps its entry";
  EXPECT_TRUE(record[0].favourite);
  EXPECT_TRUE(record[1].favourite);
  for (const auto& action : home.returned) EXPECT_FALSE(action);

  // Elsewhere on the row it opens, through the hand-off.
  const ui::WidgetRecord* row = home.widget("Jones");
  ASSERT_NE(row, nullptr);
  home.harness.click_at(ImVec2(row->rect.left + 60, row->rect.centre_y()));
  home.harness.run_frames(2);
  EXPECT_EQ(home.returned.back(), state::HomeAction(state::OpenPath{home.folder / "Jones.pdf"}));
}

TEST(HomeCards, AnA4PageGivesAPictureOfAbout127By180) {
  // The longer side becomes 180 and the other follows: 595.28 * 180 / 841.89 is about 127.3. The
  // landscape page below has the same limit on its width.
  const auto a4 = first_page_picture(
      pdfedit::testing::build_shared_pdf({{595.28, 841.89, 0, "Lease", {}}}));
  ASSERT_TRUE(a4);
  EXPECT_NEAR(a4->width, 127, 1);
  EXPECT_NEAR(a4->height, 180, 1);
  const auto landscape =
      first_page_picture(pdfedit::testing::build_shared_pdf({{842, 595, 0, "", {}}}));
  ASSERT_TRUE(landscape);
  EXPECT_NEAR(landscape->width, 180, 1);
  EXPECT_FALSE(first_page_picture(base::share(std::string_view("not a pdf"))));
}

TEST(HomeCards, FilesWithoutAPictureGetBlankCardsAndOneWorkerEach) {
  HomeFrames home;
  // Three ways to have no picture: a file that breaks off inside its first object, one with no PDF
  // header, and one that is not on disk.
  const fs::path damaged = home.config.dir / "damaged.pdf";
  platform::tests::write_text(damaged, "%PDF-1.7\n1 0 obj << /Type /Cat");
  const fs::path text = home.config.dir / "notes.pdf";
  platform::tests::write_text(text, "just words");
  const fs::path good = home.config.dir / "good.pdf";
  platform::tests::write_text(
      good, std::string(base::as_text(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1)))));
  const std::vector<shell::RecentEntry> entries = {
      {damaged, 1, false}, {text, 1, false}, {home.config.dir / "missing.pdf", 1, false}, {good, 1, false},
      {home.config.dir / ".//good.pdf", 1, false}};
  state::HomeState state;
  ui::testing::FrameHarness cards([&] {
    ImGui::Begin("cards");
    home_screen(entries, state, &home.window, local_now());
    ImGui::End();
  });
  cards.run_frames(1);
  // A worker may already have finished, which moves its path from asked to thumbnails, so only the
  // sum is steady: five entries, four different files.
  EXPECT_EQ(state.thumbnails_asked.size() + state.thumbnails.size(), 4u)
      << "one worker for the two spellings of good.pdf";
  // Results are taken in by a frame, so waiting alone would not be enough. The limit is 500 rounds
  // of 10 ms, about five seconds, before the test fails.
  for (int i = 0; i < 500 && state.thumbnails.size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cards.run_frames(1);
  }
  ASSERT_EQ(state.thumbnails.size(), 4u);
  // A failure is stored as an entry without a texture, not left out, so at() finds it.
  for (const fs::path& blank : {damaged, text, home.config.dir / "missing.pdf"})
    EXPECT_FALSE(state.thumbnails.at(blank).texture) << blank;
  EXPECT_TRUE(state.thumbnails.at(good).texture);
  EXPECT_TRUE(state.thumbnails_asked.empty());
}

}  // namespace
}  // namespace pdf::home
