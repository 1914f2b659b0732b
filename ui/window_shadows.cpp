#include "ui/window_shadows.hpp"

#include <imgui_internal.h>

#include <unordered_map>

namespace ui {
namespace {

struct CastShadow {
  const ImGuiContext* context = nullptr;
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
  if (window.Flags & ImGuiWindowFlags_Modal) return &WINDOW_SHADOW;
  if (window.Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) return &POPUP_SHADOW;
  return nullptr;
}

void paint_shadow(ImDrawList& list, const ImDrawData& frame, const ImGuiWindow& window,
                  const ShadowLook& look) {
  list._ResetForNewFrame();
  list.PushTextureID(ImGui::GetIO().Fonts->TexID);
  list.PushClipRect(frame.DisplayPos,
                    {frame.DisplayPos.x + frame.DisplaySize.x,
                     frame.DisplayPos.y + frame.DisplaySize.y});
  // The toolkit's anti-aliased fill fades the edge across its fringe: a fringe as wide as the
  // blur is the blur.
  list.Flags = ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  list._FringeScale = look.blur;
  const ImVec2 min{window.Pos.x + look.right, window.Pos.y + look.down};
  const ImVec2 max{min.x + window.Size.x, min.y + window.Size.y};
  list.PathRect(min, max, window.WindowRounding);
  list.PathFillConvex(look.colour);
}

}  // namespace

void cast_shadow(const ShadowLook& look) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const int frame = ImGui::GetFrameCount();
  auto& cast = cast_this_frame();
  std::erase_if(cast, [&](const CastShadow& c) {
    return c.context != GImGui || c.frame != frame || c.window == window->ID;
  });
  cast.push_back({GImGui, frame, window->ID, look});
}

const ShadowLook* shadow_of(ImGuiID window) {
  const int frame = ImGui::GetFrameCount();
  for (const CastShadow& c : cast_this_frame()) {
    if (c.context == GImGui && c.frame == frame && c.window == window) return &c.look;
  }
  return nullptr;
}

ImDrawData* ShadowedDrawData::with_shadows(const ImDrawData& frame) {
  std::unordered_map<const ImDrawList*, std::pair<const ImGuiWindow*, const ShadowLook*>> casting;
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (!window->Active || window->Hidden) continue;
    if (const ShadowLook* look = shadow_of_window(*window)) casting[window->DrawList] = {window, look};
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
