#include <gtest/gtest.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/own_items_reading.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

const std::filesystem::path kScript =
    testing::source_dir() / "pdfedit/tests/foreign_annotations_check.py";

// A file of `pages` pages with, on its first, the notes, replies, review state, rich text,
// FreeText answer and coloured link that another program writes.
base::Bytes foreign_fixture(int pages) {
  const base::testing::TempDir dir("corvel-foreign");
  const std::filesystem::path out = dir / "foreign.pdf";
  auto made = testing::run_tool_on(testing::build_pdf(testing::numbered_pages(pages)),
                                   {"/usr/bin/python3", kScript.string(), "make", "{}", out});
  EXPECT_EQ(made.exit_code, 0) << made.output;
  return testing::read_bytes(out);
}

struct Opened {
  base::SharedBytes working;  // the bytes the save starts from
  std::size_t pages = 0;
  std::vector<Mark> marks;
};

// Opens `bytes` as the program does: own items and other programs' threads taken back as marks.
Opened open_as_the_program(const base::Bytes& bytes) {
  EditableItems read =
      testing::read_editable_items_both_ways(base::share(base::Bytes(bytes)), true);
  Opened opened;
  opened.working = read.stripped ? *read.stripped : base::share(base::Bytes(bytes));
  if (auto pdf = qpdf::parse_pdf(opened.working)) opened.pages = (*pdf)->getAllPages().size();
  std::uint64_t id = 1;
  for (EditableItem& item : read.items)
    std::visit(
        [&](auto& kind) {
          opened.marks.push_back({id++, item.page_index + 1, item.x, item.y, kind});
        },
        item.kind);
  for (const EditableLink& link : read.links) {
    Link kind{link.width, link.height, link.url, std::nullopt, link.to_top};
    if (link.target_page_index) kind.to_page = *link.target_page_index + 1;
    opened.marks.push_back({id++, link.page_index + 1, link.x, link.y, kind});
  }
  return opened;
}

// Nothing when the save refuses the file; then `refusal`, when given, holds why.
std::optional<base::Bytes> save_opened(const Opened& opened, std::string* refusal = nullptr) {
  std::vector<PageEntry> pages;
  // Pages qpdf cannot count are asked for as one, for the save's own sentence.
  for (std::uint64_t i = 0; i < std::max<std::uint64_t>(opened.pages, 1); ++i)
    pages.push_back({FilePage{i}, i + 1, 0});
  auto saved = save_edited_pdf(opened.working, pages, opened.marks, {});
  if (!saved.ok()) {
    if (refusal) *refusal = saved.error();
    return std::nullopt;
  }
  return std::move(*saved);
}

// Opens and saves with no edit.
std::optional<base::Bytes> open_and_save(const base::Bytes& bytes, std::size_t& marks_read,
                                         std::string* refusal = nullptr) {
  Opened opened = open_as_the_program(bytes);
  marks_read = opened.marks.size();
  return save_opened(opened, refusal);
}

// Every annotation of `before` but those named in `taken` is in `after` as it was.
testing::ToolRun compare(const base::Bytes& before, const base::Bytes& after,
                         const std::vector<std::string>& taken = {}) {
  const base::testing::TempDir dir("corvel-before");
  const std::filesystem::path path = dir / "before.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(before.data()),
              static_cast<std::streamsize>(before.size()));
  }
  std::vector<std::string> argv = {"/usr/bin/python3", kScript.string(), "same", path.string(),
                                   "{}"};
  argv.insert(argv.end(), taken.begin(), taken.end());
  return testing::run_tool_on(after, argv);
}

// Why `saved` breaks what every save must keep, as the check script says: an /IRT that leads
// off its page, two annotations of one /NM, or an object named one of `gone`; empty when none.
std::string broken(const base::Bytes& saved, const std::vector<std::string>& gone = {}) {
  std::vector<std::string> argv = {"/usr/bin/python3", kScript.string(), "hold", "{}"};
  argv.insert(argv.end(), gone.begin(), gone.end());
  return testing::run_tool_on(saved, argv).output;
}

// What `after` changed of `before`'s annotations, as the check script lists it.
std::string changes(const base::Bytes& before, const base::Bytes& after) {
  const base::testing::TempDir dir("corvel-diff");
  const std::filesystem::path path = dir / "before.pdf";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(before.data()),
              static_cast<std::streamsize>(before.size()));
  }
  return testing::read_with(after,
                            {"/usr/bin/python3", kScript.string(), "diff", path.string(), "{}"});
}

