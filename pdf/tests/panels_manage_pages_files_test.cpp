/*
 * Checks how working pages leave the page-management dialog as PDF files, either split into
 * several by split_pages or saved as one by export_pages. The first tests need no PDF: they derive
 * ranges and file names from a ManagePages value alone. The others load a PDF, queue an answer for
 * the folder or save dialog, run the operation and inspect the folder, the files and the messages
 * shown. Saves are handed off, so take_handed_saves has to run before any result is looked at.
 */
#include <gtest/gtest.h>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pdf/panels/manage_pages_edits.hpp"
#include "pdf/panels/manage_pages_files.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/save/read_back.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::panels {
namespace {

namespace fs = std::filesystem;
using platform::testing::DialogAnswer;
using platform::testing::ScriptedDialogs;
using state::ManagePages;

// A working copy of `count` file pages, keys 1..count, with `selected` (1-based) selected.
ManagePages file_pages_of(std::uint64_t count, std::vector<std::uint64_t> selected = {}) {
  ManagePages state;
  for (std::uint64_t i = 0; i < count; ++i) state.pages.push_back({pdfedit::FilePage{i}, i + 1, 0});
  state.next_key = count + 1;
  // Page numbers can be inserted as keys because the keys here run from 1 in page order.
  state.selection.insert(selected.begin(), selected.end());
  return state;
}

struct SplitCase {
  const char* what;
  ManagePages state;
  state::SplitOptions options;
  // Zero-based positions with both ends included: {0, 2} covers pages 1 to 3.
  std::vector<PageRange> ranges;
  // Only the part that tells the files apart, without the base name or the ".pdf" ending.
  std::vector<std::string> names;  // with the base name "Brief"
};

// The fields are the page count per file, then a flag each for splitting before the selected
// pages, at the bookmarks, and into each selected page alone. The count applies when no flag is
// set; the 10 in the three helpers below has no bearing on their expected ranges.
state::SplitOptions every(std::uint64_t n) { return {n, false, false, false}; }
state::SplitOptions before_selected() { return {10, true, false, false}; }
state::SplitOptions at_bookmarks() { return {10, false, true, false}; }
state::SplitOptions each_selected() { return {10, false, false, true}; }

// Takes and returns the state by value, so that a case can be written as one expression in the
// table.
ManagePages with_outline(ManagePages state, std::vector<state::OutlineEntry> outline) {
  state.outline = std::move(outline);
  return state;
}

TEST(SplitFiles, ranges_and_names_follow_the_choice) {
  // Splitting before pages or at bookmarks puts a start at page 1 in any case, so selecting page 1
  // adds no empty file. Bookmarks without a page, with a blank title or beyond the last page start
  // no file, whereas "***" does start one, named by its pages because nothing is left of the
  // title. Names are compared without regard to case: "Bar", "bar" and "Bar" become "Bar", "bar
  // (2)" and "Bar (3)". The same numbering applies when a title equals another file's page name.
  const std::vector<SplitCase> cases = {
      {"ten pages every 3",
       file_pages_of(10),
       every(3),
       {{0, 2}, {3, 5}, {6, 8}, {9, 9}},
       {"pages 1 to 3", "pages 4 to 6", "pages 7 to 9", "page 10"}},
      {"every as many as there are pages is one file",
       file_pages_of(4),
       every(4),
       {{0, 3}},
       {"pages 1 to 4"}},
      {"before pages 1 and 4 of six",
       file_pages_of(6, {1, 4}),
       before_selected(),
       {{0, 2}, {3, 5}},
       {"pages 1 to 3", "pages 4 to 6"}},
      {"each of pages 2, 5 and 7 alone",
       file_pages_of(8, {2, 5, 7}),
       each_selected(),
       {{1, 1}, {4, 4}, {6, 6}},
       {"page 2", "page 5", "page 7"}},
      {"two bookmarks on one page: the first names it; one on page 1 names the first file",
       with_outline(file_pages_of(5),
                    {{"Intro", 1}, {"  Part 1: Terms/Conditions  ", 3}, {"Second on page 3", 3}}),
       at_bookmarks(),
       {{0, 1}, {2, 4}},
       {"Intro", "Part 1 Terms Conditions"}},
      {"a bookmark titled like the document leaves its file named by its pages",
       with_outline(
           file_pages_of(4),
           {{"BRIEF", 3}, {"Other", 1}, {"no page", std::nullopt}, {"   ", 2}, {"gone", 77}}),
       at_bookmarks(),
       {{0, 1}, {2, 3}},
       {"Other", "pages 3 to 4"}},
      {"titles met twice get a number, and a path stays a name",
       with_outline(file_pages_of(5), {{"Bar", 2}, {"bar", 3}, {"Bar", 4}, {"../x", 5}}),
       at_bookmarks(),
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}},
       {"page 1", "Bar", "bar (2)", "Bar (3)", ".. x"}},
      {"titles that clean to nothing leave their files named by their pages",
       with_outline(file_pages_of(3), {{"***", 2}, {"?|?", 3}}),
       at_bookmarks(),
       {{0, 0}, {1, 1}, {2, 2}},
       {"page 1", "page 2", "page 3"}},
      {"a title equal to another file's pages",
       with_outline(file_pages_of(4), {{"pages 1 to 2", 3}}),
       at_bookmarks(),
       {{0, 1}, {2, 3}},
       {"pages 1 to 2", "pages 1 to 2 (2)"}},
  };
  // Copied rather than referenced, since the options are written into the case's state.
  for (SplitCase c : cases) {
    c.state.split = c.options;
    // Run first because split_ranges works from the options held in the state, and this call may
    // correct them.
    keep_split_options_valid(c.state);
    const std::vector<PageRange> ranges = split_ranges(c.state);
    EXPECT_EQ(ranges, c.ranges) << c.what;
    EXPECT_EQ(split_file_names(c.state, ranges, "Brief"), c.names) << c.what;
  }
}

