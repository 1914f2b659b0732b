// Where an opened file goes, further windows, and the question before unsaved changes are lost.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/shell/hand_off.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/tests/startup_test_shell.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/folders.hpp"
#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using pdf::state::SaveOutcome;
using pdf::state::UnsavedChoice;
using platform::testing::DialogAnswer;
using platform::tests::ScopedEnv;
using platform::tests::TempDir;

// The number of pages serves as a mark by which a test can tell later which file was loaded. The
// stream is a temporary, so the file is closed and complete when the function returns.
void write_pdf(const fs::path& path, int pages) {
  const base::Bytes bytes = pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

pdf::state::Document loaded(const fs::path& path) {
  auto document =
      pdf::state::load_document(platform::tests::read_bytes(path), path, path.filename());
  EXPECT_TRUE(document.ok());
  return std::move(document).value();
}

// Before is the state of the window under test and Outcome the one place the file should go. With
// notice, a new window was tried but could not start.
enum class Before { nothing_open, shows_a, shows_workspace_document, converting };
enum class Outcome { raised_here, handed_to_other, opened_here, new_window, notice };

// The rows fix the order of the rule. The file already shown here comes first, then another window
// that shows it, then this window if it is empty, and last a new window. That c.pdf goes to the
// other window even when nothing is open here proves the second step comes before the third.
TEST(StartupOpening, the_opening_rule_picks_the_first_place_that_applies) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", (dir / "config").native());
  const fs::path windows = dir / "config" / "windows";
  const fs::path a = dir / "a.pdf";
  const fs::path b = dir / "b.pdf";
  const fs::path c = dir / "c.pdf";
  // The files have one, two and three pages, so a document with two pages can only be b.pdf.
  write_pdf(a, 1);
  write_pdf(b, 2);
  write_pdf(c, 3);
  fs::create_symlink(a, dir / "link-to-a.pdf");

  // Another window of this user shows c.pdf.
  pdf::shell::WindowLinks other;
  other.registration = pdf::shell::start_window_listener(windows, {});
  ASSERT_TRUE(other.registration);
  pdf::tests::FocusCountingShell other_shell;
  pdf::shell::publish_shown_path(other, c, &other_shell);

  struct Case {
    const char* name;
    Before before;
    fs::path open;
    bool spawn_fails = false;
    Outcome outcome;
  };
  const Case cases[] = {
      {"the shown file by a relative path", Before::shows_a, fs::relative(a, fs::current_path()),
       false, Outcome::raised_here},
      {"the shown file through a link", Before::shows_a, dir / "link-to-a.pdf", false,
       Outcome::raised_here},
      {"the shown file with a dot and a doubled slash", Before::shows_a,
       dir.path().native() + "/.//a.pdf", false, Outcome::raised_here},
      {"a file another window shows", Before::shows_a, c, false, Outcome::handed_to_other},
      {"a file another window shows, nothing open here", Before::nothing_open, c, false,
       Outcome::handed_to_other},
      {"nothing open here", Before::nothing_open, b, false, Outcome::opened_here},
      {"another file while one is open", Before::shows_a, b, false, Outcome::new_window},
      {"a workspace document never counts as shown", Before::shows_workspace_document, a, false,
       Outcome::new_window},
      {"a conversion under way", Before::converting, b, false, Outcome::new_window},
      {"the new window cannot start", Before::shows_a, b, true, Outcome::notice},
  };
  for (const Case& c_ : cases) {
    SCOPED_TRACE(c_.name);
    pdf::state::App app;
    if (c_.before == Before::shows_a || c_.before == Before::shows_workspace_document)
      app.document = loaded(a);
    // The document was loaded from a.pdf but loses its path here. Opening a.pdf must then not
    // count as already shown, so that row expects a new window.
    if (c_.before == Before::shows_workspace_document) {
      app.document->path.reset();
      app.document->workspace_id = "w1";
    }
    const std::string shown_name = app.document ? app.document->name : "";
    platform::testing::FakeSpawner spawner;
    if (c_.spawn_fails) spawner.fail_with("The program is missing.");
    pdf::state::WindowState window;
    window.links.windows_dir = windows;
    // The window under test listens in the same registry as the other one, but it publishes no
    // file, so no entry leads back to it.
    window.links.registration = pdf::shell::start_window_listener(windows, {});
    window.conversion_under_way = c_.before == Before::converting;
    window.open_new_window_process = [&](const std::optional<fs::path>& path) {
      return pdf::state::open_new_window_process(spawner, path);
    };
    // The other window lives through all rows and nothing publishes for it in between, so a
    // request from an earlier row would otherwise still be set.
    other.registration->focus_requested->store(false);

    pdf::state::open_path(app, window, c_.open);

    EXPECT_EQ(window.links.raise_window, c_.outcome == Outcome::raised_here);
    EXPECT_EQ(other.registration->focus_requested->load(), c_.outcome == Outcome::handed_to_other);
    // A start that failed counts as well: the spawner records the attempt, and the notice comes
    // from its error.
    const bool spawned = c_.outcome == Outcome::new_window || c_.outcome == Outcome::notice;
    ASSERT_EQ(spawner.spawned().size(), spawned ? 1u : 0u);
    if (spawned) {
      const auto argv = spawner.spawned()[0];
      ASSERT_EQ(argv.size(), 2u);
      EXPECT_EQ(argv[0], platform::program_path()->native());
      // The path is made absolute but links are not resolved, so the new window gets the name the
      // user chose.
      EXPECT_EQ(argv[1], fs::absolute(c_.open).native());
    }
    if (c_.outcome == Outcome::opened_here) {
      // open_path only begins the opening. The document is in place once take_opened_file has
      // collected it.
      pdf::state::take_opened_file(app, true);
      ASSERT_TRUE(app.document);
      EXPECT_EQ(app.document->pages.size(), 2u);
    } else {
      // In the other outcomes the document here must be untouched. Its name was noted before the
      // call for this comparison.
      EXPECT_EQ(app.document ? app.document->name : "", shown_name) << "nothing is reloaded";
    }
    if (c_.outcome == Outcome::notice) {
      EXPECT_EQ(app.frame.notice,
                "b.pdf could not be opened in a new window. The program is missing.");
    } else if (c_.outcome != Outcome::opened_here) {
      EXPECT_FALSE(app.frame.notice) << *app.frame.notice;
    }
  }
}

