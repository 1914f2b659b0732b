#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>

#include <qpdf/QPDF.hh>

#include "base/stop.hpp"
#include "pdf/shell/hand_off.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/state/save_file.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "pdf/tests/save_test_support.hpp"
#include "pdfedit/save/read_back.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::state {
namespace {

namespace fs = std::filesystem;
using platform::testing::DialogAnswer;
using platform::tests::read_bytes;

// A two-page PDF on disk, open with one text box typed on its first page and not yet saved.
struct Saving : ::testing::Test {
  void SetUp() override {
    original = pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2));
    file = config.dir / "Brief.pdf";
    ASSERT_FALSE(platform::write_file_atomically(file, original));
    app.desktop.dialogs = &dialogs;
    app.document = std::move(load_document(original, file, "Brief.pdf")).value();
    push_undo(*app.document);
    add_mark(*app.document, 1, 72, 700, text_box("Clause fourteen"));
  }

  static pdfedit::MarkKind text_box(const char* words) {
    return pdfedit::TextBox{
        {pdfedit::TextRun{words, false, false, false, {}, {}}}, 12, pdfedit::Helvetica{}};
  }

  // The files of a folder other than the ones the test made.
  static std::size_t files_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
  }

  home_testing::ConfigFolder config;
  platform::testing::ScriptedDialogs dialogs;
  base::Bytes original;
  fs::path file;
  App app;
};

TEST_F(Saving, InPlaceWritesAWholePdfWithTheEditsAndRecordsIt) {
  app.home.recents.emplace();
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_TRUE(dialogs.asked().empty());
  const base::Bytes written = read_bytes(file);
  EXPECT_EQ(pdfedit::testing::qpdf_check(written).exit_code, 0);
  EXPECT_NE(pdfedit::testing::pdftotext(written, 1, 1).find("Clause fourteen"), std::string::npos);
  const auto mutool = pdfedit::testing::run_tool_on(written, {"mutool", "info", "{}"});
  EXPECT_EQ(mutool.exit_code, 0) << mutool.output;
  EXPECT_EQ(app.ribbon.status_text, "Saved");
  ASSERT_TRUE(app.document);
  EXPECT_FALSE(is_modified(*app.document));
  EXPECT_TRUE(app.document->undo.empty());
  EXPECT_FALSE(app.home.recents);
  const auto recents = shell::load_recents();
  ASSERT_FALSE(recents.empty());
  EXPECT_EQ(recents.front().path, file);
  EXPECT_EQ(files_in(config.dir.path()), 2u) << "Brief.pdf and recent.json, no temporary file";
}

TEST_F(Saving, APageUsedTwiceTellsThatItsFormFieldsStayOnTheFirstUse) {
  std::vector<pdfedit::testing::TestPage> pages = pdfedit::testing::numbered_pages(1);
  ASSERT_GE(pages.size(), 1u);
  pages[0].annotations = {{.subtype = "Widget"}, {.subtype = "Text", .contents = "Note"}};
  const base::Bytes with_field = pdfedit::testing::build_pdf(pages);
  ASSERT_FALSE(platform::write_file_atomically(file, with_field));
  app.document = std::move(load_document(with_field, file, "Brief.pdf")).value();
  Document& document = *app.document;
  // The page used again with its marks, as Manage pages' Duplicate makes it.
  const std::uint64_t first_key = document.pages.front().page_key;
  const std::uint64_t copy_key = document.next_page_key++;
  document.pages.push_back({pdfedit::FilePage{0}, copy_key, 0});
  const std::size_t marks = document.marks.size();
  for (std::size_t i = 0; i < marks; ++i) {
    if (document.marks[i].page != first_key) continue;
    pdfedit::Mark copy = document.marks[i];
    take_as_copy(copy, ++document.last_mark_id);
    copy.page = copy_key;
    document.marks.push_back(std::move(copy));
  }
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_EQ(app.frame.notice,
            "Saved. Form fields stay on the first copy of a page: its other copies were saved "
            "without them, since a field can be on one page only.");
  const std::string listed = pdfedit::testing::read_with(
      read_bytes(file), {"/usr/bin/python3", "-c",
                         "import sys, pypdf\n"
                         "for page in pypdf.PdfReader(sys.argv[1]).pages:\n"
                         "  print(sorted(a.get_object()['/Subtype'] for a in page['/Annots']))\n",
                         "{}"});
  EXPECT_EQ(listed, "['/Text', '/Widget']\n['/Text']\n");

  // Saved again, the file's pages are each used once: nothing to tell.
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_FALSE(app.frame.notice);
}

