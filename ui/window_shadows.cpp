#include "ui/window_shadows.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "ui/toolkit.hpp"

namespace ui {
namespace {

// Points along each quarter circle of a corner.
constexpr int kCornerSteps = 12;

struct CastShadow {
  std::uint64_t context = 0;  // its serial: a later context may take its address
  int frame = -1;
  ImGuiID window = 0;
  ShadowLook look;
};

// This frame's windows that asked for a shadow; few, so a list.
std::vector<CastShadow>& cast_this_frame() {
  static std::vector<CastShadow> cast;
  return cast;
}

const ShadowLook* shadow_of_window(const ImGuiWindow& window) {
  if (const ShadowLook* asked = shadow_of(window.ID)) return asked;
  if (window.Flags & ImGuiWindowFlags_Modal) return &kWindowShadow;
  if (window.Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) return &kPopupShadow;
  return nullptr;
}

// The shadow's edge as two rings around the moved window, `blur` apart: the inner one in the
// shadow's colour, the outer one clear, the fill inside the inner one. Each corner is an arc
// about one centre for both rings, at least half the blur round, so neither ring folds over
// itself however the blur compares with the window's rounding (a fold painted twice shows as
// a dark spike).
void paint_shadow(ImDrawList& list, const ImDrawData& frame, const ImGuiWindow& window,
                  const ShadowLook& look) {
  list._ResetForNewFrame();
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  list.PushClipRect(frame.DisplayPos, {frame.DisplayPos.x + frame.DisplaySize.x,
                                       frame.DisplayPos.y + frame.DisplaySize.y});
  const float half = look.blur / 2;
  const float radius = std::max(window.WindowRounding, half);
  const float inner = radius - half;
  const float outer = radius + half;
  const ImVec2 min{window.Pos.x + look.right, window.Pos.y + look.down};
  const ImVec2 max{min.x + window.Size.x, min.y + window.Size.y};
  // The corners' centres; on a window smaller than its corners they meet in the middle.
  const float across = std::min(radius, window.Size.x / 2);
  const float down = std::min(radius, window.Size.y / 2);
  const ImVec2 centres[4] = {{max.x - across, max.y - down},
                             {min.x + across, max.y - down},
                             {min.x + across, min.y + down},
                             {max.x - across, min.y + down}};
  const ImU32 clear = look.colour & ~IM_COL32_A_MASK;
  const ImVec2 uv = ImGui::GetDrawListSharedData()->TexUvWhitePixel;
  constexpr int points = 4 * (kCornerSteps + 1);
  list.PrimReserve((points - 2) * 3 + points * 6, points * 2);
  const auto first = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
  for (int corner = 0; corner < 4; ++corner) {
    for (int step = 0; step <= kCornerSteps; ++step) {
      const float angle = (static_cast<float>(corner) +
                           static_cast<float>(step) / static_cast<float>(kCornerSteps)) *
                          IM_PI / 2;
      const ImVec2 way{std::cos(angle), std::sin(angle)};
      const ImVec2 at = centres[corner];
      list.PrimWriteVtx({at.x + way.x * inner, at.y + way.y * inner}, uv, look.colour);
      list.PrimWriteVtx({at.x + way.x * outer, at.y + way.y * outer}, uv, clear);
    }
  }
  auto inner_point = [&](int k) { return static_cast<ImDrawIdx>(first + 2 * (k % points)); };
  for (int k = 1; k + 1 < points; ++k) {
    list.PrimWriteIdx(inner_point(0));
    list.PrimWriteIdx(inner_point(k));
    list.PrimWriteIdx(inner_point(k + 1));
  }
  for (int k = 0; k < points; ++k) {
    const ImDrawIdx a = inner_point(k), b = inner_point(k + 1);
    list.PrimWriteIdx(a);
    list.PrimWriteIdx(static_cast<ImDrawIdx>(a + 1));
    list.PrimWriteIdx(static_cast<ImDrawIdx>(b + 1));
    list.PrimWriteIdx(a);
    list.PrimWriteIdx(static_cast<ImDrawIdx>(b + 1));
    list.PrimWriteIdx(b);
  }
}

}  // namespace

void cast_shadow(const ShadowLook& look) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const int frame = ImGui::GetFrameCount();
  const std::uint64_t context = context_serial();
  auto& cast = cast_this_frame();
  std::erase_if(cast, [&](const CastShadow& c) {
    return c.context != context || c.frame != frame || c.window == window->ID;
  });
  cast.push_back({context, frame, window->ID, look});
}

const ShadowLook* shadow_of(ImGuiID window) {
  const int frame = ImGui::GetFrameCount();
  const std::uint64_t context = context_serial();
  for (const CastShadow& c : cast_this_frame()) {
    if (c.context == context && c.frame == frame && c.window == window) return &c.look;
  }
  return nullptr;
}

ImDrawData* ShadowedDrawData::with_shadows(const ImDrawData& frame) {
  std::unordered_map<const ImDrawList*, std::pair<const ImGuiWindow*, const ShadowLook*>> casting;
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active || window->Hidden) continue;
    if (const ShadowLook* look = shadow_of_window(*window))
      casting[window->DrawList] = {window, look};
  }

  data_ = frame;
  lists_.clear();
  std::size_t used = 0;
  for (int i = 0; i < frame.CmdListsCount; ++i) {
    ImDrawList* list = frame.CmdLists[i];
    if (auto found = casting.find(list); found != casting.end()) {
      if (used == shadows_.size())
        shadows_.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
      ImDrawList& shadow = *shadows_[used++];
      paint_shadow(shadow, frame, *found->second.first, *found->second.second);
      lists_.push_back(&shadow);
      data_.TotalVtxCount += shadow.VtxBuffer.Size;
      data_.TotalIdxCount += shadow.IdxBuffer.Size;
    }
    lists_.push_back(list);
  }
  data_.CmdLists = lists_.data();
  data_.CmdListsCount = static_cast<int>(lists_.size());
  return &data_;
}

}  // namespace ui