TEST(ForeignAnnotations, another_programs_notes_and_links_survive_a_save_without_edits) {
  const base::Bytes fixture = foreign_fixture(2);
  std::size_t marks_read = 0;
  const std::optional<base::Bytes> opened = open_and_save(fixture, marks_read);
  ASSERT_TRUE(opened);
  const base::Bytes& saved = *opened;
  EXPECT_EQ(marks_read, 2u);  // the thread of the note, and the rich-text note
  auto same = compare(fixture, saved);
  EXPECT_EQ(same.exit_code, 0) << same.output;
  EXPECT_NE(same.output.find("7 annotations compared"), std::string::npos) << same.output;
  auto check = testing::qpdf_check(saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  // Opened and saved again, still the same, and no note of the program's appears.
  const std::optional<base::Bytes> again = open_and_save(saved, marks_read);
  ASSERT_TRUE(again);
  EXPECT_EQ(compare(fixture, *again).exit_code, 0);
  const std::string shown = testing::read_with(*again, {"mutool", "show", "{}", "grep"});
  EXPECT_EQ(shown.find("kq-"), std::string::npos) << shown;
}

// The program's own comment beside the other program's: only ours comes back as a mark, and a
// reply someone else added to our comment keeps the whole thread on the page.
TEST(ForeignAnnotations, only_the_programs_own_threads_are_taken_off) {
  auto pdf = testing::parse_test_pdf(foreign_fixture(1));
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  auto add = [&](const std::string& text) {
    QPDFObjectHandle object = pdf->makeIndirectObject(QPDFObjectHandle::parse(pdf.get(), text));
    page.getKey("/Annots").appendItem(object);
    return object;
  };
  const std::string own =
      "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /Name /Comment "
      "/Open false /C [1 0.85 0.2] /P " +
      page.getObjGen().unparse(' ') + " R ";
  add("<< " + own + "/Contents (Ours) /NM (kq-1) >>");
  QPDFObjectHandle answered = add("<< " + own + "/Contents (Answered) /NM (kq-2) >>");
  add("<< " + own + "/Contents (Their reply) /NM (theirs) /F 28 /Subj (Reply) /IRT " +
      answered.getObjGen().unparse(' ') + " R >>");
  // Named as ours but in another program's form.
  add("<< " + own + "/Contents (Look-alike) /NM (kq-3) /AP << >> >>");
  add("<< " + own + "/Contents (Look-alike) /NM (kq-4x) >>");
  const base::Bytes bytes = testing::write_test_pdf(*pdf);

  // Pages inserted from the file: only what the program wrote comes off.
  own_items::ReopenedItems read =
      testing::read_own_items_both_ways(base::share(base::Bytes(bytes)), false);
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].text, "Ours");
  EXPECT_FALSE(read.comments[0].foreign);
  ASSERT_TRUE(read.bytes);
  auto same = compare(bytes, *read.bytes, {"kq-1"});
  EXPECT_EQ(same.exit_code, 0) << same.output;
  auto stripped = testing::parse_test_pdf(*read.bytes);
  QPDFObjectHandle first_page = stripped->getAllPages().at(0);
  EXPECT_EQ(first_page.getKey("/Annots").getArrayNItems(), 7 + 4);

  // Opened, the other threads come off too, as comments that name their notes, and a save
  // without edits puts them back as they were.
  read = testing::read_own_items_both_ways(base::share(base::Bytes(bytes)), true);
  std::multiset<std::string> ours;
  std::multiset<std::string> others;
  for (const auto& comment : read.comments) (comment.foreign ? others : ours).insert(comment.text);
  EXPECT_EQ(ours, (std::multiset<std::string>{"Ours"}));
  EXPECT_EQ(others, (std::multiset<std::string>{"Foreign", "Rich", "Answered", "Look-alike",
                                                "Look-alike"}));
  ASSERT_TRUE(read.bytes);
  stripped = testing::parse_test_pdf(*read.bytes);
  first_page = stripped->getAllPages().at(0);
  EXPECT_EQ(first_page.getKey("/Annots").getArrayNItems(), 2);  // the FreeText and the link
  std::size_t marks_read = 0;
  auto saved = open_and_save(bytes, marks_read);
  ASSERT_TRUE(saved);
  same = compare(bytes, *saved, {"kq-1"});
  EXPECT_EQ(same.exit_code, 0) << same.output;
}

