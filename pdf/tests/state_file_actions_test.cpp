/*
 * Covers what happens to files around a document: making names fit for one folder, clearing old
 * temporary files, e-mailing, saving to a matter's files and opening a chosen file. Actions that
 * produce or read a file work in two steps: the action starts the work, and a later take_ call
 * brings the result into the App, so tests make both calls before looking. The mail program, the
 * dialogs and the matters request are replaced by fakes that record or count what was asked.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "pdf/state/open.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/folders.hpp"
#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::state {
namespace {

namespace fs = std::filesystem;
using platform::tests::read_bytes;
using platform::tests::ScopedEnv;
using platform::tests::TempDir;

// The name is cut to its last path component, so "a/b/c.pdf" gives "c.pdf". If that part is empty,
// "." or "..", or holds a control character such as a tab or line break, the fixed name is used
// instead.
TEST(FileActions, OneFileNameNeverLeavesTheFolder) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Brief.pdf", "Brief.pdf"}, {"../x.pdf", "x.pdf"},  {"a/b/c.pdf", "c.pdf"},
      {"", "Document.pdf"},       {".", "Document.pdf"},  {"..", "Document.pdf"},
      {"a/..", "Document.pdf"},   {"x/", "Document.pdf"}, {"Bad\nname.pdf", "Document.pdf"},
      {"Tab\t.pdf", "Document.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(one_file_name(c.name), c.expected) << c.name;
}

// Every trailing ".pdf" is dropped before ".docx" is added, so "Lease.pdf.pdf" gives "Lease.docx".
// The match is case-sensitive, so "Lease.PDF" keeps its ending, and an empty name gives just the
// extension.
TEST(FileActions, WordFileNames) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {{"Lease.pdf", "Lease.docx"},
                        {"Lease.pdf.pdf", "Lease.docx"},
                        {"Lease.PDF", "Lease.PDF.docx"},
                        {"", ".docx"},
                        {"Notes", "Notes.docx"}};
  for (const Case& c : cases) EXPECT_EQ(word_file_name(c.name), c.expected) << c.name;
}

TEST(FileActions, StaleTemporaryFilesGoAfterADay) {
  TempDir dir;
  // One reading of the clock serves all cases. The ages lie an hour either side of a day, so the
  // test's own running time cannot tip them over.
  const auto now = fs::file_time_type::clock::now();
  struct Case {
    const char* name;
    std::chrono::hours age;
    bool folder;
    bool kept;
  };
  // A time in the future gives a negative age and counts as fresh. Folders are kept however old
  // they are.
  const Case cases[] = {{"23h.pdf", std::chrono::hours(23), false, true},
                        {"25h.pdf", std::chrono::hours(25), false, false},
                        {"future.pdf", std::chrono::hours(-5), false, true},
                        {"old-folder", std::chrono::hours(48), true, true}};
  for (const Case& c : cases) {
    if (c.folder) {
      fs::create_directory(dir / c.name);
    } else {
      platform::tests::write_text(dir / c.name, "x");
    }
    // Set last, because creating or writing the entry stamps it with the present time.
    fs::last_write_time(dir / c.name, now - c.age);
  }
  remove_stale_temp_files(dir.path());
  // A folder that does not exist must be passed over quietly; an exception here would fail the
  // test.
  remove_stale_temp_files(dir / "missing");
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), c.kept) << c.name;
}

// A document with an unsaved edit, a fake mail program and a temporary folder of the test's own.
struct EmailIt : ::testing::Test {
  void SetUp() override {
    app.document = std::move(load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1)), std::nullopt, "Brief"))
                       .value();
    // The snapshot is pushed before the label changes, so the document counts as modified and a
    // test can see that e-mailing leaves it so.
    push_undo(*app.document);
    app.document->edits.redaction_label = "Changed";
    app.desktop.spawner = &spawner;
    // The lambda reads mail_installed through this at each call, so a test can switch the mail
    // program off after SetUp has run.
    app.desktop.find_app = [this](const shell::DesktopApp& wanted) -> std::optional<fs::path> {
      if (wanted.program != "corvel-mailweb" || !mail_installed) return std::nullopt;
      return fs::path("/opt/corvel/corvel-mailweb");
    };
  }
  fs::path send_folder() const { return *platform::private_temp_dir("Corvel PDF to send"); }

  // The order of these members matters: env reads the path of runtime, so runtime must be built
  // first and destroyed last. App holds a pointer to spawner and is therefore declared after it.
  TempDir runtime;
  ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().native()};
  platform::testing::FakeSpawner spawner;
  bool mail_installed = true;
  App app;
};

TEST_F(EmailIt, HandsThePdfAsItStandsToTheMailProgram) {
  email_it(app);
  take_handed_saves(app, true);
  const fs::path sent = send_folder() / "Brief.pdf";
  ASSERT_EQ(spawner.spawned().size(), 1u);
  EXPECT_EQ(spawner.spawned()[0],
            (std::vector<std::string>{"/opt/corvel/corvel-mailweb", sent.native()}));
  // Only the owner may enter the folder, since the PDF lies there unprotected until the mail
  // program has taken it.
  EXPECT_EQ(platform::tests::mode_of(send_folder()), 0700u);
  EXPECT_GT(read_bytes(sent).size(), 0u);
  EXPECT_EQ(app.ribbon.status_text, "A new email with Brief.pdf is opening in Corvel Mail.");
  EXPECT_FALSE(app.frame.notice);
  EXPECT_TRUE(is_modified(*app.document)) << "e-mailing is not saving";
}

TEST_F(EmailIt, ANameWithFoldersStaysInsideTheFolder) {
  // The extension is added before the name is cut to one component. "../x" becomes "../x.pdf" and
  // then "x.pdf", while ".." becomes "...pdf", which no longer means the parent folder.
  app.document->name = "../x";
  email_it(app);
  take_handed_saves(app, true);
  EXPECT_TRUE(fs::exists(send_folder() / "x.pdf"));
  EXPECT_FALSE(fs::exists(send_folder().parent_path() / "x.pdf"));
  app.document->name = "..";
  email_it(app);
  take_handed_saves(app, true);
  EXPECT_TRUE(fs::exists(send_folder() / "...pdf"))
      << "\"..\" with its extension added is a plain name";
}

TEST_F(EmailIt, WithoutTheMailProgramNothingIsWritten) {
  mail_installed = false;
  email_it(app);
  take_handed_saves(app, true);
  EXPECT_EQ(app.frame.notice,
            "Corvel Mail is not on this computer. Install it from the Corvel Launcher, or use "
            "Save a copy and attach it in your email.");
  // The path is built from runtime, not with send_folder(), so the check does not itself call the
  // function that hands out the folder.
  EXPECT_FALSE(fs::exists(runtime / "Corvel PDF to send"));
  EXPECT_TRUE(spawner.spawned().empty());
}

TEST_F(EmailIt, AMailProgramThatDoesNotStartIsSaid) {
  spawner.fail_with("No such file.");
  email_it(app);
  take_handed_saves(app, true);
  EXPECT_EQ(app.frame.notice, "Corvel Mail did not open. No such file.");
  // The status text announces a mail that is opening, so it must stay empty when the start fails;
  // the notice carries the spawner's reason instead.
  EXPECT_TRUE(app.ribbon.status_text.empty());
}

TEST(FileActions, SaveToFilesAsksToSignInFirst) {
  App app;
  app.document = std::move(load_document(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1)), std::nullopt, "Brief"))
                     .value();
  save_to_files(app);
  take_handed_saves(app, true);
  EXPECT_EQ(app.frame.notice, "Sign in to Corvel on Home to save to a matter's files.");
  EXPECT_FALSE(app.dialogs.save_to);

  app.frame.notice.reset();
  app.account.user = cloud::SignedInUser{"ann@a.com", "Ann", {"a", "r", "ann@a.com", "Ann"}};
  int asked = 0;
  // Counts the requests for matters and sends no answer, so the window opens with nothing listed
  // and no server is needed.
  app.save_to_calls.matters = [&](base::Sender<SaveToReply>, cloud::Session) { ++asked; };
  save_to_files(app);
  take_handed_saves(app, true);
  ASSERT_TRUE(app.dialogs.save_to);
  EXPECT_EQ(app.dialogs.save_to->file_name, "Brief.pdf");
  EXPECT_GT(app.dialogs.save_to->bytes->size(), 0u);
  // Leaves a trace in the open window. If the second press reused that window, the search text
  // would survive and the request count would stay at one.
  app.dialogs.save_to->search = "old";
  save_to_files(app);
  take_handed_saves(app, true);
  EXPECT_EQ(asked, 2) << "pressed again, the window starts over";
  EXPECT_TRUE(app.dialogs.save_to->search.empty());
}

TEST(FileActions, OpenAsksForAnyOpenableKindAndOpensTheChoice) {
  home_testing::ConfigFolder config;
  const fs::path chosen = config.dir / "Chosen.pdf";
  // The call returns an error if there is one, so false means the file was written.
  ASSERT_FALSE(platform::write_file_atomically(
      chosen, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1))));
  platform::testing::ScriptedDialogs dialogs;
  dialogs.queue(platform::testing::DialogAnswer::path(chosen));
  App app;
  app.desktop.dialogs = &dialogs;
  open_chosen_file(app);
  ASSERT_EQ(dialogs.asked().size(), 1u);
  const auto& request = std::get<platform::OpenFileRequest>(dialogs.asked()[0].request);
  ASSERT_EQ(request.filters.size(), 2u);
  // The first filter gathers every openable kind, so this number has to change whenever a kind is
  // added or dropped.
  EXPECT_EQ(request.filters[0].extensions.size(), 24u);
  EXPECT_EQ(request.filters[1], (platform::FileFilter{"PDF document", {"pdf"}}));
  take_opened_file(app, true);
  ASSERT_TRUE(app.document);
  EXPECT_EQ(app.document->path, chosen);
}

}  // namespace
}  // namespace pdf::state