TEST(SplitFiles, settings_that_no_longer_fit_fall_back) {
  ManagePages state = file_pages_of(6, {1});
  // Zero pages per file is raised to 1, and both flags are switched off because nothing in this
  // state supports them.
  state.split = {0, true, true, false};
  keep_split_options_valid(state);
  // Only page 1 selected: no file can start at it; no bookmarks: none to split at.
  EXPECT_EQ(*state.split, (state::SplitOptions{1, false, false, false}));
  // The count is held between 1 and the number of pages, so 99 of six pages becomes 6.
  state.split->every = 99;
  keep_split_options_valid(state);
  EXPECT_EQ(state.split->every, 6u);
}

TEST(SplitFiles, names_are_cleaned_for_a_file) {
  // Path separators, characters such as ":" and "*", and control characters, including the
  // two-byte U+0085, each turn into a space. Runs of whitespace then shrink to one space and the
  // ends are trimmed, while accented letters stay as they are.
  const struct {
    const char* in;
    const char* base;
  } cases[] = {
      {"report.pdf.pdf", "report"},
      {"report.PDF.pdf", "report"},
      {"report.pdf.PDF", "report.pdf"},  // ".pdf" endings go first, then ".PDF" ones
      {"../../etc/Brief.pdf", ".. .. etc Brief"},
      {"a\\b:c*d?e\"f<g>h|i\x01j\x7f"
       "k\xc2\x85l.pdf",
       "a b c d e f g h i j k l"},
      {"  Two   spaces\t.pdf", "Two spaces"},
      {"Zoë Émile.pdf", "Zoë Émile"},
  };
  for (const auto& c : cases) EXPECT_EQ(base_name(c.in), c.base) << c.in;
  // An empty result tells the caller that the title cannot name a file; the split then falls back
  // on the page numbers.
  EXPECT_EQ(safe_title("???"), "");
  // Positions go in counted from zero and come out counted from one, and equal ends give the
  // singular form.
  EXPECT_EQ(pages_name(2, 2), "page 3");
  EXPECT_EQ(pages_name(1, 4), "pages 2 to 5");
}

// A file that cannot be opened yields empty bytes rather than an error, so a missing file shows up
// in the comparison or check that follows.
base::SharedBytes read_shared_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
}

// The document open in the window, loaded from `bytes` as if from `folder`/`name`.
state::App app_with(base::Bytes bytes, const fs::path& folder, const std::string& name) {
  state::App app;
  // The bytes come straight from memory, so nothing has to exist at this path. The name is passed
  // separately because a document's name can differ from that of its file.
  auto loaded = state::load_document(std::move(bytes), folder / name, name);
  EXPECT_TRUE(loaded.ok()) << loaded.error();
  app.document.emplace(std::move(loaded).value());
  // The document has to be in place first: the working copy is made from it.
  app.dialogs.manage_pages = state::open_manage_pages(*app.document);
  // The file's outline comes from its worker, as in the window.
  state::start_outline_read(app);
  // Tests split at bookmarks right after this function returns, so the outline has to be in the
  // dialog state by then.
  state::take_outline_read(app, true);
  return app;
}