const Comment* comment_named(const std::vector<Mark>& marks, const std::string& name) {
  for (const Mark& mark : marks)
    if (const auto* comment = std::get_if<Comment>(&mark.kind))
      if (comment->foreign && comment->foreign->name == name) return comment;
  return nullptr;
}

Comment& edited(std::vector<Mark>& marks, const std::string& name) {
  return const_cast<Comment&>(*comment_named(marks, name));
}

Mark& mark_named(std::vector<Mark>& marks, const std::string& name) {
  for (Mark& mark : marks)
    if (const auto* comment = std::get_if<Comment>(&mark.kind))
      if (comment->foreign && comment->foreign->name == name) return mark;
  ADD_FAILURE() << name << " is not among the marks";
  static Mark none;
  return none;
}

// Each edit of another program's note changes only the keys it touches, the new reply answers
// the note's own object, and the edited file opens and saves again unchanged.
TEST(ForeignAnnotations, an_edit_of_another_programs_note_changes_only_what_it_touches) {
  const base::Bytes fixture = foreign_fixture(1);
  using Edit = std::function<void(std::vector<Mark>&)>;
  const std::string note = "foreign-note-1";
  const struct {
    const char* what;
    Edit edit;
    std::string changes;
    std::string shown;                   // what pypdf reads in the edited note's /Contents
    std::vector<std::string> gone = {};  // names no object of the saved file may have
    std::optional<Point> reopened_at = std::nullopt;  // where the note is when opened again
  } cases[] = {
      {"nothing", [](std::vector<Mark>&) {}, "", ""},
      {"the note's words", [&](auto& marks) { edited(marks, note).text = "Changed words"; },
       "foreign-note-1 changed /Contents /M\n", "foreign-note-1=Changed words"},
      {"rich text", [](auto& marks) { edited(marks, "foreign-rich-1").text = "Plain \xc3\xa9"; },
       "foreign-rich-1 changed /Contents /M /RC\n", "foreign-rich-1=Plain \xc3\xa9"},
      {"a reply's words",
       [&](auto& marks) { edited(marks, note).thread.replies.at(0).text = "Reply, changed"; },
       "foreign-reply-1 changed /Contents /M\n", "foreign-reply-1=Reply, changed"},
      {"a new reply",
       [&](auto& marks) {
         edited(marks, note)
             .thread.replies.push_back({"kq-r5", "Mine", "Me", "D:20260101120000", std::nullopt});
       },
       "new /Text IRT=foreign-note-1\n", "kq-r5=Mine"},
      // The other reviewer's state stays: the user's is a state reply of its own.
      {"the review state",
       [&](auto& marks) {
         Comment& comment = edited(marks, note);
         comment.thread.status = ReviewState::Rejected;
         comment.thread.status_by = "Me";
       },
       "new /Text IRT=foreign-note-1\n", "=Rejected set by Me"},
      {"the review state cleared",
       [&](auto& marks) {
         Comment& comment = edited(marks, note);
         comment.thread.status.reset();
         comment.thread.status_by.reset();
       },
       "new /Text IRT=foreign-note-1\n", "=None"},
      // Moved: the note's /Rect and its pop-up's, and nothing else.
      {"the note moved",
       [&](auto& marks) {
         Mark& mark = mark_named(marks, note);
         mark.x = 250.5f;
         mark.y = 100.25f;
       },
       "/Popup#1@0 changed /Rect\nforeign-note-1 changed /Rect\n",
       "",
       {},
       Point{250.5f, 100.25f}},
      {"the reply deleted",
       [&](auto& marks) { edited(marks, note).thread.replies.clear(); },
       "foreign-reply-1 gone\n",
       "",
       {"foreign-reply-1"}},
      // The FreeText answering the note is another program's and stays, but answers nothing
      // any more: the note's words leave the file with it.
      {"the note deleted",
       [&](auto& marks) {
         std::erase_if(marks, [&](const Mark& mark) {
           const auto* comment = std::get_if<Comment>(&mark.kind);
           return comment && comment->foreign && comment->foreign->name == note;
         });
       },
       "/Popup#1@0 gone\nforeign-freetext-1 changed /IRT\nforeign-note-1 gone\n"
       "foreign-reply-1 gone\nforeign-state-1 gone\n",
       "",
       {"foreign-note-1", "foreign-reply-1", "foreign-state-1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Opened opened = open_as_the_program(fixture);
    ASSERT_TRUE(comment_named(opened.marks, note));
    c.edit(opened.marks);
    const std::optional<base::Bytes> saved = save_opened(opened);
    ASSERT_TRUE(saved);
    EXPECT_EQ(changes(fixture, *saved), c.changes);
    EXPECT_EQ(broken(*saved, c.gone), "");
    auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    if (!c.shown.empty()) {
      const std::string listed =
          testing::read_with(*saved, {"/usr/bin/python3", "-c",
                                      "import sys, pypdf\n"
                                      "for a in pypdf.PdfReader(sys.argv[1]).pages[0]['/Annots']:\n"
                                      "  a = a.get_object()\n"
                                      "  print('%s=%s' % (a.get('/NM'), a.get('/Contents')))\n",
                                      "{}"});
      EXPECT_NE(listed.find(c.shown + "\n"), std::string::npos) << listed;
    }
    if (c.reopened_at) {
      Opened reopened = open_as_the_program(*saved);
      const Mark& mark = mark_named(reopened.marks, note);
      EXPECT_EQ(mark.x, c.reopened_at->x);
      EXPECT_EQ(mark.y, c.reopened_at->y);
    }
    std::size_t marks_read = 0;
    const std::optional<base::Bytes> again = open_and_save(*saved, marks_read);
    ASSERT_TRUE(again);
    EXPECT_EQ(changes(*saved, *again), "");
  }
}

TEST(ForeignAnnotations, corpus_annotations_survive_a_save_without_edits) {
  testing::CorpusSaves sweep;
  for (const std::filesystem::path& path : testing::corpus_pdfs()) {
    const base::Bytes bytes = testing::read_bytes(path);
    std::size_t marks_read = 0;
    std::string refusal;
    const std::optional<base::Bytes> saved = open_and_save(bytes, marks_read, &refusal);
    if (!sweep.saved(path, saved ? std::nullopt : std::optional(refusal))) continue;
    auto same = compare(bytes, *saved);
    EXPECT_EQ(same.exit_code, 0) << path.filename() << "\n" << same.output;
  }
}

TEST(ForeignAnnotations, a_page_used_twice_carries_the_files_annotations_as_copies) {
  auto pdf = testing::parse_test_pdf(foreign_fixture(1));
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  QPDFObjectHandle widget = pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /Rect [72 300 200 320] >>"));
  page.getKey("/Annots").appendItem(widget);
  auto form = QPDFObjectHandle::newDictionary();
  form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{widget}));
  pdf->getRoot().replaceKey("/AcroForm", form);
  const base::SharedBytes bytes = base::share(testing::write_test_pdf(*pdf));

  const std::vector<PageEntry> twice = {{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}};
  // The report counts each widget once for every later use that goes without it.
  const struct {
    std::vector<PageEntry> pages;
    std::size_t left_off;
  } uses[] = {
      {{{FilePage{0}, 1, 0}}, 0},
      {twice, 1},
      {{{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}, {FilePage{0}, 3, 0}}, 2},
  };
  for (const auto& use : uses) {
    auto reported = save_edited_pdf_reported(bytes, use.pages, {}, {});
    ASSERT_TRUE(reported.ok()) << reported.error();
    EXPECT_EQ(reported->report.widgets_left_off, use.left_off) << use.pages.size() << " uses";
  }
  auto saved = save_edited_pdf(bytes, twice, {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto check = testing::qpdf_check(*saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  auto out = testing::parse_test_pdf(*saved);
  std::vector<QPDFObjectHandle> pages = out->getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  const auto first = pages[0].getKey("/Annots").getArrayAsVector();
  const auto copy = pages[1].getKey("/Annots").getArrayAsVector();
  ASSERT_EQ(first.size(), 8u);
  ASSERT_EQ(copy.size(), 7u);  // all but the widget
  std::set<QPDFObjGen> on_first;
  for (const auto& annotation : first) on_first.insert(annotation.getObjGen());
  std::set<QPDFObjGen> copies;
  for (const auto& annotation : copy) copies.insert(annotation.getObjGen());
  for (auto annotation : copy) {
    EXPECT_FALSE(on_first.count(annotation.getObjGen()));
    EXPECT_FALSE(annotation.getKey("/Subtype").isNameAndEquals("/Widget"));
    EXPECT_EQ(annotation.getKey("/P").getObjGen(), pages[1].getObjGen());
    for (const char* key : {"/Popup", "/Parent", "/IRT"}) {
      if (annotation.hasKey(key)) {
        EXPECT_TRUE(copies.count(annotation.getKey(key).getObjGen())) << key;
      }
    }
  }
  // Every key but /P and /NM is as on the first use: the copy is the page's own annotations
  // again, named apart from them.
  auto same = testing::run_tool_on(
      *saved, {"/usr/bin/python3", "-c",
               "import pikepdf,sys\n"
               "p=pikepdf.open(sys.argv[1])\n"
               "a=[x for x in p.pages[0].Annots if x.Subtype!='/Widget']\n"
               "b=list(p.pages[1].Annots)\n"
               "k=lambda x:sorted((n,repr(v)) for n,v in x.items() if n not in "
               "('/P','/Popup','/Parent','/IRT','/NM'))\n"
               "n=lambda xs:[str(x.get('/NM')) for x in xs if '/NM' in x]\n"
               "apart=not set(n(a)) & set(n(b)) and len(set(n(b)))==len(n(b))\n"
               "sys.exit(0 if [k(x) for x in a]==[k(x) for x in b] and apart else 1)",
               "{}"});
  EXPECT_EQ(same.exit_code, 0) << same.output;
}

// The /NM of every annotation on the first page, in /Annots order, as pypdf reads them.
std::string names_on_first_page(const base::Bytes& pdf) {
  return testing::read_with(pdf, {"/usr/bin/python3", "-c",
                                  "import sys, pypdf\n"
                                  "for a in pypdf.PdfReader(sys.argv[1]).pages[0]['/Annots']:\n"
                                  "  print(a.get_object().get('/NM'))\n",
                                  "{}"});
}

// A counterpart answers the name it was sent: it stays the comment's through every reopen and
// save, while the marks are numbered afresh at each open.
TEST(OwnComments, keep_the_names_they_were_saved_with_through_every_reopen) {
  Comment ours{"Ours", std::string("Ann"), std::string("D:20240305143000Z"), {}};
  ours.thread.replies = {{"kq-r1", "A reply", std::string("Bo"), std::nullopt}};
  ours.thread.status = ReviewState::Accepted;
  ours.thread.status_by = "Bo";
  const std::vector<Mark> marks = {{7, 1, 100, 600, ours}};
  auto first = save_edited_pdf(base::share(testing::build_pdf(testing::numbered_pages(1))),
                               {{FilePage{0}, 1, 0}}, marks, {});
  ASSERT_TRUE(first.ok()) << first.error();
  base::Bytes saved = std::move(*first);
  const std::string names = "kq-7\nkq-r1\nkq-7-status\n";
  EXPECT_EQ(names_on_first_page(saved), names);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Opened opened = open_as_the_program(saved);
    ASSERT_EQ(opened.marks.size(), 1u);
    EXPECT_EQ(opened.marks[0].id, 1u);
    EXPECT_EQ(comments::comment_name(opened.marks[0]), "kq-7");
    const std::optional<base::Bytes> again = save_opened(opened);
    ASSERT_TRUE(again);
    saved = *again;
    EXPECT_EQ(names_on_first_page(saved), names);
    EXPECT_EQ(broken(saved), "");
  }
}

// A text box's callout answering our note names the note's object: the thread stays that
// object, and deleting it takes the callout's /IRT with it rather than leave it leading off the
// page to the deleted words.
TEST(OwnComments, answered_by_an_annotation_of_another_kind_stay_the_objects_it_answers) {
  auto made = save_edited_pdf(
      base::share(testing::build_pdf(testing::numbered_pages(1))), {{FilePage{0}, 1, 0}},
      {{3, 1, 100, 600, Comment{"Answered", std::nullopt, std::nullopt, {}}}}, {});
  ASSERT_TRUE(made.ok()) << made.error();
  auto pdf = testing::parse_test_pdf(*made);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  QPDFObjectHandle note = page.getKey("/Annots").getArrayItem(0);
  page.getKey("/Annots").appendItem(pdf->makeIndirectObject(QPDFObjectHandle::parse(
      pdf.get(),
      "<< /Type /Annot /Subtype /FreeText /Rect [100 400 300 440] /Contents (Callout) "
      "/NM (callout-1) /DA (0 g /Helv 10 Tf) /IRT " +
          note.getObjGen().unparse(' ') + " R >>")));
  const base::Bytes bytes = testing::write_test_pdf(*pdf);

  Opened opened = open_as_the_program(bytes);
  ASSERT_EQ(opened.marks.size(), 1u);
  auto saved = save_opened(opened);
  ASSERT_TRUE(saved);
  EXPECT_EQ(changes(bytes, *saved), "");
  EXPECT_EQ(broken(*saved), "");

  opened.marks.clear();
  saved = save_opened(opened);
  ASSERT_TRUE(saved);
  EXPECT_EQ(changes(bytes, *saved), "callout-1 changed /IRT\nkq-3 gone\n");
  EXPECT_EQ(broken(*saved, {"kq-3"}), "");
}

// Threads go back where they were among each other, also when pop-ups stand before their notes
// or one pop-up serves two notes.
TEST(ForeignAnnotations, threads_keep_their_order_in_annots) {
  const std::string note = "/Type /Annot /Subtype /Text /Rect [10 10 30 30] /Name /Note ";
  // Each annotation by its letter: A B C notes, a b c their pop-ups, s one pop-up A and B share.
  const char* orders[] = {"cbABCa", "ABs", "BsA", "sAB", "BAs", "cCbBaA", "aAbBcC"};
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
    QPDFObjectHandle page = pdf->getAllPages().at(0);
    std::map<char, QPDFObjectHandle> made;
    for (char c : std::string("ABCabcs")) {
      const bool popup = c >= 'a';
      made[c] = pdf->makeIndirectObject(QPDFObjectHandle::parse(
          popup ? "<< /Type /Annot /Subtype /Popup /Rect [40 40 200 100] /Open false /F 28 >>"
                : "<< " + note + "/Contents (" + std::string(1, c) + ") /NM (note-" +
                      std::string(1, c) + ") >>"));
    }
    const std::string letters = order;
    auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    for (char c : letters) {
      if (c < 'A' || c > 'C') continue;
      const char own = static_cast<char>(c - 'A' + 'a');
      if (has(own)) {
        made[c].replaceKey("/Popup", made[own]);
        made[own].replaceKey("/Parent", made[c]);
      } else if (has('s') && c != 'C') {
        made[c].replaceKey("/Popup", made['s']);
      }
    }
    made['s'].replaceKey("/Parent", made['A']);
    auto annots = QPDFObjectHandle::newArray();
    for (char c : letters) annots.appendItem(made[c]);
    page.replaceKey("/Annots", annots);
    const base::Bytes bytes = testing::write_test_pdf(*pdf);
    std::size_t marks_read = 0;
    auto saved = open_and_save(bytes, marks_read);
    ASSERT_TRUE(saved);
    auto same = compare(bytes, *saved);
    EXPECT_EQ(same.exit_code, 0) << same.output;
    EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  }
}

// A page used twice: the file's annotations on the copy are named anew, and another program's
// thread, which its mark put back on the first use, is not carried by the copy a second time
// beside the copy's own comment.
TEST(ForeignAnnotations, a_page_used_twice_names_its_copies_apart) {
  const base::Bytes fixture = foreign_fixture(1);
  Opened opened = open_as_the_program(fixture);
  std::vector<Mark> copies;
  for (const Mark& mark : opened.marks) {
    Mark copy = mark;
    copy.id += 100;
    copy.page = 2;
    if (auto* comment = std::get_if<Comment>(&copy.kind)) {
      // As the program copies a comment to a page of its own.
      comment->foreign.reset();
      comment->name.reset();
      for (std::size_t i = 0; i < comment->thread.replies.size(); ++i) {
        comment->thread.replies[i].id = "kq-" + std::to_string(copy.id) + "-r" + std::to_string(i);
        comment->thread.replies[i].origin.reset();
      }
    }
    copies.push_back(copy);
  }
  opened.marks.insert(opened.marks.end(), copies.begin(), copies.end());
  auto saved =
      save_edited_pdf(opened.working, {{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}}, opened.marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(broken(*saved), "");
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  auto same = compare(fixture, *saved);
  EXPECT_EQ(same.exit_code, 0) << same.output;
  const std::string listed = testing::read_with(
      *saved, {"/usr/bin/python3", "-c",
               "import sys, pypdf\n"
               "r = pypdf.PdfReader(sys.argv[1])\n"
               "print(sorted(str(a.get_object().get('/Contents')) for a in r.pages[1]['/Annots']"
               " if a.get_object()['/Subtype'] == '/Text'))\n",
               "{}"});
  EXPECT_EQ(listed, "['Accepted set by Other side', 'Foreign', 'Reply', 'Rich']\n");
}

}  // namespace
}  // namespace pdfedit
