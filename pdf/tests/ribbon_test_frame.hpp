#pragma once

// The whole frame update in a headless toolkit frame, with a document open, for the ribbon's
// tests: buttons are found and clicked through the widget registry.

#include <gtest/gtest.h>

#include <string_view>

#include "pdf/frame/update.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdf/tests/save_test_support.hpp"
#include "pdf/view/mark_painting.hpp"
#include "platform/files.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace ribbon_testing {

struct RibbonFrame {
  explicit RibbonFrame(float width = 2400, float height = 900)
      : harness([this] { pdf::frame::update(app, window, hooks); }, options(width, height)) {
    hooks.dialogs = &dialogs;
    hooks.window = &window_state;
    app.jobs.update.emplace();  // no update check in tests
    app.document = frame_testing::test_document();
    harness.run_frames(2);
  }

  // The default is wide enough for the File tab's rows.
  static ui::testing::HarnessOptions options(float width, float height) {
    ui::testing::HarnessOptions o;
    o.display_size = {width, height};
    return o;
  }

  // Clicks the button of this label drawn in the last frame, then draws one more frame.
  void click(std::string_view label) {
    ASSERT_TRUE(harness.click_widget(label)) << label;
    harness.run_frames(1);
  }
  // Clicks the last widget of this label drawn in the last frame, the one in front, then draws
  // one more frame.
  void click_front(std::string_view label) {
    const ui::WidgetRecord* found = nullptr;
    for (const ui::WidgetRecord& w : ui::recorded_widgets())
      if (w.label == label) found = &w;
    ASSERT_NE(found, nullptr) << label;
    harness.click_at({found->rect.centre_x(), found->rect.centre_y()});
    harness.run_frames(1);
  }
  void show(pdf::state::RibbonTab tab) {
    app.ribbon.ribbon_tab = tab;
    harness.run_frames(1);
  }
  const ui::WidgetRecord& widget(std::string_view label) {
    const ui::WidgetRecord* found = ui::find_widget(label);
    static const ui::WidgetRecord none;
    EXPECT_NE(found, nullptr) << label;
    return found ? *found : none;
  }

  // Where a point of the page at this position is on screen, as it was last drawn.
  ImVec2 on_page(std::size_t position, pdfedit::Point point) {
    for (const auto& shown : app.view.visible_pages) {
      if (shown.index != position) continue;
      const auto geometry = pdf::state::page_geometry(*app.document, position);
      return pdf::view::to_screen(
          {geometry.transform, {geometry.width, geometry.height}, {shown.rect.x, shown.rect.y},
           app.view.zoom},
          point);
    }
    ADD_FAILURE() << "page " << position << " is not shown";
    return {};
  }

  // Saves the open document at `path` as Save does; the bytes written, none when it failed.
  base::Bytes save_to(const std::filesystem::path& path) {
    app.document->path = path;
    EXPECT_EQ(save_testing::save_to_the_end(app, false), pdf::state::SaveOutcome::saved)
        << app.frame.notice.value_or("");
    auto saved = platform::read_file(path);
    return saved ? std::move(*saved) : base::Bytes{};
  }

  pdf::state::App app;
  frame_testing::TestWindow window;
  pdf::state::WindowState window_state;
  platform::testing::ScriptedDialogs dialogs;
  pdf::frame::FrameHooks hooks;
  ui::testing::FrameHarness harness;
};

}  // namespace ribbon_testing