// QDF form leaves streams uncompressed, and without object streams each object is written out as
// plain text, so page text and page objects can be found by pattern.
std::string qdf_of(const base::Bytes& pdf) {
  return pdfedit::testing::read_with(pdf, {"qpdf", "--qdf", "--object-streams=disable", "{}", "-"});
}

// Matches come in text order with repeats kept, so comparing with an expected list also catches
// wrong order and duplicates.
std::vector<std::string> all_of(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.push_back(it->str());
  return found;
}

TEST(SplitFiles, ten_marked_pages_every_three_make_four_clean_files_of_their_own_pages) {
  platform::tests::TempDir folder;
  std::vector<pdfedit::testing::TestPage> pages(10);
  // The closing "-MARKER" keeps page 1 distinct from page 10, since "PAGE-1" alone begins both.
  for (int i = 0; i < 10; ++i) pages[i].text = "PAGE-" + std::to_string(i + 1) + "-MARKER";
  state::App app = app_with(pdfedit::testing::build_pdf(pages), folder.path(), "Deed.pdf");
  app.dialogs.manage_pages->split = every(3);
  ScriptedDialogs dialogs;
  // Answers are queued before the call that asks for them.
  dialogs.queue(DialogAnswer::path(folder / "out"));
  fs::create_directory(folder / "out");

  split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));

  state::take_handed_saves(app, true);
  EXPECT_EQ(app.ribbon.status_text, "Saved 4 files in out");
  EXPECT_FALSE(app.frame.notice);
  ASSERT_EQ(dialogs.asked().size(), 1u);
  // The dialog opens in the document's own folder; "out" is only what the scripted user answers.
  EXPECT_EQ(std::get<platform::FolderRequest>(dialogs.asked()[0].request),
            (platform::FolderRequest{"Choose a folder for the files", folder.path()}));

  const struct {
    const char* file;
    int first;
    int count;
  } parts[] = {{"Deed pages 1 to 3.pdf", 1, 3},
               {"Deed pages 4 to 6.pdf", 4, 3},
               {"Deed pages 7 to 9.pdf", 7, 3},
               {"Deed page 10.pdf", 10, 1}};
  std::vector<std::string> expected_files;
  for (const auto& part : parts) expected_files.push_back(part.file);
  // Sorted to match the directory listing, where "Deed page 10.pdf" comes before "Deed pages 1 to
  // 3.pdf" because a space sorts before "s".
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(platform::tests::entries_of(folder / "out"), expected_files);
  for (const auto& part : parts) {
    SCOPED_TRACE(part.file);
    const base::SharedBytes written = read_shared_file(folder / "out" / part.file);
    EXPECT_EQ(pdfedit::testing::qpdf_check(*written).exit_code, 0);
    EXPECT_EQ(pdfedit::testing::pdfinfo_field(pdfedit::testing::pdfinfo(*written).output, "Pages"),
              std::to_string(part.count));
    const std::string qdf = qdf_of(written->copy());
    std::vector<std::string> own;
    for (int n = part.first; n < part.first + part.count; ++n)
      own.push_back("PAGE-" + std::to_string(n) + "-MARKER");
    // The search runs over all that qpdf writes out, not just the page list, so a page of another
    // part that could still be reached from this one would show up here.
    EXPECT_EQ(all_of(qdf, std::regex("PAGE-[0-9]+-MARKER")), own);
    // The word boundary leaves out "/Type /Pages", the nodes of the page tree, which would
    // otherwise add to the count.
    EXPECT_EQ(all_of(qdf, std::regex("/Type /Page\\b")).size(),
              static_cast<std::size_t>(part.count));
  }
}