// A script quoting a word that the save redacts goes, and the notice says so after "Saved.".
TEST_F(Saving, ARedactingSaveTellsWhatItRemovedBesideThePages) {
  std::vector<pdfedit::testing::TestPage> pages = pdfedit::testing::numbered_pages(2);
  ASSERT_GE(pages.size(), 2u);
  pages[1].text = "Zanzibarq";
  auto pdf = pdfedit::testing::parse_test_pdf(pdfedit::testing::build_pdf(pages));
  ASSERT_TRUE(pdf);
  pdf->getRoot().replaceKey(
      "/OpenAction", QPDFObjectHandle::parse("<< /S /JavaScript /JS (app.alert('Zanzibarq');) >>"));
  const base::Bytes scripted = pdfedit::testing::write_test_pdf(*pdf);
  ASSERT_FALSE(platform::write_file_atomically(file, scripted));
  app.document = std::move(load_document(scripted, file, "Brief.pdf")).value();
  push_undo(*app.document);
  ASSERT_TRUE(add_mark(*app.document, 2, 0, 0, pdfedit::Redact{612, 792}));
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_EQ(app.frame.notice, "Saved. A script that held redacted words was removed.");

  // Nothing left to redact: the next save has nothing to tell.
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_FALSE(app.frame.notice);
}

// A page whose object the file lost is saved blank, and the notice names it; after what a
// redaction took out when the same save redacts.
TEST_F(Saving, APageTheFileLostIsSavedBlankAndTheNoticeNamesIt) {
  auto pdf = pdfedit::testing::parse_test_pdf(
      read_bytes(pdfedit::testing::corpus_file("pdflatex-4-pages_pdflatex-4-pages.pdf")));
  ASSERT_TRUE(pdf);
  pdf->replaceObject(pdf->getAllPages()[1].getObjGen(), QPDFObjectHandle::newNull());
  pdf->getRoot().replaceKey(
      "/OpenAction",
      QPDFObjectHandle::parse("<< /S /JavaScript /JS (app.alert('Huardest gefburn? Kjift - not at "
                              "all! A blind text like this gives you information');) >>"));
  const base::Bytes damaged = pdfedit::testing::write_test_pdf(*pdf);
  ASSERT_FALSE(platform::write_file_atomically(file, damaged));
  app.document = std::move(load_document(damaged, file, "Brief.pdf")).value();
  ASSERT_EQ(app.document->pages.size(), 4u);
  push_undo(*app.document);
  add_mark(*app.document, 3, 72, 700, text_box("Clause fourteen"));
  constexpr const char* kSavedBlank =
      " Page 2 of this PDF was damaged beyond reading, so it was saved as a blank page.";
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_EQ(app.frame.notice, std::string("Saved.") + kSavedBlank);
  const base::Bytes written = read_bytes(file);
  EXPECT_EQ(pdfedit::testing::qpdf_check(written).exit_code, 0);
  EXPECT_EQ(pdfedit::testing::pdfinfo_field(pdfedit::testing::pdfinfo(written).output, "Pages"),
            "4");

  // Every page that reads redacted in the damaged original: the script quotes a line of them.
  ASSERT_FALSE(platform::write_file_atomically(file, damaged));
  app.document = std::move(load_document(damaged, file, "Brief.pdf")).value();
  push_undo(*app.document);
  for (const std::uint64_t page : {1, 3, 4})
    ASSERT_TRUE(add_mark(*app.document, page, 0, 0, pdfedit::Redact{596, 842}));
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
  EXPECT_EQ(app.frame.notice,
            std::string("Saved. A script that held redacted words was removed.") + kSavedBlank);
}

