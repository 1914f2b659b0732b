/*
 * Checks the side panel by drawing it frame by frame: its tab row, the thumbnail list that follows
 * the page in view, and the rendering and freeing of thumbnails. A test calls open() to load a
 * built document and install a render queue, changes state such as the current page, and runs
 * frames, each of which draws the panel and then collects rendered pages. Results are read from
 * the recorded widgets, from the app state and from the list of jobs the queue notes.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <set>

#include "pdf/panels/side_panel.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/tests/test_renderer.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace {

using pdf::render::RenderJob;

// The panel at the left as the frame lays it out, the document view's collection after it.
struct SidePanel : ::testing::Test {
  pdf::state::App app;
  view_testing::FakeShell shell;
  std::vector<RenderJob> jobs;
  std::set<std::uint64_t> failing;
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized({1000, 800})};

  void frame() {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({pdf::panels::kSidePanelWidth, 800});
    // The padding has to be pushed before Begin, which reads it for the window, and can be popped
    // straight after. It leaves 10 units free on each side of the tab row.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 10});
    ImGui::Begin("side-panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::PopStyleVar();
    pdf::panels::side_panel_host(app);
    ImGui::End();
    pdf::view::collect_rendered_pages(app, shell);
  }

  // Failing pages are given by position but stored by page key, which is how jobs name them, so
  // they can be filled in only once the document is loaded.
  void open(std::vector<pdfedit::testing::TestPage> pages,
            std::set<std::size_t> failing_positions = {}) {
    auto loaded = pdf::state::load_document(pdfedit::testing::build_pdf(pages), std::nullopt, "t");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    app.desktop.shell = &shell;
    for (std::size_t p : failing_positions) failing.insert(app.document->pages[p].page_key);
    app.render.render_queue = view_testing::noting_queue(&jobs, &failing);
  }

  // A child window's full name also holds its parent's name and an id, so the list is found by
  // part of its name. With no such window the result is -1, which can't pass for a list scrolled
  // to the top.
  float list_scroll() {
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* w : harness.context()->Windows)
      if (std::string_view(w->Name).find("thumbnails") != std::string_view::npos) list = w;
    return list ? list->Scroll.y : -1;
  }

  // Jobs pile up over the whole test, so this counts requests since its start, not those of the
  // last frame.
  std::size_t side_jobs(std::uint64_t key) const {
    std::size_t n = 0;
    for (const RenderJob& job : jobs)
      if (job.owner == pdf::render::RenderOwner::Side && job.page_key == key) ++n;
    return n;
  }
};

TEST_F(SidePanel, shows_nothing_without_a_document) {
  harness.run_frames(1);
  EXPECT_EQ(ui::find_widget("Pages", ui::WidgetRole::tab), nullptr);
}

TEST_F(SidePanel, three_tabs_share_the_row_and_a_click_selects_one) {
  open(pdfedit::testing::numbered_pages(1));
  harness.run_frames(1);
  const ui::WidgetRecord* pages = ui::find_widget("Pages", ui::WidgetRole::tab);
  const ui::WidgetRecord* bookmarks = ui::find_widget("Bookmarks", ui::WidgetRole::tab);
  const ui::WidgetRecord* comments = ui::find_widget("Comments", ui::WidgetRole::tab);
  ASSERT_TRUE(pages && bookmarks && comments);
  EXPECT_TRUE(pages->selected);
  EXPECT_FLOAT_EQ(pages->rect.height(), 22);
  // From the first tab's left edge to the last one's right edge, the row fills the panel less its
  // two paddings of 10.
  EXPECT_NEAR(comments->rect.right - pages->rect.left, pdf::panels::kSidePanelWidth - 20, 0.5);
  EXPECT_NEAR(bookmarks->rect.left - pages->rect.right, 4, 0.01);

  ASSERT_TRUE(harness.click_widget("Comments", ui::WidgetRole::tab));
  EXPECT_EQ(app.panels.side_tab, 2);
  harness.run_frames(1);
  EXPECT_TRUE(ui::find_widget("Comments", ui::WidgetRole::tab)->selected);
}

TEST_F(SidePanel, the_list_follows_the_page_in_view_and_a_click_asks_for_a_page) {
  open(pdfedit::testing::numbered_pages(1200));
  // Far down the list a scroll that misses the spacing between rows is pages away.
  for (std::size_t position : {999u, 149u, 39u}) {
    // Positions count from 0 and labels from 1, so position 999 must bring "Page 1000" into view.
    app.per_document.current_page = position;
    harness.run_frames(2);
    const std::string page = "Page " + std::to_string(position + 1);
    const ui::WidgetRecord* cell = ui::find_widget(page);
    ASSERT_NE(cell, nullptr) << page;
    EXPECT_TRUE(cell->selected) << page;
    EXPECT_GE(cell->rect.top, 0) << page;
    EXPECT_LE(cell->rect.bottom, 800) << page;
  }
  EXPECT_EQ(ui::find_widget("Page 1"), nullptr);  // rows out of view are not built

  // The list still stands at position 39, so the next page's cell is in view and can be clicked.
  ASSERT_TRUE(harness.click_widget("Page 41"));
  ASSERT_TRUE(app.per_document.scroll_request);
  EXPECT_EQ(app.per_document.scroll_request->position, 40u);

  app.per_document.current_page = 0;
  harness.run_frames(1);
  EXPECT_FLOAT_EQ(list_scroll(), 0);
}

TEST_F(SidePanel, thumbnails_keep_the_page_proportions_and_are_never_enlarged) {
  std::vector<pdfedit::testing::TestPage> pages(3);
  const float sizes[][2] = {{1000, 200}, {50, 80}, {612, 792}};
  for (std::size_t p = 0; p < 3; ++p) {
    pages[p].width = sizes[p][0];
    pages[p].height = sizes[p][1];
  }
  open(pages);
  harness.run_frames(1);
  const struct {
    // The longer side shrinks to 140: 1000 x 200 is scaled by 0.14 to 140 x 28. A page of 50 x 80
    // already fits and keeps its size.
    const char* page;
    float width, height;
  } cases[] = {{"Page 1", 140, 28}, {"Page 2", 50, 80}, {"Page 3", 140 * 612.0f / 792, 140}};
  for (const auto& c : cases) {
    const ui::WidgetRecord* cell = ui::find_widget(c.page);
    ASSERT_NE(cell, nullptr) << c.page;
    EXPECT_NEAR(cell->rect.width(), c.width, 0.01) << c.page;
    EXPECT_NEAR(cell->rect.height(), c.height, 0.01) << c.page;
  }
  // Every page is rendered at 140 on its longer side, once.
  harness.run_frames(3);
  for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(side_jobs(app.document->pages[p].page_key), 1u);
  EXPECT_EQ(app.render.thumbnail_textures.size(), 3u);
}

TEST_F(SidePanel, blank_and_failed_pages_ask_no_render_again) {
  open(pdfedit::testing::numbered_pages(2), {1});
  app.document->pages.push_back({pdfedit::Blank{300, 300}, 99, 0});
  // Five frames give the panel repeated chances to ask again for the failed page, which must still
  // have one job.
  harness.run_frames(5);
  EXPECT_EQ(side_jobs(99), 0u);
  ASSERT_GE(app.document->pages.size(), 2u);
  EXPECT_EQ(side_jobs(app.document->pages[1].page_key), 1u);
  EXPECT_TRUE(app.document->failed_pages.contains(app.document->pages[1].page_key));
  EXPECT_NE(ui::find_widget("Page 3"), nullptr);
}

TEST_F(SidePanel, thumbnails_out_of_view_are_freed_and_a_turned_page_is_rendered_again) {
  open(pdfedit::testing::numbered_pages(30));
  harness.run_frames(2);
  ASSERT_GE(app.document->pages.size(), 1u);
  const std::uint64_t first = app.document->pages[0].page_key;
  ASSERT_TRUE(app.render.thumbnail_textures.contains(first));
  // Noted now because the entry is gone after the scroll, when the shell is asked whether the
  // texture still lives.
  const ImTextureID texture = app.render.thumbnail_textures.at(first).texture;

  app.per_document.current_page = 25;
  harness.run_frames(2);
  EXPECT_FALSE(app.render.thumbnail_textures.contains(first));
  EXPECT_FALSE(shell.is_live(texture));
  // Rows of 140 fit fewer than six times into the panel's height: 800 / 140 is about 5.7.
  EXPECT_LE(app.render.thumbnail_textures.size(), 6u);

  app.per_document.current_page = 0;
  app.document->pages[0].quarter_turns = 1;
  harness.run_frames(2);
  EXPECT_EQ(app.render.thumbnail_textures.at(first).rotation, 1);
  // One job from the opening and one from the return to the top.
  EXPECT_EQ(side_jobs(first), 2u);
}

}  // namespace
