/*
 * Checks how fillable fields are found on a page, from two sources. `read_acro_fields` reads the
 * form widgets of a PDF, which the tests mostly build in memory, and `find_page_fields` adds
 * blanks recognised from printed characters and rectangles, giving way to real fields where they
 * overlap. Most results are turned into one-line descriptions, so a table of cases can state the
 * whole outcome as text. The last test runs both search methods on random pages and requires equal
 * results.
 */
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/forms/field_detection.hpp"
#include "pdfedit/forms/tick_symbol.hpp"
#include "pdfedit/testing/corpus.hpp"

namespace pdfedit::forms {
namespace {

// Optional parts are written only when set, so an expected line without "value=" also asserts that
// the value is empty. `%g` keeps six significant digits, which is why expected numbers such as
// 203.322 are rounded.
std::string describe(const Field& f) {
  char line[256];
  std::snprintf(line, sizeof line, "%s x%g y%g w%g h%g base%g fs%g", f.id.c_str(), f.x, f.y,
                f.width, f.height, f.baseline, f.font_size);
  std::string text = line;
  if (f.acro_name) text += " name=" + *f.acro_name;
  if (!f.value.empty()) text += " value=" + f.value;
  if (f.comb) text += " cells" + std::to_string(f.comb->first);
  if (f.multiline) text += " multi";
  if (f.tick_symbol) text += std::string(" tick=") + f.tick_symbol;
  return text;
}

std::vector<std::string> describe(const std::vector<Field>& fields) {
  std::vector<std::string> lines;
  for (const Field& f : fields) lines.push_back(describe(f));
  return lines;
}

// The default height of 10 is what appears as fs10 in the expected underscore and dot blanks.
text::TextSpan span(const char* text, float x, float y, float advance = 6, float height = 10) {
  text::TextSpan s;
  s.text = text;
  s.x = x;
  s.y = y;
  s.advance = advance;
  s.height = height;
  return s;
}

// The same character in `count` spans side by side.
std::vector<text::TextSpan> repeated(const char* text, int count, float x, float y, float advance) {
  std::vector<text::TextSpan> spans;
  // Each span starts where the one before it ends: three underscores of advance 6 from x 100 cover
  // 100 to 118, a blank 18 wide.
  for (int i = 0; i < count; ++i) spans.push_back(span(text, x + i * advance, y, advance));
  return spans;
}

std::vector<text::TextSpan> joined(std::vector<std::vector<text::TextSpan>> parts) {
  std::vector<text::TextSpan> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One page whose widgets are given as dictionary bodies, each on page 0.
std::shared_ptr<QPDF> widget_page(const std::vector<std::string>& bodies) {
  auto pdf = std::make_shared<QPDF>();
  // Some bodies are malformed on purpose or repeat a key, and qpdf would print warnings about
  // them.
  pdf->setSuppressWarnings(true);
  pdf->emptyPDF();
  QPDFObjectHandle page = pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 600 800] /Annots [] >>"));
  pdf->addPage(page, false);
  // One empty stream serves as the drawing of both states, since these cases need the state names
  // and not the pictures.
  QPDFObjectHandle on = pdf->makeIndirectObject(QPDFObjectHandle::newStream(pdf.get(), ""));
  for (std::string body : bodies) {
    // "@AP" stands in for the appearance dictionary because the stream's object number is known
    // only once the stream exists.
    if (auto at = body.find("@AP"); at != std::string::npos)
      body.replace(at, 3, "/AP << /N << /Yes " + on.unparse() + " /Off " + on.unparse() + " >> >>");
    // The document is passed to `parse` so that indirect references inside the body resolve
    // against it.
    page.getKey("/Annots").appendItem(pdf->makeIndirectObject(
        QPDFObjectHandle::parse(pdf.get(), "<< /Type /Annot /Subtype /Widget " + body + " >>")));
  }
  return pdf;
}

// Drops the page numbers, which these one-page documents do not need.
std::vector<Field> fields_of(const std::vector<PageField>& found) {
  std::vector<Field> fields;
  for (const auto& [page, field] : found) fields.push_back(field);
  return fields;
}

// The cases also fix the text size. A size in /DA is used as given, and size 0 fits a single line
// to the height inside the border: 18 high with a border 3 wide leaves 18 - 2 * 3 = 12, and with
// only a border colour, so a width of 1, it leaves 16.
TEST(FieldDetection, real_widgets_give_text_and_check_box_fields) {
  struct Case {
    const char* what;
    std::string widget;
    // An empty list means the widget gives no field. In an id such as a0-1 the first number is the
    // page and the second the widget's place in /Annots, both from 0.
    std::vector<std::string> found;  // by read_acro_fields
  };
  // A single line sits 0.36 of its size below the middle of the field: 20 high from y 100 at size
  // 12 gives 110 - 4.32 = 105.68. A multi-line field puts its first baseline 1.15 sizes below the
  // top: 150 - 13.8 = 136.2. A check box uses its bottom edge. It counts as ticked only if /V
  // names a state other than Off that its appearances contain, so /On, or /Yes without
  // appearances, leaves the value empty.
  const std::vector<Case> cases = {
      {"text field 20 high",
       "/T (A) /FT /Tx /Rect [10 100 110 120] /V (Hi)",
       {"a0-0 x10 y100 w100 h20 base105.68 fs12 name=A value=Hi"}},
      {"text field 10 high",
       "/T (A) /FT /Tx /Rect [10 100 110 110]",
       {"a0-0 x10 y100 w100 h10 base102.48 fs7 name=A"}},
      {"multi-line 50 high",
       "/T (A) /FT /Tx /Ff 4096 /Rect [10 100 110 150]",
       {"a0-0 x10 y100 w100 h50 base136.2 fs12 name=A multi"}},
      {"corners given the other way",
       "/T (A) /FT /Ch /Rect [110 120 10 100]",
       {"a0-0 x10 y100 w100 h20 base105.68 fs12 name=A"}},
      {"hidden", "/T (A) /FT /Tx /F 2 /Rect [10 100 110 120]", {}},
      {"read-only", "/T (A) /FT /Tx /Ff 1 /Rect [10 100 110 120]", {}},
      {"radio", "/T (A) /FT /Btn /Ff 32768 /Rect [10 100 20 110] @AP", {}},
      {"push button", "/T (A) /FT /Btn /Ff 65536 /Rect [10 100 60 110]", {}},
      {"signature", "/T (A) /FT /Sig /Rect [10 100 110 120]", {}},
      {"3.9 wide", "/T (A) /FT /Tx /Rect [10 100 13.9 120]", {}},
      {"3.5 high",
       "/T (A) /FT /Tx /Rect [10 100 110 103.5]",
       {"a0-0 x10 y100 w100 h3.5 base99.23 fs7 name=A"}},
      {"0.9 high", "/T (A) /FT /Tx /Rect [10 100 110 100.9]", {}},
      {"no Rect", "/T (A) /FT /Tx", {}},
      {"Rect too short", "/T (A) /FT /Tx /Rect [10 100 110]", {}},
      {"Rect of names reads as zero",
       "/T (A) /FT /Tx /Rect [/a /b 110 120]",
       {"a0-0 x0 y0 w110 h120 base55.68 fs12 name=A"}},
      {"check box ticked",
       "/T (C) /FT /Btn /V /Yes /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C value=on"}},
      {"check box Off",
       "/T (C) /FT /Btn /V /Off /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C"}},
      {"check box without V",
       "/T (C) /FT /Btn /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C"}},
      {"check box naming another state",
       "/T (C) /FT /Btn /V /On /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C"}},
      {"check box with its own check mark",
       "/T (C) /FT /Btn /V /Yes /MK << /CA (4) >> /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C value=on tick=4"}},
      {"check box whose caption is not one character",
       "/T (C) /FT /Btn /MK << /CA (48) >> /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C"}},
      {"check box whose caption is a name",
       "/T (C) /FT /Btn /MK << /CA /8 >> /Rect [10 100 20 110] @AP",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C"}},
      {"check box without appearances",
       "/T (C) /FT /Btn /V /Yes /Rect [10 100 20 110]",
       {"a0-0 x10 y100 w10 h10 base100 fs8 name=C"}},
      // The size the form's default appearance asks for; 0 sizes the value to the field.
      {"text field asking for 9 points",
       "/T (A) /FT /Tx /DA (/Helv 9 Tf 0 g) /Rect [10 100 110 120]",
       {"a0-0 x10 y100 w100 h20 base106.76 fs9 name=A"}},
      {"auto-sized, 12 high, no border",
       "/T (A) /FT /Tx /DA (/Helv 0 Tf 0 g) /Rect [10 100 110 112]",
       {"a0-0 x10 y100 w100 h12 base101.68 fs12 name=A"}},
      {"auto-sized, 18 high, in a border",
       "/T (A) /FT /Tx /DA (/Helv 0 Tf 0 g) /MK << /BC [0] >> /Rect [10 100 110 118]",
       {"a0-0 x10 y100 w100 h18 base103.24 fs16 name=A"}},
      {"auto-sized in a border 3 wide",
       "/T (A) /FT /Ch /DA (/Helv 0 Tf) /BS << /W 3 >> /Rect [10 100 110 118]",
       {"a0-0 x10 y100 w100 h18 base104.68 fs12 name=A"}},
      {"auto-sized multi-line",
       "/T (A) /FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /Rect [10 100 110 150]",
       {"a0-0 x10 y100 w100 h50 base136.2 fs12 name=A multi"}},
      {"a default appearance without a size",
       "/T (A) /FT /Tx /DA (/Helv Tf 0 g) /Rect [10 100 110 110]",
       {"a0-0 x10 y100 w100 h10 base102.48 fs7 name=A"}},
      {"value that is not a string",
       "/T (A) /FT /Tx /V 5 /Rect [10 100 110 120]",
       {"a0-0 x10 y100 w100 h20 base105.68 fs12 name=A"}},
  };
  for (const Case& c : cases) {
    // Each case gets a document of its own, so its widget is the first on the page and the id is
    // a0-0 throughout.
    std::shared_ptr<QPDF> pdf = widget_page({c.widget});
    EXPECT_EQ(describe(fields_of(read_acro_fields(*pdf))), c.found) << c.what;
  }
}