TEST_F(Saving, ACopyGoesWhereTheDialogSaysAndTheOriginalStays) {
  const fs::path other = config.dir / "elsewhere";
  fs::create_directories(other);
  app.document->name = "Brief";
  dialogs.queue(DialogAnswer::path(other / "Copy.pdf"));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::saved);
  ASSERT_EQ(dialogs.asked().size(), 1u);
  const auto& asked = std::get<platform::SaveFileRequest>(dialogs.asked()[0].request);
  EXPECT_EQ(asked.file_name, "Brief.pdf");
  EXPECT_EQ(asked.folder, config.dir.path());
  EXPECT_EQ(asked.filters, (std::vector<platform::FileFilter>{{"PDF document", {"pdf"}}}));
  EXPECT_EQ(read_bytes(file), original);
  EXPECT_EQ(app.document->path, other / "Copy.pdf");
  EXPECT_EQ(app.document->name, "Copy.pdf");
  EXPECT_NE(pdfedit::testing::pdftotext(read_bytes(other / "Copy.pdf")).find("Clause fourteen"),
            std::string::npos);

  // Cancelled: nothing changes.
  add_mark(*app.document, 1, 72, 600, text_box("more"));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::not_saved);
  EXPECT_TRUE(is_modified(*app.document));
  EXPECT_FALSE(app.frame.notice);
}

TEST_F(Saving, AWorkspaceCopyBecomesTheLocalFile) {
  app.document->path.reset();
  app.document->workspace_id = "w1";
  dialogs.queue(DialogAnswer::path(config.dir / "Local.pdf"));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::saved);
  EXPECT_FALSE(app.document->workspace_id);
  EXPECT_EQ(app.document->path, config.dir / "Local.pdf");
  EXPECT_FALSE(app.jobs.upload_rx);
}

TEST_F(Saving, AFailedWriteKeepsTheFileTheWorkAndTheUndo) {
  // The size limit makes the write fail even for root. It is set in a program started afresh
  // for this test alone, so that no other thread, of this test or of the tests before it in the
  // same program, ever meets it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int code = platform::tests::threads_running() == 1 ? 0 : 32;
        {
          platform::tests::ScopedFileSizeLimit limit(original.size() / 2);
          if (save_testing::save_to_the_end(app, false) != SaveOutcome::not_saved) code |= 1;
        }
        if (!app.frame.notice || app.frame.notice->rfind("Not saved. ", 0) != 0) code |= 2;
        if (!is_modified(*app.document) || app.document->undo.size() != 1) code |= 4;
        if (read_bytes(file) != original) code |= 8;
        if (files_in(config.dir.path()) != 1) code |= 16;
        ::_exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// A redaction writes a draft of the edited document beside the file first, which goes too.
TEST_F(Saving, AStopMidwayLeavesTheFileAsItWasAndNoTemporaryFile) {
  const Document& document = *app.document;
  const auto save_over = [&](const fs::path& target, std::function<bool()> stop) {
    const base::StopScope scope(std::move(stop));
    return save_into_file(target, document.bytes, document.pages, document.marks, document.edits);
  };
  for (const bool redacting : {false, true}) {
    SCOPED_TRACE(redacting ? "redacting" : "a text box");
    if (redacting) ASSERT_TRUE(add_mark(*app.document, 1, 60, 680, pdfedit::Redact{200, 40}));
    long questions = 0;
    ASSERT_TRUE(save_over(config.dir / "Counted.pdf", [&] { return ++questions < 0; }));
    const std::size_t files = files_in(config.dir.path());
    EXPECT_EQ(files, 2u);
    for (const long after : {0L, questions / 3, questions * 2 / 3, questions - 1}) {
      SCOPED_TRACE(after);
      long asked = 0;
      auto saved = save_over(file, [&] { return ++asked > after; });
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error(), base::kStopped);
      EXPECT_EQ(read_bytes(file), original);
      EXPECT_EQ(files_in(config.dir.path()), files);
    }
  }
}

