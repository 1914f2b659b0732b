/*
 * Draws the shared buttons in a panel run by the frame harness and checks them from outside.
 * Sizes, roles and states come from the widget registry, colours from the draw data inside a
 * widget's rectangle, and clicks and hovering from what the button functions return. A test builds
 * a panel around a draw function, runs frames until there is a record to look up, sends input to
 * its centre and reads the outcome. The registry and the draw data describe the latest frame, so
 * they are read before further frames run.
 */
#include "ui/buttons.hpp"

#include "ui/tests/widget_test_support.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

using widget_test::centre;
using widget_test::colours_in;
using widget_test::Panel;
using widget_test::text_width;

// Takes 0xRRGGBB and gives the toolkit's packed colour, the form in which colours_in returns what
// was drawn.
constexpr ImU32 opaque(std::uint32_t rrggbb) { return hex_colour(rrggbb); }

// One button and the size it should reserve. The width is the caption measured at caption_size
// plus extra_width; a caption_size of 0 means the caption has no say in the width, and extra_width
// is then all of it.
struct SizeCase {
  std::string name;
  std::function<void()> draw;
  std::string label;  // what the registry knows it by
  WidgetRole role;
  // The expected size given the width of the caption at its own size.
  float caption_size;
  float extra_width;
  float height;
};

TEST(SharedButtons, reserve_their_sizes_and_register_themselves) {
  // The pairs show what a part costs: the pill is 20 wider with an icon (44 against 24), and the
  // ribbon button 14 wider with a drop-down (50 against 36). A card's or tile's width is fixed
  // whatever its caption.
  const std::vector<SizeCase> cases = {
      {"toggle chip", [] { toggle_chip("Match case", "", false); }, "Match case",
       WidgetRole::toggle, 11, 20, 24},
      {"dark pill", [] { primary_button("Plus", "New"); }, "New", WidgetRole::button, 12.5f, 54,
       34},
      {"pill with icon", [] { icon_text_button("Trash", "Delete", false); }, "Delete",
       WidgetRole::button, 12.5f, 44, 30},
      {"pill without icon", [] { icon_text_button(std::nullopt, "Delete", false); }, "Delete",
       WidgetRole::button, 12.5f, 24, 30},
      {"icon button", [] { icon_button("X", "Close", true); }, "Close", WidgetRole::button, 0, 16,
       16},
      {"large icon button", [] { large_icon_button("X", "Close", true); }, "Close",
       WidgetRole::button, 0, 32, 32},
      {"header icon button", [] { header_icon_button("X", "Close", false); }, "Close",
       WidgetRole::button, 0, 32, 32},
      {"ribbon button", [] { ribbon_button("Crop", "Crop", "Crop pages", false, true, false); },
       "Crop", WidgetRole::button, 12, 36, 32},
      {"ribbon button with drop-down",
       [] { ribbon_button("Crop", "Crop", "Crop pages", false, true, true); }, "Crop",
       WidgetRole::button, 12, 50, 32},
      {"empty caption", [] { ribbon_button("Crop", "##empty", "", false, true, false); }, "",
       WidgetRole::button, 0, 36, 32},
      {"card without description", [] { card_button("Signature", "Sign", std::nullopt); }, "Sign",
       WidgetRole::button, 0, 274, 13 + 20},
      {"tile", [] { tile_button("Plus", "Add a signature", "Draw or upload one"); },
       "Add a signature", WidgetRole::button, 0, 150, 200},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Panel panel(c.draw);
    panel.harness().run_frames(2);
    // One button must leave exactly one record; this also guards the index below.
    ASSERT_EQ(recorded_widgets().size(), 1u);
    const WidgetRecord w = recorded_widgets()[0];
    EXPECT_EQ(w.label, c.label);
    EXPECT_EQ(w.role, c.role);
    // For the dark pill this measures "New" at 12.5, and the button should be that plus 54. For
    // the icon button it is 0, leaving 16.
    const float caption = c.caption_size > 0 ? text_width(c.label, c.caption_size) : 0;
    EXPECT_FLOAT_EQ(w.rect.width(), caption + c.extra_width);
    EXPECT_FLOAT_EQ(w.rect.height(), c.height);
  }
}