TEST(SplitFiles, at_the_bookmarks_of_the_corpus_outline_every_file_is_written_and_counted) {
  platform::tests::TempDir folder;
  std::ifstream in(pdfedit::testing::corpus_file("pdflatex-outline_pdflatex-outline.pdf"),
                   std::ios::binary);
  state::App app = app_with(base::Bytes(std::istreambuf_iterator<char>(in), {}), folder.path(),
                            "pdflatex-outline.pdf");
  app.dialogs.manage_pages->split = at_bookmarks();
  keep_split_options_valid(*app.dialogs.manage_pages);
  // The flag survives validation only if the outline was really read. Stopping here keeps a failed
  // read from looking like a wrong split.
  ASSERT_TRUE(app.dialogs.manage_pages->split->at_bookmarks);
  ScriptedDialogs dialogs;
  dialogs.queue(DialogAnswer::path(folder.path()));
  split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));
  state::take_handed_saves(app, true);

  EXPECT_EQ(app.ribbon.status_text, "Saved 4 files in " + folder.path().filename().string());
  // Pages 3 and 4 both open with "Bar": the later file must not replace the earlier one.
  EXPECT_EQ(platform::tests::entries_of(folder.path()),
            (std::vector<std::string>{"pdflatex-outline Bar (2).pdf", "pdflatex-outline Bar.pdf",
                                      "pdflatex-outline Foo.pdf", "pdflatex-outline page 1.pdf"}));
  // Every part has a single page and pypdf counts pages from zero, so each bookmark that remains
  // points at page 0.
  const struct {
    const char* file;
    const char* page_number;  // the number printed at the foot of the page
    const char* outline;      // the bookmarks, as pypdf reads them with their pages
  } parts[] = {{"pdflatex-outline page 1.pdf", "1", ""},
               {"pdflatex-outline Foo.pdf", "2", "Foo 0\nBar 0\nBaz 0\nFoo 0\n"},
               {"pdflatex-outline Bar.pdf", "3", "Bar 0\nBaz 0\nFoo 0\n"},
               {"pdflatex-outline Bar (2).pdf", "4", "Bar 0\nBaz 0\n"}};
  // Only the bookmarks leading into a part travel with it.
  const char* outline_script =
      "import sys, pypdf\n"
      "r = pypdf.PdfReader(sys.argv[1])\n"
      "def walk(items):\n"
      "    for x in items:\n"
      "        if isinstance(x, list): walk(x)\n"
      "        else: print(x.title, r.get_destination_page_number(x))\n"
      "walk(r.outline)\n";
  for (const auto& part : parts) {
    const base::SharedBytes written = read_shared_file(folder / part.file);
    EXPECT_EQ(pdfedit::testing::qpdf_check(*written).exit_code, 0) << part.file;
    EXPECT_EQ(
        pdfedit::testing::read_with(*written, {"/usr/bin/python3", "-c", outline_script, "{}"}),
        part.outline)
        << part.file;
    // The printed page number is the last line of text. Trailing whitespace goes first, including
    // the form feed that pdftotext puts after a page.
    std::string text = pdfedit::testing::pdftotext(*written);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // If the text has a single line, find_last_of returns npos and adding 1 wraps to 0, so the
    // whole text is compared.
    EXPECT_EQ(text.substr(text.find_last_of('\n') + 1), part.page_number) << part.file;
  }
}

TEST(SplitFiles, no_name_leads_out_of_the_chosen_folder) {
  platform::tests::TempDir folder;
  // The chosen folder sits two levels deep, so a name that climbed one or two levels would still
  // land inside the temporary folder, where the listings below would show it.
  fs::create_directories(folder / "a" / "b");
  // A workspace document named by the server, with a bookmark that looks like a path.
  state::App app = app_with(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)),
                            folder / "a" / "b", "../../x.pdf");
  // Replaces the outline read from the generated PDF. The document name cleans to ".. .. x" and
  // this title to ".. x", which together give ".. .. x .. x.pdf".
  app.dialogs.manage_pages->outline = {{"../x", 2}};
  app.dialogs.manage_pages->split = at_bookmarks();
  ScriptedDialogs dialogs;
  dialogs.queue(DialogAnswer::path(folder / "a" / "b"));
  split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));
  state::take_handed_saves(app, true);
  EXPECT_EQ(app.ribbon.status_text, "Saved 2 files in b");
  EXPECT_EQ(platform::tests::entries_of(folder / "a" / "b"),
            (std::vector<std::string>{".. .. x .. x.pdf", ".. .. x page 1.pdf"}));
  // The parent folders are listed too, since a stray file would appear there and not in the chosen
  // folder.
  EXPECT_EQ(platform::tests::entries_of(folder / "a"), (std::vector<std::string>{"b"}));
  EXPECT_EQ(platform::tests::entries_of(folder.path()), (std::vector<std::string>{"a"}));
}

