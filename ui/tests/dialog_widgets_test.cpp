/*
 * Tests the dialog parts by drawing them in a harness panel and then clicking, typing and pressing
 * keys. RowPanel and ChoicePanel hold the values their draw functions read and write on every
 * frame, so a test sends input and then looks at those fields. Positions and states come from the
 * widget registry and colours from the draw data, both of the latest frame. A button row answers
 * with an index: 0 for the main button, then 1 onwards for the others in reading order.
 */
#include "ui/dialog_widgets.hpp"

#include "ui/tests/widget_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ui {
namespace {

using widget_test::centre;
using widget_test::colours_in;
using widget_test::Panel;
using widget_test::text_width;

constexpr ImU32 white = IM_COL32(255, 255, 255, 255);

// Draws one dialog row each frame and keeps what it returned.
struct RowPanel {
  MainButton main;
  // Views, not copies: the captions must outlive the panel, as the literals used here do.
  std::vector<std::string_view> others;
  // The latest frame's answer, empty again after a frame without a click.
  std::optional<std::size_t> result;
  // Keeps the latest click through later frames that report none.
  std::optional<std::size_t> last_result;
  int results = 0;
  float cursor_before = 0;
  // Declared last, so the fields its draw function uses are set up before it and destroyed after
  // it. The function holds this object's address, so a RowPanel must stay where it was made.
  Panel panel{[this] {
    ImGui::TextUnformatted("Content above the row");
    cursor_before = ImGui::GetCursorScreenPos().y;
    result = dialog_buttons(main, others);
    if (result) ++results, last_result = result;
  }};