TEST(FieldDetection, narrow_widgets_are_dropped_from_the_page_unless_check_boxes) {
  // The third body repeats /Subtype after the one `widget_page` writes. The later key wins in
  // qpdf, which makes it a link, and so only two fields are read.
  std::shared_ptr<QPDF> pdf = widget_page({"/T (T) /FT /Tx /Rect [10 100 14 120]",
                                           "/T (C) /FT /Btn /Rect [50 100 54 120] @AP",
                                           "/Subtype /Link /Rect [10 10 100 100]"});
  std::vector<Field> real = fields_of(read_acro_fields(*pdf));
  ASSERT_EQ(real.size(), 2u);
  // The text field is exactly 4 wide. That is enough to be read as a real field but too narrow to
  // be kept on the page, while a check box of the same width stays.
  EXPECT_EQ(describe(find_page_fields(real, {}, 0)),
            std::vector<std::string>{"a0-1 x50 y100 w4 h20 base100 fs12 name=C"});
}

// The mark a ticked box shows is the one its own drawing of the ticked state shows, read through
// the drawing's font; its /MK /CA counts only when the drawing does not tell.
TEST(FieldDetection, a_ticked_box_shows_the_mark_its_own_drawing_shows) {
  const std::string dingbats = "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>";
  // Builds a font whose /ToUnicode value starts with the "@MAP1" placeholder followed by the map's
  // text. The loop below turns that text into a stream.
  auto subset = [](const std::string& map) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /FAAAAA+OpenSymbol /ToUnicode " + map +
           " >>";
  };
  struct Case {
    const char* what;
    // The bytes shown here are codes of the font /F1, so the same drawing can mean different marks
    // under different fonts.
    std::string content;  // of the ticked state's drawing; none when empty
    std::string font;     // the drawing's /F1
    std::string caption;  // /MK /CA
    TickShape shape;
  };
  // In the range case code 05 lies five after the range's start, so it maps to U+2713 + 5 =
  // U+2718, a cross, and overrides the caption "4". When neither the drawing nor a one-character
  // caption gives a mark, the result is a check.
  const std::vector<Case> cases = {
      {"dingbat check, caption cross", "BT /F1 9 Tf (4) Tj ET", dingbats, "8", TickShape::Check},
      {"dingbat cross, caption check", "BT /F1 9 Tf (8) Tj ET", dingbats, "4", TickShape::Cross},
      {"dingbat disc in an array", "BT /F1 9 Tf [(l)] TJ ET", dingbats, "", TickShape::Disc},
      {"subset font mapped to U+2713, caption cross", "BT /F1 9 Tf <01> Tj ET",
       subset("@MAP1 beginbfchar <01> <2713> endbfchar"), "8", TickShape::Check},
      {"subset font ranged to U+2718", "BT /F1 9 Tf <05> Tj ET",
       subset("@MAP1 beginbfrange <00> <07> <2713> endbfrange"), "4", TickShape::Cross},
      {"subset font without a map: the caption", "BT /F1 9 Tf <01> Tj ET",
       "<< /Type /Font /Subtype /TrueType /BaseFont /X >>", "u", TickShape::Diamond},
      {"nothing shown: the caption", "0 0 1 1 re f", dingbats, "H", TickShape::Star},
      {"blank drawing: the caption square", "", dingbats, "n", TickShape::Square},
      {"caption not one character", "", dingbats, "48", TickShape::Check},
      {"neither tells", "", dingbats, "", TickShape::Check},
  };
  for (const Case& c : cases) {
    // Starts with no widgets, because each case needs a drawing with its own content and font.
    std::shared_ptr<QPDF> pdf = widget_page({});
    QPDFObjectHandle page = pdf->getAllPages().at(0);
    std::string font = c.font;
    if (auto at = font.find("@MAP1"); at != std::string::npos) {
      // The map's text runs from behind the five-character placeholder to the " >>" that closes
      // the font dictionary, so a map must not contain that sequence itself.
      const std::string map = font.substr(at + 5, font.find(" >>", at) - at - 5);
      // A /ToUnicode map has to be a stream, and streams can only be referred to indirectly, so
      // the placeholder and its text give way to a reference.
      font.replace(at, font.find(" >>", at) - at,
                   pdf->makeIndirectObject(QPDFObjectHandle::newStream(pdf.get(), map)).unparse());
    }
    QPDFObjectHandle on =
        pdf->makeIndirectObject(QPDFObjectHandle::newStream(pdf.get(), c.content));
    on.getDict().replaceKey(
        "/Resources", QPDFObjectHandle::parse(pdf.get(), "<< /Font << /F1 " + font + " >> >>"));
    std::string body =
        "<< /Type /Annot /Subtype /Widget /T (C) /FT /Btn /V /Yes /Rect [10 100 20 110]";
    if (!c.caption.empty()) body += " /MK << /CA (" + c.caption + ") >>";
    // The ticked state alone has a drawing. /V names it, which is what makes the box count as
    // ticked.
    body += " /AP << /N << /Yes " + on.unparse() + " >> >> >>";
    page.getKey("/Annots").appendItem(
        pdf->makeIndirectObject(QPDFObjectHandle::parse(pdf.get(), body)));
    std::vector<Field> real = fields_of(read_acro_fields(*pdf));
    // Must stop the test when no field was read, because the next line takes the first element.
    ASSERT_EQ(real.size(), 1u) << c.what;
    EXPECT_EQ(tick_shape(real[0].tick_symbol), c.shape) << c.what;
  }
}