TEST(SplitFiles, a_part_never_takes_the_file_of_its_document_or_of_another_part) {
  // Names are compared without regard to case, against both the document's own file and the parts
  // named so far. In the second case "Deed intro.pdf" clashes with "Deed Intro.pdf" and number 2
  // is taken by the document itself, so the part gets 3. An empty base name still leaves the space
  // that joins it to the rest.
  const struct {
    const char* base;
    std::vector<std::string> names;
    const char* own;
    std::vector<std::string> files;
  } cases[] = {
      {"Deed",
       {"pages 1 to 3", "page 4"},
       "Deed pages 1 to 3.pdf",
       {"Deed pages 1 to 3 (2).pdf", "Deed page 4.pdf"}},
      {"Deed", {"Intro", "intro"}, "DEED INTRO (2).PDF", {"Deed Intro.pdf", "Deed intro (3).pdf"}},
      {"", {"page 1"}, " page 1.pdf", {" page 1 (2).pdf"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_part_files(c.base, c.names, c.own), c.files) << c.own;
  }
}

TEST(SplitFiles, the_document_file_is_left_as_it_was) {
  struct Case {
    const char* file;  // on disk
    const char* name;  // the document's own name
    std::vector<state::OutlineEntry> outline;
    std::vector<std::string> parts;
  };
  const Case cases[] = {
      // A name ending in a space before ".pdf" and titles that clean to nothing.
      {"Report .pdf",
       "Report .pdf",
       {{"***", 2}, {"???", 3}},
       {"Report page 1.pdf", "Report page 2.pdf", "Report page 3.pdf"}},
      // A workspace document whose name is not its file's.
      {"Deed page 1.pdf",
       "Deed.pdf",
       {},
       {"Deed page 1 (2).pdf", "Deed page 2.pdf", "Deed page 3.pdf"}},
  };
  // Each document lies in the very folder its parts are written to, which is where a part could
  // land on it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform::tests::TempDir folder;
    const base::Bytes original = pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3));
    {
      // The inner scope closes the stream, so the whole file is on disk before the split starts.
      std::ofstream out(folder / c.file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(original.data()),
                static_cast<std::streamsize>(original.size()));
    }
    state::App app = app_with(original, folder.path(), c.name);
    // In the second case the document is called "Deed.pdf" but stored as "Deed page 1.pdf". Its
    // first part would get exactly that name, so it has to move on to "Deed page 1 (2).pdf".
    app.document->path = folder / c.file;
    app.dialogs.manage_pages->outline = c.outline;
    app.dialogs.manage_pages->split = c.outline.empty() ? every(1) : at_bookmarks();
    ScriptedDialogs dialogs;
    dialogs.queue(DialogAnswer::path(folder.path()));
    split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));
    state::take_handed_saves(app, true);
    EXPECT_FALSE(app.frame.notice);
    std::vector<std::string> expected = c.parts;
    // The document's file has to be listed next to the parts, and further down its bytes are
    // compared as well.
    expected.push_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(platform::tests::entries_of(folder.path()), expected);
    EXPECT_EQ(*read_shared_file(folder / c.file), original);
  }
}

// Page 1 is written, page 2 fails and page 3 is not attempted: the listing holds the first file
// and the blocking folder, but no "Deed page 3.pdf".
TEST(SplitFiles, a_failed_file_stops_the_run_and_keeps_what_was_written) {
  platform::tests::TempDir folder;
  state::App app = app_with(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)),
                            folder.path(), "Deed.pdf");
  app.dialogs.manage_pages->split = every(1);
  // The second file's name is taken by a folder, which a file cannot replace.
  fs::create_directory(folder / "Deed page 2.pdf");
  // Starting from a text of its own lets the check below tell a cleared status from one that was
  // never set.
  app.ribbon.status_text = "earlier";
  ScriptedDialogs dialogs;
  dialogs.queue(DialogAnswer::path(folder.path()));
  split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));
  state::take_handed_saves(app, true);
  ASSERT_TRUE(app.frame.notice);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the reason after it open.
  EXPECT_EQ(app.frame.notice->rfind("Not saved. ", 0), 0u) << *app.frame.notice;
  EXPECT_TRUE(app.ribbon.status_text.empty()) << "the failure clears the progress it showed";
  EXPECT_EQ(platform::tests::entries_of(folder.path()),
            (std::vector<std::string>{"Deed page 1.pdf", "Deed page 2.pdf"}));

  // A cancelled folder dialog does nothing at all.
  app.frame.notice.reset();
  // No answer is queued for this second run, which stands for the user cancelling. The scripted
  // dialogs count it as unanswered.
  split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));
  state::take_handed_saves(app, true);
  EXPECT_FALSE(app.frame.notice);
  EXPECT_EQ(dialogs.unanswered(), 1u);
}

