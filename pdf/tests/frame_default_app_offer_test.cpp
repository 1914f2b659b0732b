// The offer to become the PDF program: when it is made, what its buttons run, and where its
// bar stands.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "net/testing/fake_tls_server.hpp"
#include "pdf/frame/panels.hpp"
#include "pdf/frame/update.hpp"
#include "pdf/shell/default_app_offer.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"
#include "ui/testing/frame_harness.hpp"

namespace fs = std::filesystem;

namespace pdf::frame {
namespace {

using platform::CapturedRun;

// Points XDG_CONFIG_HOME at a temporary folder for the length of each test and puts the old value
// back afterwards, since the environment is shared by the whole process.
class DefaultAppOffer : public ::testing::Test {
 protected:
  base::testing::TempDir temp_dir{"offer"};
  fs::path folder = temp_dir.path();
  // Copied into a string because the pointer from getenv may not survive the setenv that follows.
  // Empty means that there is nothing to put back.
  std::string saved_config;
  void SetUp() override {
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) saved_config = v;
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  }
  void TearDown() override {
    if (saved_config.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
  }
  // Gives inputs for which the offer is shown, as long as current names another program. Each case
  // then changes what it is about, so a refusal can be traced to that change.
  shell::OfferInputs installed(std::string current) {
    shell::OfferInputs inputs;
    inputs.program = "/home/ann/.local/share/Programs/Corvel PDF/corvel-pdf";
    inputs.build_tree = "/home/ann/src/corvel/build";
    inputs.marker = folder / "marker";
    inputs.desktop_entry = true;
    // The lambda holds its own copy of current, so the query still works after this function has
    // returned.
    inputs.query = [current] { return base::Result<std::string>(current); };
    return inputs;
  }
};

// Runs the decision alone, without a window. A query that fails or comes back empty counts as not
// being the default, so the offer is still made.
TEST_F(DefaultAppOffer, is_made_only_to_an_installed_copy_that_is_not_the_default) {
  struct Case {
    const char* name;
    std::function<void(shell::OfferInputs&)> change;
    bool shown;
  };
  const Case cases[] = {
      {"another program is the default", [](shell::OfferInputs&) {}, true},
      {"we are the default",
       [](auto& i) { i.query = [] { return base::Result<std::string>("corvel-pdf.desktop"); }; },
       false},
      {"an id holding corvelpdf",
       [](auto& i) {
         // The capitals do not matter in a desktop id, while in a program path they do:
         // Target/Debug below is not taken for a development build.
         i.query = [] { return base::Result<std::string>("org.CorvelPDF.Viewer.desktop"); };
       },
       false},
      {"no default set", [](auto& i) { i.query = [] { return base::Result<std::string>(""); }; },
       true},
      {"the query fails",
       [](auto& i) { i.query = [] { return base::Result<std::string>(base::fail("no")); }; }, true},
      {"no program path", [](auto& i) { i.program.reset(); }, false},
      {"a development build", [](auto& i) { i.program = "/x/target/debug/corvel-pdf"; }, false},
      {"Target/Debug is not one", [](auto& i) { i.program = "/x/Target/Debug/corvel-pdf"; }, true},
      {"our own build tree",
       [](auto& i) { i.program = "/home/ann/src/corvel/build/pdf/corvel-pdf"; }, false},
      {"no desktop entry to point at", [](auto& i) { i.desktop_entry = false; }, false},
      {"the variable wins over everything",
       [](auto& i) {
         // The build path, the missing desktop entry and the query would each refuse the offer, so
         // this passes only if forced is looked at before them.
         i.forced = true;
         i.program = "/x/target/release/corvel-pdf";
         i.desktop_entry = false;
         i.query = [] { return base::Result<std::string>("corvel-pdf.desktop"); };
       },
       true},
  };
  for (const Case& c : cases) {
    shell::OfferInputs inputs = installed("org.gnome.Evince.desktop");
    c.change(inputs);
    EXPECT_EQ(shell::decide_default_app_offer(inputs), c.shown) << c.name;
  }
  // With the marker in place, the inputs that gave true in the first case now give false.
  std::ofstream(folder / "marker") << "Not now\n";
  EXPECT_FALSE(shell::decide_default_app_offer(installed("org.gnome.Evince.desktop")));
}

// Runs the full frame update with the offer drawn through its hook, using scripted dialogs and a
// fake spawner. The callbacks capture this, so a Window must stay where it was built.
struct Window {
  explicit Window(shell::OfferInputs offer_inputs)
      : inputs(std::move(offer_inputs)), harness([this] { update(app, window, hooks); }) {
    hooks.dialogs = &dialogs;
    hooks.default_app_offer = [this](state::App& a, PanelLayout& layout) {
      draw_default_app_offer(
          a, [this] { return inputs; }, spawner, layout);
    };
  }
  shell::OfferInputs inputs;
  state::App app;
  frame_testing::TestWindow window;
  platform::testing::ScriptedDialogs dialogs;
  platform::testing::FakeSpawner spawner;
  FrameHooks hooks;
  // Declared last because its callback uses the app, the window and the hooks, which must outlive
  // it.
  ui::testing::FrameHarness harness;
};

TEST_F(DefaultAppOffer, not_now_is_remembered_by_the_next_window) {
  shell::OfferInputs inputs = installed("org.gnome.Evince.desktop");
  // Uses the program's real marker path instead of the fixture's. SetUp has moved the
  // configuration folder, so the file still lands under the temporary one.
  inputs.marker = shell::default_app_marker_path();
  Window first(inputs);
  first.harness.run_frames(2);
  ASSERT_TRUE(first.harness.click_widget("Not now"));
  first.harness.run_frames(1);
  // The offer is still set but holds neither a question nor a result. That differs from an empty
  // optional: it records that the matter was decided.
  EXPECT_EQ(first.app.dialogs.default_app_offer, shell::DefaultAppOffer{});
  EXPECT_TRUE(fs::exists(folder / "config" / "Corvel PDF" / "default-app-not-now"));
  // The first folder of the program's own made here is as private as any other.
  EXPECT_EQ(platform::tests::mode_of(folder / "config" / "Corvel PDF"), 0700u);
  EXPECT_EQ(platform::tests::mode_of(folder / "config" / "Corvel PDF" / "default-app-not-now"),
            0600u);

  // The second window shares nothing with the first but the marker on disk, so that file alone
  // must keep the question away.
  Window second(inputs);
  second.harness.run_frames(1);
  ASSERT_TRUE(second.app.dialogs.default_app_offer);
  EXPECT_FALSE(second.app.dialogs.default_app_offer->question);
}

// Success needs both halves: the command that sets the default must exit with 0, and the query
// after it must name our desktop entry. The second case fails the query and the third the exit
// code.
TEST_F(DefaultAppOffer, make_default_runs_xdg_mime_and_says_whether_it_took) {
  struct Case {
    int set_exit;
    std::string after;
    const char* result;
  };
  const Case cases[] = {
      {0, "corvel-pdf.desktop\n", "Corvel PDF now opens your PDFs."},
      {0, "org.gnome.Evince.desktop\n",
       "The default did not change. Choose Corvel PDF for your PDFs in your computer's settings."},
      {3, "corvel-pdf.desktop\n",
       "The default did not change. Choose Corvel PDF for your PDFs in your computer's settings."},
  };
  for (const Case& c : cases) {
    Window w(installed("org.gnome.Evince.desktop"));
    w.harness.run_frames(2);
    // The fake hands out its answers in the order they were queued, so the answer for setting the
    // default comes before the one for the query.
    w.spawner.queue_run_answer(CapturedRun{c.set_exit, ""});
    w.spawner.queue_run_answer(CapturedRun{0, c.after});
    ASSERT_TRUE(w.harness.click_widget("Make default"));
    w.harness.run_frames(1);
    const auto ran = w.spawner.ran();
    // Two runs are expected even when setting the default exits with 3.
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], (std::vector<std::string>{"xdg-mime", "default", "corvel-pdf.desktop",
                                                "application/pdf"}));
    EXPECT_EQ(ran[1],
              (std::vector<std::string>{"xdg-mime", "query", "default", "application/pdf"}));
    ASSERT_TRUE(w.app.dialogs.default_app_offer && w.app.dialogs.default_app_offer->result);
    EXPECT_EQ(*w.app.dialogs.default_app_offer->result, c.result);
    // The result stays on show until it is closed, which leaves the same decided state as "Not
    // now".
    ASSERT_TRUE(w.harness.click_widget("Close"));
    w.harness.run_frames(1);
    EXPECT_EQ(w.app.dialogs.default_app_offer, shell::DefaultAppOffer{});
  }
}

TEST_F(DefaultAppOffer, its_bar_stands_above_the_update_notice) {
  Window w(installed("org.gnome.Evince.desktop"));
  w.app.jobs.update.emplace();
  w.app.jobs.update->update_ready = "v0.1.34";
  w.harness.run_frames(3);
  // FindWindowByName looks in the current ImGui context, so the harness's own has to be made
  // current first.
  ImGui::SetCurrentContext(w.harness.context());
  ImGuiWindow* offer = ImGui::FindWindowByName("default-app-offer");
  ImGuiWindow* notice = ImGui::FindWindowByName("update-notice");
  // ImGui copies Active into WasActive when a new frame begins, so it tells of the frame before
  // the last one and needs more than one frame drawn. It also rules out a window that is
  // remembered but no longer shown.
  ASSERT_TRUE(offer && offer->WasActive && notice && notice->WasActive);
  EXPECT_EQ(offer->Pos.y, 0.0f);
  // The offer sits at the very top, and the notice has to start lower down.
  EXPECT_GT(notice->Pos.y, offer->Pos.y);
}

}  // namespace
}  // namespace pdf::frame