TEST_F(Saving, AReadOnlyFolderKeepsTheFile) {
  const bool refused = platform::tests::as_ordinary_user(config.dir.path(), [&] {
    fs::permissions(config.dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const bool not_saved = save_testing::save_to_the_end(app, false) == SaveOutcome::not_saved;
    fs::permissions(config.dir.path(), fs::perms::owner_all);
    const std::string said = "Not saved. The folder " + config.dir.path().filename().string() +
                             " cannot be written to. Use Save a copy to keep your changes in "
                             "another folder.";
    return not_saved && app.frame.notice == said && is_modified(*app.document);
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(read_bytes(file), original);
  EXPECT_EQ(files_in(config.dir.path()), 1u);
}

TEST_F(Saving, AReadOnlyFileIsRefusedByNameAndKept) {
  // The folder is writable: only the file's own mode stands in the way.
  const fs::path copy = config.dir / "Copy.pdf";
  const bool refused = platform::tests::as_ordinary_user(config.dir.path(), [&] {
    ::chmod(file.c_str(), 0444);
    if (save_document(app, false) != SaveOutcome::not_saved || !is_modified(*app.document) ||
        app.frame.notice !=
            "Not saved. Brief.pdf is read-only. Use Save a copy to keep your changes "
            "in another file.")
      return false;
    // Save a copy onto it is refused too; to another name it goes.
    dialogs.queue(DialogAnswer::path(file));
    if (save_document(app, true) != SaveOutcome::not_saved ||
        app.frame.notice != "Not saved. Brief.pdf is read-only. Choose another name.")
      return false;
    dialogs.queue(DialogAnswer::path(copy));
    return save_testing::save_to_the_end(app, true) == SaveOutcome::saved && !app.frame.notice;
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(read_bytes(file), original);
  EXPECT_EQ(platform::tests::mode_of(file), 0444u);
  EXPECT_NE(pdfedit::testing::pdftotext(read_bytes(copy)).find("Clause fourteen"),
            std::string::npos);
}

// Another user plants Report.pdf in a shared sticky folder as a link to a private file of ours:
// neither Save a copy onto it nor a later Save writes through it; our own link there is saved
// through.
TEST_F(Saving, ALinkAnotherUserPlantedInASharedFolderIsNotWrittenThrough) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  const fs::path secret = config.dir / "private.txt";
  platform::tests::write_text(secret, "our own words");
  ::chmod(secret.c_str(), 0600);
  ::chmod(config.dir.path().c_str(), 0711);  // the way to the shared folder, as to /tmp
  const fs::path shared = config.dir / "tmp";
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  const fs::path planted = shared / "Report.pdf";
  ASSERT_TRUE(platform::tests::on_thread_as(platform::tests::kOtherUser, [&] {
    return ::symlink(secret.c_str(), planted.c_str()) == 0;
  }));

  dialogs.queue(DialogAnswer::path(planted));
  EXPECT_EQ(save_document(app, true), SaveOutcome::not_saved);
  EXPECT_EQ(app.frame.notice,
            "Not saved. Report.pdf is a link another user made in a shared folder. Choose "
            "another name.");
  app.document->path = planted;  // as if it had been opened through the link
  EXPECT_EQ(save_document(app, false), SaveOutcome::not_saved);
  EXPECT_EQ(app.frame.notice,
            "Not saved. Report.pdf is a link another user made in a shared folder. Use Save a "
            "copy to keep your changes in another file.");
  EXPECT_EQ(platform::tests::read_text(secret), "our own words");
  EXPECT_TRUE(fs::is_symlink(planted));
  EXPECT_TRUE(is_modified(*app.document));

  const fs::path ours = shared / "Mine.pdf";
  fs::create_symlink(file, ours);
  dialogs.queue(DialogAnswer::path(ours));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::saved);
  EXPECT_TRUE(fs::is_symlink(ours));
  EXPECT_NE(pdfedit::testing::pdftotext(read_bytes(file)).find("Clause fourteen"),
            std::string::npos);
}

TEST_F(Saving, ANewFileGetsTheUsualModeAndAFileSavedOverKeepsItsOwn) {
  const mode_t before = ::umask(002);
  ::chmod(file.c_str(), 0640);
  const fs::path copy = config.dir / "Copy.pdf";
  dialogs.queue(DialogAnswer::path(copy));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::saved);
  add_mark(*app.document, 1, 72, 600, text_box("more"));
  dialogs.queue(DialogAnswer::path(file));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::saved);
  ::umask(before);
  EXPECT_EQ(platform::tests::mode_of(copy), 0664u) << "colleagues in the group may read it";
  EXPECT_EQ(platform::tests::mode_of(file), 0640u);
  EXPECT_EQ(platform::tests::mode_of(config.dir / "recent.json"), 0600u);
}

TEST_F(Saving, AKillMidSaveLeavesAWholeFile) {
  // The child saves over and over and tells down a pipe when each save's worker starts ('s')
  // and when the save has ended ('d', or 'x' when it was refused). Each round it is killed at
  // another of those moments, with saves behind it: the file must then be one whole PDF that
  // is no longer the original. A child that never ends a save holds the test until the hang
  // watch stops it.
  // The test forks, so it runs in a program started afresh for it alone: the child of a fork
  // taken while another thread holds an allocator lock waits for it for ever.
  const auto rounds = [&] {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      int told[2];
      ASSERT_EQ(::pipe(told), 0);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(told[0]);
        const auto tell = [fd = told[1]](char what) {
          while (::write(fd, &what, 1) < 0 && errno == EINTR) {
          }
        };
        app.jobs.save_worker_gate = [&] { tell('s'); };
        for (int i = 0;; ++i) {
          add_mark(*app.document, 1, 72, 500 - float(i % 50), text_box("again"));
          tell(save_testing::save_to_the_end(app, false) == SaveOutcome::saved ? 'd' : 'x');
        }
      }
      ::close(told[1]);
      // Round 0 is killed as a save ends, the others as the worker of a later save starts.
      const int ended_before_kill = round + 1;
      const std::string fault = [&]() -> std::string {
        for (int ended = 0;;) {
          char what = 0;
          const ssize_t got = ::read(told[0], &what, 1);
          if (got < 0 && errno == EINTR) continue;
          if (got != 1) return "the saving child ended by itself";
          if (what == 'x') return "a save was refused";
          if (what == 'd') ++ended;
          if (ended >= ended_before_kill && (round == 0 || what == 's')) return "";
        }
      }();
      ::kill(child, SIGKILL);
      ::close(told[0]);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_EQ(fault, "");
      const base::Bytes now = read_bytes(file);
      EXPECT_NE(now, original);
      EXPECT_EQ(pdfedit::testing::qpdf_check(now).exit_code, 0);
    }
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        rounds();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Saving, ATargetAnotherWindowShowsIsNotWritten) {
  WindowState window;
  window.links.windows_dir = config.dir / "windows";
  fs::create_directories(*window.links.windows_dir);
  app.desktop.window = &window;

  // Another window, with a listener of its own, shows the chosen target.
  const fs::path target = config.dir / "Shown.pdf";
  ASSERT_FALSE(platform::write_file_atomically(target, std::string_view("%PDF-1.4 theirs\n")));
  shell::WindowLinks other;
  other.windows_dir = window.links.windows_dir;
  other.registration = shell::start_window_listener(*other.windows_dir, {});
  ASSERT_TRUE(other.registration);
  shell::publish_shown_path(other, target, nullptr);

  dialogs.queue(DialogAnswer::path(target));
  EXPECT_EQ(save_testing::save_to_the_end(app, true), SaveOutcome::not_saved);
  EXPECT_EQ(app.frame.notice,
            "Not saved. Shown.pdf is open in another window. Close it there first, or choose "
            "another name.");
  EXPECT_EQ(platform::tests::read_text(target), "%PDF-1.4 theirs\n");
  EXPECT_TRUE(other.registration->focus_requested->load());
  EXPECT_TRUE(is_modified(*app.document));

  // Its own file is no other window's: Save in place still writes.
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::saved);
}