// Pages whose written file would not read back are not written, by a split or an export: a file
// of that name already in the folder stays as it was, no other file is left, and the working
// pages are as they were; once the file reads back, the same run writes it.
TEST(SplitFiles, parts_that_do_not_read_back_are_not_written) {
  using Run = std::function<void(state::App&, ScriptedDialogs&, const fs::path&)>;
  // Both ways of writing aim at the same file name, so one set of checks serves for both.
  const struct {
    const char* what;
    Run run;
  } cases[] = {
      {"split",
       [](state::App& app, ScriptedDialogs& dialogs, const fs::path& folder) {
         app.dialogs.manage_pages->split = every(1);
         dialogs.queue(DialogAnswer::path(folder));
         split_pages(app, dialogs, split_ranges(*app.dialogs.manage_pages));
       }},
      {"export",
       [](state::App& app, ScriptedDialogs& dialogs, const fs::path& folder) {
         dialogs.queue(DialogAnswer::path(folder / "Deed page 1.pdf"));
         // Positions 0 and 1, the first two pages, whatever the file name suggests.
         export_pages(app, dialogs, {0, 1});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::tests::TempDir folder;
    state::App app = app_with(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)),
                              folder.path(), "Deed.pdf");
    // Plain text rather than a PDF, so that it is easy to tell whether the file was replaced.
    platform::tests::write_text(folder / "Deed page 1.pdf", "the earlier file");
    const std::vector<pdfedit::PageEntry> working = app.dialogs.manage_pages->pages;
    ScriptedDialogs dialogs;
    {
      // Read-backs are refused for as long as this object lives. The run and the collecting of its
      // result both lie inside the scope, so the refusal covers the whole save.
      pdfedit::save::RefuseReadBacks unreadable;
      c.run(app, dialogs, folder.path());
      state::take_handed_saves(app, true);
    }
    EXPECT_EQ(app.frame.notice,
              "Not saved. This PDF is too damaged to save in a form that other PDF readers can "
              "open.");
    EXPECT_EQ(app.ribbon.status_text, "");
    EXPECT_EQ(platform::tests::entries_of(folder.path()),
              (std::vector<std::string>{"Deed page 1.pdf"}));
    EXPECT_EQ(platform::tests::read_text(folder / "Deed page 1.pdf"), "the earlier file");
    // A failed save must neither alter the working pages nor count as a change to the document.
    EXPECT_EQ(app.dialogs.manage_pages->pages, working);
    EXPECT_FALSE(state::is_modified(*app.document));

    // The same run again, now that read-backs succeed. The earlier text would not pass the qpdf
    // check, so passing it shows that the file was replaced.
    c.run(app, dialogs, folder.path());
    state::take_handed_saves(app, true);
    EXPECT_FALSE(app.frame.notice);
    EXPECT_EQ(pdfedit::testing::qpdf_check(*read_shared_file(folder / "Deed page 1.pdf")).exit_code,
              0);
  }
}

// Joins the page's content streams into one string, so a drawing operator can be searched for
// without knowing which stream holds it. An index past the last page throws.
std::string page_content(QPDF& pdf, std::size_t index) {
  std::string out;
  Pl_String sink("content", nullptr, out);
  QPDFPageObjectHelper(pdf.getAllPages().at(index)).pipeContents(&sink);
  return out;
}