  RowPanel(MainButton m, std::vector<std::string_view> o) : main(m), others(std::move(o)) {
    panel.harness().run_frames(3);
  }
};

TEST(DialogButtons, reads_main_then_others_left_to_right_flush_right_8_apart) {
  RowPanel row({"Place it", true}, {"Clear", "Cancel"});
  const WidgetRecord place = row.panel.widget("Place it");
  const WidgetRecord clear = row.panel.widget("Clear");
  const WidgetRecord cancel = row.panel.widget("Cancel");

  EXPECT_FLOAT_EQ(cancel.rect.right, row.panel.content_right());
  EXPECT_FLOAT_EQ(cancel.rect.left - clear.rect.right, 8);
  EXPECT_FLOAT_EQ(clear.rect.left - place.rect.right, 8);
  for (const WidgetRecord& b : {place, clear, cancel}) {
    EXPECT_FLOAT_EQ(b.rect.height(), 32) << b.label;
    EXPECT_FLOAT_EQ(b.rect.top, row.cursor_before + 20) << b.label;
  }

  // The click ends on the release frame, so result still holds its answer: Cancel is 2, after the
  // main button at 0 and Clear at 1.
  row.panel.harness().click_at(centre(cancel.rect));
  EXPECT_EQ(row.result, std::optional<std::size_t>(2));
  row.panel.harness().click_at(centre(place.rect));
  EXPECT_EQ(row.result, std::optional<std::size_t>(0));
  EXPECT_EQ(row.results, 2) << "a click is reported in its own frame only";
}

TEST(DialogButtons, a_button_is_its_caption_plus_40_but_never_under_96) {
  const std::string_view long_caption = "Read the words aloud from the top";
  RowPanel row({"Done", true}, {long_caption});
  // 56 is 96 less the 40 of padding. Only a caption wider than that takes a button past the
  // minimum, so the check below needs one.
  ASSERT_GT(text_width(long_caption, 13), 56);
  EXPECT_FLOAT_EQ(row.panel.widget("Done").rect.width(), 96);
  EXPECT_FLOAT_EQ(row.panel.widget(long_caption).rect.width(), text_width(long_caption, 13) + 40);
}

TEST(DialogButtons, the_main_button_alone_sits_at_the_right_edge) {
  RowPanel row({"Done", true}, {});
  // An empty list of others must leave no further button behind.
  ASSERT_EQ(recorded_widgets().size(), 1u);
  EXPECT_FLOAT_EQ(row.panel.widget("Done").rect.right, row.panel.content_right());
}

TEST(DialogButtons, the_held_main_button_is_its_blue_at_85_percent) {
  RowPanel row({"Crop", true}, {"Cancel"});
  const WidgetRecord crop = row.panel.widget("Crop");
  const ImU32 blue = IM_COL32(0x00, 0x5f, 0xb8, 0xff);
  // 85 percent of 255 is 216.75, rounded to 217, which is 0xd9.
  const ImU32 held_blue = IM_COL32(0x00, 0x5f, 0xb8, 0xd9);
  auto& harness = row.panel.harness();

  EXPECT_TRUE(colours_in(harness.draw_data(), crop.rect).contains(blue));
  harness.press_at(centre(crop.rect));
  const auto held = colours_in(harness.draw_data(), crop.rect);
  EXPECT_TRUE(held.contains(held_blue));
  EXPECT_FALSE(held.contains(blue));
  // Pressing alone reports nothing; the answer comes with the release below.
  EXPECT_FALSE(row.result);
  harness.release();
  EXPECT_EQ(row.result, std::optional<std::size_t>(0));
}

TEST(DialogButtons, a_disabled_main_button_never_reports_a_press) {
  RowPanel row({"Place it", false}, {"Cancel"});
  const WidgetRecord place = row.panel.widget("Place it");
  EXPECT_FALSE(place.enabled);
  EXPECT_TRUE(row.panel.widget("Cancel").enabled);

  auto& harness = row.panel.harness();
  harness.press_at(centre(place.rect));
  const auto drawn = colours_in(harness.draw_data(), place.rect);
  EXPECT_TRUE(drawn.contains(IM_COL32(0x94, 0xa3, 0xb8, 0xff))) << "grey caption";
  EXPECT_TRUE(drawn.contains(white)) << "white fill even while the pointer is down";
  EXPECT_TRUE(drawn.contains(IM_COL32(0, 0, 0, 38))) << "thin border";
  harness.release();
  harness.press_key(testing::key_code(ImGuiKey_Enter));
  // The running count is checked, not result, because a click reported in an earlier frame would
  // already have gone from result.
  EXPECT_EQ(row.results, 0);
}

TEST(DialogButtons, an_other_button_goes_light_grey_while_held) {
  RowPanel row({"Done", true}, {"Delete"});
  const WidgetRecord del = row.panel.widget("Delete");
  auto& harness = row.panel.harness();
  EXPECT_TRUE(colours_in(harness.draw_data(), del.rect).contains(white));
  // Held, not clicked, so the colour can be read before the release restores the white.
  harness.press_at(centre(del.rect));
  EXPECT_TRUE(colours_in(harness.draw_data(), del.rect).contains(IM_COL32(0xf1, 0xf5, 0xf9, 255)));
  harness.release();
  EXPECT_EQ(row.result, std::optional<std::size_t>(1));
}

// A choice between three oaths, opened by a click on the combo box.
struct ChoicePanel {
  std::string value;
  int changes = 0;
  Panel panel{[this] {
    if (labelled_choice("Sworn, affirmed or declared", value, "cert-oath",
                        {"sworn", "affirmed", "declared"})) {
      ++changes;
    }
  }};

  // Leaves the popup open: the click lands on the combo box, and one more frame draws its options.
  // Tests can then pick a row at once.
  explicit ChoicePanel(std::string start) : value(std::move(start)) {
    panel.harness().run_frames(2);
    panel.harness().click_at(centre(panel.widget("Sworn, affirmed or declared").rect));
    panel.harness().run_frames(1);
  }

