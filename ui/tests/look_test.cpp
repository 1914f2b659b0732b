// What the toolkit does not draw itself: shadows under windows and pop-ups, the outlines of
// the shared widgets by state, and text set in faces baked at its own size.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>

#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/pixel_lines.hpp"
#include "ui/type_sizes.hpp"
#include "ui/window_shadows.hpp"
#include "widget_test_support.hpp"

namespace ui {
namespace {

using widget_test::centre;
using widget_test::colours_in;
using widget_test::Panel;

// The bounds start inside out and the alphas start outside 0 to 255, so the first vertex replaces
// them all. A list without vertices keeps them, and then no check of a shadow's edges or alphas
// can pass by accident.
struct Extent {
  ImVec2 min{FLT_MAX, FLT_MAX};
  ImVec2 max{-FLT_MAX, -FLT_MAX};
  int largest_alpha = -1;
  int smallest_alpha = 256;
};

// Reads the vertices alone, not the triangles. That is enough for the outer edges and for the
// strongest and weakest alpha, but it can't show paint laid twice over a spot; coverage_at does
// that.
Extent extent_of(const ImDrawList& list) {
  Extent e;
  for (const ImDrawVert& v : list.VtxBuffer) {
    e.min = {std::min(e.min.x, v.pos.x), std::min(e.min.y, v.pos.y)};
    e.max = {std::max(e.max.x, v.pos.x), std::max(e.max.y, v.pos.y)};
    const int alpha = static_cast<int>((v.col >> IM_COL32_A_SHIFT) & 0xff);
    e.largest_alpha = std::max(e.largest_alpha, alpha);
    e.smallest_alpha = std::min(e.smallest_alpha, alpha);
  }
  return e;
}

// Runs each kind of window, then looks up the caster's own list in the result. The list just
// before it must be the added shadow, because lists are painted in order and a shadow placed later
// would cover its window.
TEST(WindowShadows, each_casting_window_gets_its_blurred_shadow_right_before_its_own_list) {
  enum class Kind { plain, asked, popup, tooltip };
  struct Case {
    const char* name;
    Kind kind;
    std::optional<ShadowLook> shadow;
  };
  const ShadowLook own{0, 12, 36, IM_COL32(0, 0, 0, 60)};
  const Case cases[] = {
      {"a window that asks for none", Kind::plain, std::nullopt},
      {"a window that asks for its own", Kind::asked, own},
      {"the toolkit's pop-up", Kind::popup, kPopupShadow},
      {"the toolkit's tooltip", Kind::tooltip, kPopupShadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set inside the frame callback and read after the frames have run, so it has to be declared
    // before the harness whose callback refers to it.
    ImGuiWindow* caster = nullptr;
    testing::FrameHarness harness([&] {
      ImGui::SetNextWindowPos({100, 80});
      ImGui::SetNextWindowSize({200, 120});
      ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
      // For the pop-up and the tooltip the caster is the inner window. The card around them asks
      // for no shadow, so one added list is still the right count.
      if (c.kind != Kind::popup && c.kind != Kind::tooltip) caster = ImGui::GetCurrentWindow();
      if (c.kind == Kind::asked) cast_shadow(own);
      if (c.kind == Kind::popup) {
        // A pop-up stays open until something closes it, so opening it on the first frame is
        // enough.
        if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("menu");
        // The position and size set before the card were used up by its Begin, so the inner window
        // needs its own.
        ImGui::SetNextWindowPos({100, 80});
        ImGui::SetNextWindowSize({200, 120});
        if (ImGui::BeginPopup("menu")) {
          caster = ImGui::GetCurrentWindow();
          ImGui::EndPopup();
        }
      }
      if (c.kind == Kind::tooltip) {
        ImGui::SetNextWindowPos({100, 80});
        ImGui::SetNextWindowSize({200, 120});
        ImGui::BeginTooltip();
        caster = ImGui::GetCurrentWindow();
        ImGui::EndTooltip();
      }
      ImGui::End();
    });
    // A pop-up or tooltip is hidden on the frame in which it first appears, so a single frame
    // would not yet show its list.
    harness.run_frames(3);
    ASSERT_NE(caster, nullptr);
    ShadowedDrawData shadowed;
    const ImDrawData& frame = *harness.draw_data();
    const ImDrawData& shown = *shadowed.with_shadows(frame);

    const int added = shown.CmdListsCount - frame.CmdListsCount;
    EXPECT_EQ(added, c.shadow ? 1 : 0);
    // The index of the caster's list. When the list is absent this equals CmdListsCount, which the
    // next assertion catches.
    const auto at =
        std::find(shown.CmdLists, shown.CmdLists + shown.CmdListsCount, caster->DrawList) -
        shown.CmdLists;
    ASSERT_LT(at, shown.CmdListsCount);
    // A window without a shadow may be first in the order, so the checks on the list before it
    // must be skipped.
    if (!c.shadow) continue;
    ASSERT_GT(at, 0);
    const ImDrawList& shadow = *shown.CmdLists[at - 1];
    // The list must be new: were it one of the frame's own, the shadow would have been put
    // somewhere else.
    EXPECT_EQ(std::count(frame.CmdLists, frame.CmdLists + frame.CmdListsCount, &shadow), 0);

    const Extent e = extent_of(shadow);
    // The fade is centred on the edge of the moved window, so half the blur lies outside it. For
    // `own`, 36 / 2 = 18: the left edge is 100 - 18 = 82 and the top 80 + 12 - 18 = 74.
    const float half_blur = c.shadow->blur / 2;
    EXPECT_NEAR(e.min.x, 100 + c.shadow->right - half_blur, 1.0f);
    EXPECT_NEAR(e.min.y, 80 + c.shadow->down - half_blur, 1.0f);
    EXPECT_NEAR(e.max.x, 300 + c.shadow->right + half_blur, 1.0f);
    EXPECT_NEAR(e.max.y, 200 + c.shadow->down + half_blur, 1.0f);
    // Alpha is the top byte of the colour, so the shift alone leaves it: 60 for `own`.
    EXPECT_EQ(e.largest_alpha, static_cast<int>(c.shadow->colour >> IM_COL32_A_SHIFT));
    EXPECT_EQ(e.smallest_alpha, 0) << "the edge fades out";
    // Renderers size their buffers from these totals, so the added list has to be counted in them.
    EXPECT_EQ(shown.TotalVtxCount, frame.TotalVtxCount + shadow.VtxBuffer.Size);
    EXPECT_EQ(shown.TotalIdxCount, frame.TotalIdxCount + shadow.IdxBuffer.Size);
  }
}

// How opaque a list's triangles paint the point, laid one over another as the screen lays
// them: 0 to 1.
float coverage_at(const ImDrawList& list, ImVec2 p) {
  // The share of the background still showing. Each triangle over the point multiplies it by one
  // minus its alpha, so two layers of 60/255 give 1 - 0.765 * 0.765, about 0.415, where one gives
  // 0.235.
  float clear = 1;
  for (const ImDrawCmd& cmd : list.CmdBuffer) {
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      const ImDrawVert* v[3];
      // Indices count from the command's own vertex offset, and the command's indices start at its
      // index offset. Leaving either out reads the wrong triangles once a list has several
      // commands.
      for (unsigned k = 0; k < 3; ++k)
        v[k] = &list.VtxBuffer[static_cast<int>(
            cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)])];
      const ImVec2 a = v[0]->pos, b = v[1]->pos, c = v[2]->pos;
      // Twice the signed area. The weights below are divided by it, so its sign cancels and
      // triangles wound either way work.
      const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
      // A triangle with no area paints nothing and would divide by zero.
      if (std::fabs(area) < 1e-6f) continue;
      const float wb = ((p.x - a.x) * (c.y - a.y) - (c.x - a.x) * (p.y - a.y)) / area;
      const float wc = ((b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y)) / area;
      const float wa = 1 - wb - wc;
      // A negative weight puts the point outside. A point exactly on a shared edge passes for both
      // triangles and would be counted twice, so callers must sample off the edges.
      if (wa < 0 || wb < 0 || wc < 0) continue;
      auto alpha = [](const ImDrawVert* x) {
        return static_cast<float>((x->col >> IM_COL32_A_SHIFT) & 0xff) / 255;
      };
      // Alpha is blended between the corners by weight, as it is when the triangle is painted.
      // Texture and clip rectangle are left out.
      clear *= 1 - (wa * alpha(v[0]) + wb * alpha(v[1]) + wc * alpha(v[2]));
    }
  }
  return 1 - clear;
}

