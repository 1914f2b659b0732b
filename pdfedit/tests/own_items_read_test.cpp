/*
 * Checks which notes, text boxes and links in a PDF are recognised as this program's own, with
 * what values they are read, and what is then left on the pages. The usual path is to build a
 * small PDF in OwnItemsFile, turn it into bytes, hand those to a reader, and compare both the
 * items returned and a fresh qpdf parse of the bytes it gives back. Getting no bytes back is a
 * result too: it says that nothing was taken off. The flag passed to the readers is true for a
 * file being opened and false for pages inserted from it, which changes what happens to links and
 * to other programs' notes. The tests share no state, since each builds its own files.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <sstream>
#include <string>
#include <string_view>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/mupdf/shown_pdf.hpp"
#include "pdfedit/own_items/own_annotations.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/own_items/read_own_items.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/own_items_reading.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdfedit {
namespace {

// Pages count from zero here. The bounds-checked at() throws for a page the file lacks, so a wrong
// index stops the test instead of reading past the list.
QPDFObjectHandle page_of(QPDF& pdf, int i) { return pdf.getAllPages().at(i); }

// A small file to put hand-built annotations and text-box streams on, laid out as the save
// writes them.
class OwnItemsFile {
 public:
  // Two pages are enough for a link or a reply that has to lead to another page. The pages carry
  // text of their own, which the first test relies on when it looks for "Page 2" after the text
  // box is gone.
  explicit OwnItemsFile(int pages = 2)
      : pdf_(testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(pages)))) {}

  // For objects that annotate() and text_box() do not make, such as a stream that only draws.
  // Handles made through it belong to this QPDF and are of use only while the OwnItemsFile lives.
  QPDF& pdf() { return *pdf_; }
  QPDFObjectHandle page(int i) { return page_of(*pdf_, i); }

  // `object` is qpdf syntax in which "PAGE0", "PAGE1", ... stand for references to the pages
  // and "NOTE" for the last annotation added.
  QPDFObjectHandle parse(std::string object) {
    // Counts down so that a longer number is replaced before its own prefix: with eleven pages,
    // counting up would turn "PAGE10" into the reference to page 1 followed by a stray "0".
    for (int i = static_cast<int>(pdf_->getAllPages().size()) - 1; i >= 0; --i)
      replace_all(object, "PAGE" + std::to_string(i), page(i).getObjGen().unparse(' ') + " R");
    // Before the first annotation, or after one placed directly in the list, there is no object
    // number to refer to, and "NOTE" stays in the text as it is.
    if (last_.isInitialized() && last_.isIndirect())
      replace_all(object, "NOTE", last_.getObjGen().unparse(' ') + " R");
    // The document is passed along because qpdf can only parse a reference when it knows which
    // file the reference belongs to.
    return QPDFObjectHandle::parse(pdf_.get(), object);
  }

  // The returned handle shares its object with the page's list, so a test can still change keys
  // through it afterwards. With `indirect` false the dictionary sits in the list itself and has no
  // object number. Every call moves what "NOTE" stands for, pop-ups included.
  QPDFObjectHandle annotate(int page_index, const std::string& object, bool indirect = true) {
    QPDFObjectHandle annotation = parse(object);
    if (indirect) annotation = pdf_->makeIndirectObject(annotation);
    QPDFObjectHandle page_object = page(page_index);
    // The list is made on first use and only appended to after that, so annotations keep the order
    // of the calls. Several checks find them by index and depend on it.
    if (!page_object.getKey("/Annots").isArray())
      page_object.replaceKey("/Annots", QPDFObjectHandle::newArray());
    page_object.getKey("/Annots").appendItem(annotation);
    last_ = annotation;
    return annotation;
  }

  // A note as the comment writer lays it out; `reply_to` adds /IRT to the last note added.
  QPDFObjectHandle note(int page_index, const std::string& text, const std::string& name,
                        const std::string& extra = "") {
    // `extra` comes after the fixed keys, and qpdf lets the last of a repeated key win: "/Open
    // true" in `extra` replaces the "/Open false" here. A "NOTE" in `extra` is resolved now,
    // before the new note becomes the last one, so a reply refers to the annotation before it and
    // not to itself.
    QPDFObjectHandle note = parse(
        "<< /Type /Annot /Subtype /Text /Rect [100 200 120 220] "
        "/Name /Comment /Open false /C [1 0.85 0.2] /P PAGE" +
        std::to_string(page_index) + " " + extra + " >>");
    // Set as string objects rather than pasted into the syntax, so brackets or backslashes in the
    // text cannot upset the parse. They are set after `extra`, so a /Contents or /NM given there
    // would be overwritten.
    note.replaceKey("/Contents", encoding::utf16_text_string(text));
    note.replaceKey("/NM", encoding::utf16_text_string(name));
    return annotate(page_index, note.unparse());
  }

  // The drawing is the same for every box, because the readers are checked against the description
  // in the stream's dictionary. The word "Box" it shows is what a test searches the page text for.
  void text_box(int page_index, const std::string& description) {
    QPDFObjectHandle stream = pdf_->newStream("q\nBT /F1 12 Tf 100 500 Td (Box) Tj ET\nQ\n");
    stream.getDict().replaceKey(textbox::description_key, encoding::utf16_text_string(description));
    QPDFObjectHandle page_object = page(page_index);
    QPDFObjectHandle contents = page_object.getKey("/Contents");
    // A page may have a single stream here instead of an array. Wrapping it keeps the page's own
    // drawing first and the box behind it, and that order matters: a box with something else drawn
    // after it is not read as ours.
    if (!contents.isArray()) {
      page_object.replaceKey("/Contents",
                             QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{contents}));
    }
    page_object.getKey("/Contents").appendItem(stream);
  }

  // Writes the document as it stands at the moment of the call. It can be called again after more
  // has been added, which one test uses to get the same file before and after a reply.
  base::SharedBytes bytes() { return base::share(testing::write_test_pdf(*pdf_)); }

 private:
  // The search goes on behind the inserted text, so a replacement that contains `from` does not
  // loop for ever.
  static void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, from.size(), to), at += to.size();
  }

  std::shared_ptr<QPDF> pdf_;
  // Not initialized until the first annotate(), and possibly a direct object later. parse() checks
  // for both before it uses the object number.
  QPDFObjectHandle last_;
};

// The first run leaves its family and size unset and the second gives both, so the round trip has
// to keep "unset" apart from a value. The last character is four bytes in UTF-8 and a surrogate
// pair in UTF-16, which a slip in either encoding would break.
TextBox sample_box() {
  TextBox box;
  box.runs = {TextRun{"Hello ", false, false, false, std::nullopt, std::nullopt},
              TextRun{"world \xF0\x9F\x98\x80", true, false, true, Times{}, 18.0f}};
  box.font_size = 12;
  box.family = Courier{};
  box.color = {0.2f, 0.4f, 0.6f};
  box.align = TextAlign::Centre;
  box.rotation = 15;
  return box;
}

// Gives -1 for a page without an /Annots array and 0 for an empty one, so a check for 0 also says
// that the list itself is still there.
int annotations_on(std::span<const std::uint8_t> bytes, int page) {
  auto pdf = testing::parse_test_pdf(bytes);
  QPDFObjectHandle annots = page_of(*pdf, page).getKey("/Annots");
  return annots.isArray() ? annots.getArrayNItems() : -1;
}

// Matches plain characters only: the same words in a compressed stream or in UTF-16 would not be
// found.
bool holds(const base::Bytes& bytes, const std::string& text) {
  return std::string(bytes.begin(), bytes.end()).find(text) != std::string::npos;
}

// One of each item goes in and comes back. The notes and the box are laid out by hand, while the
// links are made by save_edited_pdf, so the reader also meets what the real link writer produces.
TEST(OwnItems, saved_text_box_comment_and_link_come_back_and_leave_the_file) {
  OwnItemsFile file;
  file.note(0, "Check this", "kq-7", "/T <FEFF0041006E006E> /M (D:20260101120000)");
  file.note(0, "Done it", "kq-r99", "/IRT NOTE /F 28 /T <FEFF0042006F0062>");
  file.note(0, "Accepted set by Bob", "kq-7-status",
            "/IRT NOTE /F 30 /T <FEFF0042006F0062> /State <FEFF0041006300630065007000740065"
            "0064> /StateModel <FEFF005200650076006900650077>");
  // The status note answers the reply here, which still leads to the comment.
  const TextBox box = sample_box();
  // The box is read back at 72, 500, as the description says, although the stream draws its text
  // at 100, 500. The position comes from the description and not from the drawing.
  file.text_box(1, textbox::write_text_box_description(3, 72, 500, box));

  // Marks count pages from one and the links read back count from zero: the mark on page 2 is
  // expected on page 1 below, and the target page 2 becomes 1.
  std::vector<Mark> marks = {
      {1, 2, 40, 60,
       Link{100, 20, std::string("https://example.com/a"), std::nullopt, std::nullopt}},
      {2, 1, 40, 90, Link{50, 10, std::nullopt, 2, 700.0f}}};
  auto saved = save_edited_pdf(file.bytes(), {{FilePage{0}, 1, 0}, {FilePage{1}, 2, 0}}, marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();

  EditableItems read = testing::read_editable_items_both_ways(base::share(*saved), true);
  // The status note is no reply of its own. The thread has one Reply, and the status note supplies
  // the review state and the name of who set it.
  Comment comment{
      "Check this", "Ann", "D:20260101120000",
      Thread{{Reply{"kq-r99", "Done it", "Bob", std::nullopt}}, ReviewState::Accepted, "Bob"}};
  comment.name = "kq-7";
  TextBox expected_box = box;
  // A box that is read back for editing has `flat` false. It is set here so that the comparison
  // does not hang on what the sample box holds.
  expected_box.flat = false;
  std::vector<EditableItem> expected = {{0, 100, 200, comment}, {1, 72, 500, expected_box}};
  EXPECT_EQ(read.items, expected);
  // Links come back in page order and not in the order of the marks: the second mark lies on the
  // first page, so it is expected first.
  std::vector<EditableLink> links = {
      {0, 40, 90, 50, 10, std::nullopt, 1, 700.0f},
      {1, 40, 60, 100, 20, "https://example.com/a", std::nullopt, std::nullopt}};
  EXPECT_EQ(read.links, links);

  // Has to stop the test when empty, since the next line looks through both the optional and the
  // pointer inside it.
  ASSERT_TRUE(read.stripped);
  const base::ByteBuffer& stripped = **read.stripped;
  auto check = testing::qpdf_check(stripped);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(annotations_on(stripped, 0), 0);
  EXPECT_EQ(annotations_on(stripped, 1), 0);
  // What was taken off stays only in the file's earlier version, which no save writes.
  auto resaved =
      save_edited_pdf(*read.stripped, {{FilePage{0}, 1, 0}, {FilePage{1}, 2, 0}}, {}, {});
  ASSERT_TRUE(resaved.ok()) << resaved.error();
  EXPECT_FALSE(holds(*resaved, "CorvelTextBox"));
  // The two searches belong together: the page's own text shows that its drawing survived, and the
  // missing "Box" shows that the box's stream was taken out.
  EXPECT_NE(testing::pdftotext(stripped, 2, 2).find("Page 2"), std::string::npos);
  EXPECT_EQ(testing::pdftotext(stripped, 2, 2).find("Box"), std::string::npos);

  // Opened again, the stripped file holds nothing of ours.
  EditableItems again = testing::read_editable_items_both_ways(*read.stripped, true);
  // Stripping is complete after one pass, so a second reading finds nothing to take and makes no
  // new bytes.
  EXPECT_TRUE(again.items.empty());
  EXPECT_FALSE(again.stripped);
}

// MuPDF's parse stands in for qpdf's only where the two cannot have read the file apart: the
// positions and numbers it finds are then taken off qpdf's pages.
TEST(OwnItems, mupdfs_reading_stands_only_where_both_parses_list_the_same_annotations) {
  OwnItemsFile file;
  file.note(0, "Check this", "kq-7");
  // The same note without its reply: one annotation on the page where the qpdf side will have two.
  const base::SharedBytes before_reply = file.bytes();
  file.note(0, "Done it", "kq-r1", "/IRT NOTE /F 28");
  const base::SharedBytes bytes = file.bytes();
  // A cross-reference table that points nowhere: MuPDF mends the file, and its numbering may
  // then be its own.
  std::string text(bytes->begin(), bytes->end());
  // A reader follows the last startxref in a file, so the search runs from the end. Everything
  // from there on is replaced, the true offset included.
  const std::size_t at = text.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  text = text.substr(0, at) + "startxref\n9\n%%EOF\n";
  const base::SharedBytes damaged = base::share(base::Bytes(text.begin(), text.end()));
  // As many annotations, but the page lists the reply first: the same length, so MuPDF reads
  // the file as it is, without mending it.
  text.assign(bytes->begin(), bytes->end());
  // The notes are on one page only, so the first match is their list. "/Annots [" is nine
  // characters long, which makes `open` the first byte inside the bracket.
  const std::size_t list = text.find("/Annots [");
  ASSERT_NE(list, std::string::npos);
  const std::size_t open = list + 9, close = text.find(']', open);
  std::istringstream refs(text.substr(open, close - open));
  std::string note_num, note_gen, r1, reply_num, reply_gen, r2;
  // Reads the list as two references of three parts each: object number, generation and "R".
  ASSERT_TRUE(refs >> note_num >> note_gen >> r1 >> reply_num >> reply_gen >> r2);
  ASSERT_EQ(note_num.size(), reply_num.size());
  ASSERT_NE(note_num, reply_num);
  const std::string swapped = " " + reply_num + " " + reply_gen + " R " + note_num + " " +
                              note_gen + " R ";
  // The cross-reference table holds byte offsets. A list longer or shorter by one byte would shift
  // the objects behind it, and MuPDF might then mend the file, which is the case above and not
  // this one.
  ASSERT_EQ(swapped.size(), close - open) << text.substr(open, close - open);
  text.replace(open, close - open, swapped);
  const base::SharedBytes reordered = base::share(base::Bytes(text.begin(), text.end()));

  // `shown` is what MuPDF parses, while the qpdf side parses `bytes` in every case. `stands` says
  // whether MuPDF's reading is to be accepted for qpdf's pages.
  struct Case {
    const char* name;
    base::SharedBytes shown;
    bool stands;
  };
  for (const Case& c :
       {Case{"the same file", bytes, true}, Case{"the file before the reply", before_reply, false},
        Case{"the file mended", damaged, false},
        Case{"as many annotations in another order", reordered, false}}) {
    SCOPED_TRACE(c.name);
    // Parsed anew for each case, because an accepted reading takes the annotations off these very
    // pages.
    auto pdf = testing::parse_test_pdf(*bytes);
    const std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
    const std::vector<bool> look(pages.size(), true);
    auto shown = mupdf::read_shown_pdf(c.shown, "unreadable");
    ASSERT_TRUE(shown.ok()) << shown.error();
    auto read = own_items::read_own_annotations(shown->parsed.document, pages, look, true, true);
    // A refusal is an empty optional and not an error. The refused cases have nothing further to
    // compare and end here.
    ASSERT_EQ(read.has_value(), c.stands);
    if (!read) continue;
    // Needs a copy of its own: `pdf` has lost its annotations by now.
    auto by_qpdf = testing::parse_test_pdf(*bytes);
    EXPECT_EQ(*read, own_items::read_own_annotations(*by_qpdf, true, true));
    ASSERT_EQ(read->comments.size(), 1u);
    EXPECT_EQ(read->comments[0].thread.replies.size(), 1u);
    // Writes out the qpdf document whose pages were passed in, to show that a reading made from
    // MuPDF's tree edited qpdf's pages.
    EXPECT_EQ(annotations_on(testing::write_test_pdf(*pdf), 0), 0);
  }
}

// A key whose value is null is no key at all, in either parse: the note stays the writer's.
TEST(OwnItems, a_key_of_a_null_value_leaves_a_note_ours_in_both_parses) {
  struct Case {
    const char* name;
    const char* written;  // what the writer gave the extra key
    const char* changed;  // the same number of bytes put over it in the file
  };
  // PDF treats a reference to an object that is not in the file as null, so the second row has to
  // behave like the first.
  const Case cases[] = {
      {"null itself", "/Zz 1234", "/Zz null"},
      {"an object the file lacks", "/Zz 123456", "/Zz 99 0 R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnItemsFile file;
    file.note(0, "Check this", "kq-7", c.written);
    const base::SharedBytes written = file.bytes();
    std::string text(written->begin(), written->end());
    const std::size_t at = text.find(c.written);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string_view(c.written).size(), c.changed);
    const base::SharedBytes bytes = base::share(base::Bytes(text.begin(), text.end()));

    auto pdf = testing::parse_test_pdf(*bytes);
    const std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
    auto shown = mupdf::read_shown_pdf(bytes, "unreadable");
    ASSERT_TRUE(shown.ok()) << shown.error();
    const auto by_mupdf = own_items::read_own_annotations(
        shown->parsed.document, pages, std::vector<bool>(pages.size(), true), true, true);
    ASSERT_TRUE(by_mupdf.has_value()) << "MuPDF's parse should stand for this file";
    auto by_qpdf = testing::parse_test_pdf(*bytes);
    const own_items::OwnAnnotations expected = own_items::read_own_annotations(*by_qpdf, true, true);
    EXPECT_EQ(*by_mupdf, expected);
    ASSERT_EQ(expected.comments.size(), 1u);
    // A set `foreign` would mean that /Zz had been counted as a key the comment writer does not
    // make.
    EXPECT_FALSE(expected.comments[0].foreign);
    EXPECT_EQ(annotations_on(testing::write_test_pdf(*pdf), 0), 0) << "the note comes off";
  }
}

// Two ways of having nothing to read: a sound file whose one annotation is of a kind that is not
// taken, and bytes that hold no document at all. Both end in empty lists and no bytes, and the
// junk raises no error.
TEST(OwnItems, a_file_without_items_gives_nothing_and_no_bytes) {
  OwnItemsFile file;
  file.annotate(0, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
  EditableItems read = testing::read_editable_items_both_ways(file.bytes(), true);
  EXPECT_TRUE(read.items.empty());
  EXPECT_TRUE(read.links.empty());
  EXPECT_FALSE(read.stripped);

  EditableItems junk = testing::read_editable_items_both_ways(
      base::share(std::string_view("%PDF-1.7 not a pdf")), true);
  EXPECT_TRUE(junk.items.empty());
  EXPECT_FALSE(junk.stripped);
}

// The note is in the comment writer's form and would be read from a plain file, so the encryption
// alone accounts for the empty result.
TEST(OwnItems, an_encrypted_file_is_left_as_it_is_even_with_notes) {
  OwnItemsFile file;
  file.note(0, "Secret", "kq-1");
  QPDFWriter writer(file.pdf());
  writer.setOutputMemory();
  // Every permission is granted, so the file cannot be passed over for what its permission bits
  // forbid.
  writer.setR6EncryptionParameters("", "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                   true);
  writer.write();
  // The writer has a buffer to hand over only after write(), and only because setOutputMemory()
  // was called before it.
  std::shared_ptr<Buffer> buffer(writer.getBufferSharedPointer());
  const auto* data = buffer->getBuffer();
  base::Bytes bytes(data, data + buffer->getSize());
  EditableItems read = testing::read_editable_items_both_ways(base::share(std::move(bytes)), true);
  EXPECT_TRUE(read.items.empty());
  EXPECT_FALSE(read.stripped);
}

// One thing to be left alone; a row fills in either the link or the description. The pointers are
// borrowed, so the strings behind them have to outlive the row.
struct KeptCase {
  const char* name;
  const char* link;         // a /Link annotation; empty for none
  const char* description;  // a text-box description; null for none
};

TEST(OwnItems, what_this_program_did_not_write_stays_in_place) {
  const std::string good =
      R"({"align":"left","color":[0.0,0.0,0.0],"family":"Helvetica","fontSize":12.0,)"
      R"("runs":[{"text":"a"}],"v":1,"x":10.0,"y":20.0})";
  // Changes the first match only. If `from` is not in the description, find() gives npos and
  // replace() throws, so a pattern that no longer fits stops the test instead of quietly trying
  // the good text.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string deep =
      with(R"("runs":[{"text":"a"}])", R"("runs":[{"text":"a"}],"z":[[[[[[[[[[1]]]]]]]]]])");
  const std::string long_text =
      with(R"("text":"a")", R"("text":")" + std::string(1 << 20, 'a') + "\"");
  // The version has to be the integer 1, so 1.0 is refused like 2. Two colour numbers are too few,
  // and a size may be neither zero nor negative. 1e39 and 1e300 are valid doubles but lie beyond
  // the range of a float, about 3.4e38. More JSON behind the closing brace, deep nesting and a
  // text of 1,048,576 characters are refused as well.
  const std::string descriptions[] = {
      with("\"v\":1", "\"v\":2"),
      with("\"v\":1", "\"v\":1.0"),
      with("[0.0,0.0,0.0]", "[0.0,0.0]"),
      with(R"({"text":"a"})", R"({"text":5})"),
      with("\"fontSize\":12.0", "\"fontSize\":0.0"),
      with("\"fontSize\":12.0", "\"fontSize\":1000.5"),
      with("\"fontSize\":12.0", "\"fontSize\":1e39"),
      with("\"x\":10.0", "\"x\":1e300"),
      with("\"color\":[0.0,", "\"color\":[-1e39,"),
      with(R"({"text":"a"})", R"({"text":"a","size":-3.0})"),
      good + "{}",
      deep,
      long_text,
  };
  // The rows go through annotate(), which puts the page's reference in place of PAGE0. "page of no
  // document" has a plain number where a page reference belongs, and "bare domain" an address
  // without a scheme.
  const KeptCase links[] = {
      {"visible border", "<< /Subtype /Link /Rect [0 0 9 9] /Border [0 0 1] /Dest [PAGE0 /Fit] >>",
       nullptr},
      {"short border", "<< /Subtype /Link /Rect [0 0 9 9] /Border [0 0] /Dest [PAGE0 /Fit] >>",
       nullptr},
      {"border style", "<< /Subtype /Link /Rect [0 0 9 9] /BS << /W 2 >> /Dest [PAGE0 /Fit] >>",
       nullptr},
      {"colour only", "<< /Subtype /Link /Rect [0 0 9 9] /C [0 0 1] /Dest [PAGE0 /Fit] >>",
       nullptr},
      {"action and destination",
       "<< /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /Dest [PAGE0 /Fit] "
       "/A << /S /URI /URI (https://example.com) >> >>",
       nullptr},
      {"five numbers", "<< /Subtype /Link /Rect [0 0 9 9 9] /Dest [PAGE0 /Fit] >>", nullptr},
      {"named destination", "<< /Subtype /Link /Rect [0 0 9 9] /Dest (chapter) >>", nullptr},
      {"page of no document", "<< /Subtype /Link /Rect [0 0 9 9] /Dest [3 /Fit] >>", nullptr},
      {"bare domain", "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (example.com) >> >>",
       nullptr},
      {"launch", "<< /Subtype /Link /Rect [0 0 9 9] /A << /S /Launch /F (a.exe) >> >>", nullptr},
  };
  // The c_str() pointers added below point into `descriptions`, which is not changed and lives to
  // the end of the test, so they stay valid.
  std::vector<KeptCase> cases(std::begin(links), std::end(links));
  for (const std::string& description : descriptions)
    cases.push_back({"description", "", description.c_str()});

  for (const KeptCase& c : cases) {
    OwnItemsFile file;
    // The two "none" values differ: an empty string for the link, a null pointer for the
    // description.
    if (*c.link) file.annotate(0, c.link);
    if (c.description) file.text_box(0, c.description);
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
    EXPECT_TRUE(read.links.empty() && read.text_boxes.empty()) << c.name << " " << c.link;
    // The message is cut to 200 characters because one description is over a million long.
    EXPECT_FALSE(read.bytes) << c.name << " "
                             << (c.description ? std::string(c.description).substr(0, 200) : "");
  }

  // The same good description is read, so the cases above fail for the change they make.
  OwnItemsFile file;
  file.text_box(0, good);
  EXPECT_EQ(testing::read_own_items_both_ways(file.bytes(), true).text_boxes.size(), 1u);
}

struct LinkCase {
  const char* link;
  own_items::LinkTarget target;
};

// The link writer's form comes back; the same link in any other form is another program's.
TEST(OwnItems, links_in_the_link_writers_form_are_read_with_their_targets) {
  // The corners of /Rect are given the wrong way round. [90 80 10 20] has to be read as left 10
  // and bottom 20, with width 90 - 10 = 80 and height 80 - 20 = 60, the numbers expected below.
  const std::string own =
      "/Type /Annot /Subtype /Link /Rect [90 80 10 20] /Border [0 0 0] /P PAGE0 ";
  // A null in the top place of /XYZ becomes "no height given" and not zero.
  const LinkCase cases[] = {
      {"/Dest [PAGE1 /XYZ null 700 null]", own_items::PageTarget{1, 700.0f}},
      {"/Dest [PAGE1 /XYZ null null null]", own_items::PageTarget{1, std::nullopt}},
      {"/A << /S /URI /URI (mailto:ann@example.com) >>",
       own_items::UrlTarget{"mailto:ann@example.com"}},
  };
  for (const LinkCase& c : cases) {
    OwnItemsFile file;
    file.annotate(0, "<< " + own + c.link + " >>");
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
    ASSERT_EQ(read.links.size(), 1u) << c.link;
    EXPECT_EQ(read.links[0], (own_items::ReopenedLink{c.target, 0, 10, 20, 80, 60})) << c.link;
    ASSERT_TRUE(read.bytes);
    EXPECT_EQ(annotations_on(*read.bytes, 0), 0) << c.link;
  }

  // Each entry departs from that form in one place. Having the same effect is not enough: the
  // /GoTo action leads where the /Dest would, and a /BS width of 0 draws no border either, yet
  // both links are left where they are.
  const char* others[] = {
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 /C [1 0 0] "
      "/Dest [PAGE1 /XYZ null null null]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 /H /I "
      "/Dest [PAGE1 /XYZ null null null]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 /Dest [PAGE1 /Fit]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 "
      "/Dest [PAGE1 /XYZ 0 700 0]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 "
      "/A << /S /GoTo /D [PAGE1 /XYZ null null null] >>",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 "
      "/A << /S /URI /URI (https://example.com/) /NewWindow true >>",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /P PAGE0 /Dest [PAGE1 /XYZ null null null]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /BS << /W 0 >> /P PAGE0 "
      "/Dest [PAGE1 /XYZ null null null]",
      "/Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 /Dest [PAGE1 /XYZ null null null]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /Dest [PAGE1 /XYZ null null "
      "null]",
      "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 /NM (link-1) "
      "/Dest [PAGE1 /XYZ null null null]",
  };
  for (const char* other : others) {
    OwnItemsFile file;
    file.annotate(0, std::string("<< ") + other + " >>");
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
    EXPECT_TRUE(read.links.empty()) << other;
    EXPECT_FALSE(read.bytes) << other;
  }
}

TEST(OwnItems, inserted_pages_keep_their_links_but_give_up_notes_and_boxes) {
  OwnItemsFile file;
  file.annotate(0, "<< /Subtype /Link /Rect [0 0 9 9] /Dest [PAGE1 /Fit] >>");
  file.note(0, "Note", "kq-1");
  // A sparse description that is still read: no family, no alignment, no runs, and whole numbers
  // where the writer puts decimals.
  file.text_box(1, R"({"color":[0,0,0],"fontSize":9,"runs":[],"v":1,"x":1,"y":2})");
  EditableItems read = testing::read_editable_items_both_ways(file.bytes(), false);
  EXPECT_TRUE(read.links.empty());
  ASSERT_EQ(read.items.size(), 2u);
  ASSERT_TRUE(read.stripped);
  // The annotation left is the link; the note beside it has gone.
  EXPECT_EQ(annotations_on(**read.stripped, 0), 1);
}

// The comment writer's note comes back; with one key changed it is another program's and stays
// on its page as it was.
TEST(OwnItems, notes_not_in_the_comment_writers_form_stay_on_the_page) {
  struct Case {
    const char* what;
    const char* extra;  // added to the writer's keys, or replacing one of them
    const char* name;
  };
  // The last three rows change nothing but the name. "kq-1" is accepted for a comment, while a
  // letter behind the number, or the "kq-r" form that replies have, makes the note another
  // program's.
  const Case cases[] = {
      {"an appearance", "/AP << >>", "kq-1"},
      {"print flag on the comment", "/F 4", "kq-1"},
      {"a subject", "/Subj (Note)", "kq-1"},
      {"a creation date", "/CreationDate (D:20240101)", "kq-1"},
      {"rich text", "/RC (<body/>)", "kq-1"},
      {"another icon", "/Name /Note", "kq-1"},
      {"shown open", "/Open true", "kq-1"},
      {"a 24-point box", "/Rect [100 200 124 224]", "kq-1"},
      {"a box of five numbers", "/Rect [100 200 120 220 0]", "kq-1"},
      {"a box with a name in it", "/Rect [100 200 120 /Top]", "kq-1"},
      {"another program's name", "", "foreign-note-1"},
      {"a name only like ours", "", "kq-1a"},
      {"a reply's name for a comment", "", "kq-r5"},
  };
  for (const Case& c : cases) {
    OwnItemsFile file;
    file.note(0, "Note", c.name, c.extra);
    // Read as pages inserted from the file are: only the program's own items come off.
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), false);
    EXPECT_TRUE(read.comments.empty()) << c.what;
    EXPECT_FALSE(read.bytes) << c.what;
    // Opened, the note is another program's, to be put back as it is.
    read = testing::read_own_items_both_ways(file.bytes(), true);
    ASSERT_EQ(read.comments.size(), 1u) << c.what;
    EXPECT_TRUE(read.comments[0].foreign) << c.what;
  }

  OwnItemsFile file;
  // Order counts in this part. "NOTE" means whatever was added just before, so each reply follows
  // its comment directly, and the checks at the end find what is left by its index.
  file.annotate(0, "<< /Subtype /Square /Rect [0 0 1 1] >>");
  file.note(0, "Ours", "kq-1");
  file.note(0, "Our reply", "kq-r1", "/IRT NOTE /F 28");
  // Inline, or answering a page: not what the writer makes.
  file.annotate(0, "<< /Subtype /Text /Rect [100 200 120 220] /Contents (Inline) >>", false);
  file.note(0, "Orphan", "kq-r2", "/IRT PAGE1 /F 28");
  file.note(1, "Second page", "kq-2");
  file.note(1, "Reply with rich text", "kq-r3", "/IRT NOTE /F 28 /RC (<body/>)");
  own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), false);
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].text, "Ours");
  EXPECT_EQ(read.comments[0].x, 100);
  EXPECT_EQ(read.comments[0].y, 200);
  ASSERT_EQ(read.comments[0].thread.replies.size(), 1u);
  EXPECT_EQ(read.comments[0].thread.replies[0].id, "kq-r1");
  ASSERT_TRUE(read.bytes);
  auto pdf = testing::parse_test_pdf(*read.bytes);
  QPDFObjectHandle first = page_of(*pdf, 0).getKey("/Annots");
  ASSERT_TRUE(first.isArray());
  ASSERT_EQ(first.getArrayNItems(), 3);  // the square, the inline note and the orphan reply
  EXPECT_TRUE(first.getArrayItem(0).getKey("/Subtype").isNameAndEquals("/Square"));
  EXPECT_EQ(encoding::decode_text_string(first.getArrayItem(2).getKey("/Contents")), "Orphan");
  // A thread with a reply of another program's stays whole.
  EXPECT_EQ(annotations_on(*read.bytes, 1), 2);
}

// A reply, a review state or a pop-up that differs from what the writer makes in one key is
// another program's: its thread stays on the page whole when pages are inserted, and opened it
// is another program's thread, put back as it was. Each row differs from the first, which is
// the writer's own, in that key alone.
TEST(OwnItems, replies_and_pop_ups_not_in_the_writers_form_keep_their_thread_on_the_page) {
  struct Case {
    const char* what;
    const char* reply;  // the reply's keys besides /Contents and /NM, with NOTE for the comment
    const char* name;   // the reply's /NM
    const char* popup;  // the reply's pop-up, with REPLY for the reply; none when empty
    bool ours;
  };
  // /F is a sum of flags: 28 is print, no zoom and no rotate (4 + 8 + 16), and 30 adds hidden (2).
  // A reply needs 28 and a status 30, so each is refused with the other's number. A status also
  // needs the comment's name with "-status" behind it, both /State and /StateModel, the comment's
  // own /Rect and no pop-up. A reply's name is free, unlike a comment's, as long as it is a
  // string.
  const Case cases[] = {
      {"the writer's own", "/IRT NOTE /F 28", "kq-r1", "", true},
      {"the writer's own, with a pop-up", "/IRT NOTE /F 28", "kq-r1",
       "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Open false /Parent REPLY >>", true},
      {"an appearance", "/IRT NOTE /F 28 /AP << >>", "kq-r1", "", false},
      {"an author that is a name", "/IRT NOTE /F 28 /T /Ann", "kq-r1", "", false},
      {"a name that is no text", "/IRT NOTE /F 28", nullptr, "", false},
      {"print flag only", "/IRT NOTE /F 4", "kq-r1", "", false},
      {"a reply type", "/IRT NOTE /F 28 /RT /R", "kq-r1", "", false},
      {"shown open", "/IRT NOTE /F 28 /Open true", "kq-r1", "", false},
      {"a 24-point box", "/IRT NOTE /F 28 /Rect [100 200 124 224]", "kq-r1", "", false},
      {"a box with a name in it", "/IRT NOTE /F 28 /Rect [100 200 120 /Top]", "kq-r1", "", false},
      {"a state of another model", "/IRT NOTE /F 30 /State (Marked) /StateModel (Marked)", "kq-r1",
       "", false},
      {"a pop-up the reply does not name", "/IRT NOTE /F 28", "kq-r1",
       "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Open false /Parent REPLY >>", false},
      {"a pop-up with a flag", "/IRT NOTE /F 28", "kq-r1",
       "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Open false /F 28 /Parent REPLY >>", false},
      {"a pop-up of no parent", "/IRT NOTE /F 28", "kq-r1",
       "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Open false >>", false},
      // Replies brought in from a comment file keep the name they came with.
      {"a name another program gave it", "/IRT NOTE /F 28", "theirs-1", "", true},
      {"a hidden reply", "/IRT NOTE /F 30", "kq-r1", "", false},
      {"a reply away from its comment", "/IRT NOTE /F 28 /Rect [300 200 320 220]", "kq-r1", "",
       false},
      {"a review model with no state", "/IRT NOTE /F 28 /StateModel (Review)", "kq-r1", "", false},
      {"the writer's own status", "/IRT NOTE /F 30 /State (Accepted) /StateModel (Review)",
       "kq-1-status", "", true},
      {"a status shown", "/IRT NOTE /F 28 /State (Accepted) /StateModel (Review)", "kq-1-status",
       "", false},
      {"a status of no model", "/IRT NOTE /F 30 /State (Accepted)", "kq-1-status", "", false},
      {"a status named otherwise", "/IRT NOTE /F 30 /State (Accepted) /StateModel (Review)",
       "kq-r1", "", false},
      {"a status away from its comment",
       "/IRT NOTE /F 30 /State (Accepted) /StateModel (Review) /Rect [100 220 120 240]",
       "kq-1-status", "", false},
      {"a status with a pop-up", "/IRT NOTE /F 30 /State (Accepted) /StateModel (Review)",
       "kq-1-status",
       "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Open false /Parent REPLY >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OwnItemsFile file;
    file.note(0, "Ours", "kq-1");
    // note() needs some text for the name, so a row without one starts with "x", and the next line
    // puts a PDF name object in its place. The change reaches the page because the handle and the
    // list share the object.
    QPDFObjectHandle reply = file.note(0, "A reply", c.name ? c.name : "x", c.reply);
    if (!c.name) reply.replaceKey("/NM", QPDFObjectHandle::newName("/kq-r1"));
    if (*c.popup) {
      std::string popup = c.popup;
      // The reply's object number is known only now, so its reference is filled in here. The row
      // whose pop-up has no parent contains no "REPLY", hence the check for npos.
      if (const std::size_t at = popup.find("REPLY"); at != std::string::npos)
        popup.replace(at, 5, reply.getObjGen().unparse(' ') + " R");
      QPDFObjectHandle window = file.annotate(0, popup);
      // Named by the reply, as the writer does, unless the row is about that.
      if (std::string(c.what) != "a pop-up the reply does not name")
        reply.replaceKey("/Popup", window);
    }
    // For insertion, a thread is either read and taken off or neither. For opening, below, the
    // comment is returned in both cases and `foreign` alone tells them apart.
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), false);
    EXPECT_EQ(read.comments.size(), c.ours ? 1u : 0u);
    EXPECT_EQ(read.bytes.has_value(), c.ours);
    read = testing::read_own_items_both_ways(file.bytes(), true);
    ASSERT_EQ(read.comments.size(), 1u);
    EXPECT_EQ(read.comments[0].foreign.has_value(), !c.ours);
  }
}

// A link that differs from the link writer's form in one key is another program's.
TEST(OwnItems, links_not_in_the_writers_form_stay_on_the_page) {
  // The blank at the end is needed: each row's keys are pasted straight behind it, and the removal
  // of /Border below searches for the text with its blank.
  const char* ours = "/Type /Annot /Subtype /Link /Rect [0 0 9 9] /Border [0 0 0] /P PAGE0 ";
  // The first two rows are the form itself, one for a page and one for a web address, so the
  // refused rows fail for what they add and not for the shared keys. In /XYZ only the top may hold
  // a number; a left edge or a zoom makes the link another program's.
  const struct {
    const char* what;
    const char* rest;
    bool read;
  } cases[] = {
      {"the writer's own", "/Dest [PAGE0 /XYZ null 700 null]", true},
      {"a web address of the writer's", "/A << /S /URI /URI (https://example.com/) >>", true},
      {"highlighting", "/Dest [PAGE0 /XYZ null 700 null] /H /I", false},
      {"flags", "/Dest [PAGE0 /XYZ null 700 null] /F 4", false},
      {"a name", "/Dest [PAGE0 /XYZ null 700 null] /NM (link-1)", false},
      {"a place in the structure tree", "/Dest [PAGE0 /XYZ null 700 null] /StructParent 3", false},
      {"a zoom", "/Dest [PAGE0 /XYZ null 700 2]", false},
      {"a left edge", "/Dest [PAGE0 /XYZ 10 700 null]", false},
      {"a fitted destination", "/Dest [PAGE0 /FitH 700]", false},
      {"an action to a page", "/A << /S /GoTo /D [PAGE0 /XYZ null 700 null] >>", false},
      {"a web action with more", "/A << /S /URI /URI (https://example.com/) /IsMap false >>",
       false},
      {"an action of its own object", "/A ACTION", false},
      {"a destination of its own object", "/Dest DEST", false},
      {"words for readers aloud", "/Dest [PAGE0 /XYZ null 700 null] /Contents (Chapter 2)", false},
      {"a dashed border", "/Dest [PAGE0 /XYZ null 700 null] /Border [0 0 0 [3]]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OwnItemsFile file;
    std::string rest = c.rest;
    // Moves the action or destination into an object of its own and puts the reference to it in
    // the row. The link still means the same, and only the indirection sets it apart. file.parse()
    // resolves the PAGE0 in the destination first.
    for (const auto& [word, object] :
         {std::pair{"ACTION", "<< /S /URI /URI (https://example.com/) >>"},
          std::pair{"DEST", "[PAGE0 /XYZ null 700 null]"}})
      if (const std::size_t at = rest.find(word); at != std::string::npos)
        rest.replace(at, std::string(word).size(),
                     file.pdf().makeIndirectObject(file.parse(object)).unparse());
    // The writer's keys, with the row's one replaced where it names it again.
    std::string keys = ours;
    // The dashed border has to be the only /Border in the dictionary, so the writer's is cut out
    // first. "/Border [0 0 0] " is 16 characters with its blank.
    if (rest.find("/Border") != std::string::npos)
      keys.replace(keys.find("/Border [0 0 0] "), 16, "");
    file.annotate(0, "<< " + keys + rest + " >>");
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
    // The link is the one item added, so bytes come back exactly when it was taken off.
    EXPECT_EQ(read.links.size(), c.read ? 1u : 0u);
    EXPECT_EQ(read.bytes.has_value(), c.read);
  }
}

// The first page's list ends up with five entries: the note, its pop-up, an inline note, that
// note's pop-up, and a pop-up of no note. The first two go and the other three stay.
TEST(OwnItems, pop_ups_of_removed_notes_go_with_them) {
  OwnItemsFile file;
  QPDFObjectHandle note = file.note(0, "With a pop-up", "kq-1");
  QPDFObjectHandle popup = file.annotate(
      0, "<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] /Open false /Parent NOTE >>");
  // The note and its pop-up refer to each other. /Parent was filled in through "NOTE", but /Popup
  // can be set only once the pop-up is an object.
  note.replaceKey("/Popup", popup);
  // A pop-up the note points at, without /Parent.
  QPDFObjectHandle inline_note =
      file.annotate(0, "<< /Subtype /Text /Rect [0 0 1 1] /Contents (Inline) >>", false);
  // Has to be an object of its own, so that the list and the inline note's /Popup can both refer
  // to it.
  QPDFObjectHandle lone = file.pdf().makeIndirectObject(
      QPDFObjectHandle::parse("<< /Subtype /Popup /Rect [0 0 9 9] >>"));
  file.page(0).getKey("/Annots").appendItem(lone);
  // Index 2 is the inline note, behind the note and its pop-up. It has no object number, so it is
  // reached through the list.
  file.page(0).getKey("/Annots").getArrayItem(2).replaceKey("/Popup", lone);
  file.annotate(0, "<< /Subtype /Popup /Rect [0 0 9 9] >>");
  (void)inline_note;

  own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
  EXPECT_EQ(read.comments.size(), 1u);
  ASSERT_TRUE(read.bytes);
  // The inline note (not the writer's) with its pop-up, and the pop-up of no note, stay.
  EXPECT_EQ(annotations_on(*read.bytes, 0), 3);

  // Open and save again and again: nothing piles up.
  base::SharedBytes bytes = base::share(*read.bytes);
  // Each round opens what the last one saved, so a pop-up that was doubled or added on the way
  // would show as a count above 3.
  for (int round = 0; round < 3; ++round) {
    auto saved = save_edited_pdf(bytes, {{FilePage{0}, 1, 0}, {FilePage{1}, 2, 0}}, {}, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(annotations_on(*saved, 0), 3);
    bytes = base::share(std::move(*saved));
  }
}

TEST(OwnItems, text_boxes_leave_contents_as_a_direct_array_in_order) {
  OwnItemsFile file;
  // Odd but readable descriptions: a fourth colour number is dropped, the alignment "center" is
  // read as Left, and a line break behind the closing brace does no harm. A family that cannot be
  // found does not stop the box from being read, and is listed once even though two runs name it.
  const std::string first = R"({"color":[1,0,0,0.5],"fontSize":9,"runs":[],"v":1,"x":1,"y":2})";
  const std::string second =
      R"({"align":"center","color":[0,0,0],"fontSize":9,"runs":[{"text":"b","family":"NoSuchFamily"},)"
      R"({"text":"c","family":"NoSuchFamily"}],"v":1,"x":3,"y":4})"
      "\n";
  file.text_box(0, first);
  file.text_box(0, second);
  // A page whose /Contents is one reference to a text-box stream.
  QPDFObjectHandle box = file.pdf().newStream("q\nQ\n");
  box.getDict().replaceKey(textbox::description_key, encoding::utf16_text_string(first));
  file.page(1).replaceKey("/Contents", box);

  own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
  ASSERT_EQ(read.text_boxes.size(), 3u);
  EXPECT_EQ(read.text_boxes[0].page, 0u);
  EXPECT_EQ(read.text_boxes[0].box.color, (Color{1, 0, 0}));
  EXPECT_EQ(read.text_boxes[1].box.x, 3);
  EXPECT_EQ(read.text_boxes[1].box.align, TextAlign::Left);
  EXPECT_EQ(read.text_boxes[1].box.missing_families, (std::vector<std::string>{"NoSuchFamily"}));
  EXPECT_EQ(read.text_boxes[2].page, 1u);
  ASSERT_TRUE(read.bytes);
  auto pdf = testing::parse_test_pdf(*read.bytes);
  QPDFObjectHandle contents = page_of(*pdf, 0).getKey("/Contents");
  ASSERT_TRUE(contents.isArray());
  // Of the three entries only the page's own stream is left, still inside the array.
  EXPECT_EQ(contents.getArrayNItems(), 1);
  QPDFObjectHandle emptied = page_of(*pdf, 1).getKey("/Contents");
  ASSERT_TRUE(emptied.isArray());
  EXPECT_EQ(emptied.getArrayNItems(), 0);
}

// The box writer puts its streams after everything else the page draws; a box with something
// drawn over it is another program's page content and stays where it is.
TEST(OwnItems, text_boxes_not_last_on_the_page_stay_where_they_are) {
  const std::string box = R"({"color":[0,0,0],"fontSize":9,"runs":[],"v":1,"x":1,"y":2})";
  const struct {
    const char* what;
    const char* layout;  // B a box, D a stream drawing something else, after the page's own
    // Only the unbroken run of boxes at the end is read: in "BBDB" that is the last one, since D
    // is drawn over the first two. What stays is the page's own stream and the rest of the layout,
    // here 1 + 4 - 1 = 4.
    std::size_t read;
    std::size_t left;  // entries left in /Contents
  } cases[] = {
      {"the writer's own", "BB", 2, 1},
      {"drawn over", "BD", 0, 3},
      {"one of two drawn over", "BDB", 1, 3},
      {"a box another box follows with something between", "BBDB", 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OwnItemsFile file;
    // A layout has to start with B: text_box() makes sure that /Contents is an array, and the
    // append for D relies on that.
    for (const char* step = c.layout; *step; ++step) {
      if (*step == 'B') {
        file.text_box(0, box);
      } else {
        file.page(0).getKey("/Contents").appendItem(file.pdf().newStream("0 0 9 9 re f\n"));
      }
    }
    own_items::ReopenedItems read = testing::read_own_items_both_ways(file.bytes(), true);
    EXPECT_EQ(read.text_boxes.size(), c.read);
    ASSERT_EQ(read.bytes.has_value(), c.read > 0);
    // With nothing read there are no bytes to count in, so `left` is not compared for "BD".
    if (!read.bytes) continue;
    auto pdf = testing::parse_test_pdf(*read.bytes);
    QPDFObjectHandle contents = page_of(*pdf, 0).getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    EXPECT_EQ(static_cast<std::size_t>(contents.getArrayNItems()), c.left);
  }
}

TEST(OwnItems, wanted_families_are_offered_once_and_a_loaded_one_reads_the_file_again) {
  OwnItemsFile file;
  file.text_box(0, R"({"color":[0,0,0],"family":"Wanted A","fontSize":9,)"
                   R"("runs":[{"text":"x","family":"Wanted B"}],"v":1,"x":1,"y":2})");
  file.text_box(
      1, R"({"color":[0,0,0],"family":"Wanted A","fontSize":9,"runs":[],"v":1,"x":1,"y":2})");
  std::vector<std::string> offered;
  // The callback records each name and answers false, so no family becomes available. Both boxes
  // are read all the same.
  EditableItems read = read_editable_items(file.bytes(), true, [&](const std::string& name) {
    offered.push_back(name);
    return false;
  });
  // A run's family is offered before that of the box around it, which puts "Wanted B" first. The
  // "Wanted A" on the second page is not offered again.
  EXPECT_EQ(offered, (std::vector<std::string>{"Wanted B", "Wanted A"}));
  EXPECT_EQ(read.items.size(), 2u);
}

}  // namespace
}  // namespace pdfedit
