/*
 * Checks redact_saved_pdf and the helpers under it by building small PDFs in memory, redacting
 * them and reading the result back. The usual path is fixture, boxes (from boxes_over or given as
 * numbers), save, and then checks by qpdf, MuPDF and command line tools. The fixtures hide kWord,
 * and expect_word_nowhere searches a result for it. Page indexes passed to the redaction count
 * from 0, while its messages and the command line tools count from 1. The tools run as separate
 * programs, so qpdf, pdfimages, mutool and python3 with pikepdf must be installed.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <functional>

#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/redact/page_picture.hpp"
#include "pdfedit/redact/redact_saved.hpp"
#include "pdfedit/redact/redacted_words.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"

namespace pdfedit::redact {
namespace {

// Two places spell this word out by hand and must change with it: the Python walk in the first
// test, which looks for it in lower case, and the Type 3 encoding in glyph_fixture, which has one
// glyph name for each different letter. It has a capital, so searches through raw output fold both
// sides with lower() first.
constexpr const char* kWord = "Zanzibarq";

// The object is made indirect so that several parents can refer to the same one, as a field is
// named by /Fields, /CO and a page's /Annots. The text is parsed without a document, so it cannot
// hold references such as 5 0 R; callers add those afterwards with replaceKey.
QPDFObjectHandle parse(QPDF& pdf, const std::string& text) {
  return pdf.makeIndirectObject(QPDFObjectHandle::parse(text));
}

// Makes the /Annots array on first use. The handles share the objects they name, so appending to
// what getKey returns changes the page itself although the page is passed by value. Annotations
// keep the order of the calls, which tests rely on when they read them back by index.
void add_annotation(QPDFObjectHandle page, QPDFObjectHandle annot) {
  if (!page.hasKey("/Annots")) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
  page.getKey("/Annots").appendItem(annot);
}

// Three pages; page 2 holds the word in its text and in a form XObject, and the word is copied
// into a bookmark, /Info, XMP, a note, a free text, two fields (one widget a kid without /P)
// and /ActualText. A scan sits in the resources all three pages share.
base::Bytes leaky_fixture() {
  auto pages = testing::numbered_pages(3);
  pages[1].text = std::string("Before ") + kWord + " after";
  auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  auto all = pdf->getAllPages();
  // One indirect copy becomes the /Resources of all three pages, so what page 2 draws is also
  // reachable from pages 1 and 3, which are not redacted. Taking the form away from page 2 alone
  // would leave the word in the file through its neighbours.
  auto shared = pdf->makeIndirectObject(all[0].getKey("/Resources").shallowCopy());
  auto scan = QPDFObjectHandle::newStream(pdf.get(), std::string(16, '\x80'));
  scan.replaceDict(QPDFObjectHandle::parse(
      "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 >>"));
  auto form = QPDFObjectHandle::newStream(pdf.get(),
                                          std::string("BT /F1 10 Tf 0 0 Td (") + kWord + ") Tj ET");
  form.replaceDict(
      QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] >>"));
  // The form gets page 1's original resources, not the shared copy that is about to hold the form.
  // With the shared copy the form would contain itself through its own /XObject entry.
  form.getDict().replaceKey("/Resources", all[0].getKey("/Resources"));
  auto xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/Scan", scan);
  xobjects.replaceKey("/Form", form);
  shared.replaceKey("/XObject", xobjects);
  for (auto& page : all) page.replaceKey("/Resources", shared);
  // Passing false appends the stream after the page's own text. The scan is drawn 100 points wide
  // at (300, 300), and the form at (36, 600) inside a marked span whose /ActualText holds the word
  // a second time, so this one stream carries a copy of its own beside the one in the form.
  all[1].addPageContents(
      QPDFObjectHandle::newStream(pdf.get(),
                                  "q 100 0 0 100 300 300 cm /Scan Do Q q 1 0 0 1 36 600 cm "
                                  "/Span <</ActualText (" +
                                      std::string(kWord) + ")>> BDC /Form Do EMC Q"),
      false);
  all[1].replaceKey("/StructParents", QPDFObjectHandle::newInteger(0));

  const std::string w = kWord;
  auto note = parse(*pdf, "<< /Type /Annot /Subtype /Text /Rect [400 700 420 720] /Contents (Ask " +
                              w + ") /T (" + w + ") >>");
  // The note and its popup refer to each other. The test later wants the note kept and its /Popup
  // gone, so dropping the popup from /Annots is not enough: the note's reference would still carry
  // it into the saved file.
  auto popup = parse(*pdf, "<< /Type /Annot /Subtype /Popup /Rect [420 600 520 700] >>");
  note.replaceKey("/Popup", popup);
  popup.replaceKey("/Parent", note);
  add_annotation(all[1], note);
  add_annotation(all[1], popup);
  add_annotation(all[1], parse(*pdf,
                               "<< /Type /Annot /Subtype /FreeText /Rect [50 50 200 80] "
                               "/DA (/Helv 10 Tf) /Contents (" +
                                   w + ") >>"));
  auto field = parse(*pdf, "<< /FT /Tx /T (name) /V (" + w +
                               ") /Subtype /Widget /Type /Annot "
                               "/Rect [50 100 200 120] >>");
  field.replaceKey("/P", all[1]);
  add_annotation(all[1], field);
  // Here the value sits in the parent field while the widget is a separate kid. The kid has no /P,
  // so what ties it to page 2 is that page's /Annots array; a search for widgets by /P would miss
  // this field and leave its value behind.
  auto parent = parse(*pdf, "<< /FT /Tx /T (other) /V (" + w + ") >>");
  auto kid = parse(*pdf, "<< /Type /Annot /Subtype /Widget /Rect [50 130 200 150] >>");
  kid.replaceKey("/Parent", parent);
  parent.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kid}));
  add_annotation(all[1], kid);
  auto form_dict = QPDFObjectHandle::newDictionary();
  form_dict.replaceKey("/Fields",
                       QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{field, parent}));
  // A second way to reach the parent field. qpdf writes what can be reached from the trailer, so a
  // field taken out of /Fields but still listed here would be saved with its value.
  form_dict.replaceKey("/CO", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{parent}));
  // The form's XFA data repeats the field's value; scripts of the document, of a link on
  // page 1 and of the open action quote the word, and one script does not.
  auto datasets = QPDFObjectHandle::newStream(
      pdf.get(), "<xfa:datasets><xfa:data><name>" + w + "</name></xfa:data></xfa:datasets>");
  auto config = QPDFObjectHandle::newStream(pdf.get(), "<config/>");
  // The array alternates packet names and streams. Only the datasets packet repeats the value, yet
  // the test expects the whole /XFA entry to go, together with /NeedsRendering in the catalog.
  form_dict.replaceKey("/XFA", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                   QPDFObjectHandle::newString("config"), config,
                                   QPDFObjectHandle::newString("datasets"), datasets}));
  pdf->getRoot().replaceKey("/AcroForm", form_dict);
  pdf->getRoot().replaceKey("/NeedsRendering", QPDFObjectHandle::newBool(false));
  auto quoting = parse(*pdf, "<< /S /JavaScript /JS (app.alert\('" + w + "'\);) >>");
  auto innocent = parse(*pdf, "<< /S /JavaScript /JS (var total = 1;) >>");
  auto scripts = QPDFObjectHandle::newDictionary();
  // The name tree's array alternates a name and its action. One pair quotes the word and the other
  // does not, so the removal has to take out a name together with its action: four items become
  // two, and the innocent action is still at index 1.
  scripts.replaceKey("/Names", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                   QPDFObjectHandle::newString("a"), quoting,
                                   QPDFObjectHandle::newString("b"), innocent}));
  auto names = QPDFObjectHandle::newDictionary();
  names.replaceKey("/JavaScript", scripts);
  pdf->getRoot().replaceKey("/Names", names);
  // The first script in this chain is harmless and the one under /Next quotes the word. The test
  // expects the whole /OpenAction to go, so a check that reads the first action's /JS alone would
  // not pass.
  auto chained = QPDFObjectHandle::parse("<< /S /JavaScript /JS (this.print\(\);) >>");
  chained.replaceKey("/Next",
                     QPDFObjectHandle::parse("<< /S /JavaScript /JS (x = \"" + w + "\";) >>"));
  pdf->getRoot().replaceKey("/OpenAction", chained);
  auto link = parse(*pdf, "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] >>");
  // Here /JS is a stream, where the other scripts hold a string. Both forms are allowed in PDF, so
  // the search has to read the stream's data as well.
  auto script_stream = QPDFObjectHandle::newStream(pdf.get(), "console.println('" + w + "');");
  auto action = QPDFObjectHandle::parse("<< /S /JavaScript >>");
  action.replaceKey("/JS", script_stream);
  link.replaceKey("/A", action);
  add_annotation(all[0], link);

  auto outlines = parse(*pdf, "<< /Type /Outlines >>");
  auto item = parse(*pdf, "<< /Title (See " + w + ") >>");
  item.replaceKey("/Parent", outlines);
  item.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                               all[1], QPDFObjectHandle::newName("/Fit")}));
  outlines.replaceKey("/First", item);
  outlines.replaceKey("/Last", item);
  pdf->getRoot().replaceKey("/Outlines", outlines);
  pdf->getTrailer().replaceKey("/Info", parse(*pdf, "<< /Title (About " + w + ") >>"));
  auto xmp = QPDFObjectHandle::newStream(pdf.get(),
                                         "<x:xmpmeta><dc:title>" + w + "</dc:title></x:xmpmeta>");
  xmp.replaceDict(QPDFObjectHandle::parse("<< /Type /Metadata /Subtype /XML >>"));
  pdf->getRoot().replaceKey("/Metadata", xmp);
  // This is the tree's one element and it belongs to page 2. Once that page is a picture nothing
  // tagged is left, which is why the test expects /StructTreeRoot to go entirely; tagged_fixture
  // covers the case where other pages keep their tags.
  auto element = parse(*pdf, "<< /Type /StructElem /S /Span /K 0 /ActualText (" + w + ") >>");
  element.replaceKey("/Pg", all[1]);
  auto tree = parse(*pdf, "<< /Type /StructTreeRoot >>");
  tree.replaceKey("/K", element);
  pdf->getRoot().replaceKey("/StructTreeRoot", tree);
  pdf->getRoot().replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
  return testing::write_test_pdf(*pdf);
}

// The boxes over every place the word's text is found on the page, as a search gives them.
std::vector<Rect> boxes_over(const base::Bytes& bytes, int index, const std::string& word) {
  auto context = mupdf::Context::create();
  auto doc = mupdf::Document::open(*context, base::share(bytes));
  const auto lines = text::group_spans_into_lines(text::extract_page_text(*doc, index).spans);
  std::vector<Rect> out;
  // Each rectangle grows by a point on every side: a match at (100, 500) of 40 by 12 becomes (99,
  // 499) of 42 by 14. A match can give several rectangles. A word that is not found gives an empty
  // vector, so callers assert the number of boxes before they use them.
  for (const auto& match : text::find_text_matches(lines, word, false, false))
    for (const Rect& r : match.rects) out.push_back({r.x - 1, r.y - 1, r.width + 2, r.height + 2});
  return out;
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F would be where char is signed. That matters here, as whole PDF files with
// binary data pass through it.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Redacts page 2 of the leaky fixture and then checks the result three ways: the word is gone for
// other readers, pages 1 and 3 read as before, and each place that held it is either gone or reads
// [redacted]. The note stays with its text replaced because it stands away from the boxes.
TEST(RedactSaved, the_word_leaves_every_place_in_the_file) {
  const base::Bytes source = leaky_fixture();
  ASSERT_FALSE(source.empty());
  const auto boxes = boxes_over(source, 1, kWord);
  // The page text, the form XObject's and the annotations' appearances.
  ASSERT_GE(boxes.size(), 2u);
  std::vector<std::size_t> progress;
  RedactionHooks hooks;
  // The hook's total counts pages to draw, not pages in the file, so it is 1 for this three-page
  // document. The values are collected to check afterwards that progress ends at the total and
  // does not run backwards.
  hooks.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 1u) << "the redacted page alone is drawn";
    progress.push_back(done);
  };
  // The key 1 is the zero-based index of page 2, and its value is the list of boxes on that page
  // in user space.
  auto result = redact_saved_pdf(source, {{1, boxes}}, DocumentEdits{}, hooks);
  ASSERT_TRUE(result.ok()) << result.error();
  const base::Bytes& out = result->bytes;
  // The notices are compared as a whole, so their order and wording are part of the contract. The
  // three scripts are the one in the name tree, the one chained under /OpenAction and the one on
  // page 1's link; the harmless first script of the chain is not counted.
  EXPECT_EQ(result->removed, (std::vector<std::string>{
                                 "The form's XFA data was removed, as it repeated redacted values.",
                                 "3 scripts that held redacted words were removed."}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  EXPECT_EQ(testing::qpdf_check(out).exit_code, 0) << testing::qpdf_check(out).output;
  EXPECT_EQ(lower(testing::pdftotext(out)).find(lower(kWord)), std::string::npos);
  EXPECT_EQ(testing::pdftotext(out, 1, 1), testing::pdftotext(source, 1, 1));
  EXPECT_EQ(testing::pdftotext(out, 3, 3), testing::pdftotext(source, 3, 3));
  // A failed rewrite would leave nothing to search.
  const std::string qdf =
      lower(testing::read_with(out, {"qpdf", "--qdf", "--object-streams=disable", "{}", "-"}, 0));
  // In QDF form the streams are uncompressed, and with object streams disabled each object stands
  // in plain text, so a simple substring search can see into them. The size check keeps the search
  // from passing on empty output.
  EXPECT_GT(qdf.size(), 1000u);
  EXPECT_EQ(qdf.find(lower(kWord)), std::string::npos);
  const auto walk = testing::run_tool_on(out, {"/usr/bin/python3", "-c", R"(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
found = 0
for obj in pdf.objects:
    if isinstance(obj, pikepdf.Stream):
        try:
            found += b'zanzibarq' in obj.read_bytes().lower()
        except Exception:
            pass
        obj = obj.stream_dict
    if isinstance(obj, pikepdf.Dictionary):
        for key in obj.keys():
            value = obj.get(key)
            if isinstance(value, pikepdf.String):
                found += b'zanzibarq' in bytes(value).lower()
print(found)
)",
                                               "{}"});
  // The script prints the number of finds and nothing else. Comparing the whole output also fails
  // the test when python3 or pikepdf does not run, since no count is printed then.
  EXPECT_EQ(walk.output, "0\n");

  // pdfimages prints a header and then one row per image, the page number padded to four places.
  // For pages 1 to 9 a row therefore starts with three spaces, so counting a newline followed by
  // three spaces counts the rows.
  const std::string images = testing::read_with(out, {"pdfimages", "-list", "{}"});
  int count = 0;
  for (std::size_t at = images.find("\n   "); at != std::string::npos;
       at = images.find("\n   ", at + 1))
    ++count;
  // One image is left: the picture of page 2. The scan that page drew before is now part of that
  // picture. The size checked below follows from the page: 612 by 792 points at 2.5 pixels a point
  // is 1530 by 1980.
  EXPECT_EQ(count, 1) << images;
  // Black words on white: the picture is stored grey.
  EXPECT_NE(images.find("   2     0 image    1530  1980  gray    1   8"), std::string::npos)
      << images;

  auto pdf = testing::parse_test_pdf(out);
  QPDFObjectHandle page = pdf->getAllPages().at(1);
  auto annots = page.getKey("/Annots");
  ASSERT_TRUE(annots.isArray());
  // Page 2 began with five annotations: the note, its popup, the free text and two widgets. The
  // popup goes with the picture and so do the free text and the widgets; the note alone stays, at
  // its old place.
  ASSERT_EQ(annots.getArrayNItems(), 1);
  auto note = annots.getArrayItem(0);
  EXPECT_TRUE(note.getKey("/Subtype").isNameAndEquals("/Text"));
  EXPECT_FALSE(note.hasKey("/Popup"));
  EXPECT_EQ(note.getKey("/Contents").getUTF8Value(), "Ask [redacted]");
  EXPECT_EQ(note.getKey("/Rect").unparse(), "[ 400 700 420 720 ]");
  EXPECT_EQ(pdf->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems(), 0);
  EXPECT_FALSE(pdf->getRoot().hasKey("/StructTreeRoot"));
  EXPECT_FALSE(pdf->getRoot().hasKey("/Metadata"));
  EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "About [redacted]");
  EXPECT_FALSE(pdf->getRoot().getKey("/AcroForm").hasKey("/XFA"));
  EXPECT_FALSE(pdf->getRoot().hasKey("/NeedsRendering"));
  EXPECT_FALSE(pdf->getRoot().hasKey("/OpenAction"));
  auto scripts = pdf->getRoot().getKey("/Names").getKey("/JavaScript").getKey("/Names");
  ASSERT_TRUE(scripts.isArray());
  // Two items are one pair, a name at index 0 and its action at index 1.
  ASSERT_EQ(scripts.getArrayNItems(), 2);
  EXPECT_EQ(scripts.getArrayItem(1).getKey("/JS").getUTF8Value(), "var total = 1;");
  // The link on page 1 stays as an annotation and loses its action, so the page keeps the object
  // but the script is gone.
  EXPECT_FALSE(
      QPDFObjectHandle(pdf->getAllPages().at(0)).getKey("/Annots").getArrayItem(0).hasKey("/A"));
}

// The word is nowhere in `out`, as other programs read it: qpdf's decoded objects, pdftotext,
// mutool's text, and pikepdf's walk of every string, name and decoded stream. A reader that
// fails fails the test.
void expect_word_nowhere(const base::Bytes& out) {
  const std::string word = lower(kWord);
  EXPECT_EQ(testing::qpdf_check(out).exit_code, 0) << testing::qpdf_check(out).output;
  const std::string qdf =
      lower(testing::read_with(out, {"qpdf", "--qdf", "--object-streams=disable", "{}", "-"}));
  // As in the first test, a rewrite that gave nothing would make the search below pass, so the
  // output has to have a plausible size first.
  EXPECT_GT(qdf.size(), 1000u);
  EXPECT_EQ(qdf.find(word), std::string::npos);
  EXPECT_EQ(lower(testing::pdftotext(out)).find(word), std::string::npos);
  const std::string shown =
      lower(testing::read_with(out, {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}"}));
  EXPECT_EQ(shown.find(word), std::string::npos);
  // Indirect items are skipped inside containers because the outer loop visits each indirect
  // object itself; this also keeps the walk from running round reference cycles. Plain numbers and
  // booleans have no is_indirect and are skipped by the default of True. A stream that cannot be
  // decoded counts as a find, and the trailer is walked separately because it is not among the
  // numbered objects.
  const std::string walk = testing::read_with(out, {"/usr/bin/python3", "-c", R"(
import sys, pikepdf
word = sys.argv[2].encode()
pdf = pikepdf.open(sys.argv[1])
found = []
def look(value, where, depth=0):
    if depth > 50:
        return
    if isinstance(value, pikepdf.String):
        if word in bytes(value).lower(): found.append(where)
    elif isinstance(value, pikepdf.Name):
        if word in str(value).lower().encode(): found.append(where)
    elif isinstance(value, pikepdf.Array):
        for item in value:
            if not getattr(item, 'is_indirect', True): look(item, where, depth + 1)
    elif isinstance(value, pikepdf.Dictionary) or isinstance(value, pikepdf.Stream):
        for key in value.keys():
            if word in key.lower().encode(): found.append(where + key)
            item = value.get(key)
            if not getattr(item, 'is_indirect', True): look(item, where + key, depth + 1)
for obj in pdf.objects:
    if isinstance(obj, pikepdf.Stream):
        try:
            if word in obj.read_bytes().lower(): found.append(str(obj.objgen))
        except Exception as error:
            found.append('undecodable ' + str(obj.objgen))
    look(obj, str(obj.objgen))
look(pdf.trailer, 'trailer')
print(len(found), found)
)",
                                                    "{}", word});
  // The output starts with the number of finds, so rfind at position 0 tests for the prefix "0 ".
  // With nothing found the line is "0 []"; ten finds would print "10 [" and do not match. The
  // whole list is shown on failure, with the object or key of each find.
  EXPECT_EQ(walk.rfind("0 ", 0), 0u) << walk;
}

// The parsed dictionary takes the place of the whole stream dictionary, so dict must name
// everything the stream needs, such as /Type or /Filter. qpdf fills in /Length when it writes. A
// given /Filter has to describe data as it already is: nothing is encoded here.
QPDFObjectHandle stream_of(QPDF& pdf, const std::string& data, const std::string& dict = "<< >>") {
  auto stream = QPDFObjectHandle::newStream(&pdf, data);
  stream.replaceDict(QPDFObjectHandle::parse(dict));
  return stream;
}

// The name is pasted into PDF string literals, so it must not hold unbalanced parentheses or
// backslashes. It goes into both /F and /UF; the case about files named by one of them alone
// removes the other afterwards.
QPDFObjectHandle attached(QPDF& pdf, const std::string& name, const std::string& data) {
  auto spec = parse(pdf, "<< /Type /Filespec /F (" + name + ") /UF (" + name + ") >>");
  auto files = QPDFObjectHandle::newDictionary();
  files.replaceKey("/F", stream_of(pdf, data, "<< /Type /EmbeddedFile >>"));
  spec.replaceKey("/EF", files);
  return spec;
}

// Writes a tree of a single node, its names and values alternating in pairs, in the order given
// and without sorting. A second call with the same tree name replaces the first tree; a different
// name is added beside it.
void name_tree(QPDF& pdf, const char* tree, std::vector<QPDFObjectHandle> pairs) {
  QPDFObjectHandle root = pdf.getRoot();
  if (!root.hasKey("/Names")) root.replaceKey("/Names", QPDFObjectHandle::newDictionary());
  auto node = QPDFObjectHandle::newDictionary();
  node.replaceKey("/Names", QPDFObjectHandle::newArray(pairs));
  root.getKey("/Names").replaceKey(tree, pdf.makeIndirectObject(node));
}

// A PDF whose one page shows the word, its content compressed, as a file attached to another.
std::string pdf_saying_the_word() {
  std::vector<testing::TestPage> pages(1);
  pages[0].text = kWord;
  const base::Bytes bytes = testing::build_pdf(pages);
  std::string text(bytes.begin(), bytes.end());
  // Guards the case that uses this file: if the word stood in the raw bytes, a plain byte search
  // would find it, and the case would no longer show that an attached PDF is opened and read.
  EXPECT_EQ(lower(text).find(lower(kWord)), std::string::npos) << "the content is compressed";
  return text;
}

// Upper-case hex of each byte of `bytes`.
std::string hex_of(const std::string& bytes) {
  std::string out;
  // Reading each byte as unsigned keeps a value above 0x7F from being sign-extended, which would
  // print eight digits instead of two. The buffer holds two digits and the terminating zero. The
  // letter Z, for example, gives 5A.
  for (unsigned char c : bytes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", c);
    out += two;
  }
  return out;
}

// Undoes general filters such as Flate and ASCIIHex but not image codecs. qpdf throws for a stream
// it cannot decode at this level, so it is meant for page content the test expects to be readable.
std::string stream_text(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// A Type0 font, Identity-H, not embedded, whose two-byte codes read as the ASCII they hold.
QPDFObjectHandle cid_font(QPDF& pdf) {
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Ascii def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0020> <007E> "
      "<0020> endbfrange endcmap CMapName currentdict /CMap defineresource pop end end";
  auto font = parse(pdf,
                    "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H "
                    "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                    "/FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
                    "/FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 "
                    "/CapHeight 700 /StemV 80 >> /DW 600 >>] >>");
  // The font is not embedded and its ordering is Identity, so this map is what ties a code to a
  // letter: code 005A maps to U+005A and reads as Z. Without it the hex codes in a face would not
  // spell the word.
  font.replaceKey("/ToUnicode", stream_of(pdf, cmap));
  return font;
}

// Each place a word can hide beside the page text, the word there alone, on page 2 of two, as
// the page text of page 1, the page redacted, shows it.
TEST(RedactSaved, the_word_leaves_each_place_it_hides_in_alone) {
  const std::string w = kWord;
  // Each case hides the word in one place of a clean two-page file through put, lists the exact
  // notices expected, and may look at what is left through check. An empty check is allowed,
  // because expect_word_nowhere runs for every case anyway.
  struct Case {
    const char* place;
    std::function<void(QPDF&, std::vector<QPDFPageObjectHelper>&)> put;
    std::vector<std::string> removed;  // what the notice says
    std::function<void(QPDF&)> check;  // what is left of the place
    bool object_streams = false;       // the source keeps its objects in object streams
    bool text_replaced = false;        // page 2's text as a reader copies it held the word
  };
  const std::string gone = " was removed, as it held redacted words.";
  const std::vector<Case> cases{
      {"an attached text file, beside one that stays",
       [&](QPDF& pdf, auto&) {
         name_tree(pdf, "/EmbeddedFiles",
                   {QPDFObjectHandle::newString("a"),
                    attached(pdf, "notes.txt", "Call " + w + " on Monday"),
                    QPDFObjectHandle::newString("b"), attached(pdf, "plain.txt", "Nothing")});
       },
       {"The attached file \"notes.txt\"" + gone},
       [](QPDF& pdf) {
         // One pair is left, the name at index 0 and its file at index 1, so the length is 2. The
         // surviving name is b: the clean file has to stay when its neighbour goes.
         auto names = pdf.getRoot().getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
         ASSERT_EQ(names.getArrayNItems(), 2);
         EXPECT_EQ(names.getArrayItem(0).getUTF8Value(), "b");
       }},
      {"an attached file's name",
       [&](QPDF& pdf, auto&) {
         // The word is in the name while the data is clean. The notice shown to the user must not
         // repeat what was redacted, so it names the file [redacted].txt.
         name_tree(pdf, "/EmbeddedFiles",
                   {QPDFObjectHandle::newString("a"), attached(pdf, w + ".txt", "Nothing")});
       },
       {"The attached file \"[redacted].txt\"" + gone},
       [](QPDF& pdf) { EXPECT_FALSE(pdf.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")); }},
      {"an attached file in UTF-16",
       [&](QPDF& pdf, auto&) {
         // The byte order mark FF FE is followed by the low byte of each character and a zero, so
         // C becomes 43 00. The word's letters are never next to each other in the data, and a
         // search of the raw bytes would miss it.
         std::string utf16 = "\xFF\xFE";
         for (char c : "Call " + w) utf16 += std::string{c, '\0'};
         name_tree(pdf, "/EmbeddedFiles",
                   {QPDFObjectHandle::newString("a"), attached(pdf, "call.txt", utf16)});
       },
       {"The attached file \"call.txt\"" + gone},
       [](QPDF& pdf) { EXPECT_FALSE(pdf.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")); }},
      {"an attached PDF showing the word",
       [&](QPDF& pdf, auto&) {
         name_tree(pdf, "/EmbeddedFiles",
                   {QPDFObjectHandle::newString("a"),
                    attached(pdf, "exhibit.pdf", pdf_saying_the_word())});
       },
       {"The attached file \"exhibit.pdf\"" + gone},
       [](QPDF& pdf) { EXPECT_FALSE(pdf.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")); }},
      {"a file attachment annotation on the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto annot = parse(pdf, "<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] >>");
         annot.replaceKey("/FS", attached(pdf, "memo.txt", w));
         ASSERT_GE(pages.size(), 2u);
         add_annotation(pages[1].getObjectHandle(), annot);
       },
       {"The attached file \"memo.txt\"" + gone},
       [](QPDF& pdf) {
         // The annotation goes with its file, and since it was the page's only one, /Annots itself
         // goes instead of staying as an empty array.
         EXPECT_FALSE(QPDFObjectHandle(pdf.getAllPages().at(1)).hasKey("/Annots"));
       }},
      {"the document's associated files",
       [&](QPDF& pdf, auto&) {
         // The file is named by the catalog's /AF and not by the /EmbeddedFiles tree, so a search
         // of the tree alone would leave it in the document.
         pdf.getRoot().replaceKey("/AF", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                             attached(pdf, "data.xml", "<n>" + w + "</n>")}));
       },
       {"The attached file \"data.xml\"" + gone},
       [](QPDF& pdf) { EXPECT_FALSE(pdf.getRoot().hasKey("/AF")); }},
      {"a layer's name",
       [&](QPDF& pdf, auto&) {
         auto group = parse(pdf, "<< /Type /OCG /Name (Notes on " + w + ") >>");
         // The word is in the layer's own name and in a heading string of /Order, where strings
         // stand between references to layers. Both are rewritten in place: the layer and the
         // order stay, with the words replaced.
         auto properties = QPDFObjectHandle::parse("<< /D << /Order [(" + w + " group)] >> >>");
         properties.replaceKey("/OCGs", QPDFObjectHandle::newArray(std::vector{group}));
         properties.getKey("/D").getKey("/Order").appendItem(group);
         pdf.getRoot().replaceKey("/OCProperties", properties);
       },
       {},
       [](QPDF& pdf) {
         auto properties = pdf.getRoot().getKey("/OCProperties");
         EXPECT_EQ(properties.getKey("/OCGs").getArrayItem(0).getKey("/Name").getUTF8Value(),
                   "Notes on [redacted]");
         EXPECT_EQ(properties.getKey("/D").getKey("/Order").getArrayItem(0).getUTF8Value(),
                   "[redacted] group");
       }},
      {"a page label's prefix",
       [&](QPDF& pdf, auto&) {
         pdf.getRoot().replaceKey(
             "/PageLabels", QPDFObjectHandle::parse("<< /Nums [0 << /S /D /P (" + w + "-) >>] >>"));
       },
       {},
       [](QPDF& pdf) {
         // /Nums alternates a first page index and a label dictionary, so the label is item 1.
         // Only its prefix text changes, and the hyphen stays because the phrase ends before it.
         auto label = pdf.getRoot().getKey("/PageLabels").getKey("/Nums").getArrayItem(1);
         EXPECT_EQ(label.getKey("/P").getUTF8Value(), "[redacted]-");
       }},
      {"a named destination a link on the other page goes to",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto target = QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
             pages[1].getObjectHandle(), QPDFObjectHandle::newName("/Fit")});
         name_tree(pdf, "/Dests",
                   {QPDFObjectHandle::newString("aa"), target, QPDFObjectHandle::newString(w),
                    target, QPDFObjectHandle::newString("zz"), target});
         auto link = parse(pdf,
                           "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] "
                           "/A << /S /GoTo /D (" +
                               w + ") >> >>");
         add_annotation(pages[1].getObjectHandle(), link);
       },
       {},
       [](QPDF& pdf) {
         auto names = pdf.getRoot().getKey("/Names").getKey("/Dests").getKey("/Names");
         ASSERT_EQ(names.getArrayNItems(), 6);
         // The names have to be sorted again after the replacement. The bracket is 0x5B and the
         // letter a is 0x61, so [redacted] comes before aa and moves to index 0. The link's /D has
         // to take the same new name, or it would lead nowhere.
         EXPECT_EQ(names.getArrayItem(0).getUTF8Value(), "[redacted]") << "sorted again";
         auto link = QPDFObjectHandle(pdf.getAllPages().at(1)).getKey("/Annots").getArrayItem(0);
         EXPECT_EQ(link.getKey("/A").getKey("/D").getUTF8Value(), "[redacted]");
       }},
      {"a destination named in the catalog's dictionary",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto dests = QPDFObjectHandle::newDictionary();
         // In this older form the destination's name is a dictionary key, a PDF name and not a
         // string, and the link holds the same name.
         dests.replaceKey("/" + w,
                          QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                              pages[1].getObjectHandle(), QPDFObjectHandle::newName("/Fit")}));
         pdf.getRoot().replaceKey("/Dests", dests);
         auto link =
             parse(pdf, "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Dest /" + w + " >>");
         add_annotation(pages[1].getObjectHandle(), link);
       },
       {},
       [](QPDF& pdf) {
         auto keys = pdf.getRoot().getKey("/Dests").getKeys();
         ASSERT_EQ(keys.size(), 1u);
         auto link = QPDFObjectHandle(pdf.getAllPages().at(1)).getKey("/Annots").getArrayItem(0);
         // The test does not fix the new name; it asks that the key and the link agree, so the
         // link still finds its page.
         EXPECT_EQ(link.getKey("/Dest").getName(), *keys.begin());
       }},
      {"XFA data as one stream",
       [&](QPDF& pdf, auto&) {
         auto form = QPDFObjectHandle::parse("<< /Fields [] >>");
         form.replaceKey("/XFA", stream_of(pdf, "<xdp><data>" + w + "</data></xdp>"));
         pdf.getRoot().replaceKey("/AcroForm", form);
       },
       {"The form's XFA data was removed, as it repeated redacted values."},
       {}},
      {"XFA data in packets",
       [&](QPDF& pdf, auto&) {
         auto form = QPDFObjectHandle::parse("<< /Fields [] >>");
         form.replaceKey("/XFA",
                         QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                             QPDFObjectHandle::newString("config"), stream_of(pdf, "<config/>"),
                             QPDFObjectHandle::newString("datasets"),
                             stream_of(pdf, "<data><n>" + w + "</n></data>")}));
         pdf.getRoot().replaceKey("/AcroForm", form);
       },
       {"The form's XFA data was removed, as it repeated redacted values."},
       {}},
      {"a note on the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         add_annotation(pages[1].getObjectHandle(),
                        parse(pdf,
                              "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] "
                              "/Contents (Ask " +
                                  w + ") /T (" + w + ") >>"));
       },
       {},
       [](QPDF& pdf) {
         auto note = QPDFObjectHandle(pdf.getAllPages().at(1)).getKey("/Annots").getArrayItem(0);
         EXPECT_EQ(note.getKey("/Contents").getUTF8Value(), "Ask [redacted]");
       }},
      {"a hidden free text's face on the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // Flag 2 is Hidden, so no reader draws this annotation and neither the page's text nor
         // its picture shows the word. It is left in the face's stream, which has to be searched
         // as well.
         auto annot = parse(pdf,
                            "<< /Type /Annot /Subtype /FreeText /F 2 /Rect [10 10 90 30] "
                            "/DA (/Helv 10 Tf) >>");
         auto face = stream_of(pdf, "BT /Helv 10 Tf 2 5 Td (" + w + ") Tj ET",
                               "<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] >>");
         annot.replaceKey("/AP", QPDFObjectHandle::newDictionary());
         annot.getKey("/AP").replaceKey("/N", face);
         add_annotation(pages[1].getObjectHandle(), annot);
       },
       {},
       {}},
      {"a field's tool tip and default value",
       [&](QPDF& pdf, auto&) {
         // The field stands in /Fields without a widget, so no page leads to it. It is reached
         // through the form alone.
         auto field = parse(pdf, "<< /FT /Tx /T (name) /TU (Your " + w + ") /DV (" + w + ") >>");
         auto form = QPDFObjectHandle::newDictionary();
         form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector{field}));
         pdf.getRoot().replaceKey("/AcroForm", form);
       },
       {},
       {}},
      {"a structure element's alternate text on the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto element =
             parse(pdf, "<< /Type /StructElem /S /Figure /K 0 /Alt (A " + w + " chart) >>");
         element.replaceKey("/Pg", pages[1].getObjectHandle());
         auto tree = parse(pdf, "<< /Type /StructTreeRoot >>");
         tree.replaceKey("/K", element);
         element.replaceKey("/P", tree);
         pdf.getRoot().replaceKey("/StructTreeRoot", tree);
       },
       {},
       [](QPDF& pdf) { EXPECT_TRUE(pdf.getRoot().hasKey("/StructTreeRoot")); }},
      {"the other page's own XMP packet",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         pages[1].getObjectHandle().replaceKey("/Metadata",
                                               stream_of(pdf, "<x:xmpmeta>" + w + "</x:xmpmeta>",
                                                         "<< /Type /Metadata /Subtype /XML >>"));
       },
       {},
       {}},
      {"a web link's address on the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // An address is not rewritten, since a changed one would lead somewhere else. The action
         // goes and is reported, while the link annotation itself stays on the page.
         add_annotation(pages[1].getObjectHandle(),
                        parse(pdf,
                              "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /A << /S "
                              "/URI /URI (https://example.com/" +
                                  w + ") >> >>"));
       },
       {"A link whose address held redacted words was removed."},
       [](QPDF& pdf) {
         auto link = QPDFObjectHandle(pdf.getAllPages().at(1)).getKey("/Annots").getArrayItem(0);
         EXPECT_FALSE(link.hasKey("/A"));
       }},
      {"a bookmark's script and web address, its title clean",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // The titles are clean, so both bookmarks have to stay, in their order, while their
         // actions go. The second address runs the word into digits, zanzibarq7731, where a phrase
         // ends because a letter meets a digit. No notice is expected for either action.
         auto outlines = parse(pdf, "<< /Type /Outlines >>");
         auto first = parse(pdf, "<< /Title (Scripted) /A << /S /JavaScript /JS (app.alert\('" + w +
                                     "'\);) >> >>");
         auto second = parse(pdf, "<< /Title (Mail) /A << /S /URI /URI (mailto:" + lower(w) +
                                      "7731@example.com) >> >>");
         first.replaceKey("/Parent", outlines);
         second.replaceKey("/Parent", outlines);
         first.replaceKey("/Next", second);
         first.replaceKey("/Dest",
                          QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                              pages[1].getObjectHandle(), QPDFObjectHandle::newName("/Fit")}));
         outlines.replaceKey("/First", first);
         outlines.replaceKey("/Last", second);
         pdf.getRoot().replaceKey("/Outlines", outlines);
       },
       {},
       [](QPDF& pdf) {
         auto first = pdf.getRoot().getKey("/Outlines").getKey("/First");
         EXPECT_EQ(first.getKey("/Title").getUTF8Value(), "Scripted");
         EXPECT_EQ(first.getKey("/Next").getKey("/Title").getUTF8Value(), "Mail");
       }},
      {"a field's rich value, a widget outside the form's fields, a button's caption",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto field = parse(pdf, "<< /FT /Tx /T (rich) /RV (<p>" + w + "</p>) >>");
         auto form = QPDFObjectHandle::newDictionary();
         form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector{field}));
         pdf.getRoot().replaceKey("/AcroForm", form);
         // This widget is on the page but missing from the form's /Fields, so a walk of the fields
         // does not reach it; its value has to be found through the page's annotations. Flag 2
         // hides it, which keeps its text out of what is drawn.
         add_annotation(pages[1].getObjectHandle(),
                        parse(pdf, "<< /Type /Annot /Subtype /Widget /FT /Tx /F 2 /T (loose) /V (" +
                                       w + ") /DV (" + w + ") /Rect [10 10 90 30] >>"));
         // The field flag 65536 is bit 17, which makes the button a push button, and its caption
         // lives under /MK as /CA, apart from any value or appearance.
         add_annotation(pages[1].getObjectHandle(),
                        parse(pdf,
                              "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /F 2 /T (go) "
                              "/MK << /CA (" +
                                  w + ") >> /Rect [10 40 90 60] >>"));
       },
       {},
       {}},
      {"a structure element's id and attributes, a property list of the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // The id joins the word to -1, and the attributes are a nested dictionary, so neither is
         // one of the usual text keys such as /Alt or /ActualText.
         auto element = parse(pdf, "<< /Type /StructElem /S /P /K 0 /ID (" + w +
                                       "-1) /A << /O /Layout /Summary (" + w + ") >> >>");
         element.replaceKey("/Pg", pages[1].getObjectHandle());
         auto tree = parse(pdf, "<< /Type /StructTreeRoot >>");
         tree.replaceKey("/K", element);
         element.replaceKey("/P", tree);
         pdf.getRoot().replaceKey("/StructTreeRoot", tree);
         QPDFObjectHandle resources = pages[1].getObjectHandle().getKey("/Resources");
         resources.replaceKey("/Properties",
                              QPDFObjectHandle::parse("<< /MC0 << /Title (" + w + ") >> >>"));
       },
       {},
       {}},
      {"the catalog's piece info, a portfolio's fields, an image's private keys",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // Three places for private data under keys of a program's own choosing. The image is
         // really drawn by the page, and its word stands in its dictionary, not in its pixels, so
         // the image has to stay while the string goes.
         pdf.getRoot().replaceKey("/PieceInfo", parse(pdf, "<< /Editor << /Private (" + w +
                                                               ") /LastModified (D:2024) >> >>"));
         auto spec = attached(pdf, "plain.txt", "Nothing");
         spec.replaceKey("/CI", QPDFObjectHandle::parse("<< /Client (" + w + ") >>"));
         name_tree(pdf, "/EmbeddedFiles", {QPDFObjectHandle::newString("a"), spec});
         pdf.getRoot().replaceKey("/Collection", QPDFObjectHandle::parse("<< /View /D >>"));
         auto image = stream_of(pdf, std::string(4, '\x80'),
                                "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 "
                                "/ColorSpace /DeviceGray /BitsPerComponent 8 /Owner (" +
                                    w + ") >>");
         QPDFObjectHandle resources = pages[1].getObjectHandle().getKey("/Resources");
         resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
         resources.getKey("/XObject").replaceKey("/Im9", image);
         pages[1].getObjectHandle().addPageContents(
             stream_of(pdf, "q 10 0 0 10 300 300 cm /Im9 Do Q"), false);
       },
       {},
       [](QPDF& pdf) {
         EXPECT_EQ(pdf.getRoot()
                       .getKey("/Names")
                       .getKey("/EmbeddedFiles")
                       .getKey("/Names")
                       .getArrayNItems(),
                   2);
       }},
      {"attachments named by /UF alone and by /F alone",
       [&](QPDF& pdf, auto&) {
         // One file specification keeps /UF alone and the other /F alone, so reading a single key
         // would miss one of them. The second name is in lower case and runs on with an
         // underscore: the phrase still matches, giving [redacted]_notes.txt.
         auto by_uf = attached(pdf, "x.txt", "Nothing");
         by_uf.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(w + " memo.txt"));
         by_uf.removeKey("/F");
         auto by_f = attached(pdf, "y.txt", "Nothing");
         by_f.replaceKey("/F", QPDFObjectHandle::newString(lower(w) + "_notes.txt"));
         by_f.removeKey("/UF");
         name_tree(
             pdf, "/EmbeddedFiles",
             {QPDFObjectHandle::newString("a"), by_uf, QPDFObjectHandle::newString("b"), by_f});
       },
       {"The attached file \"[redacted] memo.txt\"" + gone,
        "The attached file \"[redacted]_notes.txt\"" + gone},
       [](QPDF& pdf) { EXPECT_FALSE(pdf.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")); }},
      {"attached text in UTF-16 big-endian and in little-endian without a mark",
       [&](QPDF& pdf, auto&) {
         // The big-endian text has the mark FE FF and gives 00 43 for C; the little-endian text
         // has no mark at all and gives 43 00, so its encoding has to be told from the bytes. The
         // braced lists of characters keep the zero bytes in the strings.
         std::string big = "\xFE\xFF", little;
         for (char c : "Call " + w) {
           big += std::string{'\0', c};
           little += std::string{c, '\0'};
         }
         name_tree(pdf, "/EmbeddedFiles",
                   {QPDFObjectHandle::newString("a"), attached(pdf, "big.txt", big),
                    QPDFObjectHandle::newString("b"), attached(pdf, "little.txt", little)});
       },
       {"The attached file \"big.txt\"" + gone, "The attached file \"little.txt\"" + gone},
       [](QPDF& pdf) { EXPECT_FALSE(pdf.getRoot().getKey("/Names").hasKey("/EmbeddedFiles")); }},
      {"attachments no search can read: an office file, an image, bytes",
       [&](QPDF& pdf, auto&) {
         // The explicit lengths are needed because the data holds zero bytes, at which a plain
         // string constructor would stop. No word is found in either file; they go because their
         // contents cannot be searched, and the notice gives that reason instead of redacted
         // words.
         const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) +
                                 std::string("\x8b\x02\x00\x9f\xfe\x01", 6);
         const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
         name_tree(pdf, "/EmbeddedFiles",
                   {QPDFObjectHandle::newString("a"), attached(pdf, "brief.docx", zip),
                    QPDFObjectHandle::newString("b"), attached(pdf, "scan.png", png),
                    QPDFObjectHandle::newString("c"), attached(pdf, "plain.txt", "Nothing")});
       },
       {"The attached file \"brief.docx\" was removed, as its words could not be read.",
        "The attached file \"scan.png\" was removed, as its words could not be read."},
       [](QPDF& pdf) {
         auto names = pdf.getRoot().getKey("/Names").getKey("/EmbeddedFiles").getKey("/Names");
         ASSERT_EQ(names.getArrayNItems(), 2);
         EXPECT_EQ(names.getArrayItem(0).getUTF8Value(), "c");
       }},
      {"a script on a field's kid",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto parent = parse(pdf, "<< /FT /Tx /T (total) >>");
         // The script hangs on the kid's keystroke action and not on the parent field. The notice
         // is in the singular here, where three scripts in the first test give a number.
         auto kid = parse(pdf,
                          "<< /Type /Annot /Subtype /Widget /Rect [10 10 90 30] /AA << /K << /S "
                          "/JavaScript /JS (event.value = '" +
                              w + "';) >> >> >>");
         kid.replaceKey("/Parent", parent);
         parent.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector{kid}));
         auto form = QPDFObjectHandle::newDictionary();
         form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector{parent}));
         pdf.getRoot().replaceKey("/AcroForm", form);
         add_annotation(pages[1].getObjectHandle(), kid);
       },
       {"A script that held redacted words was removed."},
       {}},
      {"a hidden free text whose face writes the word as a hex string",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto annot = parse(pdf,
                            "<< /Type /Annot /Subtype /FreeText /F 2 /Rect [10 10 90 30] "
                            "/DA (/Helv 10 Tf) >>");
         // The hex string spells the word's bytes, so the stream's plain text does not hold it and
         // it has to be read as shown text through the face's font. The check wants the whole /AP
         // gone, as the face cannot keep showing the word.
         auto face = stream_of(pdf, "BT /Helv 10 Tf 2 5 Td <" + hex_of(w) + "> Tj ET",
                               "<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] /Resources << "
                               "/Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont "
                               "/Helvetica >> >> >> >>");
         annot.replaceKey("/AP", QPDFObjectHandle::newDictionary());
         annot.getKey("/AP").replaceKey("/N", face);
         add_annotation(pages[1].getObjectHandle(), annot);
       },
       {},
       [](QPDF& pdf) {
         auto annot = QPDFObjectHandle(pdf.getAllPages().at(1)).getKey("/Annots").getArrayItem(0);
         EXPECT_FALSE(annot.hasKey("/AP"));
       }},
      {"property lists written inline in the other page's content",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // The word stands in four shapes of property list: a literal string, one beside an /MCID,
         // a hex string under /E, and a string inside an array given to DP, which marks a point
         // and has no EMC. They are in the content stream itself, not in the page's resources.
         pages[1].getObjectHandle().addPageContents(
             stream_of(pdf, "/Span <</ActualText (" + w +
                                ")>> BDC BT /F1 12 Tf 72 400 Td (Zz) Tj ET EMC "
                                "/Figure <</Alt (A " +
                                w + " chart) /MCID 3>> BDC 0 0 m 9 9 l S EMC /Span <</E <" +
                                hex_of(w) + "> /Lang (en)>> BDC EMC /Note <</Said [(" + w +
                                ")]>> DP"),
             false);
         // A face that does not say it is a form is drawn as one all the same.
         auto stamp = parse(pdf, "<< /Type /Annot /Subtype /Stamp /Rect [10 10 90 30] >>");
         stamp.replaceKey("/AP", QPDFObjectHandle::newDictionary());
         stamp.getKey("/AP").replaceKey(
             "/N", stream_of(pdf, "/Span <</ActualText (" + w + ")>> BDC 0 0 m 9 9 l S EMC",
                             "<< /BBox [0 0 80 20] >>"));
         add_annotation(pages[1].getObjectHandle(), stamp);
       },
       {},
       [](QPDF& pdf) {
         QPDFObjectHandle page = pdf.getAllPages().at(1);
         std::string content;
         for (auto& stream : QPDFPageObjectHelper(page).getPageContents())
           content += stream_text(stream);
         // Only the words inside the string may change: /Alt keeps its other text and /MCID keeps
         // its number, which structure elements refer to. The drawing operators must come through
         // byte for byte, as the second expectation checks.
         EXPECT_NE(content.find("/Alt (A [redacted] chart) /MCID 3"), std::string::npos) << content;
         EXPECT_NE(content.find("BT /F1 12 Tf 72 400 Td (Zz) Tj ET EMC"), std::string::npos)
             << "the rest of the content as it was";
       },
       false,
       true},
      {"private data held in object streams: the catalog's and the page's piece info",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         // Nested dictionaries and an array hold the word here. The case sets object_streams, so
         // the source stores these objects compressed together, and a search of the file's raw
         // bytes would find nothing.
         pdf.getRoot().replaceKey("/PieceInfo", parse(pdf, "<< /Editor << /Private << /Who (" + w +
                                                               ") >> /LastModified (D:2024) >> "
                                                               ">>"));
         pages[1].getObjectHandle().replaceKey(
             "/PieceInfo", parse(pdf, "<< /Editor << /Private [(Sent to " + w + ")] >> >>"));
       },
       {},
       [](QPDF& pdf) {
         EXPECT_EQ(pdf.getRoot()
                       .getKey("/PieceInfo")
                       .getKey("/Editor")
                       .getKey("/Private")
                       .getKey("/Who")
                       .getUTF8Value(),
                   "[redacted]");
       },
       true},
      {"a hidden free text and a hidden stamp whose faces show the word in a CID font",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         std::string cids;
         // Each letter becomes a two-byte code, so Z is written 005A and the word takes 18 bytes.
         // A reader that takes the string one byte at a time sees a zero between the letters.
         for (unsigned char c : w) cids += "00" + hex_of(std::string(1, static_cast<char>(c)));
         for (const char* subtype : {"/FreeText", "/Stamp"}) {
           auto annot = parse(pdf, std::string("<< /Type /Annot /Subtype ") + subtype +
                                       " /F 2 /Rect [10 10 90 30] /DA (/Helv 10 Tf) >>");
           auto face = stream_of(pdf, "BT /C0 10 Tf 2 5 Td <" + cids + "> Tj ET",
                                 "<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] >>");
           face.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
           face.getDict()
               .getKey("/Resources")
               .replaceKey("/Font", QPDFObjectHandle::newDictionary());
           face.getDict().getKey("/Resources").getKey("/Font").replaceKey("/C0", cid_font(pdf));
           annot.replaceKey("/AP", QPDFObjectHandle::newDictionary());
           annot.getKey("/AP").replaceKey("/N", face);
           add_annotation(pages[1].getObjectHandle(), annot);
         }
       },
       {},
       [](QPDF& pdf) {
         auto annots = QPDFObjectHandle(pdf.getAllPages().at(1)).getKey("/Annots");
         ASSERT_EQ(annots.getArrayNItems(), 2);
         for (auto& annot : annots.aitems()) EXPECT_FALSE(annot.hasKey("/AP"));
       }},
      {"a hidden layer of the other page",
       [&](QPDF& pdf, std::vector<QPDFPageObjectHelper>& pages) {
         auto group = parse(pdf, "<< /Type /OCG /Name (Drafts) >>");
         auto properties = QPDFObjectHandle::parse("<< /D << >> >>");
         properties.replaceKey("/OCGs", QPDFObjectHandle::newArray(std::vector{group}));
         // Listing the group under /OFF hides the layer by default, so the word is not drawn, yet
         // it is still in the page's content. Page 2 has no boxes of its own; it becomes a picture
         // of what is visible, and the notice names it.
         properties.getKey("/D").replaceKey("/OFF", QPDFObjectHandle::newArray(std::vector{group}));
         pdf.getRoot().replaceKey("/OCProperties", properties);
         QPDFObjectHandle resources = pages[1].getObjectHandle().getKey("/Resources");
         resources.replaceKey("/Properties", QPDFObjectHandle::newDictionary());
         resources.getKey("/Properties").replaceKey("/Oc1", group);
         pages[1].getObjectHandle().addPageContents(
             stream_of(pdf, "/OC /Oc1 BDC BT /F1 12 Tf 72 300 Td (Hidden " + w + ") Tj ET EMC"),
             false);
       },
       {"Page 2 held redacted words in a hidden layer, so it was replaced by its picture."},
       {}},
      {"an article thread's title",
       [&](QPDF& pdf, auto&) {
         auto thread = parse(pdf, "<< /Type /Thread /I << /Title (" + w + " story) >> >>");
         pdf.getRoot().replaceKey("/Threads", QPDFObjectHandle::newArray(std::vector{thread}));
       },
       {},
       {}},
  };
  // Each round builds a fresh two-page file, so the places do not mix. The word is put into its
  // one hiding place, page 1 alone is redacted, and the result is searched as a whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    std::vector<testing::TestPage> pages(2);
    pages[0].text = std::string("Before ") + kWord + " after";
    pages[1].text = "Other words";
    auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
    auto all = QPDFPageDocumentHelper(*pdf).getAllPages();
    c.put(*pdf, all);
    const base::Bytes source = c.object_streams
                                   ? qpdf::write_pdf(*pdf, {.object_streams = true}).value()
                                   : testing::write_test_pdf(*pdf);
    ASSERT_FALSE(source.empty());
    if (c.object_streams) {
      const std::string raw = lower(std::string(source.begin(), source.end()));
      // The bytes were folded to lower case, so the marker is written /objstm. These two checks
      // show that the source really uses object streams and that the word is not readable as the
      // end of a literal string; without them the case could pass for the wrong reason.
      ASSERT_NE(raw.find("/objstm"), std::string::npos);
      ASSERT_EQ(raw.find(lower(kWord) + ")"), std::string::npos) << "not in plain sight";
    }
    const auto boxes = boxes_over(source, 0, kWord);
    // Only page 1's visible text may match. Zero boxes would redact nothing, and a second one
    // would mean that the hiding place shows on page 1.
    ASSERT_EQ(boxes.size(), 1u);
    auto result = redact_saved_pdf(source, {{0, boxes}}, DocumentEdits{});
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->removed, c.removed);
    expect_word_nowhere(result->bytes);
    // A page that hid the word in a layer is its picture now.
    const bool pictured = !c.removed.empty() && c.removed[0].rfind("Page 2", 0) == 0;
    // The page's text as a reader copies it has to be unchanged, with two exceptions: a page that
    // became a picture has no text left, and where an /ActualText stood in for the shown letters,
    // replacing it rightly changes what is copied.
    if (!pictured && !c.text_replaced)
      EXPECT_EQ(testing::pdftotext(result->bytes, 2, 2), testing::pdftotext(source, 2, 2));
    if (c.check) {
      auto saved = testing::parse_test_pdf(result->bytes);
      c.check(*saved);
    }
  }
}

// A box over "Exhibit 1" on page 1; on page 2 another program's drawings (their faces full of
// the digit 1 as numbers), a form field, a note that mentions the words apart, and a free text
// whose face shows the phrase as a hex string.
TEST(RedactSaved, nothing_that_holds_no_redacted_phrase_changes) {
  std::vector<testing::TestPage> pages(2);
  pages[0].text = "Exhibit 1 attached";
  pages[1].text = "Other words";
  auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  auto all = QPDFPageDocumentHelper(*pdf).getAllPages();
  QPDFObjectHandle page2 = all[1].getObjectHandle();
  const std::string font =
      "<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  // Adds the annotation to page 2 as it makes it, so the order of calls decides the index in
  // /Annots. The dictionary text is given a face with Helvetica as /Helv in its resources.
  auto with_face = [&](const std::string& annot, const std::string& face) {
    auto object = parse(*pdf, annot);
    auto stream = stream_of(
        *pdf, face,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources " + font + " >>");
    object.replaceKey("/AP", QPDFObjectHandle::newDictionary());
    object.getKey("/AP").replaceKey("/N", stream);
    add_annotation(page2, object);
    return object;
  };
  // Items of a braced list are evaluated from left to right, so the three calls of with_face
  // append in this order and kept[i] is annotation i of page 2. The note has no face and is
  // appended separately below, at index 3; the free text added after it takes index 4.
  const std::vector<QPDFObjectHandle> kept{
      with_face("<< /Type /Annot /Subtype /Ink /Rect [10 10 110 110] /InkList [[1 1 11 21 1 31]] "
                "/C [1 0 0] /NM (ink-1) >>",
                "1 0 0 RG 1 w 1 1 m 11 21 l 1 31 l S"),
      with_face("<< /Type /Annot /Subtype /Square /Rect [120 10 220 110] /C [0 0 1] >>",
                "0 0 1 RG 1 w 1 1 98 98 re S"),
      with_face("<< /Type /Annot /Subtype /Widget /FT /Tx /T (item 1) /V (1) /Rect [230 10 330 30] "
                ">>",
                "/Tx BMC BT /Helv 10 Tf 2 5 Td (1) Tj ET EMC"),
      parse(*pdf,
            "<< /Type /Annot /Subtype /Text /Rect [400 10 420 30] "
            "/Contents (Exhibit list: see item 1 on page 1) >>"),
  };
  add_annotation(page2, kept.back());
  pdf->getRoot().replaceKey("/AcroForm", QPDFObjectHandle::newDictionary());
  pdf->getRoot()
      .getKey("/AcroForm")
      .replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kept[2]}));
  // The title holds both words but apart and in the wrong order, so it must stay. The subject
  // holds the phrase itself and has to become [redacted] of 3.
  pdf->getTrailer().replaceKey(
      "/Info", parse(*pdf, "<< /Title (Volume 1, exhibits) /Subject (Exhibit 1 of 3) >>"));
  with_face(
      "<< /Type /Annot /Subtype /FreeText /Rect [10 200 200 230] /DA (/Helv 10 Tf) "
      "/Contents (See Exhibit 1 here) >>",
      "BT /Helv 10 Tf 2 5 Td <45786869626974203120> Tj ET");
  const base::Bytes source = testing::write_test_pdf(*pdf);

  auto before = testing::parse_test_pdf(source);
  QPDFObjectHandle old_annots = QPDFObjectHandle(before->getAllPages().at(1)).getKey("/Annots");
  const auto boxes = boxes_over(source, 0, "Exhibit 1");
  ASSERT_EQ(boxes.size(), 1u);
  auto result = redact_saved_pdf(source, {{0, boxes}}, DocumentEdits{});
  ASSERT_TRUE(result.ok()) << result.error();
  auto after = testing::parse_test_pdf(result->bytes);
  QPDFObjectHandle annots = QPDFObjectHandle(after->getAllPages().at(1)).getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 5);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    QPDFObjectHandle now = annots.getArrayItem(static_cast<int>(i));
    QPDFObjectHandle old = old_annots.getArrayItem(static_cast<int>(i));
    // The writer numbers the objects afresh.
    auto unnumbered = [](QPDFObjectHandle annot) {
      std::string t = annot.unparseResolved();
      // Turns each reference into a single mark so that two files with different object numbers
      // can be compared. In "/P 12 0 R" the search stops before " 0 R", steps back over 12 and
      // replaces all of it, leaving "/P #". The search then goes on after the mark.
      for (std::size_t at = t.find(" 0 R"); at != std::string::npos; at = t.find(" 0 R", at)) {
        std::size_t from = at;
        while (from > 0 && std::isdigit(static_cast<unsigned char>(t[from - 1]))) --from;
        t.replace(from, at + 4 - from, "#");
        at = from + 1;
      }
      return t;
    };
    EXPECT_EQ(unnumbered(now), unnumbered(old));
    auto face_of = [](QPDFObjectHandle annot) -> std::string {
      // The note has no appearance, so both sides give an empty string for it and still compare
      // equal.
      if (!annot.getKey("/AP").isDictionary()) return "";
      auto data = annot.getKey("/AP").getKey("/N").getStreamData(qpdf_dl_all);
      return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    };
    EXPECT_EQ(face_of(now), face_of(old));
  }
  QPDFObjectHandle shown = annots.getArrayItem(4);
  EXPECT_FALSE(shown.hasKey("/AP")) << "its face showed the phrase";
  EXPECT_EQ(shown.getKey("/Contents").getUTF8Value(), "See [redacted] here");
  EXPECT_EQ(after->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(),
            "Volume 1, exhibits");
  EXPECT_EQ(after->getTrailer().getKey("/Info").getKey("/Subject").getUTF8Value(),
            "[redacted] of 3");
  const std::string text2 = testing::pdftotext(result->bytes, 2, 2);
  // The free text's face showed the phrase on this page, so its disappearance from the page's text
  // confirms that the face is gone for other readers. The page's own words must still be there.
  EXPECT_EQ(text2.find("Exhibit"), std::string::npos) << text2;
  EXPECT_NE(text2.find("Other words"), std::string::npos) << text2;
}

// Tags on three pages: a paragraph on each, a span running from page 1 into page 2 that
// reads the redacted word aloud, and a link on page 2 tagged through an object reference.
base::Bytes tagged_fixture() {
  auto pages = testing::numbered_pages(3);
  pages[1].text = std::string("Before ") + kWord + " after";
  auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  auto all = pdf->getAllPages();
  // Page i gets key i in the parent tree, and the link on page 2 gets key 3 through /StructParent.
  // The /Nums array below has to use the same keys.
  for (int i = 0; i < 3; ++i) all[i].replaceKey("/StructParents", QPDFObjectHandle::newInteger(i));
  auto link = parse(*pdf, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 3 >>");
  add_annotation(all[1], link);
  auto tree = parse(*pdf, "<< /Type /StructTreeRoot >>");
  auto document = parse(*pdf, "<< /Type /StructElem /S /Document >>");
  document.replaceKey("/P", tree);
  std::vector<QPDFObjectHandle> paragraphs;
  for (int i = 0; i < 3; ++i) {
    auto p = parse(*pdf, "<< /Type /StructElem /S /P /K 0 /ID (p" + std::to_string(i) +
                             ") /Alt (Page " + std::to_string(i + 1) +
                             (i == 1 ? std::string(" ") + kWord : std::string()) + ") >>");
    p.replaceKey("/Pg", all[i]);
    p.replaceKey("/P", document);
    paragraphs.push_back(p);
  }
  // The span is the difficult element: it belongs to page 1 through /Pg but also has content on
  // page 2. Its first kid is the bare number 1, which means page 1, and the second names page 2
  // explicitly. The redaction has to shorten it and not drop it.
  auto span = parse(
      *pdf, "<< /Type /StructElem /S /Span /ActualText (Page 1 " + std::string(kWord) + ") >>");
  span.replaceKey("/Pg", all[0]);
  auto into_page_2 = QPDFObjectHandle::parse("<< /Type /MCR /MCID 1 >>");
  into_page_2.replaceKey("/Pg", all[1]);
  span.replaceKey("/K", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                            QPDFObjectHandle::newInteger(1), into_page_2}));
  auto link_element = parse(*pdf, "<< /Type /StructElem /S /Link >>");
  auto reference = QPDFObjectHandle::parse("<< /Type /OBJR >>");
  reference.replaceKey("/Obj", link);
  link_element.replaceKey("/K", reference);
  link_element.replaceKey("/Pg", all[1]);
  std::vector<QPDFObjectHandle> kids = paragraphs;
  kids.push_back(span);
  kids.push_back(link_element);
  document.replaceKey("/K", QPDFObjectHandle::newArray(kids));
  tree.replaceKey("/K", document);
  auto nums = QPDFObjectHandle::newArray();
  for (int i = 0; i < 3; ++i) {
    nums.appendItem(QPDFObjectHandle::newInteger(i));
    // In a page's array the position is the marked content number. Number 0 is the paragraph, and
    // number 1 on pages 1 and 2 is the span, while page 3 has a paragraph only.
    std::vector<QPDFObjectHandle> owners{paragraphs[i]};
    if (i < 2) owners.push_back(span);
    nums.appendItem(pdf->makeIndirectObject(QPDFObjectHandle::newArray(owners)));
  }
  // An annotation's entry points straight at its element, without an array, because /StructParent
  // stands for one object and not for a page's numbered content.
  nums.appendItem(QPDFObjectHandle::newInteger(3));
  nums.appendItem(link_element);
  auto parent_tree = QPDFObjectHandle::newDictionary();
  parent_tree.replaceKey("/Nums", nums);
  tree.replaceKey("/ParentTree", parent_tree);
  auto ids = QPDFObjectHandle::newArray();
  for (int i = 0; i < 3; ++i) {
    ids.appendItem(QPDFObjectHandle::newString("p" + std::to_string(i)));
    ids.appendItem(paragraphs[i]);
  }
  auto id_tree = QPDFObjectHandle::newDictionary();
  id_tree.replaceKey("/Names", ids);
  tree.replaceKey("/IDTree", id_tree);
  pdf->getRoot().replaceKey("/StructTreeRoot", tree);
  pdf->getRoot().replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
  return testing::write_test_pdf(*pdf);
}

TEST(RedactSaved, other_pages_keep_their_tags) {
  const base::Bytes source = tagged_fixture();
  auto result = redact_saved_pdf(source, {{1, {{30, 700, 300, 60}}}}, DocumentEdits{});
  ASSERT_TRUE(result.ok()) << result.error();
  expect_word_nowhere(result->bytes);

  auto pdf = testing::parse_test_pdf(result->bytes);
  auto all = pdf->getAllPages();
  ASSERT_TRUE(pdf->getRoot().getKey("/MarkInfo").isDictionary());
  auto tree = pdf->getRoot().getKey("/StructTreeRoot");
  ASSERT_TRUE(tree.isDictionary());
  // The root's /K is the single document element, so the second /K gives that element's children.
  auto kids = tree.getKey("/K").getKey("/K");
  ASSERT_TRUE(kids.isArray());
  // Paragraphs of pages 1 and 3 and the span; the paragraph and the link of page 2 went.
  ASSERT_EQ(kids.getArrayNItems(), 3) << kids.unparse();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(kids.getArrayItem(0).getKey("/Pg").getObjGen(), QPDFObjectHandle(all[0]).getObjGen());
  EXPECT_EQ(kids.getArrayItem(1).getKey("/Pg").getObjGen(), QPDFObjectHandle(all[2]).getObjGen());
  auto span = kids.getArrayItem(2);
  EXPECT_TRUE(span.getKey("/S").isNameAndEquals("/Span"));
  // The reference into page 2 is gone and the kid on page 1 stays. The /ActualText goes as well:
  // it read the whole span aloud, the redacted word included, and no longer fits what is left.
  EXPECT_EQ(span.getKey("/K").unparse(), "[ 1 ]");
  EXPECT_FALSE(span.hasKey("/ActualText"));
  EXPECT_EQ(QPDFObjectHandle(all[0]).getKey("/StructParents").getIntValue(), 0);
  EXPECT_EQ(QPDFObjectHandle(all[2]).getKey("/StructParents").getIntValue(), 2);
  EXPECT_FALSE(QPDFObjectHandle(all[1]).hasKey("/StructParents"));
  const std::string parents = tree.getKey("/ParentTree").getKey("/Nums").unparseResolved();
  EXPECT_EQ(parents.find("/Link"), std::string::npos) << parents;
  // Four items are two pairs, for keys 0 and 2. Key 1 belonged to the redacted page and key 3 to
  // its link, so both went. The id tree shrinks in the same way, from three pairs to those of p0
  // and p2.
  EXPECT_EQ(tree.getKey("/ParentTree").getKey("/Nums").getArrayNItems(), 4) << parents;
  EXPECT_EQ(tree.getKey("/IDTree").getKey("/Names").getArrayNItems(), 4);
}

// One page with kWord drawn through `matrix` (a Tm operand list) in `font`: "T3", a Type 3 font
// whose every glyph paints a block from 0.2 em below its baseline to 1.5 em above and 0.3 em
// past its advance on each side, or "Helv", Helvetica.
base::Bytes glyph_fixture(const std::string& font, const std::string& matrix) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(std::vector<testing::TestPage>(1)));
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  // The glyph is declared 1000 units wide but painted from -300 to 1300 across and from -200 to
  // 1500 up. At 12 points that is 3.6 points past the advance on each side, 2.4 below the baseline
  // and 18 above it, far outside a box guessed from width and font size.
  auto block = QPDFObjectHandle::newStream(pdf.get(), "1000 0 d0 -300 -200 1600 1700 re f");
  auto procs = QPDFObjectHandle::newDictionary();
  for (const char* name : {"/Z", "/a", "/n", "/z", "/i", "/b", "/r", "/q"})
    procs.replaceKey(name, block);
  auto type3 = parse(*pdf,
                     "<< /Type /Font /Subtype /Type3 /FontBBox [-300 -200 1300 1500] "
                     "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 /LastChar 72 "
                     "/Widths [1000 1000 1000 1000 1000 1000 1000 1000] /Resources << >> "
                     "/Encoding << /Type /Encoding /Differences [65 /Z /a /n /z /i /b /r /q] >> "
                     ">>");
  type3.replaceKey("/CharProcs", procs);
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/T3", type3);
  fonts.replaceKey("/Helv", QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont "
                                                    "/Helvetica /Encoding /WinAnsiEncoding >>"));
  auto resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  page.replaceKey("/Resources", resources);
  // The Type 3 font gives codes 65 to 72 to the letters Z, a, n, z, i, b, r and q. Reading
  // ABCDEFBGH through it gives the word, with B used twice for the letter a; Helvetica takes the
  // word as it is.
  const std::string shown = font == "T3" ? "ABCDEFBGH" : kWord;
  page.replaceKey("/Contents",
                  QPDFObjectHandle::newStream(
                      pdf.get(), "BT /" + font + " 12 Tf " + matrix + " Tm (" + shown + ") Tj ET"));
  return testing::write_test_pdf(*pdf);
}

// Find's boxes, grown a point as "Redact all" grows them, cover each glyph's own outline
// wherever the font and the text matrix take it: drawn by another reader, the saved page has
// no ink outside them.
TEST(RedactSaved, no_ink_of_a_redacted_glyph_is_left_outside_its_box) {
  struct Case {
    const char* what;
    std::string font;
    std::string matrix;
  };
  // The matrices move the glyphs in different ways. The second halves the width and doubles the
  // height, so the 18 points above the baseline become 36; a third operand of 0.4 or 0.6 leans the
  // tops to the right by that share of their height.
  const Case cases[] = {
      {"tall, overhanging Type 3 glyphs", "T3", "1 0 0 1 100 500"},
      {"the same drawn narrow and twice as tall", "T3", "0.5 0 0 2 100 500"},
      {"the same slanted", "T3", "1 0 0.4 1 100 500"},
      {"slanted Helvetica", "Helv", "1 0 0.6 1 100 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const base::Bytes source = glyph_fixture(c.font, c.matrix);
    const auto boxes = boxes_over(source, 0, kWord);
    ASSERT_EQ(boxes.size(), 1u);
    auto before = testing::draw_page(source, 1, testing::Renderer::Mutool, 100);
    auto result = redact_saved_pdf(source, {{0, boxes}}, DocumentEdits{});
    ASSERT_TRUE(result.ok()) << result.error();
    for (testing::Renderer renderer : {testing::Renderer::Mutool, testing::Renderer::Poppler}) {
      auto drawn = testing::draw_page(result->bytes, 1, renderer, 100);
      ASSERT_TRUE(drawn && before);
      std::size_t inked_before = 0, inside = 0, outside = 0;
      for (int py = 0; py < drawn->height; ++py) {
        for (int px = 0; px < drawn->width; ++px) {
          // Takes the centre of each pixel back to points at 100 pixels an inch: pixel 0 is 0.36
          // points in. Rows count down from the top and user space counts up, so y is turned over
          // with the page height.
          const double x = (px + 0.5) * 72 / 100;
          const double y = drawn->page_height - (py + 0.5) * 72 / 100;
          const Rect& b = boxes[0];
          // A point of slack on each side, about 1.4 pixels here, leaves room for the bar's edges,
          // which readers round to pixels in their own way.
          const bool in =
              x >= b.x - 1 && x <= b.x + b.width + 1 && y >= b.y - 1 && y <= b.y + b.height + 1;
          // The two thresholds differ. In the source only clearly dark pixels count as ink outside
          // the box, while in the saved page whatever is not nearly white counts, so a faint
          // remainder of a glyph also fails the test.
          if (before->at(x, y)[0] < 128 && !in) ++inked_before;
          if (drawn->at(x, y)[0] > 200) continue;
          ++(in ? inside : outside);
        }
      }
      EXPECT_EQ(inked_before, 0u) << "the box covers every glyph on the page as it was";
      EXPECT_GT(inside, 100u);
      EXPECT_EQ(outside, 0u);
    }
  }
}

TEST(RedactSaved, the_box_is_the_fill_and_the_rest_is_the_page_as_drawn) {
  const base::Bytes source = testing::build_pdf(testing::numbered_pages(1));
  auto context = mupdf::Context::create();
  auto doc = mupdf::Document::open(*context, base::share(source));
  for (std::uint8_t fill : {0, 255}) {
    auto picture = draw_redacted_page(*doc, 0, {{100, 100, 40, 20}}, fill);
    ASSERT_TRUE(picture.ok());
    EXPECT_EQ(picture->pixel_width, 1530);
    EXPECT_EQ(picture->pixel_height, 1980);
    // (120, 110) in user space is (120, 682) from the top: well inside the box.
    const std::size_t inside = (static_cast<std::size_t>(682 * 2.5) * 1530 + 300) * 3;
    EXPECT_EQ(picture->rgb[inside], fill);
    const std::size_t outside = (static_cast<std::size_t>(300 * 2.5) * 1530 + 300) * 3;
    EXPECT_EQ(picture->rgb[outside], 255);
  }
}

// The dark pixels' bounds (x0, y0, x1, y1) in page 1 drawn at 10 pixels a point, within
// `window`.
std::array<int, 4> dark_bounds(const base::Bytes& bytes, mupdf::PixelWindow window) {
  auto context = mupdf::Context::create();
  auto doc = mupdf::Document::open(*context, base::share(bytes));
  mupdf::RenderOptions options;
  options.scale = 10;
  options.clip = window;
  auto drawn = doc->render_page(0, options);
  // The bounds start inverted, so the first dark pixel sets all four. If nothing is dark, or the
  // page cannot be drawn, the right and bottom stay at -1, and the caller's check of before[2]
  // catches that for the source. Positions count from the corner of the drawn image.
  std::array<int, 4> bounds{INT_MAX, INT_MAX, -1, -1};
  if (!drawn) return bounds;
  const RgbaImage& image = drawn->image;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4] < 128)
        bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x),
                  std::max(bounds[3], y)};
  return bounds;
}

// Boxes off the origin and between whole points: a square near the far corner stays where it
// stood to a tenth of a point, where a picture stretched to the page's size moved it by a third.
TEST(RedactSaved, the_picture_keeps_each_mark_where_it_stood) {
  for (const std::string box : {"0 0 595.3 841.9", "10.5 20.25 605.8 861.95"}) {
    SCOPED_TRACE(box);
    float x0 = 0, y0 = 0;
    // Reads the box's lower left corner, so the square and the redaction keep the same distance
    // from it in both cases: the square stands 540 points across and 12 up from that corner.
    std::sscanf(box.c_str(), "%f %f", &x0, &y0);
    const std::string content =
        "0 g " + std::to_string(x0 + 540) + " " + std::to_string(y0 + 12) + " 40 30 re f";
    const base::Bytes source = testing::file_of_objects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [" + box + "] /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
             "\nendstream"});
    auto result = redact_saved_pdf(source, {{0, {{x0 + 50, y0 + 700, 40, 20}}}}, DocumentEdits{});
    ASSERT_TRUE(result.ok()) << result.error();
    // The square, from the top left of the page's picture at 10 pixels a point.
    const mupdf::PixelWindow around{5300, 7800, 5900, 8419};
    const auto before = dark_bounds(source, around);
    const auto after = dark_bounds(result->bytes, around);
    ASSERT_GE(before[2], 0) << "the square is in the window";
    // One and a half pixels are 0.15 points. A shift of a third of a point would be more than
    // three pixels and fail.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], before[i], 1.5) << i;
  }
}

// The page is drawn once, upright: drawn through its transform twice, its words would land
// mirrored at the foot of the picture, beside the boxes meant to cover them.
TEST(RedactSaved, the_page_is_drawn_upright_under_its_boxes) {
  for (int rotate : {0, 90}) {
    SCOPED_TRACE(rotate);
    auto pages = testing::numbered_pages(1);
    ASSERT_GE(pages.size(), 1u);
    pages[0].rotate = rotate;
    const base::Bytes source = testing::build_pdf(pages);
    auto context = mupdf::Context::create();
    auto doc = mupdf::Document::open(*context, base::share(source));
    // The box covers the words "Page 1", written from (36, 744) in user space.
    auto picture = draw_redacted_page(*doc, 0, {{30, 735, 60, 25}}, 0);
    ASSERT_TRUE(picture.ok());
    std::size_t dark = 0;
    for (int row = 0; row < picture->pixel_height; ++row) {
      for (int col = 0; col < picture->pixel_width; ++col) {
        const std::size_t at = (static_cast<std::size_t>(row) * picture->pixel_width + col) * 3;
        if (picture->rgb[at] < 128) ++dark;
      }
    }
    const Rect& box = picture->boxes.at(0);
    // The picture gives its boxes measured from its own top left corner, with the turn already
    // applied, so the same sum works for 0 and 90 degrees. The scale of 2.5 has to match the one
    // the page was drawn at.
    const auto rows = covered_pixels(box.y, box.y + box.height, 2.5f, picture->pixel_height);
    const auto cols = covered_pixels(box.x, box.x + box.width, 2.5f, picture->pixel_width);
    const std::size_t covered = static_cast<std::size_t>(rows[1] - rows[0]) * (cols[1] - cols[0]);
    // The count can only be equal if the words lie wholly under the bar. A letter drawn anywhere
    // else would add dark pixels beyond the bar's own.
    EXPECT_EQ(dark, covered) << "every dark pixel is the box's";
  }
}

// The picture that replaces a redacted page is the page as the window showed it: annotations
// stack in their /Annots order there, so a square listed after a form field covers the field,
// where MuPDF by itself paints every field over every other annotation.
TEST(RedactSaved, the_picture_stacks_annotations_as_the_window_shows_them) {
  const auto square = [](const char* colour) {
    const std::string paint = std::string(colour) + " rg 0 0 100 60 re f";
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 100 60] /Length " +
           std::to_string(paint.size()) + " >>\nstream\n" + paint + "\nendstream";
  };
  // The position in the list is the object number, counted from 1. Object 4 is the red field from
  // x 20 to 120 and object 5 the blue square from 60 to 160, so they overlap from 60 to 120; 6 and
  // 7 are their faces. /Annots lists the field first, so the square belongs on top.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R 5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (button) /P 3 0 R"
      " /Rect [20 20 120 80] /AP << /N 6 0 R >> >>",
      "<< /Type /Annot /Subtype /Square /P 3 0 R /Rect [60 20 160 80] /AP << /N 7 0 R >> >>",
      square("1 0 0"),
      square("0 0 1"),
  };
  auto context = mupdf::Context::create();
  ASSERT_TRUE(context.ok());
  auto doc = mupdf::Document::open(*context, base::share(testing::file_of_objects(objects)));
  ASSERT_TRUE(doc.ok());
  auto shown = doc->render_page(0, {.scale = kPixelsPerPoint});
  // With no boxes at all the picture is just the page, so it can be compared pixel by pixel with
  // what the window would show.
  auto picture = draw_redacted_page(*doc, 0, {}, 0);
  ASSERT_TRUE(shown.ok() && picture.ok());
  ASSERT_EQ(picture->pixel_width, shown->image.width);
  ASSERT_EQ(picture->pixel_height, shown->image.height);
  struct Spot {
    const char* what;
    float x, y;  // user space
    std::array<int, 3> colour;
  };
  for (const Spot& spot : std::vector<Spot>{{"the field alone", 40, 50, {255, 0, 0}},
                                            {"the square over the field", 90, 50, {0, 0, 255}},
                                            {"the square alone", 140, 50, {0, 0, 255}},
                                            {"the page", 180, 90, {255, 255, 255}}}) {
    // A spot at (40, 50) on the page of 100 points height becomes column 100 and row 125. The
    // picture has three bytes a pixel and the screen image four, so the same pixel number is
    // multiplied differently below.
    const int px = static_cast<int>(spot.x * kPixelsPerPoint);
    const int py = static_cast<int>((100 - spot.y) * kPixelsPerPoint);
    const std::size_t at = static_cast<std::size_t>(py) * picture->pixel_width + px;
    const std::uint8_t* in_picture = &picture->rgb[at * 3];
    const std::uint8_t* on_screen = &shown->image.pixels[at * 4];
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(in_picture[c], spot.colour[c]) << spot.what << ", channel " << c;
      EXPECT_EQ(on_screen[c], spot.colour[c]) << spot.what << " on screen, channel " << c;
    }
  }
}

// A page with any colour keeps its three bytes a pixel; a grey one keeps one, the same values.
TEST(RedactSaved, grey_pages_are_stored_grey_and_coloured_ones_in_colour) {
  struct Case {
    std::string extra;  // drawn beside the page's black words
    const char* kind;   // as pdfimages lists it
  };
  // The last case differs from grey by 0.01 in blue on a square of one point, yet the whole page
  // has to stay in colour: one tinted pixel decides.
  for (const Case& c : std::vector<Case>{{"0.5 g 300 300 50 50 re f", "gray"},
                                         {"0.8 0 0 rg 300 300 50 50 re f", "rgb"},
                                         {"0.5 0.5 0.51 rg 300 300 1 1 re f", "rgb"}}) {
    SCOPED_TRACE(c.extra);
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
    QPDFPageObjectHelper(pdf->getAllPages().at(0))
        .addPageContents(QPDFObjectHandle::newStream(pdf.get(), c.extra), false);
    const base::Bytes source = testing::write_test_pdf(*pdf);
    auto result = redact_saved_pdf(source, {{0, {{30, 735, 60, 25}}}}, DocumentEdits{});
    ASSERT_TRUE(result.ok()) << result.error();
    const std::string images = testing::read_with(result->bytes, {"pdfimages", "-list", "{}"});
    EXPECT_NE(images.find("1530  1980  " + std::string(c.kind)), std::string::npos) << images;
    // Other readers draw the square as before, in its own colour, beside the black box; a
    // reader that cannot draw the page fails the test.
    for (testing::Renderer renderer : {testing::Renderer::Poppler, testing::Renderer::Mutool}) {
      // At 18 pixels an inch a pixel is 4 points wide. The sample at (325, 325) is the centre of
      // the large square in the first two cases and blank paper in the last, so small differences
      // at edges do not matter.
      const auto before = testing::draw_page(source, 1, renderer, 18);
      const auto after = testing::draw_page(result->bytes, 1, renderer, 18);
      ASSERT_TRUE(before && after);
      EXPECT_TRUE(testing::near_colour(after->at(325, 325), before->at(325, 325), 3));
    }
  }

  // Two pixels with equal channels shrink from six bytes to two, 7 and 200. In the second picture
  // one channel is off by one, 201 beside 200, so nothing is converted and its six bytes stay.
  PagePicture flat;
  flat.rgb = {7, 7, 7, 200, 200, 200};
  keep_grey(flat);
  EXPECT_EQ(flat.components, 1);
  EXPECT_EQ(flat.rgb, (std::vector<std::uint8_t>{7, 200}));
  PagePicture tinted;
  tinted.rgb = {7, 7, 7, 200, 201, 200};
  keep_grey(tinted);
  EXPECT_EQ(tinted.components, 3);
  EXPECT_EQ(tinted.rgb.size(), 6u);
}

// The result is a first pixel and one past the last. At 2.5 pixels a point, 10 to 20 is 25 to 50
// and grows by one on each side to 24 and 51. From 0 the growth is cut off at the picture's edge.
// A range above the picture is empty, a huge end stops at the size, and a start that is not a
// number counts as 0, so such a box covers more and not less.
TEST(RedactSaved, covered_pixels_grow_before_and_clip) {
  struct Case {
    float from, to;
    int size;
    std::array<int, 2> want;
  };
  for (const Case& c : std::vector<Case>{{10, 20, 100, {24, 51}},
                                         {0, 4, 100, {0, 11}},
                                         {-50, -10, 100, {0, 0}},  // wholly above the picture
                                         {30, 1e30f, 100, {74, 100}},
                                         {std::nanf(""), 8, 100, {0, 21}}}) {
    EXPECT_EQ(covered_pixels(c.from, c.to, 2.5f, c.size), c.want) << c.from << " " << c.to;
  }
}

TEST(RedactSaved, labels_follow_the_box_size_and_colour) {
  struct Case {
    std::string label;
    std::uint8_t fill;
    Rect box;          // page space
    std::string want;  // in the content stream; empty: no label operator at all
  };
  // The text takes the opposite colour of the fill: white on 0, black on 1. A box 5 points high or
  // 20 wide has no room for the label, and a blank label draws nothing. Parentheses are escaped
  // for the PDF string, and the two UTF-8 bytes of the accented e become the single code 351
  // octal.
  const std::vector<Case> cases{
      {"REDACTED", 0, {100, 100, 200, 30}, "1 1 1 rg BT /KqLbl 10.00 Tf"},
      {"REDACTED", 1, {100, 100, 200, 30}, "0 0 0 rg BT /KqLbl 10.00 Tf"},
      {"REDACTED", 0, {100, 100, 200, 5}, ""},
      {"REDACTED", 0, {100, 100, 20, 30}, ""},
      {"  ", 0, {100, 100, 200, 30}, ""},
      {"a(b", 0, {100, 100, 200, 30}, "(a\\(b) Tj"},
      {"caf\xc3\xa9", 0, {100, 100, 200, 30}, "(caf\\351) Tj"},
  };
  const base::Bytes source = testing::build_pdf(testing::numbered_pages(1));
  for (const Case& c : cases) {
    DocumentEdits edits;
    edits.redaction_label = c.label;
    edits.redaction_fill = c.fill;
    auto result = redact_saved_pdf(source, {{0, {c.box}}}, edits);
    ASSERT_TRUE(result.ok()) << result.error();
    auto pdf = testing::parse_test_pdf(result->bytes);
    auto data =
        QPDFObjectHandle(pdf->getAllPages().at(0)).getKey("/Contents").getStreamData(qpdf_dl_all);
    const std::string content(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // The picture comes first and is stretched over the whole 612 by 792 page, so a label drawn
    // after it lies on top of the bar.
    EXPECT_EQ(content.rfind("q 612 0 0 792 0 0 cm /KqRed Do Q", 0), 0u) << content;
    if (c.want.empty())
      EXPECT_EQ(content.find("BT"), std::string::npos) << c.label;
    else
      EXPECT_NE(content.find(c.want), std::string::npos) << c.label << ": " << content;
  }
}

TEST(RedactSaved, a_turned_page_becomes_an_upright_page_of_the_turned_size) {
  std::vector<testing::TestPage> pages(1);
  ASSERT_GE(pages.size(), 1u);
  pages[0].rotate = 90;
  pages[0].text = "Hello";
  auto result = redact_saved_pdf(testing::build_pdf(pages), {{0, {{36, 700, 50, 50}}}}, {});
  ASSERT_TRUE(result.ok()) << result.error();
  auto pdf = testing::parse_test_pdf(result->bytes);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  // The turn is now in the picture itself, so the page takes the turned size, 792 by 612, and
  // loses /Rotate. Keeping the key would turn the page a second time.
  EXPECT_EQ(page.getKey("/MediaBox").unparse(), "[ 0 0 792 612 ]");
  EXPECT_FALSE(page.hasKey("/Rotate"));
  EXPECT_EQ(testing::qpdf_check(result->bytes).exit_code, 0);
}

// A stream that stops decoding partway (a character hex does not have, a deflated block no
// inflater takes) shows readers the part before the fault. A redacted phrase in a property list
// there refuses the save with a sentence, as a stream too large to read does: the stream cannot be
// rewritten without losing the rest. A damaged stream holding no phrase is kept as it was.
TEST(RedactSaved, a_phrase_in_a_stream_that_does_not_decode_whole_refuses_the_save) {
  const std::string list = std::string("/Span <</ActualText (") + kWord +
                           ")>> BDC BT /F1 12 Tf 72 400 Td (Zz) Tj ET EMC ";
  // Valid hex for the whole list, then an x, which is no hex digit. A decoder that stops there has
  // already given the phrase, while what follows is lost to it.
  const std::string cut = hex_of(list) + " x 41>";
  // Deflated up to a flush, then a block no inflater takes: qpdf's filter gives none of it.
  std::string deflated(256, '\0');
  {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(list.data()));
    z.avail_in = static_cast<uInt>(list.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = static_cast<uInt>(deflated.size());
    // A sync flush writes out everything given so far on a byte boundary without ending the
    // stream, so an inflater can recover the list before it meets the bad block.
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
    // avail_out is the space not used, so this cuts the buffer to the bytes written. The bytes
    // added afterwards then follow the flushed data directly, with no zeros between.
    deflated.resize(deflated.size() - z.avail_out);
    deflateEnd(&z);
    deflated += "\xff\xff\xff\xff\xff\xff";
  }
  const std::string refused_page =
      "Page 2 holds redacted words in content that cannot be read whole. Redact it whole with "
      "Redact pages.";
  struct Case {
    const char* what;
    std::string encoded;
    const char* filter;
    bool face;  // an annotation's face rather than page 2's content
    std::string refused;
  };
  const Case cases[] = {
      {"page content", cut, "/ASCIIHexDecode", false, refused_page},
      {"deflated page content", deflated, "/FlateDecode", false, refused_page},
      {"an annotation's face", cut, "/ASCIIHexDecode", true,
       "A drawing in the document holds redacted words but cannot be read whole, so they cannot "
       "be taken out of it."},
      {"page content without the phrase", hex_of("BT /F1 12 Tf 72 400 Td (Zz) Tj ET ") + " x 41>",
       "/ASCIIHexDecode", false, ""},
  };
  // Written by hand: qpdf's writer would not copy a stream it cannot decode out of memory.
  const std::string font =
      "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
  const auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string face = c.face ? " /Annots [7 0 R]" : "";
    // Object numbers are positions in this list. Object 6 is the damaged stream: it is page 2's
    // content, or, when face is set, the appearance of the stamp in object 7, and page 2 then
    // draws the sound content of object 8.
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + font + " >>",
        stream("", std::string("BT /F1 12 Tf 72 700 Td (Before ") + kWord + " after) Tj ET"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
            (c.face ? std::string("8 0 R") : std::string("6 0 R")) + " " + font + face + " >>",
        stream(std::string("/Filter ") + c.filter + (c.face ? " /BBox [0 0 80 20]" : ""),
               c.encoded),
        "<< /Type /Annot /Subtype /Stamp /Rect [10 10 90 30] /AP << /N 6 0 R >> >>",
        stream("", "BT /F1 12 Tf 72 400 Td (Zz) Tj ET"),
    };
    const base::Bytes source = testing::file_of_objects(objects);
    const auto boxes = boxes_over(source, 0, kWord);
    ASSERT_EQ(boxes.size(), 1u);
    auto result = redact_saved_pdf(source, {{0, boxes}}, DocumentEdits{});
    if (!c.refused.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.refused);
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error();
    auto saved = testing::parse_test_pdf(result->bytes);
    auto contents = QPDFPageObjectHelper(saved->getAllPages().at(1)).getPageContents();
    ASSERT_FALSE(contents.empty());
    // Compared before decoding, so the damaged stream has to come through with its exact bytes.
    // Writing back a decoded version would drop everything after the fault.
    auto raw = contents.back().getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
              c.encoded);
  }
}

TEST(RedactSaved, what_cannot_be_redacted_fails_the_save) {
  const base::Bytes three = testing::build_pdf(testing::numbered_pages(3));
  // Index 3 is one past the last of three pages. The message counts from 1 and so names page 4.
  auto past = redact_saved_pdf(three, {{3, {{0, 0, 10, 10}}}}, {});
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "Page 4 could not be redacted.");

  // The added content draws an object and uses a font that the resources do not hold. The box is
  // elsewhere on the page, so the save refuses because a picture would lack something without
  // saying so.
  auto pdf = testing::parse_test_pdf(three);
  QPDFObjectHandle(pdf->getAllPages().at(1))
      .addPageContents(
          QPDFObjectHandle::newStream(pdf.get(), "q /Missing Do Q BT /Nofont 12 Tf (x) Tj ET"),
          false);
  auto broken = redact_saved_pdf(testing::write_test_pdf(*pdf), {{1, {{0, 0, 10, 10}}}}, {});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(),
            "Page 2 cannot be redacted: part of it cannot be drawn. Redact it whole with Redact "
            "pages.");

  auto garbage = redact_saved_pdf(base::Bytes{'x', 'y'}, {{0, {{0, 0, 1, 1}}}}, {});
  ASSERT_FALSE(garbage.ok());
  EXPECT_EQ(garbage.error(), "The saved PDF could not be read back to redact it.");
}

// What MuPDF draws past leaves the page as the window shows it; what it cannot draw, or a
// picture past the budget (a few bytes of deflated data claiming billions of pixels), refuses
// the page with a sentence, unless the boxes cover the page whole.
TEST(RedactSaved, a_page_is_refused_only_when_part_of_it_cannot_be_drawn) {
  const std::string lost =
      "Page 2 cannot be redacted: part of it cannot be drawn. Redact it whole with Redact pages.";
  const std::string huge =
      "Page 2 cannot be redacted: a picture on it is too large to draw. "
      "Redact it whole with Redact pages.";
  struct Case {
    const char* what;
    std::string content;
    std::string resources;  // added to page 2's
    std::string annotation;
    bool whole = false;   // one box over the whole page
    std::string refused;  // empty: saved
    std::string content_dict = "<< >>";
  };
  const std::vector<Case> cases{
      {"an unknown operator", "q 1 0 0 1 0 0 cm frobnicate Q", "", ""},
      {"a font without a descriptor", "BT /Odd 12 Tf 72 500 Td (odd) Tj ET",
       "/Font << /Odd << /Type /Font /Subtype /TrueType /BaseFont /OddFont /FirstChar 32 "
       "/LastChar 126 >> >>",
       ""},
      {"an annotation MuPDF cannot make a face for", "", "",
       "<< /Type /Annot /Subtype /Frobnicate /Rect [10 10 50 50] >>"},
      {"a missing image", "q 10 0 0 10 72 72 cm /Missing Do Q", "", "", false, lost},
      {"a missing image under a box over the whole page", "q 10 0 0 10 72 72 cm /Missing Do Q", "",
       "", true},
      {"a decompression bomb", "q 100 0 0 100 72 72 cm /Bomb Do Q", "/XObject << /Bomb 99 0 R >>",
       "", false, huge},
      {"content behind a picture's codec", std::string(64, '\xff'), "", "", false, huge,
       "<< /Filter /JBIG2Decode >>"},
      {"content behind a picture's codec, covered whole", std::string(64, '\xff'), "", "", true, "",
       "<< /Filter /JBIG2Decode >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(3)));
    QPDFObjectHandle page = pdf->getAllPages().at(1);
    std::string resources = c.resources;
    if (resources.find("99 0 R") != std::string::npos) {
      auto bomb = stream_of(*pdf, std::string(64, '\0'),
                            "<< /Type /XObject /Subtype /Image /Width 200000 /Height 200000 "
                            "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>");
      // The content cases are fixed text, so 99 0 R stands in for a reference not known until the
      // stream is made. Its six characters are replaced by the real one, and the dictionary is
      // parsed with the document so that the reference resolves.
      resources.replace(resources.find("99 0 R"), 6, bomb.unparse());
    }
    if (!resources.empty()) {
      auto extra = QPDFObjectHandle::parse(pdf.get(), "<< " + resources + " >>");
      for (const auto& key : extra.getKeys())
        page.getKey("/Resources").replaceKey(key, extra.getKey(key));
    }
    if (!c.content.empty()) page.addPageContents(stream_of(*pdf, c.content, c.content_dict), false);
    if (!c.annotation.empty()) add_annotation(page, parse(*pdf, c.annotation));
    // The large box reaches from -10 to 690 across and to 890 up, past every edge of a page of 612
    // by 792. Nothing of the page is then left to draw, so the parts that cannot be drawn no
    // longer matter.
    const std::vector<Rect> boxes{c.whole ? Rect{-10, -10, 700, 900} : Rect{72, 700, 100, 20}};
    auto result = redact_saved_pdf(testing::write_test_pdf(*pdf), {{1, boxes}}, {});
    if (c.refused.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(testing::qpdf_check(result->bytes).exit_code, 0);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.refused);
    }
  }
}

// A page whose few kilobytes of content inflate into millions of path segments is refused
// with a sentence once MuPDF passes its allowance; an ordinary page redacts within the same.
TEST(RedactSaved, a_page_past_the_memory_allowance_is_refused) {
  // The allowance is 24 MiB and is not passed to the calls below; it applies while this object
  // lives, so both redactions in the test run under it.
  const mupdf::ContextAllowance small(std::size_t{24} << 20);
  std::string path = "0 0 m ";
  // Each round adds 12 characters and two line segments, so 24 MiB of text holds about 4.2 million
  // segments. Space is reserved up front with a margin for the last round and the final S.
  path.reserve(25u << 20);
  while (path.size() < (24u << 20)) path += "9 9 l 0 0 l ";
  path += "S";
  std::vector<testing::TestPage> pages(1);
  pages[0].text = "Bomb";
  auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(pdf.get(), path));
  const base::Bytes bomb = qpdf::write_pdf(*pdf, {.object_streams = false}).value();
  // The repeated path deflates to well under 200 KiB. Without this check the file might be refused
  // for its size alone and not for what drawing it costs.
  ASSERT_LT(bomb.size(), 200u << 10) << "the content is deflated";
  auto refused = redact_saved_pdf(bomb, {{0, {{50, 50, 40, 20}}}}, DocumentEdits{});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "Page 1 cannot be redacted: drawing it takes more memory than a page may. Redact it "
            "whole with Redact pages.");

  const base::Bytes plain = testing::build_pdf(testing::numbered_pages(2));
  auto redacted = redact_saved_pdf(plain, {{0, {{30, 735, 60, 25}}}}, DocumentEdits{});
  EXPECT_TRUE(redacted.ok()) << redacted.error();
}

TEST(RedactSaved, a_huge_page_is_drawn_within_the_pixel_bound) {
  std::vector<testing::TestPage> pages(1);
  ASSERT_GE(pages.size(), 1u);
  pages[0].width = 14400;
  pages[0].height = 14400;
  auto result = redact_saved_pdf(testing::build_pdf(pages), {{0, {{0, 0, 100, 100}}}}, {});
  ASSERT_TRUE(result.ok()) << result.error();
  auto pdf = testing::parse_test_pdf(result->bytes);
  auto image = QPDFObjectHandle(pdf->getAllPages().at(0))
                   .getKey("/Resources")
                   .getKey("/XObject")
                   .getKey("/KqRed");
  ASSERT_TRUE(image.isStream()) << image.unparse();
  const long long w = image.getDict().getKey("/Width").getIntValue();
  const long long h = image.getDict().getKey("/Height").getIntValue();
  // At 2.5 pixels a point this page would need 36000 by 36000 pixels, about 1.3 billion. The scale
  // has to drop until the picture fits in 64 million, around 8000 by 8000, and the lower bound
  // makes sure it is not made coarser than needed. The page keeps its size in points.
  EXPECT_LE(w * h, 64'000'000) << image.getDict().unparse();
  EXPECT_GT(w * h, 60'000'000) << image.getDict().unparse();
  EXPECT_EQ(QPDFObjectHandle(pdf->getAllPages().at(0)).getKey("/MediaBox").unparse(),
            "[ 0 0 14400 14400 ]");
}

// A phrase is its words in order, whole and folded; one word of it alone is no copy.
TEST(RedactSaved, phrases_are_replaced_whole_and_folded) {
  const PhraseSet redacted{phrase_of("Zanzibarq"), phrase_of("Exhibit 1")};
  struct Case {
    std::string in, out;
  };
  // Words match regardless of case and spacing, so two spaces or a line break between exhibit and
  // 1 still make the phrase, and the punctuation after it stays. Zanzibarqs and Exhibit 12 go on
  // past the phrase, so they are other words.
  for (const Case& c : std::vector<Case>{
           {"See ZANZIBARQ.", "See [redacted]."},
           {"Zanzibarqs stay", "Zanzibarqs stay"},
           {"(zanzibarq)", "([redacted])"},
           {"Exhibit list: see item 1 on page 1", "Exhibit list: see item 1 on page 1"},
           {"see exhibit  1, and Exhibit\n1.", "see [redacted], and [redacted]."},
           {"Exhibit 12", "Exhibit 12"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(replace_phrases(c.in, redacted), c.out);
    // holds_phrase has to agree with replace_phrases: text holds a phrase exactly when replacing
    // would change it. Otherwise a copy might be found and left, or clean text dropped.
    EXPECT_EQ(holds_phrase(c.in, redacted), c.in != c.out);
  }
}

// In an address the words run together; a phrase still starts and ends where a letter meets a
// digit or a separator.
TEST(RedactSaved, addresses_hold_a_phrase_with_its_separators_dropped) {
  const PhraseSet redacted{phrase_of("Smith 7731")};
  struct Case {
    std::string address;
    bool holds;
  };
  // The space between Smith and 7731 may be missing or be a hyphen. The edges still count: in
  // smith77310 the number runs on, in blacksmith7731 the name starts earlier, and both are
  // refused, while the dot in john.smith7731 ends a word and lets the match start.
  for (const Case& c : std::vector<Case>{{"mailto:smith7731@example.com", true},
                                         {"https://example.com/Smith-7731.pdf", true},
                                         {"file:///c/john.smith7731/x", true},
                                         {"mailto:smith77310@example.com", false},
                                         {"mailto:blacksmith7731@example.com", false},
                                         {"https://example.com/smith/1234", false}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(address_holds(c.address, redacted), c.holds);
  }
}

}  // namespace
}  // namespace pdfedit::redact
