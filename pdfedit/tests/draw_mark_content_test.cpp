/*
 * Turns marks built in memory into PDF drawing operators through write_mark_content and compares
 * the resulting text, so no PDF is saved or rendered here. Each mark brackets its page drawing in
 * a q/Q pair, and what the page needs besides operators (pictures, opacities, text boxes with
 * streams of their own) is gathered in the same PageContent. The expected strings are exact, down
 * to number formatting and line breaks, so a change in how the writer spells an operator shows up
 * here even if the page would look the same.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pdfedit/content/primitives.hpp"
#include "pdfedit/draw/mark_content.hpp"
#include "pdfedit/textbox/layout.hpp"

namespace pdfedit::draw {
namespace {

Mark at(float x, float y, MarkKind kind) { return Mark{9, 1, x, y, std::move(kind)}; }

// The picture counter starts at zero on each call, so a test about numbering across pages has to
// call write_mark_content itself with one shared counter.
content::PageContent drawn(const std::vector<Mark>& marks) {
  content::PageContent content;
  std::uint64_t counter = 0;
  for (const auto& mark : marks) write_mark_content(content, mark, counter);
  return content;
}

TEST(MarkContent, MarksWithoutDrawingKeepOnlyTheirFrame) {
  EXPECT_EQ(drawn({at(1, 2, Comment{}), at(1, 2, Redact{}), at(1, 2, Link{})}).over,
            "q\nQ\nq\nQ\nq\nQ\n");
  // An unticked box of this style leaves the page as it was, unlike the unticked ballot box tested
  // below, which paints over the printed one.
  EXPECT_EQ(drawn({at(1, 2, Checkbox{10, 10, false, CheckStyle::OverlayX})}).over, "q\nQ\n");
}

TEST(MarkContent, HighlightOpacitySelectsAGraphicsStateBelowFullStrength) {
  struct Case {
    float opacity;
    const char* state;
  };
  // The state is named after the opacity in hundredths: 0.4 gives KqGS40, and -0.5 is held at 0.
  // Opacity 1 needs no state, and neither does 0.996, which is 100 in whole hundredths.
  for (const auto& c : {Case{0.4f, "/KqGS40 gs\n"}, Case{-0.5f, "/KqGS0 gs\n"}, Case{1, nullptr},
                        Case{0.996f, nullptr}}) {
    const auto content = drawn({at(10, 20, Highlight{30, 5, {1, 1, 0}, c.opacity})});
    if (c.state) {
      EXPECT_NE(content.over.find(c.state), std::string::npos) << c.opacity;
      EXPECT_EQ(content.opacities.size(), 1u);
    } else {
      EXPECT_EQ(content.over.find(" gs"), std::string::npos) << c.opacity;
      EXPECT_TRUE(content.opacities.empty());
    }
  }
}

TEST(MarkContent, PicturesAreNumberedAcrossTheWholeSave) {
  // One counter serves both pages: the first takes 1 and 2, so the picture on the second must be
  // KqIm3 and not start again at 1.
  std::uint64_t counter = 0;
  content::PageContent first, second;
  const auto image = at(5, 6, Image{40, 20, ImageData{}});
  write_mark_content(first, image, counter);
  write_mark_content(first, image, counter);
  write_mark_content(second, image, counter);
  ASSERT_EQ(first.pictures.size(), 2u);
  EXPECT_EQ(first.pictures[1].name, "KqIm2");
  EXPECT_EQ(second.pictures.at(0).name, "KqIm3");
  // A PDF picture fills a unit square, so the matrix both sizes it to 40 by 20 and moves its lower
  // left corner to 5, 6.
  EXPECT_EQ(second.over, "q\n40 0 0 20 5 6 cm /KqIm3 Do\nQ\n");
}

TEST(MarkContent, InkPointsAreJoinedByStraightSegmentsAndASinglePointIsADot) {
  // Points are relative to the mark, so 1, 2 lands on 11, 12. The lone point becomes a line to
  // itself, which paints a dot only because the caps are round (1 J); the empty stroke in the
  // middle writes nothing.
  const auto content = drawn({at(10, 10, Ink{{{{1, 2}}, {}, {{0, 0}, {5, 5}}}, {0, 0, 0}, 2})});
  EXPECT_EQ(content.over, "q\n0 0 0 RG\n2 w 1 J 1 j\n11 12 m 11 12 l S\n10 10 m 15 15 l S\nQ\n");
}

TEST(MarkContent, ArrowOfZeroLengthStillDrawsItsHead) {
  const auto content = drawn({at(10, 10, Shape{ShapeKind::Arrow, 0, 0, {0, 0, 0}, 1})});
  std::size_t lines = 0;
  // Stepping at past the start of each match keeps the search from finding the same one again.
  // Three segments are expected: the shaft and the two sides of the head.
  for (std::size_t at = 0; (at = content.over.find(" l S\n", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 3u);
}

TEST(MarkContent, AnUncheckedBallotBoxStillCoversThePrintedBoxAndNothingBeside) {
  const auto content = drawn({at(10, 10, Checkbox{10, 10, false, CheckStyle::BallotX})});
  // The 0.8 wide outline is inset by half its width: its path starts at 10.4 and is 9.2 long, so
  // the ink ends exactly at 10 and 20, the edges of the white cover.
  EXPECT_EQ(content.over,
            "q\n1 1 1 rg\n10 10 10 10 re f\n0 0 0 RG\n0.8 w 10.4 10.4 9.2 9.2 re S\nQ\n");
}

TEST(MarkContent, TextEditLinesStepDownByTheLineHeight) {
  TextEdit edit;
  edit.text = "one\ntwo\nthree";
  edit.width = 50;
  edit.height = 10;
  edit.font_size = 10;
  const auto over = drawn({at(100, 200, edit)}).over;
  // Baselines fall by 11.5, which is 1.15 times the font size: 200, 188.5, 177. The white cover
  // follows the edit's own height of 10 with a small margin, and doesn't grow with the three
  // lines.
  EXPECT_NE(over.find("1 0 0 1 100 200 Tm"), std::string::npos) << over;
  EXPECT_NE(over.find("1 0 0 1 100 188.5 Tm"), std::string::npos);
  EXPECT_NE(over.find("1 0 0 1 100 177 Tm"), std::string::npos);
  EXPECT_NE(over.find("1 1 1 rg\n99 197.5 52 13 re f\n"), std::string::npos);
}

TEST(MarkContent, ValuesOfOnlySpacesAndOtherTickValuesDrawNothing) {
  FormField form;
  form.field.kind = FieldKind::AcroCheckbox;
  form.field.width = form.field.height = 10;
  // A tick value must match exactly: a capital or a leading space makes it no tick.
  for (const char* value : {"   ", "On", " on"}) {
    form.value = value;
    EXPECT_EQ(drawn({at(0, 0, form)}).over, "q\nQ\n") << value;
  }
  form.value = "on";
  EXPECT_NE(drawn({at(0, 0, form)}).over, "q\nQ\n");
}

TEST(MarkContent, TypedValuesOfHugeOrEndlessSizeStillFinish) {
  FormField form;
  form.field.kind = FieldKind::AcroText;
  form.field.width = 100;
  form.value = "a value far too wide for its field at any of these sizes";
  for (float height : {20.0f, 40.0f}) {  // one line shrinks to fit; taller fields wrap
    form.field.height = height;
    for (float size : {1e9f, INFINITY, NAN}) {
      // Both sizes are set, so neither can stand in as a sensible value for the other.
      form.field.font_size = form.font_size = size;
      const std::string over = drawn({at(0, 0, form)}).over;
      // PDF has no spelling for infinite or undefined numbers, so one such word would spoil the
      // content.
      EXPECT_EQ(over.find("inf"), std::string::npos) << size << " in " << height;
      EXPECT_EQ(over.find("nan"), std::string::npos) << size << " in " << height;
    }
  }
}

TEST(MarkContent, StampWithoutADottedLineShowsNoSignature) {
  Stamp stamp;
  stamp.width = 100;
  stamp.height = 40;
  stamp.lines = {"SIGNED", "..."};
  stamp.font_size = 12;
  stamp.signature = StampSignature{{{{0, 0}, {1, 1}}}, 1};
  const auto over = drawn({at(0, 0, stamp)}).over;
  // A signature stroke has to begin with a moveto, so the absence of " m " shows none was drawn.
  // Three dots are too few to make a signature line; the four set below are enough.
  EXPECT_EQ(over.find(" m "), std::string::npos) << over;
  stamp.lines.back() = "....";
  EXPECT_NE(drawn({at(0, 0, stamp)}).over.find("0.06 0.09 0.16 RG"), std::string::npos);
}

TextBox box_of(std::vector<TextRun> runs, TextAlign align) {
  TextBox box;
  box.runs = std::move(runs);
  box.font_size = 10;
  box.align = align;
  // Flat boxes draw straight into the page content, which is where most of the tests below look.
  box.flat = true;
  return box;
}

TEST(TextBoxContent, NonFlatBoxesMoveTheirDrawingIntoTheirOwnStream) {
  auto box = box_of({TextRun{"Hi"}}, TextAlign::Left);
  box.flat = false;
  const auto content = drawn({at(10, 20, box)});
  EXPECT_EQ(content.over, "q\nQ\n");
  ASSERT_EQ(content.text_boxes.size(), 1u);
  EXPECT_NE(content.text_boxes[0].content.find("1 0 0 1 10 20 Tm"), std::string::npos);
  // rfind with position 0 can match only at the start, so it serves as a starts-with check.
  EXPECT_EQ(content.text_boxes[0].description.rfind("{\"align\":\"left\"", 0), 0u);

  box.flat = true;
  const auto flat = drawn({at(10, 20, box)});
  EXPECT_TRUE(flat.text_boxes.empty());
  EXPECT_EQ(flat.over.rfind("q\n0 0 0 rg\nBT", 0), 0u) << flat.over;
}

TEST(TextBoxContent, RotationWrapsTheBoxInItsOwnMatrix) {
  auto box = box_of({TextRun{"Hi"}}, TextAlign::Left);
  box.rotation = 90;
  // The matrix turns the box about its own position: 10, 20 maps to 30 - 20, 10 + 10, which is 10,
  // 20 again.
  EXPECT_EQ(drawn({at(10, 20, box)}).over.rfind("q\nq 0 1 -1 0 30 10 cm\n", 0), 0u);
  box.rotation = 0;
  EXPECT_EQ(drawn({at(10, 20, box)}).over.find(" cm\n"), std::string::npos);
}

TEST(TextBoxContent, AlignmentMovesLinesByTheirSlack) {
  // "Hello" and "Hi" at 10 pt: 22.78 and 9.44 wide.
  const std::vector<TextRun> two{TextRun{"Hello\nHi"}};
  // The slack of "Hi" is 22.78 - 9.44 = 13.34; centring shifts it by half of that, 6.67, and right
  // alignment by all of it.
  auto centred = drawn({at(0, 0, box_of(two, TextAlign::Centre))}).over;
  EXPECT_NE(centred.find("1 0 0 1 6.67 -11.5 Tm"), std::string::npos) << centred;
  auto right = drawn({at(0, 0, box_of(two, TextAlign::Right))}).over;
  EXPECT_NE(right.find("1 0 0 1 13.34 -11.5 Tm"), std::string::npos) << right;
  // One line, or a line without a space, is not stretched.
  EXPECT_EQ(drawn({at(0, 0, box_of({TextRun{"a b"}}, TextAlign::Justify))}).over,
            drawn({at(0, 0, box_of({TextRun{"a b"}}, TextAlign::Left))}).over);
}

TEST(TextBoxContent, JustifiedLineEndsAtTheBoxWidth) {
  // The space ends the first run, so its empty piece carries the stretch before "world".
  const auto over =
      drawn(
          {at(0, 0,
              box_of({TextRun{"Hello "}, TextRun{"world\nwider line here"}}, TextAlign::Justify))})
          .over;
  // The box is as wide as its widest line, here the last one. "world" must therefore start at that
  // width less its own, whatever the natural width of the space before it.
  const float widest = textbox::runs_width({TextRun{"wider line here"}}, Helvetica{}, 10);
  const float world = textbox::runs_width({TextRun{"world"}}, Helvetica{}, 10);
  const auto want = "1 0 0 1 " + content::fmt_pdf_number(widest - world) + " 0 Tm";
  EXPECT_NE(over.find(want), std::string::npos) << over << want;
}

}  // namespace
}  // namespace pdfedit::draw