TEST(FieldDetection, unreadable_bytes_give_no_real_fields) {
  // A bare header without any objects yields an empty list and no exception reaches the caller.
  EXPECT_TRUE(read_acro_fields(base::share(base::Bytes{'%', 'P', 'D', 'F'})).empty());
}

TEST(FieldDetection, corpus_forms_list_the_editable_widgets_by_full_name) {
  struct Case {
    const char* file;
    std::vector<std::string> fields;
  };
  // The first form goes from a0-2 to a0-5, so annotations that are passed over still count in the
  // numbering and an id keeps pointing at the same widget.
  const std::vector<Case> cases = {
      {"libreoffice-form_libreoffice-form.pdf",
       {"a0-0 name=Last Name", "a0-1 name=First Name value=Alice", "a0-2 name=Birthday",
        "a0-5 name=Nationality", "a0-6 name=gdpr tick=3", "a0-7 name=other tick=3",
        "a0-8 name=First Name_2 value=Bob multi"}},
      {"pdflatex-forms_pdflatex-forms.pdf", {"a0-0 name=Name", "a0-1 name=Check tick=4"}},
  };
  for (const Case& c : cases) {
    std::ifstream in(testing::corpus_file(c.file), std::ios::binary);
    base::Bytes bytes(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened also ends up as empty bytes, so this catches a missing corpus
    // file too.
    ASSERT_FALSE(bytes.empty()) << c.file;
    const base::SharedBytes shared = base::share(std::move(bytes));
    const std::vector<PageField> first = read_acro_fields(shared);
    std::vector<std::string> names;
    // Leaves out position and size, which `describe` would include, since this test is about
    // names, values and marks.
    for (const auto& [page, f] : first) {
      EXPECT_EQ(page, 0u);
      std::string line = f.id + " name=" + f.acro_name.value_or("?");
      if (!f.value.empty()) line += " value=" + f.value;
      if (f.multiline) line += " multi";
      if (f.tick_symbol) line += std::string(" tick=") + f.tick_symbol;
      names.push_back(line);
    }
    EXPECT_EQ(names, c.fields) << c.file;
    // Reading the same shared bytes again must give equal fields, including the members that the
    // lines above do not show.
    EXPECT_EQ(read_acro_fields(shared), first) << c.file;
  }
}

// The member order matters, since the cases fill this with nested braces: spans first, then
// rectangles as left, bottom, right, top, with y growing upwards.
struct Layer {
  std::vector<text::TextSpan> spans;
  std::vector<Bounds> rects;
};

// A drawn box takes 0.55 of its height as text size, held between 7 and 11: 12 high gives 7, 15
// gives 8.25 and 20 gives 11. A comb of cells takes 0.62, so 12 high gives 7.44. The baseline lies
// 0.36 of the size below the middle, as for real fields.
TEST(FieldDetection, blanks_printed_on_flat_pages) {
  Field real;
  real.id = "a0-0";
  real.kind = FieldKind::AcroText;
  real.acro_name = "Name";
  real.x = 100;
  real.y = 500;
  real.width = 100;
  real.height = 20;
  // The value `read_acro_fields` gives a field 20 high at y 500: 510 - 0.36 * 12.
  real.baseline = 505.68f;
  real.font_size = 12;

  struct Case {
    const char* what;
    Layer layer;
    // The order is part of the expectation: higher baselines come first, and fields on one
    // baseline run from left to right.
    std::vector<std::string> fields;
    std::vector<Field> real = {};
  };
  // A run needs both enough characters and a width of 12: three underscores of 3.9 reach only
  // 11.7. A rule's blank starts 2 above the line, so a top edge at 301 gives 303. A box drawn
  // along a line cancels the rule only if it covers enough of it, and 27 of 40 is 67.5 %, under
  // the limit. The comb's boxes are listed out of order, which shows that the search does not rely
  // on paint order: sorted, the gaps are 109 - 110 = -1 and 133 - 119 = 14.
  const std::vector<Case> cases = {
      {"three underscores are a blank, two are not",
       {joined({repeated("_", 3, 100, 500, 6), repeated("_", 2, 100, 400, 6)}), {}},
       {"t0-0-0-Underscore x100 y500 w18 h10 base500 fs10"}},
      {"four full stops are a blank above their baseline, three are not",
       {joined({repeated(".", 4, 100, 500, 5), repeated(".", 3, 100, 400, 6)}), {}},
       {"t0-0-0-DotLeader x100 y501.8 w20 h10 base501.8 fs10"}},
      {"a run under 12 wide is no blank", {repeated("_", 3, 100, 500, 3.9f), {}}, {}},
      {"underscores after a word in the same run",
       {joined({{span("A", 100, 500)}, repeated("_", 4, 106, 500, 6)}), {}},
       {"t0-0-1-Underscore x106 y500 w24 h10 base500 fs10"}},
      {"a free line is a rule",
       {{}, {{100, 300, 140, 301}}},
       {"r0-0 x100 y303 w40 h11 base303 fs11"}},
      {"a line under a word is no rule", {{span("A", 110, 312)}, {{100, 300, 140, 301}}}, {}},
      {"a line 13 below a word is a rule",
       {{span("A", 110, 314)}, {{100, 300, 140, 301}}},
       {"r0-0 x100 y303 w40 h11 base303 fs11"}},
      {"the edge of a drawn box is no rule",
       {{}, {{100, 290, 140, 301}, {100, 300, 140, 301}}},
       {"b0-0 x100 y290 w40 h11 base292.98 fs7"}},
      {"a box covering under 70 % of the line leaves the rule",
       {{}, {{100, 290, 127, 301}, {100, 300, 140, 301}}},
       {"r0-1 x100 y303 w40 h11 base303 fs11", "b0-0 x100 y290 w27 h8.01999 base292.98 fs7"}},
      {"a drawn box with a word inside is no blank",
       {{span("x", 110, 105, 6, 8)}, {{100, 100, 150, 120}}},
       {}},
      {"a box painted twice is one blank",
       {{}, {{100, 100, 150, 120}, {100.3f, 100, 150, 120.4f}}},
       {"b0-0 x100 y100 w50 h20 base106.04 fs11"}},
      {"a box 40 high takes several lines",
       {{}, {{100, 100, 200, 140}}},
       {"b0-0 x100 y100 w100 h40 base127.35 fs11 multi"}},
      {"three boxes with gaps of -1 and 14 are a comb",
       {{}, {{100, 200, 110, 212}, {133, 200, 143, 212}, {109, 200, 119, 212}}},
       {"c0-0 x100 y200 w43 h12 base203.322 fs7.44 cells3"}},
      {"a gap of 15 breaks the comb, and narrow boxes are dropped",
       {{}, {{100, 200, 110, 212}, {109, 200, 119, 212}, {134, 200, 144, 212}}},
       {}},
      {"two boxes side by side are two blanks, the left one ending 2 before the right",
       {{}, {{100, 200, 120, 212}, {121, 200, 141, 212}}},
       {"b0-0 x100 y200 w19 h12 base203.48 fs7", "b0-1 x121 y200 w20 h12 base203.48 fs7"}},
      {"boxes of heights differing by 3 do not chain; the higher baseline reads first",
       {{}, {{100, 200, 120, 212}, {121, 200, 141, 212}, {142, 200, 162, 215}}},
       {"b0-2 x142 y200 w20 h15 base204.53 fs8.25", "b0-0 x100 y200 w19 h12 base203.48 fs7",
        "b0-1 x121 y200 w19 h12 base203.48 fs7"}},
      {"boxes whose bottoms differ by 3 do not chain",
       {{}, {{100, 200, 120, 212}, {121, 200, 141, 212}, {142, 203, 162, 215}}},
       {"b0-2 x142 y203 w20 h12 base206.48 fs7", "b0-0 x100 y200 w19 h12 base203.48 fs7",
        "b0-1 x121 y200 w20 h12 base203.48 fs7"}},
      {"a box beats a rule it overlaps",
       {{}, {{100, 300, 150, 301}, {100, 304, 150, 320}}},
       {"b0-0 x100 y304 w50 h16 base308.832 fs8.8"}},
      {"a blank reaching past the baseline above is shortened",
       {repeated("_", 4, 100, 124, 6), {{100, 100, 200, 120}}},
       {"t0-0-0-Underscore x100 y124 w24 h10 base124 fs10",
        "b0-0 x100 y100 w100 h15.96 base106.04 fs11"}},
      {"underscores over a real field give way to it",
       {repeated("_", 4, 100, 502, 6), {}},
       {"a0-0 x100 y500 w100 h20 base505.68 fs12 name=Name"},
       {real}},
      {"no text layer leaves the real fields",
       {{}, {}},
       {"a0-0 x100 y500 w100 h20 base505.68 fs12 name=Name"},
       {real}},
  };
  // Neighbouring blanks are cut to stay 2 apart. The box with baseline 106.04 under underscores at
  // 124 keeps a height of 124 - 2 - 106.04 = 15.96, and the box from 100 to 120 beside one
  // starting at 121 ends at 119, so it is 19 wide.
  for (const Case& c : cases) {
    text::PageTextLayer layer{c.layer.spans, c.layer.rects};
    EXPECT_EQ(describe(find_page_fields(c.real, layer, 0)), c.fields) << c.what;
  }
}

TEST(FieldDetection, ids_name_the_source_page) {
  // Holds one blank of each source, characters and a line, so the page number 7 is checked in both
  // kinds of id.
  text::PageTextLayer layer{repeated("_", 3, 100, 500, 6), {{100, 300, 140, 301}}};
  std::vector<std::string> ids;
  for (const Field& f : find_page_fields({}, layer, 7)) ids.push_back(f.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"t7-0-0-Underscore", "r7-0"}));
}

