// The Word document the server made: saved where the user chooses, or opened in Word.

#include <gtest/gtest.h>

#include "pdf/frame/word_results.hpp"
#include "pdf/state/load.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/folders.hpp"
#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::frame {
namespace {

namespace fs = std::filesystem;
using platform::testing::DialogAnswer;
using platform::tests::read_bytes;
using platform::tests::ScopedEnv;
using platform::tests::TempDir;

// Four bytes are enough, because the tests only compare what was written with what was passed in;
// nothing here reads them as a document.
const base::Bytes kDocx{'P', 'K', 3, 4};

struct WordResults : ::testing::Test {
  void SetUp() override {
    // The path and the name are given separately. The path's folder is what the save dialog later
    // starts in, and the name is what a result without a name of its own is called after.
    app.document = std::move(state::load_document(
                                 pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1)),
                                 disk.path() / "Lease.pdf", "Lease.PDF"))
                       .value();
    app.desktop.spawner = &spawner;
    app.desktop.dialogs = &dialogs;
    // The lambda reads word_installed at each call, so a test can switch Word off or on after
    // SetUp. A request for another program gets nothing either way.
    app.desktop.find_app = [this](const shell::DesktopApp& wanted) -> std::optional<fs::path> {
      if (wanted.program != "corvel-word" || !word_installed) return std::nullopt;
      return fs::path("/opt/corvel/corvel-word");
    };
  }
  // Asks for the folder by the same name as the code under test, so both see one folder. The
  // result is dereferenced unchecked, so the folder must be obtainable.
  fs::path word_folder() const { return *platform::private_temp_dir("Corvel PDF to Word"); }
  // Looks at the latest dialog only. At least one must have been asked before, and std::get throws
  // if it was not a save dialog.
  std::string proposed() const {
    return std::get<platform::SaveFileRequest>(dialogs.asked().back().request).file_name;
  }

  // The order of the members matters: env reads runtime.path() when it is built, and app is
  // destroyed first, while the spawner and dialogs it points to still exist.
  TempDir runtime;
  TempDir disk;
  ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().native()};
  platform::testing::FakeSpawner spawner;
  platform::testing::ScriptedDialogs dialogs;
  bool word_installed = true;
  state::App app;
};

TEST(WordResultName, OnlyAPlainWordDocumentName) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // Only the part after the last slash or backslash counts, so "../../x" becomes "x". Blanks and
  // control characters are cut at the end but not at the start, and .docx is added unless the name
  // has it in either case. When nothing is left, as with "dir/", the name is "Document.docx".
  const Case cases[] = {{"report.docx", "report.docx"},
                        {"Report.DOCX", "Report.DOCX"},
                        {"../../x", "x.docx"},
                        {"/etc/x", "x.docx"},
                        {"evil.desktop", "evil.desktop.docx"},
                        {" x.docx ", " x.docx"},
                        {"a\\b.docx", "b.docx"},
                        {"dir/", "Document.docx"},
                        {"   ", "Document.docx"},
                        {"x.docx\t\n", "x.docx"}};
  for (const Case& c : cases) EXPECT_EQ(word_result_name(c.name), c.expected) << c.name;
}