TEST(SharedButtons, a_card_description_wraps_at_218_and_adds_its_height_plus_2) {
  const std::string description =
      "Draw it with the pointer, type it in a handwriting face, or upload a picture of it";
  // The description is captured by reference and outlives the panel, which draws it on each frame.
  Panel panel([&] { card_button("Signature", "Sign", description); });
  panel.harness().run_frames(2);
  ASSERT_GE(ImGui::GetIO().Fonts->Fonts.size(), 1);
  // Measures the text apart from the card, with the first font at 11.5 and the same wrap width of
  // 218, to know how high the wrapped block should be.
  const ImVec2 wrapped = ImGui::GetIO().Fonts->Fonts[0]->CalcTextSizeA(
      11.5f, FLT_MAX, 218, description.data(), description.data() + description.size());
  // More than 23 high means at least three lines. A text that fitted on one line would let the
  // test pass without any wrapping.
  ASSERT_GT(wrapped.y, 2 * 11.5f) << "the description should take several lines";
  const WidgetRecord card = panel.widget("Sign");
  EXPECT_FLOAT_EQ(card.rect.width(), 274);
  // A card without a description is 33 high. Three lines of 11.5 add 34.5 and the gap 2, which
  // would make 69.5.
  EXPECT_FLOAT_EQ(card.rect.height(), 13 + 20 + wrapped.y + 2);
}

// The draw function runs on every frame, so the counters add up the frames that reported a click.
// The three frames after each click would raise a counter if the button went on reporting.
TEST(SharedButtons, a_click_is_reported_in_its_frame_only) {
  int clicks = 0;
  int frames_clicked = 0;
  Panel panel([&] {
    if (accent_pill_button("Back to page 3", "Back to where you were before the jump")) ++clicks;
    if (toggle_chip("Whole words", "", false).clicked) ++frames_clicked;
  });
  panel.harness().run_frames(2);
  panel.harness().click_widget("Back to page 3");
  panel.harness().run_frames(3);
  EXPECT_EQ(clicks, 1);
  panel.harness().click_widget("Whole words");
  panel.harness().run_frames(3);
  EXPECT_EQ(frames_clicked, 1);
}

TEST(SharedButtons, framed_buttons_keep_their_minimum_sizes) {
  Panel panel([] {
    filled_button("Sign in");
    plain_button("Not now");
    // A single digit, so that the width checked below is the minimum and not one set by the
    // caption.
    accent_pill_button("1", "");
  });
  panel.harness().run_frames(2);
  EXPECT_FLOAT_EQ(panel.widget("Sign in").rect.height(), 32);
  EXPECT_FLOAT_EQ(panel.widget("Not now").rect.height(), 32);
  EXPECT_FLOAT_EQ(panel.widget("1").rect.width(), 52);
  EXPECT_FLOAT_EQ(panel.widget("1").rect.height(), 30);
  EXPECT_TRUE(colours_in(panel.harness().draw_data(), panel.widget("Sign in").rect)
                  .contains(opaque(0x4f46e5)));
}

// Both buttons are drawn in the same frame with the same icon, one inside the disabled scope and
// one after it. Their captions differ so that each record can be found by its label.
TEST(SharedButtons, a_button_in_the_disabled_scope_is_drawn_faded) {
  Panel panel([] {
    ImGui::BeginDisabled(true);
    primary_button("ArrowsSplit", "Save files");
    ImGui::EndDisabled();
    primary_button("ArrowsSplit", "Save 2 files");
  });
  panel.harness().run_frames(2);
  const auto faded = colours_in(panel.harness().draw_data(), panel.widget("Save files").rect);
  const auto shown = colours_in(panel.harness().draw_data(), panel.widget("Save 2 files").rect);
  EXPECT_TRUE(shown.contains(opaque(0x0f172a)));
  EXPECT_FALSE(faded.contains(opaque(0x0f172a)));
  // The same red, green and blue with the alpha replaced by the style's disabled share, rounded to
  // the nearest step. A share of 0.6 gives 255 × 0.6 + 0.5 = 153.5, cut to 153.
  const ImU32 disabled_fill =
      (opaque(0x0f172a) & ~IM_COL32_A_MASK) |
      (static_cast<ImU32>(255 * ImGui::GetStyle().DisabledAlpha + 0.5f) << IM_COL32_A_SHIFT);
  EXPECT_TRUE(faded.contains(disabled_fill));
}

