#pragma once

// Shadows under windows and pop-ups. The toolkit draws none, so each is a list of its own put
// into the frame's draw data right before the list of the window that casts it: it lies over
// everything behind that window and under the window itself.
//
// A shadow is the window's rounded rectangle moved by an offset and blurred: its edge fades
// from the shadow's colour to nothing across the blur width, centred on the moved edge.
// The toolkit's pop-ups, menus, combo-box lists and tooltips cast the pop-up shadow without
// being asked; any other window casts one when its contents call `cast_shadow`.

#include <imgui.h>

#include <memory>
#include <vector>

#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace ui {

struct ShadowLook {
  float right = 0;  // the offset, in units
  float down = 0;
  float blur = 0;
  ImU32 colour = 0;
  bool operator==(const ShadowLook&) const = default;
};

inline constexpr ShadowLook kWindowShadow{10, 20, 15, hex_colour(palette::black, 25)};
inline constexpr ShadowLook kPopupShadow{6, 10, 8, hex_colour(palette::black, 25)};

// Between a window's Begin and End: the window casts this shadow in the current frame.
void cast_shadow(const ShadowLook& look);

// The shadow a window was asked to cast in the current frame, if any.
const ShadowLook* shadow_of(ImGuiID window);

// Holds the shadow lists of the last frame; one per window.
class ShadowedDrawData {
 public:
  ShadowedDrawData() = default;
  ShadowedDrawData(const ShadowedDrawData&) = delete;
  ShadowedDrawData& operator=(const ShadowedDrawData&) = delete;

  // The frame's draw data (after the toolkit's Render, current context) with the shadow lists
  // put in; valid until the next call or the next frame.
  ImDrawData* with_shadows(const ImDrawData& frame);

 private:
  std::vector<std::unique_ptr<ImDrawList>> shadows_;
  std::vector<ImDrawList*> lists_;
  ImDrawData data_;
};

}  // namespace ui