TEST(ExportPages, the_selection_is_saved_with_its_marks_and_none_of_the_documents_settings) {
  platform::tests::TempDir folder;
  // Five pages with page labels of their own.
  auto source = pdfedit::testing::parse_test_pdf(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(5)));
  source->getRoot().replaceKey(
      "/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /r >> 2 << /S /A >>] >>"));
  state::App app = app_with(pdfedit::testing::write_test_pdf(*source), folder.path(), "Brief.pdf");
  state::Document& document = *app.document;
  // Each highlight has numbers of its own, so its rectangle can be recognised in the page content:
  // this one must appear as "11 21 31 11 re f". The one on page 3 is there to be left out, as that
  // page is not exported.
  state::add_mark(document, 1, 11, 21, pdfedit::Highlight{31, 11, {1, 1, 0}, 0.5f});
  state::add_mark(document, 4, 44, 54, pdfedit::Highlight{64, 14, {1, 1, 0}, 0.5f});
  state::add_mark(document, 3, 33, 43, pdfedit::Highlight{53, 13, {1, 1, 0}, 0.5f});
  // Page numbers and a crop are settings of the whole document. They are switched on here so that
  // the export can be seen to leave them out.
  document.edits.stamps.page_numbers = pdfedit::PageNumbers{};
  document.edits.crop = state::default_crop_settings();
  app.dialogs.manage_pages = state::open_manage_pages(document);
  // Page 1 duplicated and not applied: its copy is page 2, page 5 is the source's page 4.
  app.dialogs.manage_pages->selection = {1};
  duplicate_selected_pages(*app.dialogs.manage_pages);
  ASSERT_GE(app.dialogs.manage_pages->pages.size(), 2u);
  // The pages now run 1, the copy, 2, 3, 4, 5. Selecting the copy and key 4 therefore gives
  // positions 1 and 4, which differ from their page numbers in the source.
  app.dialogs.manage_pages->selection = {app.dialogs.manage_pages->pages[1].page_key, 4};
  const std::vector<std::uint64_t> positions = selected_page_positions(*app.dialogs.manage_pages);
  ASSERT_EQ(positions, (std::vector<std::uint64_t>{1, 4}));

  ScriptedDialogs dialogs;
  dialogs.queue(DialogAnswer::path(folder / "Picked.pdf"));
  export_pages(app, dialogs, positions);
  state::take_handed_saves(app, true);
  ASSERT_EQ(dialogs.asked().size(), 1u);
  // The suggested name spans the first to the last chosen page, so positions 1 and 4 give "pages 2
  // to 5" although just two pages are saved. The status text below uses the same span with the
  // file name the user picked.
  EXPECT_EQ(std::get<platform::SaveFileRequest>(dialogs.asked()[0].request),
            (platform::SaveFileRequest{
                "", folder.path(), "Brief pages 2 to 5.pdf", {{"PDF document", {"pdf"}}}}));
  EXPECT_EQ(app.ribbon.status_text, "Saved pages 2 to 5 as Picked.pdf");
  EXPECT_FALSE(app.frame.notice);

  const base::SharedBytes written = read_shared_file(folder / "Picked.pdf");
  EXPECT_EQ(pdfedit::testing::qpdf_check(*written).exit_code, 0);
  auto pdf = pdfedit::testing::parse_test_pdf(*written);
  ASSERT_EQ(pdf->getAllPages().size(), 2u);
  // The dictionary test comes first so that "/Nums" is looked up only where labels exist. An empty
  // label list counts as having none.
  EXPECT_FALSE(pdf->getRoot().getKey("/PageLabels").isDictionary() &&
               pdf->getRoot().getKey("/PageLabels").getKey("/Nums").getArrayNItems() > 0);
  const std::string first = page_content(*pdf, 0);
  const std::string second = page_content(*pdf, 1);
  // The first page is a copy that was never applied to the document, so its highlight has to be
  // found through the page it was copied from.
  EXPECT_NE(first.find("11 21 31 11 re f"), std::string::npos);
  EXPECT_NE(second.find("44 54 64 14 re f"), std::string::npos);
  EXPECT_EQ((first + second).find("33 43 53 13 re f"), std::string::npos);
  for (std::size_t i : {0u, 1u}) {
    QPDFPageObjectHelper page(pdf->getAllPages()[i]);
    // For a page without a crop box getCropBox falls back on the media box, so equal boxes mean
    // that no crop was applied.
    EXPECT_EQ(page.getCropBox().unparse(), page.getMediaBox().unparse()) << i;
  }
  const std::string text = pdfedit::testing::pdftotext(*written);
  EXPECT_NE(text.find("Page 1"), std::string::npos);
  EXPECT_NE(text.find("Page 4"), std::string::npos);
  EXPECT_EQ(text.find(" of "), std::string::npos) << text;  // no "Page n of m" stamp
  // The document itself is not changed.
  EXPECT_EQ(document.marks.size(), 3u);
  // Still five, because the duplicate exists only in the dialog's working copy.
  EXPECT_EQ(document.pages.size(), 5u);
}

}  // namespace
}  // namespace pdf::panels