// Neither the registry folder nor a registration exists here, so there is nobody to ask and no
// socket to leave out. The file must still open in this window.
TEST(StartupOpening, opens_here_without_a_registry_folder) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", (dir / "config").native());
  write_pdf(dir / "a.pdf", 1);
  pdf::state::App app;
  pdf::state::WindowState window;
  pdf::state::open_path(app, window, dir / "a.pdf");
  pdf::state::take_opened_file(app, true);
  ASSERT_TRUE(app.document);
}

TEST(StartupOpening, a_further_window_gets_an_absolute_path_so_a_dash_name_is_no_option) {
  platform::testing::FakeSpawner spawner;
  // Passed on as it is, "-rf.pdf" would look like an option to the new process. As an absolute
  // path it starts with a slash and can only be read as a file.
  ASSERT_TRUE(pdf::state::open_new_window_process(spawner, fs::path("-rf.pdf")).ok());
  ASSERT_TRUE(pdf::state::open_new_window_process(spawner, std::nullopt).ok());
  const auto spawned = spawner.spawned();
  ASSERT_EQ(spawned.size(), 2u);
  ASSERT_GE(spawned[0].size(), 2u);
  EXPECT_EQ(spawned[0][1], (fs::current_path() / "-rf.pdf").native());
  EXPECT_EQ(spawned[1].size(), 1u) << "an empty window gets no argument";
}