// Samples what the triangles really paint, since overlapping pieces can be too dark even when
// every vertex has a correct alpha.
TEST(WindowShadows, a_shadow_is_never_darker_than_its_colour_and_fades_evenly_round_its_corners) {
  struct Case {
    const char* name;
    float rounding;
    ShadowLook look;
  };
  const Case cases[] = {
      {"a dialog card: blur far wider than its rounding", 8, {0, 12, 36, IM_COL32(0, 0, 0, 60)}},
      {"a window with square corners", 0, kWindowShadow},
      {"a pop-up rounded more than its blur", 12, kPopupShadow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FrameHarness harness([&] {
      ImGui::SetNextWindowPos({100, 80});
      ImGui::SetNextWindowSize({200, 120});
      // Begin copies the rounding into the window, so the style can be popped straight after it.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, c.rounding);
      ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::PopStyleVar();
      cast_shadow(c.look);
      ImGui::End();
    });
    harness.run_frames(3);
    ShadowedDrawData shadowed;
    const ImDrawData& shown = *shadowed.with_shadows(*harness.draw_data());
    ASSERT_EQ(shown.CmdListsCount, harness.draw_data()->CmdListsCount + 1);
    const ImDrawList* shadow = nullptr;
    // The shadow is the one list the toolkit's own frame does not hold; the count above has shown
    // that there is exactly one.
    for (int i = 0; i < shown.CmdListsCount; ++i) {
      if (std::count(harness.draw_data()->CmdLists,
                     harness.draw_data()->CmdLists + harness.draw_data()->CmdListsCount,
                     shown.CmdLists[i]) == 0)
        shadow = shown.CmdLists[i];
    }
    ASSERT_NE(shadow, nullptr);
    const float strength = static_cast<float>((c.look.colour >> IM_COL32_A_SHIFT) & 0xff) / 255;
    // Off the grid of pixel corners, so that no point lies on an edge two triangles share.
    const ImVec2 min{100 + c.look.right - c.look.blur, 80 + c.look.down - c.look.blur};
    // The sampled area reaches a full blur past the moved window, twice as far as the shadow does,
    // so stray paint outside is seen too.
    const ImVec2 max{300 + c.look.right + c.look.blur, 200 + c.look.down + c.look.blur};
    float darkest = 0;
    for (float y = min.y + 0.37f; y < max.y; y += 1) {
      for (float x = min.x + 0.41f; x < max.x; x += 1)
        darkest = std::max(darkest, coverage_at(*shadow, {x, y}));
    }
    // The 0.01 allows for rounding. Paint laid twice exceeds it by far: about 0.415 against 0.235
    // for the dialog card.
    EXPECT_LE(darkest, strength + 0.01f) << "some part is painted twice";
    // Out from the middle through the top-left corner the shade only ever lightens.
    const ImVec2 middle{200 + c.look.right, 140 + c.look.down};
    const ImVec2 corner{100 + c.look.right, 80 + c.look.down};
    float last = 1;
    // At t = 1 the point is on the moved corner. The walk ends near 1.6, about 60 units left of it
    // and 36 above, which is beyond half of the widest blur, 18.
    for (float t = 0.5f; t < 1.6f; t += 0.01f) {
      const float here = coverage_at(
          *shadow, {middle.x + (corner.x - middle.x) * t, middle.y + (corner.y - middle.y) * t});
      EXPECT_LE(here, last + 0.001f) << "at " << t;
      last = here;
    }
    EXPECT_LT(last, 0.001f) << "clear beyond the blur";
  }
}

// The position is rounded to the nearest whole pixel, not to the nearest unit: 10.3 at 2 pixels a
// unit is 20.6, so the rule starts on pixel 21, which is 10.5 units.
TEST(SharedLook, rules_fill_whole_pixels_wherever_they_are_asked_for) {
  struct Case {
    float at;     // the position asked for, in units
    float scale;  // pixels per unit
    float pixel;  // the first pixel the rule fills
  };
  const Case cases[] = {
      {10, 1, 10}, {10.4f, 1, 10}, {10.6f, 1, 11}, {10.5f, 2, 21}, {10.3f, 2, 21}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at << " at " << c.scale << " pixels a unit");
    ImDrawList* painted = nullptr;
    // Vertices already in the foreground list before the rule is added; the measuring below starts
    // after them.
    int first = 0;
    bool vertical = true;
    testing::FrameHarness harness([&] {
      painted = ImGui::GetForegroundDrawList();
      first = painted->VtxBuffer.Size;
      if (vertical) {
        paint::vertical_rule(*painted, c.at, 20, 60, hex_colour(0x112233));
      } else {
        paint::horizontal_rule(*painted, 20, 60, c.at, hex_colour(0x112233));
      }
    });
    for (const bool v : {true, false}) {
      // The callback reads this flag by reference, so one harness paints first the vertical and
      // then the horizontal rule.
      vertical = v;
      harness.io().DisplayFramebufferScale = {c.scale, c.scale};
      harness.run_frames(1);
      // The middle of the extent is compared, not its ends, because an anti-aliased line has
      // fringe vertices on both sides that cancel out there. For 10.3 at scale 2 the middle is 11
      // units, or 22 pixels: 21 + 2 / 2.
      float low = FLT_MAX, high = -FLT_MAX;
      for (int i = first; i < painted->VtxBuffer.Size; ++i) {
        const float across = v ? painted->VtxBuffer[i].pos.x : painted->VtxBuffer[i].pos.y;
        low = std::min(low, across);
        high = std::max(high, across);
      }
      // A 1-unit line centred half a unit past the pixel edge it starts on.
      EXPECT_FLOAT_EQ((low + high) / 2 * c.scale, c.pixel + c.scale / 2) << (v ? "down" : "across");
    }
  }
}