TEST(SharedButtons, a_disabled_ribbon_button_stays_selected_and_never_clicks) {
  Interaction last;
  int clicks = 0;
  Panel panel([&] {
    last = ribbon_button("Crop", "Crop", "Crop pages", true, false, false);
    if (last.clicked) ++clicks;
  });
  panel.harness().run_frames(2);
  const WidgetRecord button = panel.widget("Crop");
  EXPECT_FALSE(button.enabled);
  EXPECT_TRUE(button.selected);

  // The pointer stays down while the colours are read, since that is when an enabled button would
  // look different. The selected fill has to survive it.
  panel.harness().press_at(centre(button.rect));
  const auto drawn = colours_in(panel.harness().draw_data(), button.rect);
  EXPECT_TRUE(drawn.contains(opaque(0xe0e7ff)));
  EXPECT_TRUE(drawn.contains(opaque(0xe2e8f0))) << "caption and icon in the disabled grey";
  EXPECT_FALSE(drawn.contains(opaque(0x334155)));
  // The colour an enabled ribbon button gives its icon, so its absence shows that the icon was
  // greyed too.
  EXPECT_FALSE(drawn.contains(opaque(0x0f172a)));
  // A click is complete only when the button is let go, so the count is checked after this.
  panel.harness().release();
  EXPECT_EQ(clicks, 0);
}

// Looks for the toolkit's first tooltip window by its internal name. The window object stays in
// the context after the tip closes, so finding it is not enough: Active says whether it was drawn
// in the latest frame. Before the first tip there is no such window and the result is false.
bool tooltip_shown() {
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  return tooltip && tooltip->Active;
}

TEST(SharedButtons, a_disabled_icon_button_shows_its_tooltip_but_is_never_clicked) {
  Interaction last;
  int clicks = 0;
  Panel panel([&] {
    last = icon_button("Trash", "Delete the page", false);
    if (last.clicked) ++clicks;
  });
  panel.harness().run_frames(2);
  EXPECT_FALSE(tooltip_shown());
  // An icon button has no caption, so it is registered under its tooltip text.
  const WidgetRecord button = panel.widget("Delete the page");
  panel.harness().move_mouse(centre(button.rect));
  // Being disabled stops clicks but not hovering, which the tooltip depends on.
  EXPECT_TRUE(last.hovered);
  EXPECT_TRUE(tooltip_shown());
  panel.harness().click_at(centre(button.rect));
  panel.harness().press_key(testing::key_code(ImGuiKey_Enter));
  EXPECT_EQ(clicks, 0);
}

TEST(SharedButtons, a_pressed_buttons_tip_waits_for_the_pointer_to_leave_in_its_own_window_only) {
  // The second window is a new toolkit context, which may land where the first one was.
  for (const bool same_window : {true, false}) {
    SCOPED_TRACE(same_window ? "the same window" : "a window made after");
    // Optional, so that the first panel and its context can be destroyed before the second is
    // made.
    std::optional<Panel> panel;
    panel.emplace([] { icon_button("Trash", "Delete the page", true); });
    panel->harness().run_frames(2);
    const ImVec2 at = centre(panel->widget("Delete the page").rect);
    // The pointer stays over the button after the release, which should hold the tip back in this
    // window.
    panel->harness().click_at(at);
    if (!same_window) {
      panel.reset();
      panel.emplace([] { icon_button("Trash", "Delete the page", true); });
      panel->harness().run_frames(2);
    }
    // In the same window this is no move at all, so the tip must stay hidden. In the new one the
    // pointer arrives from outside and the tip must show.
    panel->harness().move_mouse(at);
    panel->harness().run_frames(2);
    EXPECT_EQ(tooltip_shown(), !same_window);
  }
}

