#pragma once

// The window's panels, laid out by hand from the window's edges inwards: top panels stack
// downwards in the order they are added, a left panel takes its width from what is left, and
// the central panel takes the rest.

#include <imgui.h>

#include <functional>
#include <optional>

#include "pdf/frame/shortcuts.hpp"
#include "pdf/frame/update.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::frame {

struct PanelLook {
  ImU32 fill = IM_COL32_WHITE;
  std::optional<ImU32> border;  // 1 point wide
  float margin_x = 0;           // left and right
  float margin_y = 0;           // top and bottom
};

class PanelLayout {
 public:
  explicit PanelLayout(ImVec2 min, ImVec2 max) : min_(min), max_(max) {}
  // The window's work area.
  static PanelLayout of_window();

  // A full-width panel as high as its contents, below the top panels added before it. With a
  // motion the panel slides open and shut with `open`; without, it is drawn as given.
  void top(const char* id, const PanelLook& look, state::PanelMotion* motion, bool open,
           const std::function<void()>& contents);
  void left(const char* id, float width, const PanelLook& look, state::PanelMotion& motion,
            bool open, const std::function<void()>& contents);
  void central(const char* id, const PanelLook& look, const std::function<void()>& contents);

  ImVec2 min() const { return min_; }
  ImVec2 max() const { return max_; }
  // Whether a sliding panel moved this frame, so that the next frame must follow soon.
  bool moving() const { return moving_; }

 private:
  bool slide(state::PanelMotion& motion, bool open);
  ImVec2 min_;
  ImVec2 max_;
  bool moving_ = false;
};

inline constexpr ImU32 kPanelWhite = ui::hex_colour(ui::palette::white);
inline constexpr ImU32 kPanelBorder = ui::hex_colour(ui::palette::slate_100);
inline constexpr ImU32 kPanelGrey = ui::hex_colour(ui::palette::slate_50);

// The update notice, when a new version waits and it was not set aside; returns whether
// "Restart now" was pressed in this frame.
// The default-program offer, decided on the first frame from `inputs`; the first top panel.
void draw_default_app_offer(state::App& app, const std::function<shell::OfferInputs()>& inputs,
                            platform::ProcessSpawner& spawner, PanelLayout& layout);

bool draw_update_notice(state::App& app, PanelLayout& layout);

// The ribbon to the central panel, with the floating signatures menu and read-mode exit button.
void draw_panels(state::App& app, shell::Shell& shell, FrameHooks& hooks, PanelLayout& layout,
                 const ShortcutKeys& keys);

// Escape in read mode, and the window leaving full screen by other means.
void follow_read_mode(state::App& app, FrameHooks& hooks, const ShortcutKeys& keys);

}  // namespace pdf::frame