TEST(FieldDetection, the_reach_of_a_line_blank_starts_below_its_baseline) {
  // `y` and `height` stay at their defaults at first, because the reach of an underscore blank is
  // taken from its baseline: from 2 below it to 10 above it, here 498 to 510.
  Field blank;
  blank.kind = FieldKind::Underscore;
  blank.x = 10;
  blank.width = 50;
  blank.baseline = 500;
  blank.font_size = 8;
  EXPECT_EQ(field_reach(blank), (Bounds{10, 498, 60, 510}));
  // From here the reach is the box itself, 490 to 490 + 30, and the baseline no longer counts.
  blank.kind = FieldKind::Box;
  blank.y = 490;
  blank.height = 30;
  EXPECT_EQ(field_reach(blank), (Bounds{10, 490, 60, 520}));
  // A thin real widget is easier to hit than it is high; a blank is not.
  for (FieldKind kind : {FieldKind::AcroText, FieldKind::AcroCheckbox, FieldKind::Box}) {
    blank.kind = kind;
    blank.height = 4;
    // A real widget 4 high from y 490 has its middle at 492 and is widened to 10 around it, giving
    // 487 to 497. The drawn box keeps 490 to 494.
    EXPECT_EQ(field_reach(blank),
              kind == FieldKind::Box ? (Bounds{10, 490, 60, 494}) : (Bounds{10, 487, 60, 497}))
        << static_cast<int>(kind);
  }
}

