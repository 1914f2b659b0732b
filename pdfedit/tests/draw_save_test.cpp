/*
 * Puts marks on a page through save_edited_pdf and judges the saved bytes by what independent
 * readers make of them: qpdf for structure, pikepdf for resources and annotations, pdftotext for
 * words and their places, Poppler for pixels. Most tests start from a generated one-page PDF; the
 * last takes an office form and also draws it with the program's own MuPDF renderer. The small
 * builders at the top make marks for page id 1, the id under which the save helper lists the
 * source's first page, and the two ids must stay equal for the marks to land there. Positions are
 * in PDF points from the bottom left, while rendered pixels run from the top, so pixel checks flip
 * y.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdfedit {
namespace {

// An uncompressed 24-bit picture of one colour.
ImageData solid_bmp(std::uint32_t size, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbaImage image{int(size), int(size), {}};
  // Four bytes per pixel, with full alpha so that the picture hides what lies under it.
  for (std::uint32_t i = 0; i < size * size; ++i)
    image.pixels.insert(image.pixels.end(), {r, g, b, 255});
  return {base::share(testing::make_bmp(image)), false, size, size};
}

Mark mark(std::uint64_t id, float x, float y, MarkKind kind) {
  return Mark{id, 1, x, y, std::move(kind)};
}

base::Bytes save(const base::Bytes& source, const std::vector<Mark>& marks) {
  auto shared = base::share(source);
  // Only the source's first page is listed, and it gets the id 1 that mark() writes into every
  // mark.
  auto saved = save_edited_pdf(shared, {PageEntry{FilePage{0}, 1, 0}}, marks, {});
  // A failed save is reported but doesn't stop the test; the caller goes on with empty bytes, so a
  // test that would misread those must check for them.
  EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error());
  return saved.ok() ? std::move(saved).value() : base::Bytes{};
}

TextRun text_run(std::string text, bool bold = false, bool underline = false) {
  TextRun r;
  r.text = std::move(text);
  r.bold = bold;
  r.underline = underline;
  return r;
}

// Each mark has an id of its own and most have a place of their own on the page, so the checkers
// see all of them in one content. A new kind of mark belongs in this list, or the test below won't
// cover it.
std::vector<Mark> every_kind() {
  TextEdit edit;
  edit.text = "Replaced words";
  edit.width = 100;
  edit.height = 12;
  edit.font_size = 12;
  edit.color = {0, 0, 0.6f};
  FormField form;
  form.field.kind = FieldKind::Underscore;
  form.field.x = 300;
  form.field.y = 700;
  form.field.width = 150;
  form.field.height = 14;
  form.field.baseline = 702;
  // Parentheses and the backslash are the characters that delimit or escape a PDF literal string,
  // so unescaped they would end the string early or vanish from it.
  form.value = "Typed (value) \\ here";
  form.font_size = 11;
  form.underline = true;
  TextBox box;
  box.runs = {text_run("Text box ", true), text_run("underlined\nsecond line", false, true)};
  box.font_size = 14;
  box.color = {0.8f, 0, 0};
  Stamp stamp;
  stamp.width = 160;
  stamp.height = 70;
  // The last line is dots alone, and long enough to count as the signature line; without it the
  // signature set below would not be drawn.
  stamp.lines = {"APPROVED", "by the (firm)", "....."};
  stamp.font_size = 14;
  stamp.color = {0, 0.5f, 0};
  stamp.border = true;
  stamp.bold_first = true;
  stamp.signature = StampSignature{{{{0, 0.1f}, {0.5f, 0.9f}, {1, 0.2f}}}, 2};
  return {
      mark(1, 72, 740, edit),
      mark(2, 0, 0, form),
      mark(3, 72, 650, box),
      mark(4, 72, 590, Highlight{120, 16, {1, 1, 0}, 0.4f}),
      mark(5, 72, 560, Strikethrough{120, 12, {1, 0, 0}, false}),
      mark(6, 220, 560, Strikethrough{120, 12, {0, 0, 1}, true}),
      mark(7, 72, 480, Ink{{{{0, 0}, {20, 30}, {40, 0}}, {{60, 10}}}, {0.5f, 0, 0.5f}, 2}),
      mark(8, 72, 420, Checkbox{20, 20, true, CheckStyle::BallotX}),
      mark(9, 112, 420, Checkbox{20, 20, true, CheckStyle::BallotCheck}),
      mark(10, 152, 420, Checkbox{20, 20, false, CheckStyle::SquaredTimes}),
      mark(11, 192, 420, Checkbox{20, 20, true, CheckStyle::OverlayX}),
      mark(12, 72, 300, Shape{ShapeKind::Rect, 80, 60, {0, 0, 1}, 2}),
      mark(13, 180, 300, Shape{ShapeKind::Ellipse, 80, 60, {0, 0.6f, 0}, 2}),
      mark(14, 290, 300, Shape{ShapeKind::Line, 80, 60, {0, 0, 0}, 2}),
      mark(15, 400, 300, Shape{ShapeKind::Arrow, 80, 60, {1, 0, 0}, 2}),
      mark(16, 72, 200, Shape{ShapeKind::Cloud, 120, 60, {0, 0, 1}, 1.5f}),
      mark(17, 300, 160, stamp),
      mark(18, 220, 50, Image{60, 60, solid_bmp(8, 255, 0, 0)}),
      mark(19, 320, 50, Highlight{60, 60, {0, 1, 0}, 1}),
      mark(20, 72, 50, Comment{"a note"}),
  };
}

TEST(DrawSave, APageWithEveryKindOfMarkPassesTheCheckers) {
  const auto saved = save(testing::build_pdf({testing::TestPage{}}), every_kind());
  const auto check = testing::qpdf_check(saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;

  // Only the highlight at 0.4 may leave a graphics state; the one at full strength (mark 19) must
  // add none. Both ca, for fills, and CA, for strokes, carry the opacity.
  const auto states =
      testing::read_with(saved, {"/usr/bin/python3", "-c",
                                 "import pikepdf,sys\n"
                                 "d=pikepdf.open(sys.argv[1])\n"
                                 "p=d.pages[0]\n"
                                 "g=p.Resources.ExtGState\n"
                                 "print(sorted((str(k), float(v.ca), float(v.CA)) for k, v in "
                                 "g.items()))",
                                 "{}"});
  EXPECT_EQ(states, "[('/KqGS40', 0.4, 0.4)]\n");

  // Outside text stays inside its string: nothing of it reaches the content as operators.
  const auto text = testing::pdftotext(saved);
  // The value must come back character for character, with its parentheses and single backslash,
  // which shows that the escaping was undone by a reader other than the program.
  EXPECT_NE(text.find("Typed (value) \\ here"), std::string::npos) << text;
  EXPECT_NE(text.find("by the (firm)"), std::string::npos) << text;
  EXPECT_NE(text.find("Replaced words"), std::string::npos);
}

TEST(DrawSave, ANonFlatTextBoxIsStoredWithItsDescription) {
  TextBox box;
  // The clef takes four bytes in UTF-8 and lies beyond the 16-bit range, so a stored UTF-16 string
  // needs a surrogate pair for it. A conversion that handles one unit at a time would break the
  // comparison below.
  box.runs = {text_run("Clef \xF0\x9D\x84\x9E and ", true), text_run("more\nlines")};
  box.font_size = 12.5f;
  box.family = Times{};
  box.color = {0.1f, 0.2f, 0.3f};
  box.align = TextAlign::Right;
  box.rotation = 15;
  const auto saved = save(testing::build_pdf({testing::TestPage{}}), {mark(42, 100, 500, box)});
  auto pdf = testing::parse_test_pdf(saved);
  ASSERT_TRUE(pdf);
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  auto contents = page.getKey("/Contents");
  ASSERT_TRUE(contents.isArray());
  // The box is written as the last stream of the page's contents, and its description sits in that
  // stream's dictionary, so the two travel together.
  auto last = contents.getArrayItem(contents.getArrayNItems() - 1);
  const auto stored = encoding::decode_text_string(last.getDict().getKey("/CorvelTextBox"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, textbox::write_text_box_description(42, 100, 500, box));
  // The float 0.1 is written with all the digits of its value as a double. Rounded digits could
  // read back as another float, and the box would no longer equal the one saved.
  EXPECT_EQ(stored->rfind(R"({"align":"right","color":[0.10000000149011612,)", 0), 0u);
  const auto record = textbox::read_text_box_description(last);
  ASSERT_TRUE(record);
  // The whole box must survive the trip, so a field added to TextBox has to be written and read as
  // well once a test sets it.
  EXPECT_EQ(textbox::text_box_from_record(*record), box);
  EXPECT_EQ(record->x, 100);
  EXPECT_EQ(record->y, 500);
  // The stream may be compressed; this level undoes general filters such as Flate so that the
  // operators can be read as text.
  const auto data = last.getStreamData(qpdf_dl_generalized);
  const std::string drawn(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  // The cosine and sine of 15 degrees, 0.966 and 0.259, appear with two decimals.
  EXPECT_EQ(drawn.rfind("q\nq 0.97 0.26 -0.26 0.97 ", 0), 0u) << drawn;
  // Two Q operators close the rotation and the outer frame. With one missing, the rotation would
  // carry on into whatever is drawn next.
  EXPECT_EQ(drawn.substr(drawn.size() - 4), "Q\nQ\n");
}

struct Word {
  std::string text;
  double x_min = 0, x_max = 0;
};

// Reads pdftotext's -bbox output by plain searching. Words keep the order of the output, and a
// failed run simply gives an empty list.
std::vector<Word> words_of(const base::Bytes& pdf) {
  const auto html = testing::read_with(pdf, {"pdftotext", "-q", "-bbox", "{}", "-"});
  std::vector<Word> words;
  std::size_t at = 0;
  while ((at = html.find("<word xMin=\"", at)) != std::string::npos) {
    Word word;
    // 12 is the length of the searched text up to and including the opening quote, and stod stops
    // by itself at the closing one. The same holds for the 6 after xMax.
    word.x_min = std::stod(html.substr(at + 12));
    const auto max = html.find("xMax=\"", at);
    word.x_max = std::stod(html.substr(max + 6));
    const auto open = html.find('>', at) + 1;
    word.text = html.substr(open, html.find('<', open) - open);
    words.push_back(word);
    // Moving to the word's text, past its opening tag, makes the next search find the next word.
    at = open;
  }
  return words;
}

// Gives the first word with exactly this text, case included, or null. The pointer leads into the
// caller's vector, so that vector must outlive it and stay unchanged.
const Word* find_word(const std::vector<Word>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

TEST(DrawSave, CentredAndJustifiedLinesLandWhereTheLayoutPutsThem) {
  TextBox centred;
  centred.runs = {text_run("Wide first row here\nshort")};
  centred.font_size = 12;
  centred.align = TextAlign::Centre;
  centred.flat = true;
  // Copied before its runs and alignment are replaced, so it keeps the font size and the flat
  // setting of the centred box.
  TextBox justified = centred;
  justified.runs = {text_run("aa bb cc\nlonger words wide line\nend")};
  justified.align = TextAlign::Justify;
  const auto saved = save(testing::build_pdf({testing::TestPage{}}),
                          {mark(1, 100, 600, centred), mark(2, 100, 400, justified)});
  const auto words = words_of(saved);
  const auto* word = find_word(words, "short");
  ASSERT_TRUE(word);
  // Widths are measured in the reader's output, so the expected places don't rest on the program's
  // own font metrics.
  const double shortw = word->x_max - word->x_min;
  const auto* first = find_word(words, "Wide");
  const auto* last = find_word(words, "here");
  ASSERT_TRUE(first && last);
  const double line_width = last->x_max - first->x_min;
  EXPECT_NEAR(word->x_min, 100 + (line_width - shortw) / 2, 1);
  // The first justified line is stretched to the widest; the last is not.
  const auto* cc = find_word(words, "cc");
  const auto* aa = find_word(words, "aa");
  const auto* longer = find_word(words, "longer");
  const auto* wide_line = find_word(words, "line");
  const auto* end = find_word(words, "end");
  ASSERT_TRUE(cc && aa && longer && wide_line && end);
  EXPECT_NEAR(aa->x_min, 100, 1);
  // "cc" ends the stretched first line and "line" ends the widest one, so their right edges must
  // meet.
  EXPECT_NEAR(cc->x_max, wide_line->x_max, 1);
  EXPECT_NEAR(end->x_min, 100, 1);
}

// A page that can't be drawn gives no pixels. Two such results would compare equal, so callers
// check the size first.
std::vector<std::uint8_t> render(const base::Bytes& pdf) {
  const auto drawn = testing::draw_page(pdf, 1, testing::Renderer::Poppler);
  return drawn ? drawn->rgb : std::vector<std::uint8_t>{};
}

// Rows from the top of a Letter page at 72 dpi.
std::vector<std::uint8_t> region(const std::vector<std::uint8_t>& pixels, int x0, int y0, int x1,
                                 int y1) {
  std::vector<std::uint8_t> out;
  // y0 and y1 count from the bottom of the page and rows from the top, hence the swap: y from 90
  // to 330 reads rows 462 to 701. A region reaching off the page throws through at().
  for (int y = 792 - y1; y < 792 - y0; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c)
        out.push_back(pixels.at((static_cast<std::size_t>(y) * 612 + x) * 3 + c));
  return out;
}

TEST(DrawSave, ASecondSaveKeepsTheFirstSavesPicturesAndText) {
  TextEdit edit;
  edit.text = "First words";
  edit.width = 80;
  edit.height = 12;
  edit.font_size = 12;
  const auto first =
      save(testing::build_pdf({testing::TestPage{}}),
           {mark(1, 100, 100, Image{50, 50, solid_bmp(4, 255, 0, 0)}), mark(2, 100, 300, edit),
            mark(3, 100, 200, Highlight{50, 20, {0, 0, 1}, 0.5f})});
  const auto before = render(first);
  edit.text = "Second";
  edit.bold = true;
  // The same kinds of mark go on again, further right, with the same opacity but other colours. If
  // the second save gave a new picture the name of an old one, the old place would show the new
  // picture.
  const auto second =
      save(first, {mark(4, 300, 100, Image{50, 50, solid_bmp(4, 0, 0, 255)}),
                   mark(5, 300, 300, edit), mark(6, 300, 200, Highlight{50, 20, {1, 0, 0}, 0.5f})});
  const auto after = render(second);
  // Three bytes for each pixel of a Letter page at 72 dpi; this also rules out an empty drawing
  // before the regions are compared.
  ASSERT_EQ(before.size(), 612u * 792 * 3);
  ASSERT_EQ(after.size(), before.size());
  // The left part holds all three marks of the first save and none of the second, so it must match
  // to the byte. The next check makes sure that the second save drew something at all.
  EXPECT_EQ(region(after, 90, 90, 250, 330), region(before, 90, 90, 250, 330));
  EXPECT_NE(region(after, 300, 100, 350, 150), region(before, 300, 100, 350, 150));
  const auto check = testing::qpdf_check(second);
  EXPECT_EQ(check.exit_code, 0) << check.output;
}

// On screen a stamp, a signature or a picture lies over the form field or note it was placed on;
// other readers draw annotations over the page's content, so the saved mark must be one of them,
// after the field. The office form's Nationality field (x 59.4 to 224.4, y 585.9 to 603.5) is
// filled, and each mark reaches into it; a stamp placed away from every annotation stays in the
// page's content.
TEST(DrawSave, marks_placed_over_fields_and_notes_stay_on_top_in_other_readers) {
  std::ifstream in(testing::corpus_file("libreoffice-form_libreoffice-form.pdf"), std::ios::binary);
  const base::Bytes source(std::istreambuf_iterator<char>(in), {});
  // A file that couldn't be opened reads as empty, so this stops the test before the save.
  ASSERT_FALSE(source.empty());
  Stamp draft;
  draft.width = 100;
  draft.height = 30;
  draft.lines = {"DRAFT"};
  draft.font_size = 16;
  draft.color = {0.8f, 0.1f, 0.1f};
  draft.border = true;
  // Blue instead of red, so that its spot can't be mistaken for the other stamp.
  Stamp apart = draft;
  apart.color = {0.1f, 0.1f, 0.8f};
  const std::vector<Mark> marks = {
      mark(1, 0, 0, testing::typed_value("Nationality", "Swiss and Dutch, long value here")),
      mark(2, 70, 580, draft),
      mark(3, 150, 588, Image{20, 12, solid_bmp(8, 0, 160, 0)}),
      // A drawn signature is ink; it crosses the field, then the stamp above.
      mark(4, 100, 596, Ink{{{{0, 0}, {60, 0}}}, {0.5f, 0, 0.5f}, 3}),
      mark(5, 72, 300, Comment{"a note"}),
      mark(6, 80, 305, Image{10, 10, solid_bmp(8, 0, 160, 0)}),
      mark(7, 300, 200, apart),
  };
  const base::Bytes saved = save(source, marks);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(testing::qpdf_check(saved).exit_code, 0);
  // A point on the page, in PDF points, with the colour expected there in 8-bit channels: 0.8 of
  // full strength is 204, 0.1 is 25 and 0.5 is 128.
  struct Spot {
    const char* what;
    double x, y;
    std::array<int, 3> colour;
  };
  // Each spot lies on the mark that should be uppermost there. The stamps are sampled on their
  // left borders, the pictures at their centres. The one in the field, at y 594, sits just under
  // the signature, whose 3 point stroke reaches down from 596 to 594.5.
  const std::vector<Spot> spots = {
      {"the stamp's left edge over the field", 70, 594, {204, 25, 25}},
      {"the picture in the field", 160, 594, {0, 160, 0}},
      {"the signature's stroke in the field", 130, 596, {128, 0, 128}},
      {"the picture on the note", 85, 310, {0, 160, 0}},
      {"the stamp away from every annotation", 300, 215, {25, 25, 204}},
  };
  // Poppler paints annotations in their /Annots order, as most readers do; MuPDF by itself
  // paints form fields over every other annotation, so the program draws pages in that order
  // itself and is checked here too.
  auto poppler = testing::draw_page(saved, 1, testing::Renderer::Poppler, 144);
  ASSERT_TRUE(poppler);
  auto context = mupdf::Context::create();
  ASSERT_TRUE(context.ok());
  // A copy is opened because saved is read again at the end.
  auto document = mupdf::Document::open(*context, base::share(base::Bytes(saved)));
  ASSERT_TRUE(document.ok());
  // Scale 2 is 144 dpi, the same resolution as the Poppler drawing.
  auto ours = document->render_page(0, {.scale = 2});
  ASSERT_TRUE(ours.ok());
  auto our_colour = [&](double x, double y) {
    // Page points become pixels at that scale, with y flipped on the 841.89 point page height: y
    // 594 is row 495.
    const int px = static_cast<int>(x * 2), py = static_cast<int>((841.89 - y) * 2);
    const std::uint8_t* p =
        &ours->image.pixels[(static_cast<std::size_t>(py) * ours->image.width + px) * 4];
    // Alpha is dropped, as the expected colours have three channels.
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  for (const Spot& spot : spots) {
    // Both readers must agree on every spot. The wide tolerance of 60 leaves room for edges
    // blended with what lies beside them.
    for (const auto& [reader, seen] : {std::pair{"poppler", poppler->at(spot.x, spot.y)},
                                       std::pair{"ours", our_colour(spot.x, spot.y)}})
      EXPECT_TRUE(testing::near_colour(seen, spot.colour, 60))
          << spot.what << " (" << reader << ") " << seen[0] << " " << seen[1] << " " << seen[2];
  }
  // The marks over the field and the note follow them in /Annots; the one apart is page content.
  const auto annots =
      testing::read_with(saved, {"/usr/bin/python3", "-c",
                                 "import pikepdf,sys\n"
                                 "d=pikepdf.open(sys.argv[1])\n"
                                 "p=d.pages[0]\n"
                                 "print(' '.join(str(a.Subtype)[1:] for a in p.Annots))",
                                 "{}"});
  // The form's nine fields come first, then the stamp, picture and signature over the field, then
  // the note and the picture on it. Picture and ink are saved as Stamp annotations too, and the
  // stamp placed apart is absent.
  EXPECT_EQ(annots,
            "Widget Widget Widget Widget Widget Widget Widget Widget Widget Stamp Stamp Stamp Text "
            "Stamp\n");
}

}  // namespace
}  // namespace pdfedit