TEST(SharedButtons, the_ribbon_caret_is_drawn_only_with_a_drop_down) {
  for (const bool drop_down : {false, true}) {
    SCOPED_TRACE(drop_down);
    Panel panel([&] { ribbon_button("Stamp", "Stamp", "", false, true, drop_down); });
    panel.harness().run_frames(2);
    const auto drawn = colours_in(panel.harness().draw_data(), panel.widget("Stamp").rect);
    // Comparing with the flag checks both ways: the caret's grey must appear with a drop-down and
    // be absent without one.
    EXPECT_EQ(drawn.contains(opaque(0x94a3b8)), drop_down);
  }
}

TEST(SharedButtons, the_toggle_chip_border_follows_selection_then_hovering) {
  struct Case {
    bool selected;
    bool hovered;
    ImU32 border;
  };
  // Selection outranks hovering: a selected chip has the same border with or without the pointer,
  // while an unselected one goes from 0xe2e8f0 to 0xcbd5e1 under it.
  for (const Case c : {Case{false, false, opaque(0xe2e8f0)}, Case{false, true, opaque(0xcbd5e1)},
                       Case{true, false, opaque(0x6366f1)}, Case{true, true, opaque(0x6366f1)}}) {
    SCOPED_TRACE(::testing::Message() << "selected " << c.selected << " hovered " << c.hovered);
    Panel panel([&] { toggle_chip("Match case", "Only the same capitals", c.selected); });
    panel.harness().run_frames(2);
    const WidgetRecord chip = panel.widget("Match case");
    EXPECT_EQ(chip.selected, c.selected);
    // Moving the pointer also runs a frame, so the draw data read below already shows the hovered
    // look.
    if (c.hovered) panel.harness().move_mouse(centre(chip.rect));
    EXPECT_TRUE(colours_in(panel.harness().draw_data(), chip.rect).contains(c.border));
  }
}

TEST(SharedButtons, icons_take_the_state_colour_and_their_accents_only_where_coloured) {
  // "Crop" draws its second stroke in its blue accent when coloured.
  constexpr ImU32 accent = opaque(0x2563eb);
  // A way of drawing the same "Crop" icon, the main colour its strokes should take, and whether
  // the blue accent should appear as well.
  struct Case {
    std::string name;
    std::function<void()> draw;
    std::string label;
    ImU32 icon_colour;
    bool coloured;
  };
  // The enabled ribbon button, the unselected pill and the card keep the accent; the other cases
  // draw the icon in one colour.
  const std::vector<Case> cases = {
      {"enabled ribbon", [] { ribbon_button("Crop", "Crop", "", false, true, false); }, "Crop",
       opaque(0x0f172a), true},
      {"disabled ribbon", [] { ribbon_button("Crop", "Crop", "", false, false, false); }, "Crop",
       opaque(0xe2e8f0), false},
      {"pill", [] { icon_text_button("Crop", "Crop", false); }, "Crop", opaque(0x475569), true},
      {"selected pill", [] { icon_text_button("Crop", "Crop", true); }, "Crop", opaque(0xffffff),
       false},
      {"dark pill", [] { primary_button("Crop", "Crop"); }, "Crop", opaque(0xffffff), false},
      {"card", [] { card_button("Crop", "Crop", std::nullopt); }, "Crop", opaque(0x334155), true},
      {"tile", [] { tile_button("Crop", "Crop", ""); }, "Crop", opaque(0x94a3b8), false},
      {"icon button", [] { icon_button("Crop", "Crop", true); }, "Crop", opaque(0x94a3b8), false},
      {"header button", [] { header_icon_button("Crop", "Crop", true); }, "Crop", opaque(0x334155),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel panel(c.draw);
    panel.harness().run_frames(2);
    const auto drawn = colours_in(panel.harness().draw_data(), panel.widget(c.label).rect);
    EXPECT_TRUE(drawn.contains(c.icon_colour));
    // An accent that turns up where the icon should be plain fails just as a missing one does.
    EXPECT_EQ(drawn.contains(accent), c.coloured);
  }
}

}  // namespace
}  // namespace ui
