/*
 * Checks the bar that names the current tool, hints at its use and offers its options. The wording
 * is tested by calling tool_text on a bare app; the other tests draw a RibbonFrame, choose a tool
 * with state::set_tool, click options and read the editing state or the document. A frame is drawn
 * after the tool is set, because the options of a tool exist as widgets only once the bar has been
 * drawn with it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pdf/ribbon/tool_hint_bar.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"

namespace pdf::ribbon {
namespace {

using ribbon_testing::RibbonFrame;
using state::Tool;

TEST(ToolHintBar, names_every_tool_and_pending_placement) {
  struct Case {
    Tool tool;
    std::string_view name;
    std::string_view hint_start;
  };
  // Hints are compared by their opening words, so the rest of a sentence may change without
  // touching this table; names must match in full.
  const Case cases[] = {
      {Tool::Select, "Select", "Click a line of the PDF to change its words."},
      {Tool::Hand, "Hand", "Drag the page to move around it. Press H"},
      {Tool::FillForm, "Fill form", "Click a blank line or a form field"},
      {Tool::TextBox, "Text box", "Click where the text starts and type."},
      {Tool::Highlight, "Highlight", "Drag across the words to highlight them."},
      {Tool::Strikethrough, "Strikethrough", "Drag across the words to strike them out."},
      {Tool::Underline, "Underline", "Drag across the words to underline them."},
      {Tool::Draw, "Draw", "Hold and drag to draw."},
      {Tool::Signature, "Signature", "Click the page where your signature goes."},
      {Tool::TickBox, "Tick box", "Click a box on the page to tick it"},
      {Tool::Shapes, "Shapes, lines and arrows", "Drag on the page to draw."},
      {Tool::Stamp, "Stamp", "Choose a stamp from Add"},
      {Tool::Image, "Image", "Click the page where the image goes."},
      {Tool::Comment, "Comment", "Click the page where the comment goes"},
      {Tool::Redact, "Redact", "Drag over what to black out."},
      {Tool::Link, "Link", "Drag a box over what should be clickable"},
  };
  state::App app;
  for (const Case& c : cases) {
    app.editing.tool = c.tool;
    const ToolText text = tool_text(app);
    EXPECT_EQ(text.name, c.name);
    EXPECT_TRUE(text.hint.starts_with(c.hint_start)) << text.hint;
  }

  struct Pending {
    state::PendingPlacement placement;
    ToolText text;
  };
  // Here name and hint must both match exactly. The stamp's text differs from the tool's own: with
  // a stamp already chosen, the next step is to click the page.
  const Pending pending[] = {
      {state::placement::Stamp{}, {"Stamp", "Click the page where the stamp goes."}},
      {state::placement::Strokes{}, {"Signature", "Click the page where your signature goes."}},
      {state::placement::Picture{}, {"Image", "Click the page where the image goes."}},
  };
  app.editing.tool = Tool::Hand;  // the placement's words win over the tool's
  for (const Pending& p : pending) {
    app.per_document.pending_placement = p.placement;
    EXPECT_EQ(tool_text(app), p.text);
  }
}

TEST(ToolHintBar, shows_the_name_with_a_full_stop) {
  RibbonFrame frame;
  // The full stop and the heading role tell the bar's title apart from the ribbon button labelled
  // "Hand".
  EXPECT_NE(ui::find_widget("Hand.", ui::WidgetRole::heading), nullptr);
  frame.app.per_document.pending_placement = state::placement::Picture{};
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("Image.", ui::WidgetRole::heading), nullptr);
}

TEST(ToolHintBar, a_long_hint_is_cut_so_that_the_options_stay_in_the_window) {
  RibbonFrame frame(1200);
  state::set_tool(frame.app, Tool::Shapes);
  frame.harness.run_frames(3);
  // The last line width must end at least 16 units before the edge of the 1200 wide window. If the
  // hint were not shortened, it would push the options out to the right.
  EXPECT_LE(frame.widget("Line 4pt").rect.right, 1200 - 16);
  EXPECT_EQ(frame.app.editing.tool, Tool::Shapes);
}

TEST(ToolHintBar, offers_the_signature_pages_only_for_a_pending_placement_on_two_pages) {
  struct Case {
    const char* name;
    bool pending;
    std::size_t pages;
    bool shown;
  };
  // Both conditions are needed: something waiting to be placed, and more than one page to place it
  // on.
  const Case cases[] = {
      {"pending on two pages", true, 2, true},
      {"pending on one page", true, 1, false},
      {"nothing pending", false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RibbonFrame frame;
    // Sets the page count directly, as the choice depends on the number of pages and not on what
    // they contain.
    frame.app.document->pages.resize(c.pages);
    state::set_tool(frame.app, Tool::Signature);
    if (c.pending) frame.app.per_document.pending_placement = state::placement::Strokes{};
    frame.harness.run_frames(1);
    ASSERT_EQ(ui::find_widget("Every page") != nullptr, c.shown);
    if (!c.shown) continue;
    EXPECT_TRUE(frame.widget("This page").selected);
    frame.click("Every page");
    EXPECT_EQ(frame.app.editing.placement_scope, state::PlacementScope{state::EveryPage{}});
    EXPECT_TRUE(frame.widget("Every page").selected);
    EXPECT_FALSE(frame.widget("This page").selected);
    // A range matches neither button, so both must appear unselected, even though pages 1 to 2
    // happen to be the whole document.
    frame.app.editing.placement_scope = state::PageRange{1, 2};
    frame.harness.run_frames(1);
    EXPECT_FALSE(frame.widget("Every page").selected);
    EXPECT_FALSE(frame.widget("This page").selected);
    // Choosing the tool again goes back to this page, so that a wide scope is not carried
    // unnoticed into the next signature.
    state::set_tool(frame.app, Tool::Signature);
    EXPECT_EQ(frame.app.editing.placement_scope, state::PlacementScope{state::ThisPage{}});
  }
}

TEST(ToolHintBar, tick_choices_set_the_mark_of_the_next_box) {
  RibbonFrame frame;
  state::set_tool(frame.app, Tool::TickBox);
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Box with X").selected);
  frame.click("Empty box");
  // The choice is stored as an index into TICK_CHOICES, so reordering that table changes what a
  // stored index means.
  EXPECT_EQ(frame.app.editing.tick_choice, 4u);
  EXPECT_FALSE(state::TICK_CHOICES[frame.app.editing.tick_choice].checked);
  frame.click("X only, over the existing box");
  EXPECT_EQ(state::TICK_CHOICES[frame.app.editing.tick_choice].style,
            pdfedit::CheckStyle::OverlayX);
  EXPECT_FALSE(frame.widget("Empty box").selected);
}

TEST(ToolHintBar, the_box_size_stays_in_4_to_60_and_counts_as_chosen_only_when_changed) {
  RibbonFrame frame;
  state::set_tool(frame.app, Tool::TickBox);
  frame.harness.run_frames(1);
  // Measured once and used for all the presses below.
  const ui::WidgetRect field = frame.widget("Default box size").rect;
  const ImVec2 centre{field.centre_x(), field.centre_y()};

  // A press and release without moving changes nothing.
  frame.harness.click_at(centre);
  frame.harness.run_frames(1);
  // The starting size is 10. A plain click must not count as a choice, even though the value would
  // be the same.
  EXPECT_FLOAT_EQ(frame.app.editing.default_box_size, 10);
  EXPECT_FALSE(frame.app.editing.box_size_chosen);

  struct Drag {
    float by;
    float size;
  };
  // Both distances go well past the limits: the first drag runs from 10 up to 60, and the second
  // starts from that 60 and runs down to 4.
  const Drag drags[] = {{400, 60}, {-600, 4}};
  for (const Drag& d : drags) {
    frame.harness.run_frames(30);  // so that the press is not taken for a double click
    frame.harness.press_at(centre);
    // The pointer travels in ten equal moves, 40 units at a time for the first drag, as a drag is
    // read from movement while the button is held.
    for (int step = 1; step <= 10; ++step) {
      frame.harness.move_mouse({centre.x + d.by * static_cast<float>(step) / 10, centre.y});
    }
    frame.harness.release();
    EXPECT_FLOAT_EQ(frame.app.editing.default_box_size, d.size);
    EXPECT_TRUE(frame.app.editing.box_size_chosen);
  }
}

TEST(ToolHintBar, shape_choices_and_the_polygon) {
  RibbonFrame frame;
  state::set_tool(frame.app, Tool::Shapes);
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Rectangle").selected);
  EXPECT_TRUE(frame.widget("Red").selected);
  EXPECT_TRUE(frame.widget("Line 2pt").selected);

  frame.click("Polygon");
  EXPECT_TRUE(frame.app.editing.polygon_mode);
  // The polygon is a mode beside the shape kind, so the kind's button must not look chosen while
  // the mode is on.
  EXPECT_FALSE(frame.widget("Rectangle").selected);
  frame.app.per_document.polygon_corners = state::PolygonDraft{{{1, 2}, {3, 4}}, 1, std::nullopt};
  frame.click("Polygon");  // again: the corners stay
  EXPECT_TRUE(frame.app.per_document.polygon_corners.has_value());
  // Picking another shape ends the mode and drops the unfinished corners, which would otherwise
  // have no tool to complete them.
  frame.click("Rectangle");
  EXPECT_FALSE(frame.app.editing.polygon_mode);
  EXPECT_FALSE(frame.app.per_document.polygon_corners.has_value());

  frame.click("Arrow");
  EXPECT_EQ(frame.app.editing.shape_kind, pdfedit::ShapeKind::Arrow);
  frame.click("Blue");
  EXPECT_EQ(frame.app.editing.shape_color, state::SHAPE_COLORS[1].color);
  frame.click("Line 4pt");
  EXPECT_EQ(frame.app.editing.shape_stroke_width, 4);

  // A colour and a width that no button offers. No button may then claim to be selected, not even
  // the nearest one.
  frame.app.editing.shape_color = {0.5f, 0.5f, 0.5f};
  frame.app.editing.shape_stroke_width = 3;
  frame.harness.run_frames(1);
  for (const char* unselected :
       {"Red", "Blue", "Green", "Black", "Line 1pt", "Line 2pt", "Line 4pt"}) {
    EXPECT_FALSE(frame.widget(unselected).selected) << unselected;
  }

  frame.app.per_document.polygon_corners = state::PolygonDraft{{{1, 2}}, 1, std::nullopt};
  // Leaving for another tool drops an unfinished polygon too, without a click on the bar.
  state::set_tool(frame.app, Tool::Draw);
  EXPECT_FALSE(frame.app.per_document.polygon_corners.has_value());
}

TEST(ToolHintBar, the_redaction_look_changes_the_document_without_an_undo_step) {
  RibbonFrame frame;
  // Turns off the question that choosing Redact can raise, so that the tool is active at once.
  frame.app.settings.skip_redact_warning = true;
  state::set_tool(frame.app, Tool::Redact);
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Black").selected);
  ASSERT_NE(ui::find_widget("REDACTED"), nullptr);  // the label starts empty

  frame.click("REDACTED");
  EXPECT_EQ(frame.app.document->edits.redaction_label, "REDACTED");
  // The widget of this name goes away once the label is in use, and comes back below when the
  // label is cleared.
  EXPECT_EQ(ui::find_widget("REDACTED"), nullptr);
  frame.click("White");
  EXPECT_EQ(frame.app.document->edits.redaction_fill, 1);
  // The look is part of what gets saved, so the document counts as modified, yet the undo history
  // stays empty.
  EXPECT_TRUE(state::is_modified(*frame.app.document));
  EXPECT_TRUE(frame.app.document->undo.empty());

  frame.app.document->edits.redaction_label.clear();
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("REDACTED"), nullptr);
  EXPECT_EQ(frame.app.document->edits.redaction_label, "");  // "None" is never stored
}

}  // namespace
}  // namespace pdf::ribbon