constexpr ImU32 opaque(std::uint32_t rrggbb) { return hex_colour(rrggbb); }

// Each state gets a fresh panel, so no hover or press is carried over from the case before.
TEST(SharedLook, framed_buttons_keep_their_fill_and_show_the_state_in_their_outline) {
  struct Case {
    const char* state;
    std::optional<ImU32> outline;
  };
  const Case cases[] = {
      {"at rest", std::nullopt},
      {"under the pointer", opaque(0x696969)},
      {"pressed", opaque(0x000000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Panel panel([] { filled_button("Sign in"); });
    panel.harness().run_frames(2);
    const WidgetRect r = panel.widget("Sign in").rect;
    // The colours are read with no further run_frames, so this relies on the harness drawing a
    // frame as it moves or presses.
    if (std::string(c.state) == "under the pointer") panel.harness().move_mouse(centre(r));
    if (std::string(c.state) == "pressed") {
      panel.harness().move_mouse(centre(r));
      panel.harness().press_at(centre(r));
    }
    const auto drawn = colours_in(panel.harness().draw_data(), r);
    EXPECT_TRUE(drawn.contains(opaque(0x4f46e5))) << "the fill stays";
    // Neither of these colours may turn up in the button in any of the three states.
    EXPECT_FALSE(drawn.contains(opaque(0xdcdcdc)));
    EXPECT_FALSE(drawn.contains(opaque(0xa5a5a5)));
    for (ImU32 outline : {opaque(0x696969), opaque(0x000000)}) {
      // An empty optional equals no colour, so at rest both outlines must be absent; in the other
      // states exactly one is present.
      EXPECT_EQ(drawn.contains(outline), c.outline == outline) << std::hex << outline;
    }
  }
}

// The resting colours are read before the click, because the click gives the field the focus and
// changes its outline.
TEST(SharedLook, a_text_field_on_a_white_card_shows_its_outline_at_rest_and_when_typed_in) {
  std::string value;
  Panel panel([&] { labelled_text_field("Copy of", value, "passport"); });
  panel.harness().run_frames(2);
  const WidgetRect field = panel.widget("Copy of").rect;
  auto drawn = colours_in(panel.harness().draw_data(), field);
  EXPECT_TRUE(drawn.contains(opaque(0xffffff)));
  EXPECT_TRUE(drawn.contains(opaque(0xe2e8f0)));
  panel.harness().click_at(centre(field));
  panel.harness().run_frames(1);
  drawn = colours_in(panel.harness().draw_data(), field);
  EXPECT_TRUE(drawn.contains(opaque(0x4f46e5)));
}

TEST(SharedLook, a_combo_box_is_outlined_while_open) {
  std::string value = "sworn";
  Panel panel([&] { labelled_choice("Oath", value, "cert-oath", {"sworn", "affirmed"}); });
  panel.harness().run_frames(2);
  const WidgetRect combo = panel.widget("Oath").rect;
  // Checked closed first, so that finding the colour after the click can only come from opening
  // the box.
  EXPECT_FALSE(colours_in(panel.harness().draw_data(), combo).contains(opaque(0xa0a0a0)));
  panel.harness().click_at(centre(combo));
  panel.harness().run_frames(1);
  EXPECT_TRUE(colours_in(panel.harness().draw_data(), combo).contains(opaque(0xa0a0a0)));
}

TEST(TypeSizes, text_is_set_in_the_face_baked_nearest_at_or_above_its_size) {
  // These fonts are never baked. Only their addresses are compared, so empty ones will do.
  ImFont base;
  ImFont small;
  ImFont large;
  ImFont other;
  // One family with faces at 12, 16 and 24. Any member stands for the whole family: asking for
  // `large` at 16 gives `base`. Size 13 goes up to 16, 30 is past the largest and stays at 24, and
  // a font in no family comes back unchanged.
  set_sized_faces({{&base, {{12, &small}, {16, &base}, {24, &large}}}});
  struct Case {
    ImFont* font;
    float size;
    ImFont* face;
  };
  const Case cases[] = {
      {&base, 12, &small},  {&large, 16, &base}, {&base, 13, &base},
      {&small, 30, &large}, {&base, 8, &small},  {&other, 12, &other},
  };
  for (const Case& c : cases) EXPECT_EQ(face_for_size(c.font, c.size), c.face) << c.size;
  // The table outlives the test and holds pointers to these local fonts, so it must be emptied
  // before they go.
  set_sized_faces({});
  EXPECT_EQ(face_for_size(&base, 12), &base);
}

}  // namespace
}  // namespace ui