// Random pages crowded with lines, boxes, rows of boxes, repaints and words: the indexed
// searches must find exactly what comparing every pair finds.
TEST(FieldDetection, indexed_searches_match_all_pairs_on_random_layers) {
  // The fixed seed makes each run repeat the same pages, so the round number in a failure is
  // enough to find the page again.
  std::mt19937 random(27);
  auto uniform = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  // Rounds to halves, so that many edges coincide and distances often fall exactly on a limit,
  // where two searches are most likely to disagree.
  auto coarse = [&](float lo, float hi) { return std::round(uniform(lo, hi) * 2) / 2; };
  for (int round = 0; round < 60; ++round) {
    text::PageTextLayer layer;
    const int spans = static_cast<int>(uniform(0, 300));
    const char* texts[] = {"_", ".", "A", " ", "x"};
    for (int i = 0; i < spans; ++i) {
      float x = coarse(0, 300), y = coarse(0, 300);
      const int run = static_cast<int>(uniform(1, 8));
      // The upper bound stays below 5, so the truncated index is 0 to 4 and never leaves the
      // array.
      const char* t = texts[static_cast<int>(uniform(0, 4.99f))];
      // The step of 6 equals the advance, so the spans of a run touch. The height is drawn anew
      // for each span, so sizes vary within a run.
      for (int k = 0; k < run; ++k) layer.spans.push_back(span(t, x + k * 6, y, 6, coarse(4, 14)));
    }
    const int rects = static_cast<int>(uniform(0, 400));
    for (int i = 0; i < rects; ++i) {
      const float x = coarse(0, 300), y = coarse(0, 300);
      switch (static_cast<int>(uniform(0, 4.99f))) {
        case 0:
          // Thin and wide, to act as a rule, with a height that may also be 0.
          layer.rects.push_back({x, y, x + coarse(38, 80), y + coarse(0, 3.5f)});
          break;
        case 1:
          layer.rects.push_back({x, y, x + coarse(8, 40), y + coarse(8, 40)});
          break;
        case 2: {
          // A row of cells, some gaps too wide, some heights off.
          float at = x;
          for (int k = 0, n = static_cast<int>(uniform(2, 7)); k < n; ++k) {
            const float w = coarse(9, 14);
            // The bottoms differ by up to 5 between cells, so some neighbours line up well enough
            // to chain and others do not.
            layer.rects.push_back({at, y + coarse(-2.5f, 2.5f), at + w, y + coarse(10, 14)});
            // The gaps run from an overlap of 1.5 to 15.5 and so fall on both sides of the limit
            // between 14 and 15 where a comb breaks.
            at += w + coarse(-1.5f, 15.5f);
          }
          break;
        }
        case 3:
          // Without earlier rectangles there is nothing to repaint, and the index range below
          // would be negative.
          if (!layer.rects.empty()) {
            // Works on a copy, since `push_back` may move the vector's elements while a reference
            // to one is in use.
            Bounds again =
                layer.rects[static_cast<std::size_t>(uniform(0, layer.rects.size() - 0.01f))];
            again.min_x += coarse(-0.5f, 0.5f);
            layer.rects.push_back(again);
          }
          break;
        default:
          // Large enough to enclose words, other boxes and lines, and high enough at times to take
          // several lines of text.
          layer.rects.push_back({x, y, x + coarse(40, 200), y + coarse(9, 120)});
          break;
      }
    }
    const std::vector<Field> indexed = find_page_fields({}, layer, 3, NeighbourSearch::Indexed);
    const std::vector<Field> all_pairs = find_page_fields({}, layer, 3, NeighbourSearch::AllPairs);
    // The descriptions are compared first because a difference in them is readable. The fields
    // themselves follow, since the text rounds numbers and leaves out members such as `kind`.
    ASSERT_EQ(describe(indexed), describe(all_pairs)) << "round " << round;
    ASSERT_EQ(indexed, all_pairs) << "round " << round;
  }
}

}  // namespace
}  // namespace pdfedit::forms