TEST_F(WordResults, SaveProposesANameAndOpensTheSavedFile) {
  struct Case {
    const char* server_name;
    const char* document_name;
    const char* proposed;
  };
  // A server name wins over the document's name. Without one, a lower-case .pdf is taken off,
  // repeatedly for "a.pdf.pdf", while "Lease.PDF" keeps its ending and becomes "Lease.PDF.docx".
  const Case cases[] = {{"report.docx", "Lease.pdf", "report.docx"},
                        {"", "Lease.pdf", "Lease.docx"},
                        {"", "Lease.PDF", "Lease.PDF.docx"},
                        {"", "a.pdf.pdf", "a.docx"},
                        {"../x.desktop", "Lease.pdf", "x.desktop.docx"}};
  for (const Case& c : cases) {
    app.document->name = c.document_name;
    // The answer has to be queued before the call, because save_word_result asks the dialog while
    // it runs.
    dialogs.queue(DialogAnswer::cancelled());
    save_word_result(app, kDocx, c.server_name);
    EXPECT_EQ(proposed(), c.proposed) << c.document_name;
  }
  const auto& request = std::get<platform::SaveFileRequest>(dialogs.asked().back().request);
  EXPECT_EQ(request.folder, disk.path());
  EXPECT_EQ(request.filters, (std::vector<platform::FileFilter>{{"Word document", {"docx"}}}));
  EXPECT_FALSE(app.frame.notice) << "a cancelled dialog is silent";
  EXPECT_TRUE(app.ribbon.status_text.empty());
  EXPECT_TRUE(spawner.spawned().empty());

  // From here the dialog gives a path, so the call goes on to write the file, set the status line
  // and open the file.
  const fs::path chosen = disk.path() / "Lease.docx";
  dialogs.queue(DialogAnswer::path(chosen));
  save_word_result(app, kDocx, "");
  EXPECT_EQ(read_bytes(chosen), kDocx);
  EXPECT_EQ(app.ribbon.status_text, "Saved Lease.docx");
  // A count of one also shows that the cancelled rounds above started nothing.
  ASSERT_EQ(spawner.spawned().size(), 1u);
  // Word counts as installed here, yet the saved copy goes to xdg-open; only open_word_result
  // looks for Word itself.
  EXPECT_EQ(spawner.spawned()[0], (std::vector<std::string>{"xdg-open", chosen.native()}));
}

TEST_F(WordResults, SaveWithoutADocumentProposesNothing) {
  // With no document there is neither a name nor a folder to propose, and the dialog gets an empty
  // name instead of "Document.docx".
  app.document.reset();
  dialogs.queue(DialogAnswer::cancelled());
  save_word_result(app, kDocx, "");
  const auto& request = std::get<platform::SaveFileRequest>(dialogs.asked().back().request);
  EXPECT_EQ(request.file_name, "");
  EXPECT_EQ(request.folder, std::nullopt);
}

TEST_F(WordResults, SaveFailureSaysNotSaved) {
  // The folder "missing" was never made, so the write fails after the dialog has been answered.
  // Only the start of the notice is checked, since the rest depends on the error.
  dialogs.queue(DialogAnswer::path(disk.path() / "missing" / "Lease.docx"));
  save_word_result(app, kDocx, "");
  ASSERT_TRUE(app.frame.notice);
  EXPECT_TRUE(app.frame.notice->starts_with("Not saved. ")) << *app.frame.notice;
  EXPECT_TRUE(app.ribbon.status_text.empty());
}

TEST_F(WordResults, OpenNamesTheFileAndHandsItToWord) {
  struct Case {
    const char* server_name;
    const char* document_name;
    const char* written;
  };
  // Unlike the save dialog, opening takes .PDF off in capitals too, so "Lease.PDF" gives
  // "Lease.docx". A blank server name counts as none, and the document's name is used.
  const Case cases[] = {{"", "Lease.PDF", "Lease.docx"},
                        {"", " .pdf ", "Document.docx"},
                        {"  ", "Brief.pdf", "Brief.docx"},
                        {" x.docx ", "Brief.pdf", " x.docx"},
                        {"../../x", "Brief.pdf", "x.docx"},
                        {"/etc/x", "Brief.pdf", "x.docx"},
                        {"evil.desktop", "Brief.pdf", "evil.desktop.docx"}};
  for (const Case& c : cases) {
    app.document->name = c.document_name;
    open_word_result(app, kDocx, c.server_name);
    const fs::path written = word_folder() / c.written;
    EXPECT_EQ(read_bytes(written), kDocx) << c.written;
    EXPECT_EQ(spawner.spawned().back(),
              (std::vector<std::string>{"/opt/corvel/corvel-word", written.native()}));
    EXPECT_EQ(app.ribbon.status_text,
              std::string(c.written) + " is opening in Word. Use Save as there to keep it.");
  }
  // Mode 0700 lets only the owner list or enter the folder.
  EXPECT_EQ(platform::tests::mode_of(word_folder()), 0700u);
  EXPECT_FALSE(fs::exists(runtime.path() / "x.docx"));
  EXPECT_FALSE(fs::exists(runtime.path() / "x"));
  EXPECT_FALSE(app.frame.notice);
}