// A written file that other readers would not open is never saved: not over the file, not as a
// copy, not to the workspace. Each refusal leaves the disk, the edits and the undo as they were;
// once the file reads back, the same save goes through.
TEST_F(Saving, AFileThatDoesNotReadBackIsNotSavedAnywhere) {
  const fs::path copy = config.dir / "Copy.pdf";
  int uploads = 0;
  std::optional<base::Sender<cloud::UploadAnswer>> reply;
  app.workspace.start_upload = [&](base::Sender<cloud::UploadAnswer> tx, cloud::Session,
                                   std::string, base::Bytes) {
    ++uploads;
    reply.emplace(std::move(tx));
  };
  app.account.user =
      cloud::SignedInUser{"ann@example.com", "Ann", {"a", "r", "ann@example.com", "Ann"}};
  const struct {
    const char* what;
    std::function<void()> choose;  // what the save is aimed at, before each try
    SaveOutcome started;
    bool save_as;
  } cases[] = {
      {"Save", [] {}, SaveOutcome::saved, false},
      {"Save a copy", [&] { dialogs.queue(DialogAnswer::path(copy)); }, SaveOutcome::saved, true},
      {"Save a copy over the file", [&] { dialogs.queue(DialogAnswer::path(file)); },
       SaveOutcome::saved, true},
      {"Save to the workspace",
       [&] {
         app.document->path.reset();
         app.document->workspace_id = "w7";
       },
       SaveOutcome::uploading, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    add_mark(*app.document, 1, 72, 400, text_box("one more"));
    const base::Bytes before = read_bytes(file);
    const std::vector<std::string> files = platform::tests::entries_of(config.dir.path());
    const std::vector<pdfedit::Mark> marks = app.document->marks;
    const std::size_t undo = app.document->undo.size();
    c.choose();
    {
      pdfedit::save::RefuseReadBacks unreadable;
      const SaveOutcome refused = save_testing::save_to_the_end(app, c.save_as);
      EXPECT_EQ(refused, c.started == SaveOutcome::saved ? SaveOutcome::not_saved : c.started);
    }
    EXPECT_EQ(app.frame.notice,
              "Not saved. This PDF is too damaged to save in a form that other PDF readers can "
              "open.");
    EXPECT_EQ(read_bytes(file), before);
    EXPECT_EQ(platform::tests::entries_of(config.dir.path()), files) << "no copy, no temporary";
    EXPECT_EQ(uploads, 0);
    EXPECT_FALSE(app.jobs.upload_rx);
    ASSERT_TRUE(app.document);
    EXPECT_TRUE(is_modified(*app.document));
    EXPECT_EQ(app.document->marks, marks);
    EXPECT_EQ(app.document->undo.size(), undo);
    EXPECT_EQ(app.ribbon.status_text, "");

    c.choose();
    EXPECT_EQ(save_testing::save_to_the_end(app, c.save_as), c.started);
    if (c.started == SaveOutcome::saved) EXPECT_FALSE(app.frame.notice);
  }
  EXPECT_EQ(uploads, 1);
}

// The workspace save, on a fake upload worker that answers when the test says.
TEST_F(Saving, AWorkspaceSaveUploadsAndKeepsEditsMadeMeanwhile) {
  app.document->path.reset();
  app.document->workspace_id = "w7";
  std::optional<base::Sender<cloud::UploadAnswer>> reply;
  std::string uploaded_id;
  app.workspace.start_upload = [&](base::Sender<cloud::UploadAnswer> tx, cloud::Session,
                                   std::string id, base::Bytes) {
    reply.emplace(std::move(tx));
    uploaded_id = id;
  };
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::not_saved);
  EXPECT_EQ(app.frame.notice,
            "Sign in to Corvel to save this PDF back to your workspace, or use Save a copy.");
  EXPECT_FALSE(reply);

  app.account.user =
      cloud::SignedInUser{"ann@example.com", "Ann", {"a", "r", "ann@example.com", "Ann"}};
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::uploading);
  EXPECT_EQ(uploaded_id, "w7");
  EXPECT_EQ(app.ribbon.status_text, "Saving to Corvel...");
  EXPECT_TRUE(app.jobs.upload_rx);
  EXPECT_TRUE(is_modified(*app.document)) << "changed until the upload answers";
  EXPECT_EQ(save_testing::save_to_the_end(app, false), SaveOutcome::not_saved)
      << "one upload at a time";
}

}  // namespace
}  // namespace pdf::state
