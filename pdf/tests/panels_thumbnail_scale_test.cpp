#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/panels/manage_pages_window.hpp"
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
using pdf::render::RenderOwner;

// What one view did with the first page of a Letter document on a screen of some density.
struct Shown {
  float render_scale = 0;           // of the first page's request
  ui::WidgetRect tile;              // the first page's tile, in units
  ImVec2 picture_min, picture_max;  // where its picture was drawn, in units
};

void side_panel_frame(pdf::state::App& app) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({pdf::panels::kSidePanelWidth, 800});
  ImGui::Begin("side-panel", nullptr, ImGuiWindowFlags_NoDecoration);
  pdf::panels::side_panel_host(app);
  ImGui::End();
}

// The corners of the quad drawn with `texture` in the last frame, when there was one.
std::optional<std::pair<ImVec2, ImVec2>> drawn_with(ImTextureID texture) {
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return std::nullopt;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.TextureId != texture || cmd.ElemCount == 0) continue;
      ImVec2 min{INFINITY, INFINITY}, max{-INFINITY, -INFINITY};
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImVec2 p = list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + i]].pos;
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
      }
      return std::pair{min, max};
    }
  }
  return std::nullopt;
}

// One view, the side panel or the Manage pages window, over a three-page Letter document.
struct ThumbnailView {
  RenderOwner owner;
  pdf::state::App app;
  view_testing::FakeShell shell;
  std::vector<RenderJob> jobs;
  const std::set<std::uint64_t> failing;
  ui::testing::FrameHarness harness;

  explicit ThumbnailView(RenderOwner shown_by)
      : owner(shown_by), harness([this] { frame(); }, view_testing::sized({1280, 900})) {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)), std::nullopt, "t.pdf");
    EXPECT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    app.desktop.shell = &shell;
    app.render.render_queue = view_testing::noting_queue(&jobs, &failing);
    if (owner == RenderOwner::Manage)
      app.dialogs.manage_pages = pdf::state::open_manage_pages(*app.document);
  }

  void frame() {
    if (owner == RenderOwner::Side) {
      side_panel_frame(app);
    } else {
      pdf::panels::show_manage_pages(app);
    }
    pdf::view::collect_rendered_pages(app, shell);
  }

  // A few frames on a screen of this density: the modal window settles, the pictures arrive
  // and are drawn.
  void show_at(float pixels_per_unit) {
    harness.io().DisplayFramebufferScale = {pixels_per_unit, pixels_per_unit};
    harness.run_frames(4);
  }

  const pdf::render::TurnedTextures& store() const {
    return owner == RenderOwner::Side ? app.render.thumbnail_textures
                                      : app.dialogs.manage_pages->thumbnails;
  }

  std::uint64_t first() const { return app.document->pages[0].page_key; }

  Shown shown() const {
    Shown seen;
    for (const RenderJob& job : jobs)
      if (job.owner == owner && job.page_key == first()) seen.render_scale = job.zoom;
    if (const ui::WidgetRecord* tile = ui::find_widget("Page 1")) seen.tile = tile->rect;
    if (auto held = store().find(first()); held != store().end()) {
      if (auto quad = drawn_with(held->second.texture)) {
        seen.picture_min = quad->first;
        seen.picture_max = quad->second;
      }
    }
    return seen;
  }
};

const char* name_of(RenderOwner owner) {
  return owner == RenderOwner::Side ? "side panel" : "manage pages";
}

Shown show(RenderOwner owner, float pixels_per_unit) {
  ThumbnailView view(owner);
  view.show_at(pixels_per_unit);
  return view.shown();
}

TEST(ThumbnailScale, a_denser_screen_renders_thumbnails_in_its_pixels_and_draws_them_one_to_one) {
  for (RenderOwner owner : {RenderOwner::Side, RenderOwner::Manage}) {
    SCOPED_TRACE(name_of(owner));
    const Shown single = show(owner, 1);
    const Shown dense = show(owner, 2);
    ASSERT_GT(single.render_scale, 0);
    EXPECT_NEAR(dense.render_scale, 2 * single.render_scale, 1e-4f);

    EXPECT_GT(single.tile.width(), 0);
    EXPECT_EQ(dense.tile.left, single.tile.left) << "the tile stays where it was, in units";
    EXPECT_EQ(dense.tile.top, single.tile.top);
    EXPECT_EQ(dense.tile.width(), single.tile.width());
    EXPECT_EQ(dense.tile.height(), single.tile.height());

    // A side-panel picture starts on a whole screen pixel and covers as many pixels as the
    // renderer makes of a Letter page at that scale (whole pixels, rounded up but for float
    // error). A tile's picture is made larger than the tile shows it.
    if (owner == RenderOwner::Manage) continue;
    const float pixels = 2;
    const ImVec2 at = dense.picture_min;
    EXPECT_EQ(at.x * pixels, std::round(at.x * pixels)) << at.x;
    EXPECT_EQ(at.y * pixels, std::round(at.y * pixels)) << at.y;
    EXPECT_NEAR((dense.picture_max.x - at.x) * pixels, std::ceil(612 * dense.render_scale - 0.01f),
                1e-3);
    EXPECT_NEAR((dense.picture_max.y - at.y) * pixels, std::ceil(792 * dense.render_scale - 0.01f),
                1e-3);
  }
}

TEST(ThumbnailScale, moving_to_a_denser_screen_makes_the_thumbnails_again_for_it) {
  for (RenderOwner owner : {RenderOwner::Side, RenderOwner::Manage}) {
    SCOPED_TRACE(name_of(owner));
    ThumbnailView view(owner);
    view.show_at(1);
    const float single = view.shown().render_scale;
    ASSERT_TRUE(view.store().contains(view.first()));
    const ImTextureID made_for_one = view.store().at(view.first()).texture;

    view.show_at(2);
    EXPECT_NEAR(view.shown().render_scale, 2 * single, 1e-4f);
    EXPECT_FALSE(view.shell.is_live(made_for_one)) << "the blurry picture is let go";
    ASSERT_TRUE(view.store().contains(view.first()));
    EXPECT_NE(view.store().at(view.first()).texture, made_for_one);
  }
}

}  // namespace