  // Reads the registry and not this panel's own state, so it reflects the latest frame run. With
  // the popup closed the list is simply empty.
  std::vector<std::string> selected_rows() const {
    std::vector<std::string> rows;
    for (const WidgetRecord& r : recorded_widgets()) {
      if (r.role == WidgetRole::option && r.selected) rows.push_back(r.label);
    }
    return rows;
  }
};

TEST(LabelledChoice, picking_another_option_changes_the_value_once) {
  ChoicePanel choice("sworn");
  EXPECT_EQ(choice.selected_rows(), std::vector<std::string>{"sworn"});
  ASSERT_TRUE(choice.panel.harness().click_widget("declared", WidgetRole::option));
  EXPECT_EQ(choice.value, "declared");
  // Counts over both frames of the click, so a change reported twice would fail.
  EXPECT_EQ(choice.changes, 1);
}

TEST(LabelledChoice, picking_the_current_value_reports_no_change) {
  ChoicePanel choice("affirmed");
  ASSERT_TRUE(choice.panel.harness().click_widget("affirmed", WidgetRole::option));
  // The click did land on the row, as the assertion above confirms, but choosing what is already
  // set must not count as a change.
  EXPECT_EQ(choice.value, "affirmed");
  EXPECT_EQ(choice.changes, 0);
}

TEST(LabelledChoice, a_value_outside_the_options_marks_no_row) {
  ChoicePanel choice("solemnly promised");
  // Without this check, a popup that never opened would also give no selected rows and the test
  // would pass for nothing.
  EXPECT_NE(find_widget("declared", WidgetRole::option), nullptr) << "the popup is open";
  EXPECT_TRUE(choice.selected_rows().empty());
  EXPECT_EQ(choice.value, "solemnly promised");
}

TEST(LabelledTextField, fills_the_width_left_and_takes_typed_text) {
  std::string value;
  Panel panel([&] { labelled_text_field("Copy of", value, "passport"); });
  panel.harness().run_frames(2);
  const WidgetRecord field = panel.widget("Copy of");
  EXPECT_EQ(field.role, WidgetRole::text_field);
  EXPECT_FLOAT_EQ(field.rect.right, panel.content_right());

  // The click gives the field the keyboard; typed characters go to the active field.
  panel.harness().click_at(centre(field.rect));
  panel.harness().type_text("driving licence");
  EXPECT_EQ(value, "driving licence");
}

TEST(DialogButtons, the_keyboard_reaches_enabled_buttons_only) {
  for (const bool main_enabled : {true, false}) {
    SCOPED_TRACE(main_enabled);
    RowPanel row({"Check again", main_enabled}, {"Close"});
    auto& harness = row.panel.harness();
    // The toolkit leaves keyboard navigation off by default, and each pass of the loop has a new
    // context, so it is turned on each time.
    harness.io().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    harness.run_frames(1);
    harness.click_at({300, 350});  // an empty part of the panel takes the keyboard
    // The first arrow focuses the first button drawn, the rightmost; the
    // second moves left when there is an enabled button to go to.
    harness.press_key(testing::key_code(ImGuiKey_LeftArrow));
    harness.press_key(testing::key_code(ImGuiKey_LeftArrow));
    harness.press_key(testing::key_code(ImGuiKey_Space));
    harness.run_frames(2);
    // With both enabled, the arrows go to Close and then to the main button, so Space gives 0.
    // With the main button disabled the focus stays on Close, giving 1. The 99 matches neither, so
    // no answer at all fails. last_result is needed because the frames after the key may clear
    // result.
    EXPECT_EQ(row.last_result.value_or(99), main_enabled ? 0u : 1u);
  }
}

TEST(SectionHeading, sits_6_below_what_came_before_and_registers_as_a_heading) {
  float cursor_before = 0;
  Panel panel([&] {
    ImGui::TextUnformatted("Fields above");
    // Taken on every frame just before the heading is drawn, so it belongs to the same frame as
    // the record it is compared with.
    cursor_before = ImGui::GetCursorScreenPos().y;
    section_heading("Details");
  });
  panel.harness().run_frames(2);
  const WidgetRecord heading = panel.widget("Details");
  EXPECT_EQ(heading.role, WidgetRole::heading);
  EXPECT_FLOAT_EQ(heading.rect.top, cursor_before + 6);
  EXPECT_FLOAT_EQ(heading.rect.height(), 13);
  EXPECT_TRUE(colours_in(panel.harness().draw_data(), heading.rect)
                  .contains(IM_COL32(0x33, 0x41, 0x55, 255)));
}

}  // namespace
}  // namespace ui
