/*
 * Tests that comments survive as PDF annotations: saved, reopened and saved again, they must come
 * back equal and only once. open_as_document plays the part of opening a file and gives stripped
 * bytes plus marks, and save_edited_pdf writes the marks back into those bytes. The results are
 * read through qpdf, and through Python scripts as independent readers. Threads of other programs
 * must come through a save with their annotations kept, while a note the user deleted must also be
 * gone from the structure tree.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/own_items/read_own_items.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/own_items_reading.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// What opening a file gives the document: its bytes without our items, and one mark per item
// and link, on page keys counted from 1.
struct Opened {
  base::SharedBytes bytes;
  std::vector<Mark> marks;
};

Opened open_as_document(const base::SharedBytes& bytes) {
  EditableItems read = testing::read_editable_items_both_ways(bytes, true);
  // Without a stripped copy the document keeps the bytes as they came. Saving the marks onto bytes
  // that still held the same items would write them twice, so the two fields belong together.
  Opened opened{read.stripped ? *read.stripped : bytes, {}};
  // Ids start at 101, as ++id runs before the first use, and page_index 0 becomes page key 1, the
  // numbering the hand-written marks in these tests use.
  std::uint64_t id = 100;
  for (const EditableItem& item : read.items) {
    std::visit(
        [&](const auto& kind) {
          opened.marks.push_back({++id, item.page_index + 1, item.x, item.y, kind});
        },
        item.kind);
  }
  for (const EditableLink& link : read.links) {
    std::optional<std::uint64_t> to_page;
    // Both page numbers of a link shift from 0-based to 1-based. A link without a target page
    // keeps to_page empty rather than turning into page 1.
    if (link.target_page_index) to_page = *link.target_page_index + 1;
    opened.marks.push_back({++id, link.page_index + 1, link.x, link.y,
                            Link{link.width, link.height, link.url, to_page, link.to_top}});
  }
  return opened;
}

std::vector<Mark> comments_of(const std::vector<Mark>& marks) {
  std::vector<Mark> out;
  for (const Mark& mark : marks)
    if (std::holds_alternative<Comment>(mark.kind)) out.push_back(mark);
  return out;
}

// Marks compared without their ids, which a reopened document hands out afresh.
std::vector<Mark> without_ids(std::vector<Mark> marks) {
  for (Mark& mark : marks) mark.id = 0;
  return marks;
}

QPDFObjectHandle page_of(QPDF& pdf, int page) { return pdf.getAllPages().at(page); }

QPDFObjectHandle annots_of(QPDF& pdf, int page) { return page_of(pdf, page).getKey("/Annots"); }

// Two pages; page 2 already holds a square in an /Annots array held by reference.
base::SharedBytes two_pages_one_with_indirect_annots() {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
  auto square = pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"));
  // The array is an object of its own, so a save that adds notes has to follow the reference and
  // keep the square already in it.
  page_of(*pdf, 1).replaceKey(
      "/Annots",
      pdf->makeIndirectObject(QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{square})));
  return base::share(testing::write_test_pdf(*pdf));
}

TEST(CommentAnnotations, saved_comments_come_back_equal_and_a_second_save_gives_the_same) {
  const NotePopup window{300.5f, 400, 480, 520, true};
  const Reply blank{"kq-r3", " \n ", "Cy", std::nullopt};
  // The marks cover the edges of what is saved: no author against an empty one, a coordinate with
  // many decimals, a thread with a blank reply in the middle, a state set by nobody, and a note
  // and reply with colours and pop-up windows.
  const std::vector<Mark> marks = {
      {1, 1, 72, 700, Comment{"No author", std::nullopt, std::nullopt, {}}},
      {2, 1, 123.456789f, 0.1f, Comment{"Empty author", "", "D:20260102030405", {}}},
      {3, 1, 50, 50,
       Comment{"Two replies \xE2\x9C\x93", "Ann", "D:20260101120000",
               Thread{{Reply{"kq-r1", "First", "Bob", "D:20260101130000"}, blank,
                       Reply{"kq-r2", "Second", std::nullopt, std::nullopt}},
                      ReviewState::Accepted,
                      "Ann"}}},
      {4, 2, 10, 20,
       Comment{"Rejected by nobody", "Dee", std::nullopt,
               Thread{{}, ReviewState::Rejected, std::nullopt}}},
      {5, 2, 30, 40,
       Comment{"From another program", "Eve", std::nullopt,
               Thread{{Reply{"9 0", "Its reply", "Fay", std::nullopt, Color{0, 0, 1}, window}},
                      std::nullopt,
                      std::nullopt},
               Color{1, 1, 0}, window}},
  };
  std::vector<Mark> expected = marks;
  ASSERT_GE(expected.size(), 3u);
  // Index 1 is the blank reply between "First" and "Second", which the save leaves out; the other
  // two must keep their order.
  std::get<Comment>(expected[2].kind)
      .thread.replies.erase(std::get<Comment>(expected[2].kind).thread.replies.begin() + 1);
  // Each comes back with the name it was saved with, which the next save keeps.
  for (Mark& mark : expected) std::get<Comment>(mark.kind).name = "kq-" + std::to_string(mark.id);

  auto first =
      save_edited_pdf(two_pages_one_with_indirect_annots(), testing::pages_in_order(2), marks, {});
  ASSERT_TRUE(first.ok()) << first.error();
  auto check = testing::qpdf_check(*first);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  auto saved = testing::parse_test_pdf(*first);
  // Page 1: three comments, four replies and status entries in all. Page 2: the square first,
  // then a status entry, and a comment and a reply with their pop-ups.
  EXPECT_EQ(annots_of(*saved, 0).getArrayNItems(), 1 + 1 + 4);
  // Page 1 comes to 6: marks 1 and 2 give one note each, mark 3 a note, two replies and a status
  // entry. Page 2 comes to 7: the square, a note and a status entry for mark 4, and a note and a
  // reply with a pop-up each for mark 5.
  EXPECT_EQ(annots_of(*saved, 1).getArrayNItems(), 1 + 2 + 4);
  EXPECT_TRUE(annots_of(*saved, 1).getArrayItem(0).getKey("/Subtype").isNameAndEquals("/Square"));

  Opened reopened = open_as_document(base::share(*first));
  // The comparison also covers coordinates, colours and windows; the ids are cleared because
  // open_as_document numbers from 101.
  EXPECT_EQ(without_ids(comments_of(reopened.marks)), without_ids(expected));

  // Saved again from what was reopened: the same notes, once each.
  auto second = save_edited_pdf(reopened.bytes, testing::pages_in_order(2), reopened.marks, {});
  ASSERT_TRUE(second.ok()) << second.error();
  auto again = testing::parse_test_pdf(*second);
  // Equal counts show that the first save's annotations were taken off at the open; had they
  // stayed, this save would have doubled them.
  EXPECT_EQ(annots_of(*again, 0).getArrayNItems(), annots_of(*saved, 0).getArrayNItems());
  EXPECT_EQ(annots_of(*again, 1).getArrayNItems(), annots_of(*saved, 1).getArrayNItems());
  EXPECT_EQ(without_ids(comments_of(open_as_document(base::share(*second)).marks)),
            without_ids(expected));
}

// An absent entry comes out as nullopt, so a reply without an author can be compared directly with
// its empty optional.
std::optional<std::string> text_entry(QPDFObjectHandle note, const char* key) {
  return encoding::decode_text_string(note.getKey(key));
}

TEST(CommentAnnotations, entries_name_the_thread_and_flag_replies_and_status) {
  const std::vector<Mark> marks = {
      {7, 1, 100, 200,
       Comment{
           "Look", "", "D:20260101120000",
           Thread{{Reply{"kq-r5", "Seen", "Bob", std::nullopt}}, ReviewState::Completed, "Bob"}}},
      {8, 1, 10, 10, Comment{"Anonymous", std::nullopt, std::nullopt, {}}},
  };
  auto bytes = save_edited_pdf(base::share(testing::build_pdf(testing::numbered_pages(1))),
                               testing::pages_in_order(1), marks, {});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto pdf = testing::parse_test_pdf(*bytes);
  QPDFObjectHandle annots = annots_of(*pdf, 0);
  // Annotations follow the order of the marks: a note, its replies, its status entry, then the
  // next note. The indexes below rely on it.
  ASSERT_EQ(annots.getArrayNItems(), 4);
  QPDFObjectHandle note = annots.getArrayItem(0);
  QPDFObjectHandle reply = annots.getArrayItem(1);
  QPDFObjectHandle status = annots.getArrayItem(2);
  QPDFObjectHandle anonymous = annots.getArrayItem(3);

  EXPECT_EQ(text_entry(note, "/NM"), "kq-7");
  // The mark's point is the lower left corner of a box 20 points square: (100, 200) gives [100 200
  // 120 220].
  EXPECT_EQ(note.getKey("/Rect").unparse(), "[ 100.0 200.0 120.0 220.0 ]");
  // An empty author is written as a bare UTF-16 byte order mark, which keeps it apart from no
  // author, where /T is missing altogether. Getting the same comment back at the next open depends
  // on this difference.
  EXPECT_EQ(note.getKey("/T").getStringValue(), "\xFE\xFF");  // present, empty
  EXPECT_EQ(note.getKey("/M").getStringValue(), "D:20260101120000");
  EXPECT_FALSE(note.hasKey("/F"));
  EXPECT_FALSE(anonymous.hasKey("/T"));
  EXPECT_EQ(text_entry(anonymous, "/NM"), "kq-8");

  EXPECT_EQ(text_entry(reply, "/NM"), "kq-r5");
  // /IRT is compared by object number and generation, so the reply must point at this very note
  // and not at an equal copy.
  EXPECT_EQ(reply.getKey("/IRT").getObjGen(), note.getObjGen());
  EXPECT_EQ(reply.getKey("/F").getIntValue(), 28);

  EXPECT_EQ(text_entry(status, "/NM"), "kq-7-status");
  EXPECT_EQ(text_entry(status, "/Contents"), "Completed set by Bob");
  EXPECT_EQ(status.getKey("/IRT").getObjGen(), note.getObjGen());
  // 30 is the reply's 28 plus 2, the hidden bit of PDF annotation flags, so a viewer does not show
  // the status entry as a note of its own.
  EXPECT_EQ(status.getKey("/F").getIntValue(), 30);
  EXPECT_EQ(text_entry(status, "/State"), "Completed");
  EXPECT_EQ(text_entry(status, "/StateModel"), "Review");
  EXPECT_FALSE(status.hasKey("/M"));
}

// Replies share what they have alike with the one before; each still has its own.
TEST(CommentAnnotations, replies_keep_each_their_own_author_and_date_as_reviewers_take_turns) {
  // The sequence makes author and date change separately: kq-r3 changes only the author, kq-r4
  // both, kq-r5 has neither and kq-r6 has an author without a date. A writer that carried values
  // over from earlier replies would give kq-r5 Ann's name or kq-r6 a date.
  const std::vector<Reply> replies = {
      {"kq-r1", "A", "Ann", "D:20260101130000"},  {"kq-r2", "B", "Ann", "D:20260101130000"},
      {"kq-r3", "C", "Bob", "D:20260101130000"},  {"kq-r4", "D", "Ann", "D:20260101140000"},
      {"kq-r5", "E", std::nullopt, std::nullopt}, {"kq-r6", "F", "Ann", std::nullopt},
      {"kq-r7", "G", "Bob", "D:20260101140000"},
  };
  const std::vector<Mark> marks = {
      {1, 1, 100, 200, Comment{"Look", "Ann", std::nullopt, Thread{replies, std::nullopt, {}}}}};
  auto bytes = save_edited_pdf(base::share(testing::build_pdf(testing::numbered_pages(1))),
                               testing::pages_in_order(1), marks, {});
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  auto pdf = testing::parse_test_pdf(*bytes);
  QPDFObjectHandle annots = annots_of(*pdf, 0);
  ASSERT_EQ(annots.getArrayNItems(), 1 + static_cast<int>(replies.size()));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(replies[i].id);
    QPDFObjectHandle reply = annots.getArrayItem(static_cast<int>(i) + 1);
    EXPECT_EQ(text_entry(reply, "/Contents"), replies[i].text);
    EXPECT_EQ(text_entry(reply, "/T"), replies[i].author);
    if (replies[i].at)
      EXPECT_EQ(reply.getKey("/M").getStringValue(), *replies[i].at);
    else
      EXPECT_FALSE(reply.hasKey("/M"));
  }
}

TEST(CommentAnnotations, a_blank_comment_writes_nothing_not_even_its_thread) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  const QPDFObjGen page = pdf->getAllPages()[0].getObjGen();
  // A comment whose text is only white space counts as empty, and its reply and review state go
  // with it. Since nothing is written, the page does not even gain an empty /Annots.
  const Mark blank{1, 1, 0, 0,
                   Comment{" \t ", "Ann", std::nullopt,
                           Thread{{Reply{"kq-r1", "reply", std::nullopt, std::nullopt}},
                                  ReviewState::Accepted,
                                  "Ann"}}};
  EXPECT_TRUE(comments::write_comment_annotations(*pdf, page, blank).ok());
  EXPECT_FALSE(page_of(*pdf, 0).hasKey("/Annots"));

  // A page that is no dictionary is the one failure, in qpdf's words.
  const Mark note{2, 1, 0, 0, Comment{"x", std::nullopt, std::nullopt, {}}};
  // The integer is a real object with a number of its own but cannot take an /Annots entry, so the
  // call has to return an error with a message.
  auto number = pdf->makeIndirectObject(QPDFObjectHandle::newInteger(3));
  auto failed = comments::write_comment_annotations(*pdf, number.getObjGen(), note);
  ASSERT_FALSE(failed.ok());
  EXPECT_FALSE(failed.error().empty());
}

// Notes of other programs hand-built into page 1; `NOTE` in later entries names the first.
struct KeptThread {
  const char* name;
  std::vector<std::string> annotations;
};

TEST(CommentAnnotations, threads_a_save_could_not_give_back_whole_stay_on_the_page) {
  // Both openings are left without ">>", so each case can add its own entries and close the
  // dictionary.
  const std::string top = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Top) ";
  const std::string reply = "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /IRT NOTE ";
  // Each case has a part that saving a Comment with its Thread would not give back, such as two
  // review states where Thread holds one, or a blank reply that a save drops.
  const KeptThread cases[] = {
      {"a blank reply", {top + ">>", reply + "/Contents (  ) >>"}},
      {"two review states",
       {top + ">>", reply + "/State (Accepted) /StateModel (Review) /T (A) >>",
        reply + "/State (Rejected) /StateModel (Review) /T (B) >>"}},
      {"a state of another model", {top + ">>", reply + "/State (Marked) /StateModel (Marked) >>"}},
      {"a state set back to none", {top + ">>", reply + "/State (None) /StateModel (Review) >>"}},
      {"a blank note", {"<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents () >>"}},
      {"a note with two pop-ups",
       {top + ">>", "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent NOTE >>",
        "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Parent NOTE >>"}},
      {"a pop-up of a review state",
       {top + ">>", reply + "/State (Accepted) /StateModel (Review) /Popup 1 0 R >>"}},
  };
  for (const KeptThread& c : cases) {
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
    QPDFObjectHandle page = page_of(*pdf, 0);
    auto annots = QPDFObjectHandle::newArray();
    std::string note_ref;
    for (std::string text : c.annotations) {
      // If the note became object 7, NOTE turns into "7 0 R". The note must come first in each
      // case, as note_ref is filled from the first object made; parsing with pdf as context ties
      // the reference to this document.
      if (auto at = text.find("NOTE"); at != std::string::npos) text.replace(at, 4, note_ref);
      auto object = pdf->makeIndirectObject(QPDFObjectHandle::parse(pdf.get(), text));
      if (note_ref.empty()) note_ref = object.getObjGen().unparse(' ') + " R";
      annots.appendItem(object);
    }
    // The state's pop-up is really there and belongs to it.
    if (std::string(c.name) == "a pop-up of a review state") {
      auto window = pdf->makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] >>"));
      window.replaceKey("/Parent", annots.getArrayItem(1));
      annots.getArrayItem(1).replaceKey("/Popup", window);
      annots.appendItem(window);
    }
    page.replaceKey("/Annots", annots);
    // Counted with every pop-up and state entry, so losing or doubling any one part of the thread
    // shows up in the comparison at the end.
    const int count = annots.getArrayNItems();
    auto source = base::share(testing::write_test_pdf(*pdf));

    // Read at all, such a thread is read as another program's, to be put back as it was.
    own_items::ReopenedItems read = testing::read_own_items_both_ways(source, true);
    for (const auto& comment : read.comments) EXPECT_TRUE(comment.foreign) << c.name;
    Opened opened = open_as_document(source);
    auto saved = save_edited_pdf(opened.bytes, testing::pages_in_order(1), opened.marks, {});
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    EXPECT_EQ(annots_of(*testing::parse_test_pdf(*saved), 0).getArrayNItems(), count) << c.name;
  }
}

// Per page, the annotation subtypes and how many of each, as pypdf reads the file.
std::string annotation_census(const base::Bytes& pdf) {
  // Prints one line per page, such as "0 [('/Popup', 1), ('/Text', 2)]". Sorting makes the line
  // independent of the order of the annotations, and get_object follows the reference when /Annots
  // is held by one.
  const char* script =
      "import sys, collections, pypdf\n"
      "r = pypdf.PdfReader(sys.argv[1], strict=False)\n"
      "for i, p in enumerate(r.pages):\n"
      "    a = p.get('/Annots')\n"
      "    a = a.get_object() if a is not None else []\n"
      "    c = collections.Counter(str(x.get_object().get('/Subtype')) for x in a)\n"
      "    print(i, sorted(c.items()))\n";
  return testing::read_with(pdf, {"/usr/bin/python3", "-c", script, "{}"});
}

// Opens `original` as the program does and saves it with no edits; the save's sentence when it
// refuses the file, and nothing compared then.
std::optional<std::string> expect_saving_keeps_annotations(const base::Bytes& original,
                                                           const std::string& label) {
  auto source = base::share(original);
  auto parsed = qpdf::parse_pdf(source);
  Opened opened = open_as_document(source);
  // A file that qpdf does not parse is given one page; the save is still tried, and an error from
  // it is what the caller gets.
  auto saved = save_edited_pdf(
      opened.bytes, testing::pages_in_order(parsed ? (*parsed)->getAllPages().size() : 1),
      opened.marks, {});
  if (!saved.ok()) return saved.error();
  EXPECT_EQ(annotation_census(*saved), annotation_census(original)) << label;
  return std::nullopt;
}

// The file a pikepdf script makes as `pdf`, the script written as a counterpart's program would
// write its file.
base::Bytes made_by_pikepdf(const std::string& script) {
  // The script must leave its document in a variable named pdf. Printed as hex, the bytes pass
  // through the captured output as plain characters and are turned back two digits at a time:
  // "2550" gives 0x25 and 0x50. An empty output gives no bytes.
  const std::string hex =
      testing::program_output({"/usr/bin/python3", "-c",
                               "import sys, io, pikepdf\n" + script +
                                   "out = io.BytesIO(); pdf.save(out)\n"
                                   "sys.stdout.buffer.write(out.getvalue().hex().encode())\n"});
  base::Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The comments of `opened` but those whose words start with `deleted`: the user deleted them.
std::vector<Mark> comments_kept(const Opened& opened, std::string_view deleted) {
  // Marks of other kinds are left out too, not just the deleted comments, so this suits only files
  // where nothing but the comments matters.
  std::vector<Mark> kept;
  for (const Mark& mark : opened.marks)
    if (const auto* comment = std::get_if<Comment>(&mark.kind);
        comment && !comment->text.starts_with(deleted))
      kept.push_back(mark);
  return kept;
}

// The one-page document saved with `marks`, checked by qpdf; empty when the save failed.
base::Bytes saved_and_checked(const Opened& opened, const std::vector<Mark>& marks) {
  auto saved = save_edited_pdf(opened.bytes, testing::pages_in_order(1), marks, {});
  EXPECT_TRUE(saved.ok()) << saved.error();
  if (!saved.ok()) return {};
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  return std::move(saved).value();
}

// A note the user deleted leaves no object the file still reaches, though the structure tree
// points at it and at its pop-up; a pop-up moves with its note.
TEST(CommentAnnotations, a_deleted_note_leaves_nothing_reachable_and_a_pop_up_moves_with_its_note) {
  // Two notes are to be deleted and one kept. The first has /F, /T and a name outside the "kq-"
  // pattern, as another program would write it; the other two have "kq-" names like those the
  // program itself writes. The structure element refers to both deleted notes and to their
  // pop-ups, four routes by which their words could stay reachable.
  const base::Bytes source = made_by_pikepdf(
      "pdf = pikepdf.new()\n"
      "pdf.add_blank_page(page_size=(612, 792))\n"
      "page = pdf.pages[0]\n"
      "annots = []\n"
      "def note(words, name, at, own):\n"
      "  d = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text,\n"
      "      Rect=[at, 700, at + 20, 720], Contents=words, NM=name, P=page.obj)\n"
      "  if own:\n"
      "    d.Name = pikepdf.Name.Comment; d.Open = False; d.C = [1, 0.85, 0.2]\n"
      "  else:\n"
      "    d.F = 4; d.T = 'R. Patel'\n"
      "  n = pdf.make_indirect(d)\n"
      "  p = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot,\n"
      "      Subtype=pikepdf.Name.Popup, Rect=[at + 30, 600, at + 230, 700], Open=False,\n"
      "      Parent=n))\n"
      "  n.Popup = p\n"
      "  annots.extend([n, p])\n"
      "  return n, p\n"
      "theirs = note('Secret words of theirs', 'their-1', 72, False)\n"
      "ours = note('Secret words of ours', 'kq-1', 300, True)\n"
      "kept = note('Kept words', 'kq-2', 400, True)\n"
      "page.Annots = pdf.make_indirect(pikepdf.Array(annots))\n"
      "kids = [pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.OBJR, Obj=o, Pg=page.obj))\n"
      "        for o in (*theirs, *ours)]\n"
      "elem = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem,\n"
      "    S=pikepdf.Name.Annot, K=pikepdf.Array(kids)))\n"
      "pdf.Root.StructTreeRoot = pdf.make_indirect(pikepdf.Dictionary(\n"
      "    Type=pikepdf.Name.StructTreeRoot, K=elem))\n"
      "elem.P = pdf.Root.StructTreeRoot\n");
  const Opened opened = open_as_document(base::share(source));
  std::vector<Mark> marks = comments_kept(opened, "Secret");
  ASSERT_EQ(marks.size(), 1u);
  // The note goes from [400, 700, 420, 720] to [450, 600, 470, 620], and its pop-up from [430,
  // 600, 630, 700] to [480, 500, 680, 600]: the same shift of +50 and -100.
  marks[0].x += 50;  // and moved this one
  marks[0].y -= 100;
  const base::Bytes saved = saved_and_checked(opened, marks);
  // Every object with its streams decoded, so words kept in a face count too.
  const std::string every_object =
      testing::read_with(saved, {"qpdf", "--qdf", "--object-streams=disable", "{}", "-"});
  // Guards the search that follows: an empty output would also contain no "Secret".
  EXPECT_GT(every_object.size(), 500u);
  // qpdf writes out only what the trailer still leads to, so this looks for words that are
  // reachable, not for stray bytes in the saved file.
  EXPECT_EQ(every_object.find("Secret"), std::string::npos);
  const std::string read =
      testing::read_with(saved, {"/usr/bin/python3", "-c",
                                 "import sys, pikepdf\n"
                                 "pdf = pikepdf.open(sys.argv[1])\n"
                                 "for a in pdf.pages[0].Annots:\n"
                                 "  print(a.Subtype, [round(float(v)) for v in a.Rect])\n",
                                 "{}"});
  EXPECT_NE(read.find("/Text [450, 600, 470, 620]\n"), std::string::npos) << read;
  EXPECT_NE(read.find("/Popup [480, 500, 680, 600]\n"), std::string::npos) << read;
}

// In a tagged file, a deleted note's reference leaves its element's kids, whether the note was
// another program's (kept until the save) or ours (taken off the page at the open); an element
// left with none goes, and so do the parent-tree entries that led to them. The page's own tags
// and a kept note's reference stay.
TEST(CommentAnnotations, a_deleted_note_is_cut_from_the_structure_tree) {
  // The parent tree maps each note's /StructParent key back to its element: 1 and 2 both lead to
  // `shared`, 3 to `alone`, and 0 to the page's own paragraph. Deleting the notes with keys 1 and
  // 3 leaves `shared` with one reference and `alone` with none.
  const base::Bytes source = made_by_pikepdf(
      "pdf = pikepdf.new()\n"
      "pdf.add_blank_page(page_size=(612, 792))\n"
      "page = pdf.pages[0]\n"
      "page.Contents = pdf.make_stream(b'/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Tagged) Tj '\n"
      "    b'ET EMC')\n"
      "page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=pikepdf.Dictionary(\n"
      "    Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica)))\n"
      "page.StructParents = 0\n"
      "def note(words, name, at, key, own):\n"
      "  d = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text,\n"
      "      Rect=[at, 700, at + 20, 720], Contents=words, NM=name, P=page.obj, StructParent=key)\n"
      "  if own:\n"
      "    d.Name = pikepdf.Name.Comment; d.Open = False; d.C = [1, 0.85, 0.2]\n"
      "  else:\n"
      "    d.F = 4; d.T = 'R. Patel'\n"
      "  return pdf.make_indirect(d)\n"
      "gone = note('Deleted words of theirs', 'their-1', 72, 1, False)\n"
      "kept = note('Kept words of theirs', 'their-2', 150, 2, False)\n"
      "ours = note('Deleted words of ours', 'kq-1', 300, 3, True)\n"
      "page.Annots = pdf.make_indirect(pikepdf.Array([gone, kept, ours]))\n"
      "def elem(kind, kids):\n"
      "  return pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.StructElem, S=kind,\n"
      "      Pg=page.obj, K=kids))\n"
      "def objr(o):\n"
      "  return pikepdf.Dictionary(Type=pikepdf.Name.OBJR, Obj=o)\n"
      "para = elem(pikepdf.Name.P, 0)\n"
      "shared = elem(pikepdf.Name.Annot, pikepdf.Array([objr(gone), objr(kept)]))\n"
      "alone = elem(pikepdf.Name.Annot, pikepdf.Array([objr(ours)]))\n"
      "doc = elem(pikepdf.Name.Document, pikepdf.Array([para, shared, alone]))\n"
      "pdf.Root.StructTreeRoot = pdf.make_indirect(pikepdf.Dictionary(\n"
      "    Type=pikepdf.Name.StructTreeRoot, K=doc, ParentTree=pikepdf.Dictionary(\n"
      "        Nums=[0, pikepdf.Array([para]), 1, shared, 2, shared, 3, alone])))\n"
      "pdf.Root.MarkInfo = pikepdf.Dictionary(Marked=True)\n");
  const Opened opened = open_as_document(base::share(source));
  const std::vector<Mark> marks = comments_kept(opened, "Deleted");
  ASSERT_EQ(marks.size(), 1u);
  const base::Bytes saved = saved_and_checked(opened, marks);
  // Walks the tree from its root with a stack and prints what each element holds. A reference is
  // printed by its note's name only when that note is still in the page's /Annots; otherwise the
  // line says "to nothing", which the expected text does not have.
  const std::string read = testing::read_with(
      saved, {"/usr/bin/python3", "-c",
              "import sys, pikepdf\n"
              "pdf = pikepdf.open(sys.argv[1])\n"
              "root = pdf.Root.StructTreeRoot\n"
              "on_page = {a.objgen for a in pdf.pages[0].get('/Annots', [])}\n"
              "todo, seen = [root], set()\n"
              "while todo:\n"
              "  node = todo.pop()\n"
              "  if node.is_indirect:\n"
              "    if node.objgen in seen: print('cycle'); continue\n"
              "    seen.add(node.objgen)\n"
              "  k = node.get('/K')\n"
              "  for kid in (list(k) if isinstance(k, pikepdf.Array) else [k]):\n"
              "    if isinstance(kid, pikepdf.Dictionary) and kid.get('/Type') == '/OBJR':\n"
              "      o = kid.get('/Obj')\n"
              "      print('reference', o.NM if isinstance(o, pikepdf.Dictionary) and\n"
              "            o.objgen in on_page else 'to nothing')\n"
              "    elif isinstance(kid, pikepdf.Dictionary):\n"
              "      print('element', kid.S)\n"
              "      todo.append(kid)\n"
              "    elif isinstance(kid, int): print('content', kid)\n"
              "    else: print('empty kid')\n"
              "nums = root.ParentTree.Nums\n"
              "print('keys', [int(nums[i]) for i in range(0, len(nums), 2)])\n",
              "{}"});
  // Because the stack takes the last kid first, the reference under /Annot is printed before the
  // paragraph's content. Only one /Annot is left, the shared one, and of the keys 0 to 3 just 0
  // and 2 remain.
  EXPECT_EQ(read,
            "element /Document\n"
            "element /P\n"
            "element /Annot\n"
            "reference their-2\n"
            "content 0\n"
            "keys [0, 2]\n");
}

TEST(CommentAnnotations, every_corpus_file_opened_and_saved_keeps_its_annotations) {
  {
    testing::CorpusSaves sweep;
    for (const auto& path : testing::corpus_pdfs()) {
      std::ifstream in(path, std::ios::binary);
      // A file the save refuses yields its error text here instead of a failure, and that goes to
      // the sweep together with the path.
      sweep.saved(path, expect_saving_keeps_annotations(
                            base::Bytes(std::istreambuf_iterator<char>(in), {}), path.string()));
    }
  }

  // Another program's thread: a note and a reply, each with its pop-up, and a review state.
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  QPDFObjectHandle page = page_of(*pdf, 0);
  auto make = [&](const std::string& text) {
    return pdf->makeIndirectObject(QPDFObjectHandle::parse(pdf.get(), text));
  };
  auto note =
      make("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Top) /C [1 1 0] >>");
  auto reply =
      make("<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Yes) /T (Bo) >>");
  auto state = make(
      "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Accepted) "
      "/State /Accepted /StateModel /Review /T (Bo) /F 30 >>");
  reply.replaceKey("/IRT", note);
  state.replaceKey("/IRT", note);
  std::vector<QPDFObjectHandle> annots;
  for (auto& owner : {note, reply}) {
    auto window = make("<< /Type /Annot /Subtype /Popup /Rect [40 40 200 120] /Open true >>");
    window.replaceKey("/Parent", owner);
    // Elements of the braced list are const, and a copied handle still refers to the same object,
    // so setting /Popup on the copy changes the note itself.
    QPDFObjectHandle with_popup = owner;
    with_popup.replaceKey("/Popup", window);
    annots.insert(annots.end(), {owner, window});
  }
  annots.push_back(state);
  page.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
  const base::Bytes built = testing::write_test_pdf(*pdf);
  // Not the program's own: a comment that stands for the thread, put back as it was.
  const auto read = comments_of(open_as_document(base::share(built)).marks);
  // One comment and not two: the reply and the state belong to the note's thread.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(std::get<Comment>(read[0].kind).foreign);
  // nullopt means the save went through; the census inside then compares five annotations, three
  // /Text and two /Popup.
  EXPECT_EQ(expect_saving_keeps_annotations(built, "another program's thread"), std::nullopt);

  // The corpus note stays a note, with its words.
  std::ifstream in(testing::corpus_file("annotations_annotated_pdf.pdf"), std::ios::binary);
  Opened opened =
      open_as_document(base::share(base::Bytes(std::istreambuf_iterator<char>(in), {})));
  // Each comment read from this file must be flagged foreign, as the built thread was above.
  for (const Mark& comment : comments_of(opened.marks))
    EXPECT_TRUE(std::get<Comment>(comment.kind).foreign);
  auto saved = save_edited_pdf(opened.bytes, testing::pages_in_order(1), opened.marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto out = testing::parse_test_pdf(*saved);
  bool found = false;
  for (auto& note : annots_of(*out, 0).aitems())
    if (note.getKey("/Subtype").isNameAndEquals("/Text"))
      found = text_entry(note, "/Contents") == "This is a text annotation.";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace pdfedit
