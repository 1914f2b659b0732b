/*
 * Drives the File tab of a test window and checks what the user would find: the status text, the
 * notice, the marks of the open document and the files written. A test queues the answer to a
 * dialog first, then clicks, because the click asks for that answer at once. Work handed to a
 * worker is then taken back by an explicit call and one more frame is run before the widgets are
 * looked at. Files the program saved are read again by qpdf, pypdf or pikepdf, so that a mistake
 * its own reader would share still shows. The later tests build on the helpers of the frame and on
 * a few functions that write or list small PDFs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "pdf/state/comment_files.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/held_workers.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/files.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::ribbon {
namespace {

namespace fs = std::filesystem;
using frame_testing::HeldWorkers;
using pdfedit::Comment;
using platform::testing::DialogAnswer;
using platform::tests::read_text;
using platform::tests::ScopedEnv;
using platform::tests::TempDir;
using platform::tests::write_text;
using ribbon_testing::RibbonFrame;

// The File tab with three comments on the test document's two pages: one with two replies and
// an Accepted status, one blank (never exported) and two more.
struct MenuFrame : RibbonFrame {
  // One frame has to run after the tab is switched: the buttons that widget() and click() look up
  // belong to the tab drawn last.
  MenuFrame() {
    app.ribbon.ribbon_tab = state::RibbonTab::File;
    harness.run_frames(1);
  }
  // Adds four marks in a fixed order, First on page 2 and then the blank one, Second and Third on
  // page 1. Tests count on both numbers: comment_texts() gives four, since it includes the blank
  // comment, while an export says three.
  void add_comments() {
    state::Document& document = *app.document;
    Comment first{"First", std::string("Ann"), std::string("D:20240305143000"), {}};
    // The reply names are fixed rather than made by the program, so a comment file can answer
    // kq-r1 by name.
    first.thread.replies = {{"kq-r1", "Yes", std::string("Bo"), std::nullopt},
                            {"kq-r2", "No", std::nullopt, std::nullopt}};
    first.thread.status = pdfedit::ReviewState::Accepted;
    state::add_mark(document, 2, 10, 20, first);
    state::add_mark(document, 1, 30, 40, Comment{"   ", std::nullopt, std::nullopt, {}});
    state::add_mark(document, 1, 50, 60, Comment{"Second", std::nullopt, std::nullopt, {}});
    state::add_mark(document, 1, 70, 80, Comment{"Third", std::nullopt, std::nullopt, {}});
    harness.run_frames(1);
  }
  // Clicks Save and waits for the save worker's answer; false when it did not come.
  bool save() {
    // The worker is held until the click is over. A frame run by the click could otherwise take
    // the answer itself, and take_save_answer below would come back empty although the save went
    // well.
    HeldWorkers held(app.jobs.save_worker_gate);
    click("Save");
    held.let_go();
    const bool answered = state::take_save_answer(app, true).has_value();
    harness.run_frames(1);
    return answered;
  }
  // Clicks Import comments and waits for the file to be read in.
  void import_comments() {
    // Queue the dialog answer before calling this. It is also used with a cancelled dialog, where
    // no file is read and the call below has nothing to take.
    click("Import comments");
    state::take_import_answer(app, true);
    harness.run_frames(1);
  }
  // Opens `path` and waits until its own items were read.
  void reopen(const fs::path& path) {
    // Opening goes in two steps: the file is read and becomes the document, then its own items are
    // read and become marks. A test that looks at the marks after the first step alone could find
    // none, so the condition below covers both, and also the time when no document is open yet.
    state::open_file(app, path);
    const auto reading = [&] {
      return app.jobs.opening || !app.document || app.document->items_reading;
    };
    // Frames must keep running while waiting, as they take in what the workers finish. With 2 ms
    // of sleep a turn, 3000 turns give up after at least 6 seconds.
    for (int i = 0; i < 3000 && reading(); ++i) {
      harness.run_frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A failed ASSERT leaves this helper only, not the test that called it. The failure is
    // recorded, and the test goes on with whatever document is there.
    ASSERT_FALSE(reading());
  }
  // Imports the comment file written with `text`.
  void import_text(const fs::path& file, const std::string& text) {
    // Writes over the file if it is there already, so tests with several rounds can use one path
    // for all of them.
    write_text(file, text);
    dialogs.queue(DialogAnswer::path(file));
    import_comments();
  }
  // The texts come in the order of the marks, and marks of other kinds are skipped. An index into
  // this list is therefore not an index into the document's marks.
  std::vector<std::string> comment_texts() const {
    std::vector<std::string> texts;
    for (const pdfedit::Mark& mark : app.document->marks) {
      if (const auto* comment = std::get_if<Comment>(&mark.kind)) texts.push_back(comment->text);
    }
    return texts;
  }
  // The page is the key a mark carries, 1 and 2 in the test document. A comment file counts pages
  // from 0, so its page 1 is page 2 here.
  std::vector<std::string> comment_texts_on(std::uint64_t page) const {
    std::vector<std::string> texts;
    for (const pdfedit::Mark& mark : app.document->marks) {
      const auto* comment = std::get_if<Comment>(&mark.kind);
      if (comment && mark.page == page) texts.push_back(comment->text);
    }
    return texts;
  }
};

TEST(DocumentMenu, export_waits_for_a_comment_with_text) {
  MenuFrame frame;
  EXPECT_FALSE(frame.widget("Export comments").enabled);
  EXPECT_FALSE(frame.widget("Export as FDF").enabled);
  // A space and a line break are no text to export, so the buttons must stay off although the
  // document now has a comment.
  state::add_mark(*frame.app.document, 1, 5, 5, Comment{" \n", std::nullopt, std::nullopt, {}});
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.widget("Export comments").enabled);
  state::add_mark(*frame.app.document, 1, 5, 5, Comment{"Hi", std::nullopt, std::nullopt, {}});
  // The buttons take their state from the frame that draws them, so a change to the marks shows
  // only after another frame.
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Export comments").enabled);
  EXPECT_TRUE(frame.widget("Export as FDF").enabled);
  EXPECT_TRUE(frame.widget("Import comments").enabled);
  EXPECT_TRUE(frame.widget("Close").enabled);
}

TEST(DocumentMenu, proposes_a_file_name_from_the_document_s_name) {
  // The ending comes off when it is written all small or all in capitals, and as often as it
  // stands there: notes.pdf.pdf loses it twice. The mixed case of Brief.Pdf is not taken for an
  // ending, so the whole name stays in the proposal.
  const struct {
    const char* name;
    bool fdf;
    const char* proposal;
  } cases[] = {
      {"Report.PDF", false, "Report comments.xfdf"},
      {"notes.pdf.pdf", true, "notes comments.fdf"},
      {"Brief.Pdf", false, "Brief.Pdf comments.xfdf"},
      {"Lease.pdf", false, "Lease comments.xfdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(state::proposed_comment_file_name(c.name, c.fdf), c.proposal) << c.name;
  }
  MenuFrame frame;
  // The capital ending makes the button go through the same shortening as the table above, with an
  // expected result taken from its first row.
  frame.app.document->name = "Report.PDF";
  frame.add_comments();
  // The request is recorded although the dialog is cancelled, so the proposed name and the filter
  // can be checked without writing a file.
  frame.dialogs.queue(DialogAnswer::cancelled());
  frame.click("Export comments");
  ASSERT_EQ(frame.dialogs.asked().size(), 1u);
  const auto& asked = std::get<platform::SaveFileRequest>(frame.dialogs.asked()[0].request);
  EXPECT_EQ(asked.file_name, "Report comments.xfdf");
  EXPECT_EQ(asked.filters, (std::vector<platform::FileFilter>{{"XFDF", {"xfdf"}}}));
  EXPECT_EQ(frame.app.ribbon.status_text, "");  // cancelled: nothing said
}

TEST(DocumentMenu, exports_and_imports_the_comments_in_both_forms) {
  for (const char* button : {"Export comments", "Export as FDF"}) {
    SCOPED_TRACE(button);
    TempDir dir;
    const fs::path file = dir.path() / "out.file";
    MenuFrame frame;
    frame.add_comments();
    // A copy of all the marks, ids and threads included. It is compared twice: after the export,
    // and at the end when the document gets its own comments back.
    const auto before = frame.app.document->marks;
    frame.dialogs.queue(DialogAnswer::path(file));
    frame.click(button);
    EXPECT_EQ(frame.app.ribbon.status_text, "Exported 3 comments.");
    EXPECT_EQ(frame.app.document->marks, before);  // export reads only
    EXPECT_FALSE(frame.app.frame.notice.has_value());

    // A second window without comments of its own, so that whatever is found in it below came out
    // of the file.
    MenuFrame fresh;
    fresh.dialogs.queue(DialogAnswer::path(file));
    fresh.import_comments();
    EXPECT_EQ(fresh.app.ribbon.status_text, "Added 3 comments.");
    // The blank comment is missing here because the export left it out, which is why four marks
    // became three.
    EXPECT_EQ(fresh.comment_texts(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(fresh.comment_texts_on(2), (std::vector<std::string>{"First"}));
    // Index 1 and not 0: the test document has a mark of another kind in front, which
    // comment_texts() does not list.
    const pdfedit::Mark& first = fresh.app.document->marks.at(1);
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.y, 20);
    const auto& comment = std::get<Comment>(first.kind);
    EXPECT_EQ(comment.author, "Ann");
    EXPECT_EQ(comment.at, "D:20240305143000Z");  // as a PDF date, which other readers read
    EXPECT_EQ(comment.thread.replies.size(), 2u);
    EXPECT_EQ(comment.thread.status, pdfedit::ReviewState::Accepted);

    // Brought in again, nothing doubles; one Undo takes a whole import away.
    fresh.dialogs.queue(DialogAnswer::path(file));
    // This import has to recognise the replies as well as the comments. A comment that was found
    // but given its two replies again would have four.
    fresh.import_comments();
    EXPECT_EQ(fresh.comment_texts().size(), 3u);
    EXPECT_EQ(std::get<Comment>(fresh.app.document->marks.at(1).kind).thread.replies.size(), 2u);
    EXPECT_EQ(fresh.app.frame.notice, "Those comments are in this PDF already.");
    // One step back leaves no comments at all, which also shows that the second import, having
    // added nothing, made no undo step. With an empty step on the stack the three comments would
    // still be here.
    state::undo_or_redo(fresh.app, false);
    EXPECT_EQ(fresh.comment_texts().size(), 0u);

    // Nor into the document the export came from.
    frame.dialogs.queue(DialogAnswer::path(file));
    // Here the comments are recognised by the names the export gave them, and the comparison
    // covers the whole marks, so even a changed date or status would fail.
    frame.import_comments();
    EXPECT_EQ(frame.app.document->marks, before);
  }
}

TEST(DocumentMenu, a_reply_in_a_comment_file_joins_the_comment_it_names) {
  TempDir dir;
  MenuFrame frame;
  frame.add_comments();
  // A copy taken from a window that is only used to find the comment's place and id. Each window
  // in the loop below is filled by the same steps, so both the index and the name hold there too;
  // a change to add_comments that made ids differ between windows would break this.
  auto marks = frame.app.document->marks;
  const auto first_mark = std::find_if(marks.begin(), marks.end(), [](const pdfedit::Mark& m) {
    const auto* comment = std::get_if<Comment>(&m.kind);
    return comment && comment->text == "First";
  });
  ASSERT_NE(first_mark, marks.end());
  const std::size_t index = static_cast<std::size_t>(first_mark - marks.begin());
  // The name a comment of this document goes by in a comment file: kq- and the id of its mark. The
  // same rule is used in the later tests that answer a comment by name.
  const std::string first = "kq-" + std::to_string(first_mark->id);
  // The same answers in both forms; the FDF names the note it answers by /IRT to the note
  // itself, copied into the file, or by the note's name.
  const struct {
    // Both texts hold the same three answers: one to the comment, one to that first answer, and
    // one to the reply kq-r1 the comment had from the start. The FDF also lists the comment
    // itself, which must not come in as a new one.
    const char* file;
    std::string text;
  } forms[] = {
      {"answer.xfdf",
       "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>"
       "<text page=\"1\" rect=\"10,20,30,40\" name=\"theirs-1\" inreplyto=\"" +
           first +
           "\" title=\"Counsel\" date=\"D:20240302093000Z\"><contents>Agreed</contents>"
           "</text>"
           "<text page=\"1\" rect=\"10,20,30,40\" name=\"theirs-2\" inreplyto=\"theirs-1\">"
           "<contents>Also</contents></text>"
           "<text page=\"1\" rect=\"10,20,30,40\" inreplyto=\"kq-r1\"><contents>To a reply"
           "</contents></text></annots></xfdf>"},
      {"answer.fdf",
       "%FDF-1.2\n1 0 obj << /FDF << /Annots [5 0 R 2 0 R 3 0 R 4 0 R] >> >> endobj\n"
       "5 0 obj << /Type /Annot /Subtype /Text /Page 1 /Rect [10 20 30 40] /NM (" +
           first +
           ") /Contents (First) >> endobj\n"
           "2 0 obj << /Type /Annot /Subtype /Text /Page 1 /Rect [10 20 30 40] /NM (theirs-1) "
           "/IRT 5 0 R /T (Counsel) /M (D:20240302093000Z) /Contents (Agreed) >> endobj\n"
           "3 0 obj << /Subtype /Text /Page 1 /Rect [10 20 30 40] /NM (theirs-2) /IRT 2 0 R "
           "/Contents (Also) >> endobj\n"
           "4 0 obj << /Subtype /Text /Page 1 /Rect [10 20 30 40] /IRT (kq-r1) "
           "/Contents (To a reply) >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.file);
    MenuFrame importing;
    importing.add_comments();
    write_text(dir.path() / form.file, form.text);
    // The second round meets the answers already in the thread. Two of them have names; the third
    // has none and must be known by what it says.
    for (int round = 0; round < 2; ++round) {
      importing.dialogs.queue(DialogAnswer::path(dir.path() / form.file));
      importing.import_comments();
    }
    // The four marks of add_comments and no more. An answer that did not find its comment would
    // either be missing from the thread or stand here as a fifth.
    EXPECT_EQ(importing.comment_texts().size(), 4u);  // no comment of its own
    const auto& comment = std::get<Comment>(importing.app.document->marks.at(index).kind);
    // Two replies from add_comments and three from the file. A thread is one flat list, so the
    // answer to theirs-1 and the answer to kq-r1 both end up beside the reply they were meant for,
    // in the order of the file.
    ASSERT_EQ(comment.thread.replies.size(), 5u);  // brought in twice, added once
    EXPECT_EQ(comment.thread.replies[2].id, "theirs-1");
    EXPECT_EQ(comment.thread.replies[2].text, "Agreed");
    EXPECT_EQ(comment.thread.replies[2].at, "D:20240302093000Z");
    EXPECT_EQ(comment.thread.replies[3].text, "Also");
    EXPECT_EQ(comment.thread.replies[4].text, "To a reply");
  }
}

TEST(DocumentMenu, a_folder_it_cannot_write_keeps_the_earlier_export) {
  TempDir dir;
  const fs::path locked = dir.path() / "locked";
  fs::create_directory(locked);
  write_text(locked / "old.xfdf", "earlier export");
  // Text still in the stdio buffers would be printed a second time by a process forked with a copy
  // of them, so they are emptied first.
  fflush(nullptr);
  // Root may write whatever the mode bits say, so the check has to run as an ordinary user for the
  // 0500 below to refuse anything. That mode lets the user enter and read the folder, but not
  // create, rename or remove a file in it. The mode is put back before the lambda ends.
  const bool told = platform::tests::as_ordinary_user(locked, [&] {
    ::chmod(locked.c_str(), 0500);
    MenuFrame frame;
    frame.add_comments();
    // A known text in the status line, so that a failed export can be seen to leave it alone
    // rather than to clear it.
    frame.app.ribbon.status_text = "Before";
    frame.dialogs.queue(DialogAnswer::path(locked / "old.xfdf"));
    frame.click("Export comments");
    ::chmod(locked.c_str(), 0700);
    // Both conditions are folded into one result, which is checked outside after the call.
    return frame.app.frame.notice == "Could not save the comments there. Choose another folder." &&
           frame.app.ribbon.status_text == "Before";
  });
  EXPECT_TRUE(told);
  // The earlier file must still hold all its text. An export that emptied the file before finding
  // out it could not finish would fail here.
  EXPECT_EQ(read_text(locked / "old.xfdf"), "earlier export");
}

TEST(DocumentMenu, import_tells_what_it_could_not_bring_in) {
  // Two numbers are enough for the rect of a note: they give its place.
  const std::string note = R"(<text page="0" rect="1,2"><contents>A</contents></text>)";
  const struct {
    std::string file;
    // The notice and the status do not come together. When something was added, the status tells
    // the whole result, losses included, and there is no notice; when nothing was, the notice says
    // why and the status stays empty.
    std::optional<std::string> notice;
    std::string status;
    std::size_t added;
  } cases[] = {
      {"%FDF\n<annots>" + note + "</annots>", std::nullopt, "Added 1 comment.", 1},
      {"%FDF 1 0 obj << >> endobj",
       "That file has no comments this editor can bring in. It "
       "brings in sticky notes.",
       "", 0},
      {"\n\t %FDF-1.2\ntrailer << /Root 1 0 R >>",
       "That file has no comments this editor can bring in. It brings in sticky notes.", "", 0},
      {"<annots><highlight page=\"0\"/></annots>",
       "That file has no comments this editor can bring in. It brings in sticky notes.", "", 0},
      {R"(<annots><text page="5" rect="1,2"><contents>A</contents></text></annots>)",
       "Those comments are for pages this PDF does not have.", "", 0},
      {"<annots>" + note + note + "<highlight/>" + note +
           R"(<text page="9" rect="1,2"><contents>B</contents></text></annots>)",
       std::nullopt,
       "Added 3 comments. 1 other comment was left out: only sticky notes come in. 1 was for a "
       "page this PDF does not have.",
       3},
      {"<annots>" + note + R"(<text page="0" rect="nan,2"><contents>B</contents></text>)" +
           R"(<text page="0" rect="inf,2"><contents>C</contents></text></annots>)",
       std::nullopt, "Added 1 comment. 2 other comments were left out: only sticky notes come in.",
       1},
      {"%FDF-1.2\n2 0 obj << /Subtype /Text /Page 0 /Rect [1e999 0 1e999 9] /Contents (X) >> "
       "endobj 1 0 obj << /FDF << /Annots [2 0 R] >> >> endobj trailer << /Root 1 0 R >>",
       "That file has no comments this editor can bring in. It brings in sticky notes.", "", 0},
  };
  // The file has the same ending in every case, so what it is read as depends on its content. The
  // cases cover an FDF mark in front of XFDF annotations, blanks before the mark, and coordinates
  // that are no finite number, such as 1e999, which is too large for a double.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    write_text(dir.path() / "in.xfdf", c.file);
    MenuFrame frame;
    // Taken before the import, as the test document may start with steps of its own.
    const std::size_t undo_steps = frame.app.document->undo.size();
    frame.dialogs.queue(DialogAnswer::path(dir.path() / "in.xfdf"));
    frame.import_comments();
    EXPECT_EQ(frame.app.frame.notice, c.notice);
    EXPECT_EQ(frame.app.ribbon.status_text, c.status);
    // In the sixth case three equal notes without names stand in one file and all three come in.
    // Being alike makes a note a repeat only of what the document had before the import.
    EXPECT_EQ(frame.comment_texts().size(), c.added);
    // One step for an import however many notes it added, and none when it added nothing;
    // otherwise Undo would seem to do nothing.
    EXPECT_EQ(frame.app.document->undo.size(), undo_steps + (c.added > 0 ? 1 : 0));
  }
  MenuFrame cancelled;
  cancelled.dialogs.queue(DialogAnswer::cancelled());
  cancelled.import_comments();
  // A cancelled dialog is no failure, so no sentence is shown for it.
  EXPECT_TRUE(cancelled.app.ribbon.status_text.empty());
  ASSERT_EQ(cancelled.dialogs.asked().size(), 1u);
  EXPECT_EQ(std::get<platform::OpenFileRequest>(cancelled.dialogs.asked()[0].request).filters,
            (std::vector<platform::FileFilter>{{"XFDF or FDF", {"xfdf", "fdf", "xml"}}}));
}

// A file past a reader's cap brings in what came before it, and says the rest was left out.
TEST(DocumentMenu, import_says_when_a_file_held_more_than_it_brings_in) {
  const std::string note = R"(<text page="0" rect="1,2"><contents>A</contents></text>)";
  // The filler elements alone use up the cap, so the first note lies before it and the last note
  // surely after it. Taking the number from the reader's own constant keeps this true when the cap
  // changes.
  std::string filler;
  for (std::size_t i = 0; i < pdfedit::own_items::kXfdfMaxMarkup; ++i) filler += "<x/>";
  TempDir dir;
  write_text(dir.path() / "in.xfdf", "<xfdf><annots>" + note + filler + note + "</annots></xfdf>");
  MenuFrame frame;
  frame.dialogs.queue(DialogAnswer::path(dir.path() / "in.xfdf"));
  frame.import_comments();
  EXPECT_EQ(frame.app.frame.notice, std::nullopt);
  EXPECT_EQ(frame.comment_texts().size(), 1u);
  // The first and the last sentence are checked separately, which leaves open whether the filler
  // is mentioned between them.
  EXPECT_TRUE(frame.app.ribbon.status_text.starts_with("Added 1 comment. "))
      << frame.app.ribbon.status_text;
  EXPECT_TRUE(frame.app.ribbon.status_text.ends_with(
      " That file holds more comments than can be brought in at once; the rest were left out."))
      << frame.app.ribbon.status_text;
}

TEST(DocumentMenu, imported_notes_are_saved_as_annotations_other_programs_read) {
  TempDir dir;
  // Set before the window is made and put back when the test ends, so settings the program keeps
  // while saving go to the temporary folder.
  ScopedEnv config("CORVEL_PDF_CONFIG", dir.path().native());
  write_text(dir.path() / "in.xfdf",
             "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>"
             "<text page=\"0\" rect=\"72,700,92,720\" name=\"a\"><contents>One &amp; two"
             "</contents></text><text page=\"0\" rect=\"72,700,92,720\" inreplyto=\"a\">"
             "<contents>Reply</contents></text><text page=\"1\" rect=\"10,20\"><contents>"
             "Second page</contents></text></annots></xfdf>");
  MenuFrame frame;
  // The document gets a path, so Save writes there directly. No dialog answer is queued for it,
  // here or in the later tests that save.
  frame.app.document->path = dir.path() / "Brief.pdf";
  frame.dialogs.queue(DialogAnswer::path(dir.path() / "in.xfdf"));
  frame.import_comments();
  // Three text elements but two comments: the reply joins the note named a and is not counted as a
  // comment.
  ASSERT_EQ(frame.app.ribbon.status_text, "Added 2 comments.");
  ASSERT_TRUE(frame.save());
  const auto written = platform::read_file(dir.path() / "Brief.pdf");
  ASSERT_TRUE(written);
  // qpdf gives 0 only for a file it has neither errors nor warnings about.
  EXPECT_EQ(pdfedit::testing::qpdf_check(*written).exit_code, 0);
  // The script gets the saved bytes as a file, whose path takes the place of the braces. It prints
  // each annotation's type and words on one line, for all pages, so the second note is found on
  // page 2 as well.
  const auto listed =
      pdfedit::testing::run_tool_on(*written, {"/usr/bin/python3", "-c",
                                               "import sys, pypdf\n"
                                               "for page in pypdf.PdfReader(sys.argv[1]).pages:\n"
                                               "  for a in page.get('/Annots') or []:\n"
                                               "    a = a.get_object()\n"
                                               "    print(a['/Subtype'], a.get('/Contents'))\n",
                                               "{}"});
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  // The words must have lost the escaping of the XML on the way: the file held One &amp; two, the
  // annotation holds a plain ampersand.
  EXPECT_NE(listed.output.find("/Text One & two"), std::string::npos) << listed.output;
  // In the PDF a reply is an annotation of its own, though it was not counted as a comment on
  // import.
  EXPECT_NE(listed.output.find("/Text Reply"), std::string::npos) << listed.output;
  EXPECT_NE(listed.output.find("/Text Second page"), std::string::npos) << listed.output;
}

// The names a saved file gave its comments stay theirs after every reopen: a counterpart's
// reply by the name they were sent joins its comment, and comments made after a reopen take
// names none of the file's has, though the marks are numbered afresh at each open.
TEST(DocumentMenu, a_reply_by_the_name_sent_joins_after_any_number_of_saves) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", dir.path().native());
  MenuFrame frame;
  frame.app.document->path = dir.path() / "Brief.pdf";
  // Ends up with the id of the last of three marks. The first two are made only to raise it, so
  // that it is not the id a lone comment would get in a file opened anew.
  std::uint64_t sent = 0;
  for (const char* text : {"First", "Second", "Sent"})
    sent = *state::add_mark(*frame.app.document, 1, 72, 700,
                            Comment{text, std::nullopt, std::nullopt, {}});
  // Reopened, the one comment left is the first mark, and new marks count on from there.
  std::erase_if(frame.app.document->marks,
                [&](const pdfedit::Mark& mark) { return mark.id != sent; });
  // Worked out once and kept as text, as the name the counterpart was sent. The rounds below do
  // not ask the document for it again.
  const std::string name = "kq-" + std::to_string(sent);
  // Each round saves first and imports afterwards, so the answer of one round gets into the file
  // with the save of the next. Answer 2 is written by the save after the loop.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(frame.save());
    const std::string n = std::to_string(round);
    write_text(dir.path() / "answer.xfdf",
               "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots><text page=\"0\" "
               "rect=\"72,700,92,720\" name=\"theirs-" +
                   n + "\" inreplyto=\"" + name +
                   "\" "
                   "title=\"Counsel\"><contents>Answer " +
                   n + "</contents></text></annots></xfdf>");
    frame.dialogs.queue(DialogAnswer::path(dir.path() / "answer.xfdf"));
    frame.import_comments();
    // An answer whose comment was not recognised would be told as left out, so this sentence alone
    // shows that the old name still leads to the comment.
    EXPECT_EQ(frame.app.ribbon.status_text, "1 reply joined a comment of this PDF.");
  }
  // New comments made last, when the document already has names from earlier saves that theirs
  // could run into.
  for (const char* text : {"After", "And after"})
    state::add_mark(*frame.app.document, 1, 72, 600, Comment{text, std::nullopt, std::nullopt, {}});
  ASSERT_TRUE(frame.save());

  const auto written = platform::read_file(dir.path() / "Brief.pdf");
  ASSERT_TRUE(written);
  // Each line holds a name, the words and the name of the answered annotation, with a dash where
  // there is none. Page 1 is enough, as everything in this test is placed there.
  const std::string listed = pdfedit::testing::read_with(
      *written, {"/usr/bin/python3", "-c",
                 "import sys, pikepdf\n"
                 "pdf = pikepdf.open(sys.argv[1])\n"
                 "for a in pdf.pages[0].Annots:\n"
                 "  print(a.NM, a.Contents, a.get('/IRT', {}).get('/NM', '-'))\n",
                 "{}"});
  std::set<std::string> names;
  std::istringstream lines(listed);
  // The name is what stands before the first space. Inserting it into the set fails when an
  // earlier line had the same one, so the loop checks that no name repeats.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(names.insert(line.substr(0, line.find(' '))).second) << listed;
  // Six annotations: Sent, the three answers, and the two comments made after them. The mark the
  // test document began with was erased together with the first two comments.
  EXPECT_EQ(names.size(), 6u) << listed;
  // The first and the last answer are looked for with the name of the comment they point at, so
  // both an early and a late round are covered.
  for (const std::string& line :
       {name + " Sent -\n", "theirs-0 Answer 0 " + name + "\n", "theirs-2 Answer 2 " + name + "\n"})
    EXPECT_NE(listed.find(line), std::string::npos) << line << listed;
}

// Another reviewer answers one of our comments in their own program, by the object, not by
// name. Our comment is read back into the window at each open, and written anew at each save;
// their answer must go on pointing at it, on the page, through every round.
TEST(DocumentMenu, another_programs_answer_to_our_comment_keeps_pointing_at_it) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", dir.path().native());
  MenuFrame frame;
  const fs::path path = dir.path() / "Brief.pdf";
  frame.app.document->path = path;
  state::add_mark(*frame.app.document, 1, 72, 700, Comment{"Sent", std::nullopt, std::nullopt, {}});
  // ASSERT cannot be used here, since the lambda returns a value. A file that cannot be read fails
  // the EXPECT and goes on with no bytes instead of reading from an empty result. For an answer
  // the script also tells whether the annotation it points at is one of the page's own, compared
  // by object number.
  const auto listed = [&] {
    const auto written = platform::read_file(path);
    EXPECT_TRUE(written);
    return pdfedit::testing::read_with(
        written ? *written : base::Bytes{},
        {"/usr/bin/python3", "-c",
         "import sys, pikepdf\n"
         "pdf = pikepdf.open(sys.argv[1])\n"
         "annots = list(pdf.pages[0].Annots)\n"
         "for a in annots:\n"
         "  irt = a.get('/IRT')\n"
         "  shown = '-' if irt is None else str(irt.NM) + (' on the page' if any(\n"
         "      irt.objgen == b.objgen for b in annots) else ' gone')\n"
         "  print(a.Subtype, a.NM, a.Contents, shown)\n",
         "{}"});
  };
  ASSERT_TRUE(frame.save());
  const std::string first = listed();
  // The slash keeps this from matching /FreeText, where the word Text does not follow it directly.
  const std::size_t at = first.find("/Text ");
  ASSERT_NE(at, std::string::npos) << first;
  // The name lies between the marker, six characters long, and the next space. In "/Text kq-2 Sent
  // -" it starts at 6 and is 4 characters long, so the result is kq-2.
  const std::string ours = first.substr(at + 6, first.find(' ', at + 6) - at - 6);
  // Adds the answer the way another program would: the reference is to the comment object itself,
  // and the name is not written down anywhere in the answer. Overwriting must be allowed because
  // the file is saved to the path it was opened from.
  pdfedit::testing::program_output(
      {"/usr/bin/python3", "-c",
       "import sys, pikepdf\n"
       "pdf = pikepdf.open(sys.argv[1], allow_overwriting_input=True)\n"
       "page = pdf.pages[0]\n"
       "ours = next(a for a in page.Annots if a.get('/Subtype') == '/Text')\n"
       "page.Annots.append(pdf.make_indirect(pikepdf.Dictionary(\n"
       "    Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FreeText,\n"
       "    Rect=[72, 600, 272, 640], Contents='Answer from Carol', T='Carol',\n"
       "    NM='carol-1', DA='/Helv 12 Tf 0 g', IRT=ours, P=page.obj)))\n"
       "pdf.save(sys.argv[1])\n",
       path.native()});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    frame.reopen(path);  // our own items are read after the first page shows
    const std::vector<std::string> texts = frame.comment_texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Sent"), 1);
    // Round 0 finds Sent alone, round 1 finds Sent and the comment Round 0 added. The other
    // program's answer is free text and does not appear among the comments, and a comment read in
    // twice would make the number too high.
    EXPECT_EQ(texts.size(), 1u + round);
    // Gives the document a change to save and puts one more comment next to the old one, so the
    // comments are written anew with a new name to hand out.
    state::add_mark(*frame.app.document, 1, 72, 500,
                    Comment{"Round " + std::to_string(round), std::nullopt, std::nullopt, {}});
    ASSERT_TRUE(frame.save());
    const std::string now = listed();
    // The comment must keep the name from the first save, although its mark was made anew when the
    // file was opened.
    EXPECT_NE(now.find("/Text " + ours + " Sent -\n"), std::string::npos) << now;
    // The name alone is not enough: an answer still pointing at a former copy of the comment would
    // show the same name. Only the words "on the page" tell that it points at the annotation the
    // page has now.
    EXPECT_NE(now.find("/FreeText carol-1 Answer from Carol " + ours + " on the page\n"),
              std::string::npos)
        << now;
  }
}

// Every note annotation of a saved file as an outside reader lists it, one line each:
// "name|words|author|date|state|name answered", and whether two share a name.
struct NotesRead {
  std::string lines;
  bool names_repeat = false;
  // The line break fixes the end of the line, so a shorter line is not found inside a longer one
  // that goes on. The start is not fixed, which means the line given should begin with the name.
  bool has(const std::string& line) const { return lines.find(line + "\n") != std::string::npos; }
};

// Unlike the listings above this one goes through all pages and takes text annotations only. A
// missing entry is printed as nothing between its bars, so the number of fields stays the same.
NotesRead notes_of(const fs::path& path) {
  const auto written = platform::read_file(path);
  EXPECT_TRUE(written);
  const std::string listed = pdfedit::testing::read_with(
      written ? *written : base::Bytes{},
      {"/usr/bin/python3", "-c",
       "import sys, pikepdf\n"
       "pdf = pikepdf.open(sys.argv[1])\n"
       "names = []\n"
       "for page in pdf.pages:\n"
       "  for a in page.get('/Annots', []):\n"
       "    if a.get('/Subtype') != '/Text': continue\n"
       "    names.append(str(a.get('/NM', '')))\n"
       "    irt = a.get('/IRT')\n"
       "    print('|'.join(str(a.get(k, '')) for k in ('/NM', '/Contents', '/T', '/M', '/State'))\n"
       "          + '|' + ('' if irt is None else str(irt.get('/NM', ''))))\n"
       "print('repeat' if len(set(names)) != len(names) else 'unique')\n",
       "{}"});
  // The script ends with a line of its own, repeat or unique. It is looked for with its line
  // breaks, so the word inside a note does not count. Notes without a name count as having the
  // same empty one, so two of them are a repeat.
  return {listed, listed.find("\nrepeat\n") != std::string::npos || listed.starts_with("repeat")};
}

// A one-page PDF written by pikepdf at `path`, as `script` makes it of `pdf` and its `page`.
void write_one_page_pdf(const fs::path& path, const std::string& script) {
  // The script is set between the making of the page and the save. Its lines must start without
  // indentation and the last one must end in a line break, or the save would run into it.
  pdfedit::testing::program_output({"/usr/bin/python3", "-c",
                                    "import sys, pikepdf\n"
                                    "pdf = pikepdf.new()\n"
                                    "pdf.add_blank_page(page_size=(612, 792))\n"
                                    "page = pdf.pages[0]\n" +
                                        script + "pdf.save(sys.argv[1])\n",
                                    path.native()});
}

// The annotations go in as they are, so special characters in them must be escaped by the caller.
std::string xfdf(const std::string& annots) {
  return "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots + "</annots></xfdf>";
}

// Three rounds with a counterpart who answers by XFDF: their new note, their reply to it the
// next round, and their review state beside ours. Each save is read back as another reader
// reads it: every item keeps the name and the date it was sent with.
TEST(DocumentMenu, a_counterparts_notes_replies_and_states_keep_their_names_over_rounds) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", dir.path().native());
  MenuFrame frame;
  const fs::path path = dir.path() / "Brief.pdf";
  frame.app.document->path = path;
  // The id is kept from the call, since the name worked out from it must still be right after the
  // file has been opened again several times.
  const std::uint64_t ours = *state::add_mark(*frame.app.document, 1, 72, 500,
                                              Comment{"Ours", std::nullopt, std::nullopt, {}});
  // A new mark is added at the end, so the last one is ours. The reference is good only until the
  // marks change, and is not used after the two lines below.
  auto& our_thread = std::get<Comment>(frame.app.document->marks.back().kind).thread;
  our_thread.status = pdfedit::ReviewState::Accepted;
  our_thread.status_by = "Us";
  const std::string our_name = "kq-" + std::to_string(ours);
  // Ends in a space so that the next attribute can follow directly. XFDF counts from 0, so this is
  // the page the document's own comment is on.
  const std::string place = "page=\"0\" rect=\"72,700,92,720\" ";
  // The rounds build on each other and cannot be reordered: round 1 answers the note of round 0
  // and gives its own state on our comment, round 2 answers the note and the reply of round 1.
  // That last answer is expected to point at oc-note-2 and not at oc-r1, because a thread keeps
  // its replies in one flat list.
  const struct {
    std::string file;
    std::string status;
    std::vector<std::string> lines;  // in the file after the round's save
  } rounds[] = {
      {xfdf("<text " + place +
            "name=\"oc-note-2\" title=\"R. Patel\" date=\"D:20240301100000Z\">"
            "<contents>Clause 4?</contents></text>"),
       "Added 1 comment.",
       {"oc-note-2|Clause 4?|R. Patel|D:20240301100000Z||", our_name + "|Ours||||",
        our_name + "-status|Accepted set by Us|Us||Accepted|" + our_name}},
      {xfdf("<text " + place +
            "name=\"oc-r1\" inreplyto=\"oc-note-2\" title=\"R. Patel\" "
            "date=\"D:20240302100000Z\"><contents>Still open</contents></text>"
            "<text page=\"0\" rect=\"72,500,92,520\" name=\"oc-state-1\" inreplyto=\"" +
            our_name +
            "\" title=\"R. Patel\" date=\"D:20240302110000Z\" state=\"Rejected\" "
            "statemodel=\"Review\"><contents>Rejected</contents></text>"),
       "2 replies joined comments of this PDF.",
       {"oc-note-2|Clause 4?|R. Patel|D:20240301100000Z||",
        "oc-r1|Still open|R. Patel|D:20240302100000Z||oc-note-2",
        our_name + "-status|Accepted set by Us|Us||Accepted|" + our_name,
        "oc-state-1|Rejected set by R. Patel|R. Patel|D:20240302110000Z|Rejected|" + our_name}},
      {xfdf("<text " + place +
            "name=\"oc-r2\" inreplyto=\"oc-note-2\" title=\"R. Patel\" "
            "date=\"D:20240303100000Z\"><contents>Agreed.</contents></text>"
            "<text " +
            place +
            "name=\"oc-r3\" inreplyto=\"oc-r1\" title=\"R. Patel\" "
            "date=\"D:20240304100000Z\"><contents>Agreed.</contents></text>"),
       "2 replies joined comments of this PDF.",
       {"oc-r1|Still open|R. Patel|D:20240302100000Z||oc-note-2",
        "oc-r2|Agreed.|R. Patel|D:20240303100000Z||oc-note-2",
        "oc-r3|Agreed.|R. Patel|D:20240304100000Z||oc-note-2",
        our_name + "-status|Accepted set by Us|Us||Accepted|" + our_name,
        "oc-state-1|Rejected set by R. Patel|R. Patel|D:20240302110000Z|Rejected|" + our_name}},
  };
  // Each round imports, saves, looks at the file from outside and opens it again. Opening it
  // matters for the next import, which then has to find the names in what was read back and not in
  // what was left in memory.
  for (std::size_t round = 0; round < std::size(rounds); ++round) {
    SCOPED_TRACE(round);
    frame.import_text(dir.path() / "answer.xfdf", rounds[round].file);
    // A review state counts as a reply in this sentence: round 1 brings one reply and one state
    // and tells of two.
    EXPECT_EQ(frame.app.ribbon.status_text, rounds[round].status);
    ASSERT_TRUE(frame.save());
    const NotesRead read = notes_of(path);
    // Our status and the counterpart's state are separate annotations on one comment, so each
    // needs a name of its own.
    EXPECT_FALSE(read.names_repeat) << read.lines;
    for (const std::string& line : rounds[round].lines)
      EXPECT_TRUE(read.has(line)) << line << "\n" << read.lines;
    frame.reopen(path);
    // The thread shows the latest state.
    for (const pdfedit::Mark& mark : frame.app.document->marks)
      if (const auto* comment = std::get_if<Comment>(&mark.kind);
          comment && comment->text == "Ours")
        EXPECT_EQ(comment->thread.status,
                  round == 0 ? pdfedit::ReviewState::Accepted : pdfedit::ReviewState::Rejected);
  }
  // Sent once more, nothing is added twice.
  frame.import_text(dir.path() / "answer.xfdf", rounds[2].file);
  // The two replies of round 2 have the same words, but each is found again by its name in the
  // document that was just reopened.
  EXPECT_EQ(frame.app.frame.notice, "Those comments are in this PDF already.");
}

// A counterpart's PDF, its pages added through Manage pages with their notes, a reply and a
// review state, then three rounds of their answers by XFDF: every note and reply keeps the name
// it came with, their replies join, and each state stays beside the later ones with its date.
TEST(DocumentMenu, pages_added_with_a_counterparts_notes_then_three_xfdf_rounds_keep_it_all) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", dir.path().native());
  MenuFrame frame;
  const fs::path path = dir.path() / "Brief.pdf";
  const fs::path theirs = dir.path() / "Theirs.pdf";
  frame.app.document->path = path;
  state::add_mark(*frame.app.document, 1, 72, 500, Comment{"Ours", std::nullopt, std::nullopt, {}});
  // Their file holds two notes, a reply and a state. One note is called kq-4, in the form this
  // program uses for its own names, so the program must neither rename it nor give that name to a
  // comment of ours.
  write_one_page_pdf(
      theirs,
      "def note(name, words, at, **more):\n"
      "  return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot,\n"
      "      Subtype=pikepdf.Name.Text, Rect=[72, 700, 92, 720], F=4, NM=name, Contents=words,\n"
      "      T='R. Patel', M=at, P=page.obj, **more))\n"
      "top = note('oc-note-1', 'Clause 9 is too wide', 'D:20240301100000Z')\n"
      "other = note('kq-4', 'And clause 12', 'D:20240301103000Z')\n"
      "reply = note('oc-reply-1', 'See the draft', 'D:20240301110000Z', IRT=top,\n"
      "    RT=pikepdf.Name.R)\n"
      "state = note('oc-state-1', 'Accepted set by R. Patel', 'D:20240301120000Z', IRT=top,\n"
      "    State='Accepted', StateModel='Review')\n"
      "page.Annots = pdf.make_indirect(pikepdf.Array([top, other, reply, state]))\n");
  frame.show(state::RibbonTab::Pages);
  frame.click("Manage pages");
  // Add pages asks for the file at once, so the answer has to be waiting before the click.
  frame.dialogs.queue(DialogAnswer::path(theirs));
  frame.click("Add pages");
  // The value after the check is read only when the check fails, and then there is a notice to
  // read.
  ASSERT_FALSE(frame.app.frame.notice) << *frame.app.frame.notice;
  frame.click("Apply");
  // The two pages of the test document and the one added. The comment files below depend on the
  // new page being the last.
  ASSERT_EQ(frame.app.document->pages.size(), 3u);
  // The helpers that save and import click buttons of the File tab, so it has to be shown again.
  frame.show(state::RibbonTab::File);

  // On the added page, the third: page 2 counted from 0.
  const std::string place = "page=\"2\" rect=\"72,700,92,720\" title=\"R. Patel\" ";
  // A reply on the added page. The name it answers may be that of a note or of another reply.
  const auto reply = [&](const char* name, const char* to, const char* at, const char* words) {
    return "<text " + place + "name=\"" + name + "\" inreplyto=\"" + to + "\" date=\"" + at +
           "\"><contents>" + words + "</contents></text>";
  };
  // A review state answering oc-note-1. It carries the state a second time as its words, which the
  // program may replace with its own when it saves.
  const auto review = [&](const char* name, const char* at, const char* state) {
    return "<text " + place + "name=\"" + name + "\" inreplyto=\"oc-note-1\" date=\"" + at +
           "\" state=\"" + state + "\" statemodel=\"Review\"><contents>" + state +
           "</contents></text>";
  };
  // What came with the pages, as it must stand in the file after the first save. The state is not
  // among these lines, because its words are not fixed.
  const std::vector<std::string> added = {
      "oc-note-1|Clause 9 is too wide|R. Patel|D:20240301100000Z||",
      "kq-4|And clause 12|R. Patel|D:20240301103000Z||",
      "oc-reply-1|See the draft|R. Patel|D:20240301110000Z||oc-note-1"};
  const struct {
    std::string file;  // empty: the round saves the added pages alone
    std::string status;
    std::vector<std::string> replies;  // the round's own, in the file from then on
    std::vector<std::string> states;   // "name|date|state", answering oc-note-1
  } rounds[] = {
      {"", "", added, {"oc-state-1|D:20240301120000Z|Accepted"}},
      {xfdf(reply("oc-r2", "oc-note-1", "D:20240302100000Z", "Narrowed in the redraft") +
            reply("oc-r3", "kq-4", "D:20240302110000Z", "Agreed.")),
       "2 replies joined comments of this PDF.",
       {"oc-r2|Narrowed in the redraft|R. Patel|D:20240302100000Z||oc-note-1",
        "oc-r3|Agreed.|R. Patel|D:20240302110000Z||kq-4"},
       {}},
      {xfdf(review("oc-state-2", "D:20240303100000Z", "Rejected") +
            reply("oc-r4", "oc-r2", "D:20240303110000Z", "Not narrow enough")),
       "2 replies joined comments of this PDF.",
       {"oc-r4|Not narrow enough|R. Patel|D:20240303110000Z||oc-note-1"},
       {"oc-state-2|D:20240303100000Z|Rejected"}},
      {xfdf(review("oc-state-3", "D:20240304100000Z", "Completed") +
            reply("oc-r5", "oc-note-1", "D:20240304110000Z", "Agreed.")),
       "2 replies joined comments of this PDF.",
       {"oc-r5|Agreed.|R. Patel|D:20240304110000Z||oc-note-1"},
       {"oc-state-3|D:20240304100000Z|Completed"}},
  };
  // Both lists grow from round to round, so each save is checked for everything that came before
  // it and not just for the round's own answers.
  std::vector<std::string> replies, states;
  for (std::size_t round = 0; round < std::size(rounds); ++round) {
    SCOPED_TRACE(round);
    // Round 0 has no file: it shows that the added notes survive a save before any answer has
    // touched them.
    if (!rounds[round].file.empty()) {
      frame.import_text(dir.path() / "answer.xfdf", rounds[round].file);
      EXPECT_EQ(frame.app.ribbon.status_text, rounds[round].status);
    }
    ASSERT_TRUE(frame.save());
    // In round 2 the answer to oc-r2 is expected under oc-note-1, the note its thread belongs to.
    replies.insert(replies.end(), rounds[round].replies.begin(), rounds[round].replies.end());
    states.insert(states.end(), rounds[round].states.begin(), rounds[round].states.end());
    const NotesRead read = notes_of(path);
    EXPECT_FALSE(read.names_repeat) << read.lines;
    for (const std::string& line : replies)
      EXPECT_TRUE(read.has(line)) << line << "\n" << read.lines;
    for (const std::string& state : states) {
      // Splits "oc-state-2|D:20240303100000Z|Rejected" at the first bar. The rest keeps its bar,
      // so it can be put straight behind the author.
      const std::string name = state.substr(0, state.find('|'));
      const std::string rest = state.substr(name.size());
      // The words of a state are the program's own; its name, author, date and state are theirs.
      std::istringstream lines(read.lines);
      // A line counts when it starts with the name and ends with author, date, state and the note
      // answered. The words between them are left open.
      bool found = false;
      for (std::string line; std::getline(lines, line);)
        found = found ||
                (line.starts_with(name + "|") && line.ends_with("|R. Patel" + rest + "|oc-note-1"));
      EXPECT_TRUE(found) << state << "\n" << read.lines;
    }
    // The last round is opened again as well, which checks that the finished file can still be
    // read in.
    frame.reopen(path);
  }
}

// What a comment file brings to a thread that has a reply already: a reply is that reply by
// its name, or, sent without one (or under a name the file gives twice), by its words, author
// and date. The file is brought in twice; the second time adds nothing.
TEST(DocumentMenu, a_reply_is_the_same_reply_by_its_name_and_a_second_import_adds_nothing) {
  const std::string place = "page=\"0\" rect=\"72,700,92,720\" ";
  // An empty name or date leaves the whole attribute out. That is different from an attribute with
  // nothing in it, and the cases below need a reply that has none.
  const auto reply = [&](const std::string& name, const std::string& text,
                         const std::string& date) {
    return "<text " + place + (name.empty() ? "" : "name=\"" + name + "\" ") +
           "inreplyto=\"oc-note\" title=\"R. Patel\"" +
           (date.empty() ? "" : " date=\"" + date + "\"") + "><contents>" + text +
           "</contents></text>";
  };
  // Named, because every reply in this test answers it by that name.
  const std::string note =
      "<text " + place + "name=\"oc-note\"><contents>Clause 4</contents></text>";
  // The thread starts with one reply, oc-r1, saying Agreed. on 1 March. A new name makes equal
  // words a new reply, and a known name keeps the old words even when the file has others. A name
  // given twice in the file cannot tell two replies apart, so both come in. Without names the date
  // decides: Agreed. of 5 March is new, Agreed. of 1 March is there already.
  const struct {
    const char* what;
    std::string answers;
    std::vector<std::string> replies;  // after both imports
    // Left empty where the first import adds nothing; the sentence is then not checked.
    std::string first_status;
  } cases[] = {
      {"a second Agreed. under a new name",
       reply("oc-r9", "Agreed.", "D:20240305100000Z"),
       {"Agreed.", "Agreed."},
       "1 reply joined a comment of this PDF."},
      {"the same name again",
       reply("oc-r1", "Agreed, changed", "D:20240305100000Z"),
       {"Agreed."},
       ""},
      {"two replies of one name",
       reply("oc-r5", "One", "") + reply("oc-r5", "Two", ""),
       {"Agreed.", "One", "Two"},
       "2 replies joined comments of this PDF."},
      {"no names, same words on another day",
       reply("", "Agreed.", "D:20240305100000Z") + reply("", "Agreed.", "D:20240301100000Z"),
       {"Agreed.", "Agreed."},
       "1 reply joined a comment of this PDF."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MenuFrame frame;
    frame.import_text(dir.path() / "first.xfdf",
                      xfdf(note + reply("oc-r1", "Agreed.", "D:20240301100000Z")));
    // The second time runs against what the first one left, so the replies counted below would
    // show anything added twice.
    for (int time = 0; time < 2; ++time) {
      frame.import_text(dir.path() / "answers.xfdf", xfdf(c.answers));
      if (time == 0 && !c.first_status.empty())
        EXPECT_EQ(frame.app.ribbon.status_text, c.first_status);
    }
    ASSERT_EQ(frame.comment_texts().size(), 1u);
    // The note came in with the first import and is the last mark, as the answers only join it and
    // add no marks.
    const auto& thread = std::get<Comment>(frame.app.document->marks.back().kind).thread;
    std::vector<std::string> texts;
    std::set<std::string> ids;
    for (const pdfedit::Reply& r : thread.replies) {
      texts.push_back(r.text);
      // Replies sent without a name or with a shared one must still get ids of their own in the
      // thread.
      EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    }
    EXPECT_EQ(texts, c.replies);
  }
}

// What was left out is told by why: a reply whose comment is not in this PDF says so, not that
// only sticky notes come in; a file brought in again past the cap says it is here already.
TEST(DocumentMenu, import_tells_why_a_reply_was_left_out) {
  // Answers a name that stands neither in the file nor in the document, so there is no thread for
  // it to join.
  const std::string orphan =
      R"(<text page="0" rect="1,2" name="r" inreplyto="gone"><contents>Yes</contents></text>)";
  const std::string note = R"(<text page="0" rect="1,2" name="n"><contents>A</contents></text>)";
  const struct {
    std::string file;
    std::optional<std::string> notice;
    std::string status;
  } cases[] = {
      {xfdf(orphan), "The replies in that file answer comments that are not in this PDF.", ""},
      {xfdf(note + orphan + orphan + "<highlight page=\"0\"/>"), std::nullopt,
       "Added 1 comment. 1 other comment was left out: only sticky notes come in. 2 replies were "
       "left out: the comments they answer are not in this PDF."},
      {"%FDF-1.2\n1 0 obj << /FDF << /Annots [2 0 R] >> >> endobj\n2 0 obj << /Subtype /Text "
       "/Page 0 /Rect [1 2 3 4] /IRT 9 0 R /Contents (Yes) >> endobj\ntrailer << /Root 1 0 R >>",
       "The replies in that file answer comments that are not in this PDF.", ""},
  };
  // The second case mixes both reasons and expects a count for each. In the FDF case the answer
  // refers to object 9, which the file does not have, and must be told as a reply without its
  // comment rather than as an empty file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    MenuFrame frame;
    frame.import_text(dir.path() / "in.xfdf", c.file);
    EXPECT_EQ(frame.app.frame.notice, c.notice);
    EXPECT_EQ(frame.app.ribbon.status_text, c.status);
  }

  // As many elements as the reader takes in all, so that the second copy of the note is never
  // reached.
  std::string filler;
  for (std::size_t i = 0; i < pdfedit::own_items::kXfdfMaxMarkup; ++i) filler += "<x/>";
  TempDir dir;
  MenuFrame capped;
  for (int time = 0; time < 2; ++time)
    capped.import_text(dir.path() / "big.xfdf",
                       "<xfdf><annots>" + note + filler + note + "</annots></xfdf>");
  // On the second import the only note read is the one the document has. The notice says so and
  // does not speak of the part past the cap.
  EXPECT_EQ(capped.app.frame.notice, "Those comments are in this PDF already.");
  EXPECT_EQ(capped.comment_texts().size(), 1u);
}

// Names given from the clock repeat within its tick: two replies made within one millisecond,
// and a state set twice within one second on another program's thread, each save after save.
// No two annotations of the file may share a name however the clock stood.
TEST(DocumentMenu, every_name_the_program_gives_is_unique_in_the_file) {
  TempDir dir;
  ScopedEnv config("CORVEL_PDF_CONFIG", dir.path().native());
  const fs::path path = dir.path() / "Theirs.pdf";
  // Their note has the name kq-1, which is also the form of the program's own names, so a name
  // worked out from an id alone could meet it.
  write_one_page_pdf(
      path,
      "page.Annots = pdf.make_indirect(pikepdf.Array([pdf.make_indirect(pikepdf.Dictionary(\n"
      "    Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text, Rect=[72, 700, 96, 724],\n"
      "    Contents='Their note', NM='kq-1', T='R. Patel', F=4, P=page.obj))]))\n");
  MenuFrame frame;
  frame.reopen(path);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The page's key is taken from the document, since this file was opened from disk and is not
    // the test document with its known keys.
    const std::uint64_t made =
        *state::add_mark(*frame.app.document, frame.app.document->pages[0].page_key, 72, 400,
                         Comment{"Made", std::nullopt, std::nullopt, {}});
    auto& made_thread = std::get<Comment>(frame.app.document->marks.back().kind).thread;
    // Both replies are given the same id by hand, in place of two made within one tick, so the
    // test does not depend on how fast it runs.
    made_thread.replies = {{"kq-r5", "One", std::nullopt, std::nullopt},
                           {"kq-r5", "Two", std::nullopt, std::nullopt}};
    (void)made;
    // Sets our status on the note that came from the other program. It differs between the rounds,
    // so the second save has a new state to write on a thread whose earlier one was read back from
    // the file.
    for (pdfedit::Mark& mark : frame.app.document->marks)
      if (auto* comment = std::get_if<Comment>(&mark.kind); comment && comment->foreign) {
        comment->thread.status =
            round == 0 ? pdfedit::ReviewState::Accepted : pdfedit::ReviewState::Rejected;
        comment->thread.status_by = "Us";
      }
    ASSERT_TRUE(frame.save());
    const NotesRead read = notes_of(path);
    // By round 1 the file has the names of round 0 as well, so new ones must differ both from each
    // other and from those.
    EXPECT_FALSE(read.names_repeat) << read.lines;
    EXPECT_NE(read.lines.find("|Their note|R. Patel|"), std::string::npos) << read.lines;
    frame.reopen(path);
  }
}

TEST(DocumentMenu, import_refuses_a_file_it_cannot_or_should_not_read) {
  TempDir dir;
  const fs::path huge = dir.path() / "huge.xfdf";
  {
    // The inner block closes the stream, so the opening tag is in the file before its size is set.
    std::ofstream out(huge);
    out << "<annots>";
  }
  // 70 MiB, with zeros after the tag. The file takes almost no room on disk, yet its size is what
  // the program sees.
  fs::resize_file(huge, 70ull << 20);  // sparse: nothing is written
  // Three ways to fail, one sentence for all: a file too large, a path with nothing there, and a
  // folder in place of a file.
  for (const fs::path& path : {huge, dir.path() / "missing.xfdf", dir.path()}) {
    SCOPED_TRACE(path);
    MenuFrame frame;
    frame.dialogs.queue(DialogAnswer::path(path));
    frame.import_comments();
    EXPECT_EQ(frame.app.frame.notice, "Could not read those comments, please try again.");
    EXPECT_TRUE(frame.comment_texts().empty());
  }
}

TEST(DocumentMenu, discard_asks_and_puts_back_the_saved_marks_and_bytes_in_one_step) {
  MenuFrame frame;
  state::Document& document = *frame.app.document;
  // Copied before anything is changed. These are what Discard has to bring back, the marks by
  // value and the bytes by content.
  const auto saved_marks = document.marks;
  const base::SharedBytes saved_bytes = document.bytes;
  frame.add_comments();
  // The same number of pages with other words on the first, so the new bytes fit the document but
  // differ from the old.
  std::vector<pdfedit::testing::TestPage> read_by_the_server = pdfedit::testing::numbered_pages(2);
  ASSERT_GE(read_by_the_server.size(), 1u);
  read_by_the_server[0].text = "Words read from the scan";
  ASSERT_TRUE(
      state::replace_document_bytes(document, pdfedit::testing::build_pdf(read_by_the_server)));
  // Set by hand to the state after a server read: the document shows the new bytes and keeps the
  // older ones here for Discard.
  document.replaced_bytes = saved_bytes;
  // Selects a mark that Discard will remove, to see that the selection does not outlive it.
  frame.app.per_document.selected_mark = document.marks.back().id;
  frame.harness.run_frames(1);
  ASSERT_TRUE(frame.widget("Discard").enabled);

  // Answers count the buttons from 0, in the order checked below, so 1 keeps the changes.
  frame.dialogs.queue(DialogAnswer::pressed(1));  // "Keep editing"
  frame.click("Discard");
  ASSERT_EQ(frame.dialogs.asked().size(), 1u);
  const auto& question = std::get<platform::MessageRequest>(frame.dialogs.asked()[0].request);
  EXPECT_EQ(question.title, "Corvel PDF");
  EXPECT_EQ(question.text, "Discard your changes to Brief.pdf?");
  EXPECT_EQ(question.buttons, (std::vector<std::string>{"Discard", "Keep editing"}));
  EXPECT_EQ(frame.comment_texts().size(), 4u);

  const std::size_t undo_steps = document.undo.size();
  frame.dialogs.queue(DialogAnswer::pressed(0));
  // Held so that the worker cannot finish during the click. The state in between, with the parse
  // asked for and not yet taken, can then be checked.
  HeldWorkers held(frame.app.jobs.server_read_gate);
  frame.click("Discard");
  ASSERT_TRUE(frame.app.jobs.discard_read) << "the older bytes are parsed on a worker";
  held.let_go();
  // True says that an answer was there to take, and the bytes have been dealt with when it
  // returns.
  EXPECT_TRUE(state::take_discard_read(frame.app, true));
  EXPECT_EQ(document.marks, saved_marks);
  EXPECT_EQ(*document.bytes, *saved_bytes);
  EXPECT_FALSE(document.replaced_bytes.has_value());
  EXPECT_FALSE(state::is_modified(document));
  EXPECT_FALSE(frame.app.per_document.selected_mark.has_value());
  // Marks and bytes go back together, so the user gets one step to undo and not one for each.
  EXPECT_EQ(document.undo.size(), undo_steps + 1);
  EXPECT_FALSE(frame.widget("Discard").enabled);

  state::undo_or_redo(frame.app, false);  // the marks come back, the dropped bytes do not
  EXPECT_EQ(frame.comment_texts().size(), 4u);
  EXPECT_FALSE(document.replaced_bytes.has_value());
}

// The older bytes are parsed on a worker and go in only where they were discarded from.
TEST(DocumentMenu, discard_puts_the_older_bytes_back_only_over_the_bytes_it_discarded) {
  // What happens between the click on Discard and the worker's answer. In the unreadable case it
  // is the older bytes themselves that cannot be parsed.
  enum class Meanwhile { nothing, closed, other_document, unreadable };
  const struct {
    Meanwhile meanwhile;
    bool older_back;
  } cases[] = {
      {Meanwhile::nothing, true},
      {Meanwhile::closed, false},
      {Meanwhile::other_document, false},
      {Meanwhile::unreadable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.meanwhile));
    MenuFrame frame;
    // Declared after the window, so it is destroyed first and does not outlive the gate it holds.
    HeldWorkers held(frame.app.jobs.server_read_gate);
    state::Document& document = *frame.app.document;
    const base::SharedBytes saved_bytes = document.bytes;
    frame.add_comments();
    std::vector<pdfedit::testing::TestPage> read = pdfedit::testing::numbered_pages(2);
    ASSERT_GE(read.size(), 1u);
    read[0].text = "Words read from the scan";
    ASSERT_TRUE(state::replace_document_bytes(document, pdfedit::testing::build_pdf(read)));
    const base::SharedBytes newer = document.bytes;
    // The text is not a PDF, so parsing fails on the worker and there is nothing to put back.
    document.replaced_bytes = c.meanwhile == Meanwhile::unreadable
                                  ? base::share(std::string_view("not a PDF"))
                                  : saved_bytes;
    frame.dialogs.queue(DialogAnswer::pressed(0));
    frame.click("Discard");
    ASSERT_TRUE(frame.app.jobs.discard_read);
    EXPECT_EQ(frame.app.ribbon.status_text, "Putting the file back as it was saved…");
    // Still the newer bytes while the worker is held. The marks need no parsing and are back in
    // the same click, as the next check shows.
    EXPECT_EQ(document.bytes, newer) << "not parsed in the frame";
    EXPECT_FALSE(state::is_modified(document)) << "the marks are back at once";
    std::optional<base::SharedBytes> other_bytes;
    // From here on the reference taken above must not be used for this case, since its document is
    // gone. The checks below go through the window again.
    if (c.meanwhile == Meanwhile::closed) frame.app.document.reset();
    if (c.meanwhile == Meanwhile::other_document) {
      frame.app.document = frame_testing::test_document();
      // Kept to show that the late answer leaves a document opened meanwhile exactly as it was.
      other_bytes = frame.app.document->bytes;
    }
    held.let_go();
    // True in all four cases: the answer is taken even when it is then dropped, so no read stays
    // open and the status line is cleared.
    EXPECT_TRUE(state::take_discard_read(frame.app, true));
    EXPECT_FALSE(frame.app.jobs.discard_read);
    EXPECT_EQ(frame.app.ribbon.status_text, "");
    if (c.meanwhile == Meanwhile::closed) continue;
    const state::Document& now = *frame.app.document;
    EXPECT_FALSE(now.replaced_bytes);
    if (other_bytes) {
      EXPECT_EQ(now.bytes, other_bytes);
    } else {
      // With nothing in between, the older bytes are back. When they could not be read, the newer
      // ones stay, so the document still has bytes that can be shown.
      EXPECT_EQ(now.bytes, c.older_back ? saved_bytes : newer);
      EXPECT_EQ(now.source_pages.size(), 2u);
    }
  }
}

TEST(DocumentMenu, close_goes_home_when_nothing_would_be_lost) {
  MenuFrame frame;
  // A query and an option, so the comparison with a fresh state covers more than the text field.
  frame.app.per_document.find.query = "lease";
  frame.app.per_document.find.options.match_case = true;
  frame.click("Close");
  EXPECT_FALSE(frame.app.document.has_value());
  EXPECT_EQ(frame.app.per_document.find, state::FindState{});
  // No changes, so no question. Had one been asked, it would be listed here.
  EXPECT_TRUE(frame.dialogs.asked().empty());

  MenuFrame changed;
  changed.add_comments();
  // The third button, counted from 0. Cancel has to leave the document open with its changes,
  // which the next close then asks about again.
  changed.dialogs.queue(DialogAnswer::pressed(2));  // "Cancel"
  changed.click("Close");
  EXPECT_TRUE(changed.app.document.has_value());
  changed.dialogs.queue(DialogAnswer::pressed(1));  // "Don't save"
  changed.click("Close");
  EXPECT_FALSE(changed.app.document.has_value());
}

// Closing twice over leaves nothing of either document: no page picture, no thumbnail and no
// render worker holding its bytes.
TEST(DocumentMenu, close_lets_go_of_everything_the_document_held) {
  MenuFrame frame;
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE("open " + std::to_string(open + 1));
    // The window comes with a document for the first round. The second is put in directly, so
    // anything left over from the first would be found in its place.
    if (open > 0) frame.app.document = frame_testing::test_document();
    // Thumbnails are drawn in the side panel, so without it the condition below would never be
    // met.
    frame.app.panels.side_panel_open = true;
    const auto shown = [&] {
      return !frame.app.render.page_textures.empty() &&
             !frame.app.render.thumbnail_textures.empty();
    };
    // One limit of 10 seconds for both waits of this round: for the pictures, and later for the
    // bytes to be let go.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!shown() && std::chrono::steady_clock::now() < until) frame.harness.run_frames(1);
    ASSERT_TRUE(shown()) << "the pictures never came";
    // A weak pointer does not keep the bytes alive. It expires when the last owner lets go, which
    // is what the end of the test waits for.
    const std::weak_ptr<const base::ByteBuffer> bytes = frame.app.document->bytes;
    frame.click("Close");
    ASSERT_FALSE(frame.app.document);
    EXPECT_TRUE(frame.app.render.page_textures.empty());
    EXPECT_TRUE(frame.app.render.thumbnail_textures.empty());
    // The render worker lets go of the document before it draws anything else.
    while (!bytes.expired() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The pictures are gone right after the click, but the bytes may be held a little longer by
    // the worker, so they are waited for before this check.
    EXPECT_TRUE(bytes.expired()) << "something still holds the closed document's bytes";
  }
}

TEST(DocumentMenu, questions_the_desktop_cannot_show_are_asked_in_the_window) {
  MenuFrame frame;
  frame.add_comments();
  // Stands for a desktop without a program to show the question. The app must then ask it itself,
  // with the same buttons.
  frame.dialogs.queue(DialogAnswer::unavailable("no zenity"));
  frame.click("Discard");
  ASSERT_TRUE(frame.app.frame.window_question);
  EXPECT_EQ(frame.app.frame.window_question->buttons,
            (std::vector<std::string>{"Discard", "Keep editing"}));
  // The ribbon has a Discard button too. This one clicks the question lying in front of it.
  frame.click_front("Discard");
  EXPECT_FALSE(frame.app.frame.window_question);
  EXPECT_FALSE(state::is_modified(*frame.app.document));

  // Discard has just removed the comments, and without a change Close would not ask at all.
  frame.add_comments();
  frame.dialogs.queue(DialogAnswer::unavailable("no zenity"));
  frame.click("Close");
  ASSERT_TRUE(frame.app.frame.window_question);
  // The document has to stay open while the question is unanswered.
  EXPECT_TRUE(frame.app.document);
  frame.click_front("Don't save");
  EXPECT_FALSE(frame.app.document);
}

TEST(DocumentMenu, close_takes_the_sentence_of_a_failed_open_with_it) {
  MenuFrame frame;
  platform::tests::TempDir dir;
  // The file does not exist. The open document stays, and the notice about the failed open is
  // shown over it.
  state::open_file(frame.app, dir / "Missing.pdf");
  state::take_opened_file(frame.app, true);
  ASSERT_TRUE(frame.app.document);
  ASSERT_TRUE(frame.app.frame.notice);
  frame.click("Close");
  EXPECT_FALSE(frame.app.document);
  // The sentence was about the window the user has now left, so it must not be shown on the home
  // screen.
  EXPECT_FALSE(frame.app.frame.notice);
}

TEST(DocumentMenu, opens_the_document_dialogs_and_shows_them_selected) {
  MenuFrame frame;
  frame.click("Document properties");
  EXPECT_TRUE(frame.app.dialogs.properties_dialog.has_value());
  // Another frame draws the button again, now that the dialog is open and it can be shown as
  // selected.
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Document properties").selected);
  // Closed by hand before the next click, so that one dialog is open at a time.
  frame.app.dialogs.properties_dialog.reset();
  frame.click("Page labels");
  EXPECT_TRUE(frame.app.dialogs.page_labels_dialog.has_value());
  frame.app.dialogs.page_labels_dialog.reset();
  // An empty report is put in directly. The button's state depends on there being a report, so the
  // check itself need not run.
  frame.app.dialogs.accessibility_report = state::AccessibilityReport{};
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Accessibility check").selected);
}

}  // namespace
}  // namespace pdf::ribbon