TEST(StartupOpening, a_new_window_that_cannot_start_says_so) {
  platform::testing::FakeSpawner spawner;
  spawner.fail_with("No such program.");
  pdf::state::App app;
  pdf::state::WindowState window;
  window.open_new_window_process = [&](const std::optional<fs::path>& path) {
    return pdf::state::open_new_window_process(spawner, path);
  };
  pdf::state::open_in_new_window(app, window);
  EXPECT_EQ(app.frame.notice, "A new window could not be opened. No such program.");
  // A document has to be open, or open_path would use this window and never try a new one. The
  // folder is static so that it outlives the lambda that returns a path in it.
  app.document = loaded([] {
    static TempDir dir;
    write_pdf(dir / "x.pdf", 1);
    return dir / "x.pdf";
  }());
  // The path "/" has no file name, so the notice begins with the blank that would follow the name.
  pdf::state::open_path(app, window, "/");
  EXPECT_EQ(app.frame.notice, " could not be opened in a new window. No such program.");
}

TEST(StartupUnsavedChanges, asks_only_for_a_changed_document_and_goes_ahead_only_when_safe) {
  TempDir dir;
  write_pdf(dir / "lease.pdf", 1);
  // Here pressed is the index of the button: 0 for Save, 1 for Don't save, 2 for Cancel. The field
  // saved tells whether the save function was called, not whether it succeeded, so it is true for
  // the failed save too.
  struct Case {
    const char* name;
    bool open = true;
    bool changed = true;
    std::optional<std::size_t> pressed;
    SaveOutcome save = SaveOutcome::saved;
    UnsavedChoice choice;
    bool asked = true;
    bool saved = false;
  };
  const Case cases[] = {
      {"nothing open", false, false, std::nullopt, SaveOutcome::saved, UnsavedChoice::go_ahead,
       false},
      {"unchanged", true, false, std::nullopt, SaveOutcome::saved, UnsavedChoice::go_ahead, false},
      {"Save, and it was written", true, true, 0, SaveOutcome::saved, UnsavedChoice::go_ahead, true,
       true},
      {"Save, and it failed", true, true, 0, SaveOutcome::not_saved, UnsavedChoice::stay, true,
       true},
      {"Save, an upload under way", true, true, 0, SaveOutcome::uploading, UnsavedChoice::saving,
       true, true},
      {"Don't save", true, true, 1, SaveOutcome::saved, UnsavedChoice::go_ahead},
      {"Cancel", true, true, 2, SaveOutcome::saved, UnsavedChoice::stay},
      {"no box could be shown", true, true, std::nullopt, SaveOutcome::saved,
       UnsavedChoice::unanswered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdf::state::App app;
    if (c.open) app.document = loaded(dir / "lease.pdf");
    // Moving the key counter on is enough to make the document count as changed. The row with
    // nothing open has changed set to false, as there is no document to touch.
    if (c.changed) app.document->next_page_key += 1;
    platform::testing::ScriptedDialogs dialogs;
    // With nothing queued the dialog gives no answer, which must come out as unanswered and not as
    // leave to drop the changes.
    if (c.pressed) dialogs.queue(DialogAnswer::pressed(*c.pressed));
    int saves = 0;
    auto save = [&](pdf::state::App&) {
      ++saves;
      return c.save;
    };
    // Only a finished save or Don't save lets a changed document go. An upload still under way
    // gives saving, so the caller can tell it from a refusal.
    EXPECT_EQ(pdf::state::confirm_unsaved_changes(app, dialogs, save), c.choice);
    EXPECT_EQ(saves, c.saved ? 1 : 0);
    ASSERT_EQ(dialogs.asked().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      const auto& request = std::get<platform::MessageRequest>(dialogs.asked()[0].request);
      EXPECT_EQ(request.level, platform::MessageLevel::info);
      EXPECT_EQ(request.title, "Corvel PDF");
      EXPECT_EQ(request.text, "Save the changes to lease.pdf?");
      EXPECT_EQ(request.buttons, (std::vector<std::string>{"Save", "Don't save", "Cancel"}));
    }
  }
}

}  // namespace