TEST_F(WordResults, ADocumentNameFromTheServerStaysInsideTheWordFolder) {
  // The open document's name came from the workspace's list; the result has no name of its own.
  const fs::path above = word_folder().parent_path();
  // This file has the name that "../contract.pdf" would reach if the dots were followed, so a
  // write outside the Word folder would change its text.
  platform::tests::write_text(above / "contract.docx", "kept");
  struct Case {
    std::string document_name;
    const char* written;
  };
  // The strings holding a zero byte need their length spelled out, or they would end there:
  // "con\0tract.pdf" is 13 characters. Control characters are dropped, which joins it to
  // "contract" and leaves nothing of the last case.
  const Case cases[] = {{"../contract.pdf", "contract.docx"},
                        {"../../contract.pdf", "contract.docx"},
                        {"/tmp/contract.pdf", "contract.docx"},
                        {std::string("con\0tract.pdf", 13), "contract.docx"},
                        {"..\\..", "Document.docx"},
                        {"../..", "Document.docx"},
                        {"dir/", "Document.docx"},
                        {std::string("\0\x01.pdf", 6), "Document.docx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    app.document->name = c.document_name;
    open_word_result(app, kDocx, "");
    const fs::path written = word_folder() / c.written;
    EXPECT_EQ(read_bytes(written), kDocx);
    EXPECT_EQ(spawner.spawned().back().back(), written.native());
    // Several cases write the same name, so removing the file makes each case prove its own write.
    // The check for an empty folder at the end relies on it too.
    fs::remove(written);
  }
  EXPECT_EQ(platform::tests::read_text(above / "contract.docx"), "kept");
  EXPECT_TRUE(fs::is_empty(word_folder()));
}

TEST_F(WordResults, WithoutWordTheDefaultProgramOpensIt) {
  word_installed = false;
  // The old notice is planted to show that a successful opening clears it.
  app.frame.notice = "An earlier failure";
  open_word_result(app, kDocx, "report.docx");
  const fs::path written = word_folder() / "report.docx";
  ASSERT_EQ(spawner.spawned().size(), 1u);
  EXPECT_EQ(spawner.spawned()[0], (std::vector<std::string>{"xdg-open", written.native()}));
  EXPECT_FALSE(app.frame.notice);

  // The failure stays in force for both calls below, so the default program and Word itself are
  // seen to give the same notice.
  spawner.fail_with("No such program");
  open_word_result(app, kDocx, "report.docx");
  EXPECT_EQ(app.frame.notice, "Word did not open. No such program");
  word_installed = true;
  open_word_result(app, kDocx, "report.docx");
  EXPECT_EQ(app.frame.notice, "Word did not open. No such program");
}

TEST_F(WordResults, OpenRemovesStaleFilesFirstAndReportsWriteFailures) {
  const fs::path old = word_folder() / "old.docx";
  const fs::path recent = word_folder() / "recent.docx";
  platform::tests::write_text(old, "x");
  platform::tests::write_text(recent, "x");
  fs::create_directory(word_folder() / "kept");
  const auto now = fs::file_time_type::clock::now();
  // The two ages lie on either side of one day: the file of 25 hours goes, the one of 23 hours
  // stays. The folder is older than both and still stays.
  fs::last_write_time(old, now - std::chrono::hours(25));
  fs::last_write_time(recent, now - std::chrono::hours(23));
  fs::last_write_time(word_folder() / "kept", now - std::chrono::hours(48));
  open_word_result(app, kDocx, "new.docx");
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(word_folder() / "kept"));

  // A folder in the way of the file: the write fails for every user, root too.
  fs::create_directories(word_folder() / "blocked.docx" / "inside");
  // The opening above set the status line, so it is emptied here to show that a failed write puts
  // nothing there.
  app.ribbon.status_text.clear();
  open_word_result(app, kDocx, "blocked.docx");
  ASSERT_TRUE(app.frame.notice);
  EXPECT_TRUE(app.frame.notice->starts_with("Could not make the Word document. "))
      << *app.frame.notice;
  EXPECT_TRUE(app.ribbon.status_text.empty());
  EXPECT_TRUE(fs::exists(word_folder() / "blocked.docx" / "inside"));
}

}  // namespace
}  // namespace pdf::frame
