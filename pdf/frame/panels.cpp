/*
 * Lays out a frame's panels by shrinking one rectangle: a top panel lowers its upper edge, a left
 * panel moves its left edge to the right, and the central panel fills the remainder, so the order
 * of calls decides the places on screen. Sliding panels keep their openness and full size in the
 * application state, which lets a motion go on over several frames, while the layout object only
 * notes that something moved. Read mode withholds the ribbon, the bars and the side panel; it ends
 * through the exit button, Escape or the window's report that full screen is over.
 */
#include "pdf/frame/panels.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "pdf/frame/central_panel.hpp"
#include "pdf/frame/document_dialogs.hpp"
#include "pdf/home/update_notice.hpp"
#include "pdf/panels/find_bar.hpp"
#include "pdf/panels/find_results.hpp"
#include "pdf/panels/side_panel.hpp"
#include "pdf/ribbon/ribbon.hpp"
#include "pdf/ribbon/signature_menu.hpp"
#include "pdf/ribbon/tool_hint_bar.hpp"
#include "pdf/view/notice_bar.hpp"
#include "ui/buttons.hpp"
#include "ui/window_shadows.hpp"

namespace pdf::frame {
namespace {

constexpr ImGuiWindowFlags kPanelFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoFocusOnAppearing;
constexpr ImGuiWindowFlags kFloatingFlags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_AlwaysAutoResize;
// The time of a whole slide: a frame of 0.015 seconds moves a panel by 0.015 / 0.15 = 0.1 of its
// way.
constexpr float kSlideSeconds = 0.15f;

const PanelLook kRibbonLook{kPanelWhite, kPanelBorder, 16, 12};
const PanelLook kBarLook{kPanelWhite, kPanelBorder, 16, 8};
const PanelLook kSideLook{kPanelGrey, std::nullopt, 10, 10};
const PanelLook kCentralLook{kPanelGrey, std::nullopt, 0, 0};
const PanelLook kUpdateLook{ui::hex_colour(ui::palette::indigo_50),
                            ui::hex_colour(ui::palette::slate_200), 16, 8};

// Pushes the look; returns how many colours and style values to pop.
struct LookScope {
  // A look without a border still pushes a transparent colour and a zero width. The number of
  // pushes is thus the same for every look and matches the fixed counts in the destructor; a push
  // added here needs its count raised there.
  explicit LookScope(const PanelLook& look, float rounding = 0) {
    ImGui::PushStyleColor(ImGuiCol_WindowBg, look.fill);
    ImGui::PushStyleColor(ImGuiCol_Border, look.border.value_or(IM_COL32_BLACK_TRANS));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, look.border ? 1.0f : 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {look.margin_x, look.margin_y});
    // Dear ImGui's default minimum window size is larger than the thin strip a panel is at the
    // start and end of its slide.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  }
  ~LookScope() {
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);
  }
  // A copy would pop the same colours and style values a second time.
  LookScope(const LookScope&) = delete;
  LookScope& operator=(const LookScope&) = delete;
};

// Rounds to the nearest 1/32: 10.02 becomes 321 / 32 = 10.03125.
float snap(float value) { return std::round(value * 32.0f) / 32.0f; }

// The full-screen flag is read before it is cleared, because only a window that was in full screen
// is told to leave it. Plain read mode ends without calling the hook.
void leave_read_mode(state::App& app, FrameHooks& hooks) {
  const bool was_full_screen = app.frame.full_screen;
  app.frame.read_mode = false;
  app.frame.full_screen = false;
  if (was_full_screen) {
    app.frame.full_screen_entered = false;
    if (hooks.leave_full_screen) hooks.leave_full_screen();
  }
}

void draw_ribbon_menu(state::App& app, const ShortcutKeys& keys) {
  if (!app.ribbon.open_menu || !app.document) return;
  const auto& anchor = app.ribbon.menu_anchor;
  ImGui::SetNextWindowPos({anchor.x, anchor.bottom() + 6.0f});
  pdfedit::Rect menu;
  {
    LookScope look({kPanelWhite, kPanelBorder, 6, 6}, 8.0f);
    ImGui::Begin("ribbon-menu", nullptr, kFloatingFlags);
    ui::cast_shadow(ui::kPopupShadow);
    if (*app.ribbon.open_menu == state::RibbonMenu::Signature) {
      ribbon::signature_menu_host(app);
    } else {
      ribbon::stamp_menu_host(app);
    }
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    menu = {pos.x, pos.y, size.x, size.y};
    ImGui::End();
  }
  // The contents receive the application state and may have closed the menu themselves; then no
  // click or Escape is left to judge.
  if (!app.ribbon.open_menu) return;
  bool clicked_outside = false;
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  // A press of any mouse button closes the menu unless it lands on the menu or on its anchor. The
  // anchor is left out so that a press there is not taken as a click elsewhere.
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    if (ImGui::IsMouseClicked(button) && !menu.contains({pointer.x, pointer.y}) &&
        !anchor.contains({pointer.x, pointer.y})) {
      clicked_outside = true;
    }
  }
  if (keys.escapes > 0 || clicked_outside) app.ribbon.open_menu.reset();
}

void draw_exit_button(state::App& app, FrameHooks& hooks) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // The pivot {1, 0} below makes this the button window's top right corner. A work area starting
  // at 0, 0 and 1280 wide gives 1264, 16, whatever the width of the label.
  const ImVec2 corner{snap(viewport->WorkPos.x + viewport->WorkSize.x - 16.0f),
                      snap(viewport->WorkPos.y + 16.0f)};
  ImGui::SetNextWindowPos(corner, ImGuiCond_Always, {1.0f, 0.0f});
  bool clicked = false;
  {
    LookScope look({IM_COL32_BLACK_TRANS, std::nullopt, 0, 0});
    ImGui::Begin("read-mode-exit", nullptr, kFloatingFlags);
    const ui::Interaction button = ui::icon_text_button(
        std::nullopt, app.frame.full_screen ? "Exit full screen" : "Exit read mode", false);
    if (button.hovered) ImGui::SetTooltip("Show the ribbon again (Escape)");
    // A left press over the button is enough, without waiting for the release.
    clicked = button.clicked || (button.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left));
    ImGui::End();
  }
  if (clicked) leave_read_mode(app, hooks);
}

}  // namespace

PanelLayout PanelLayout::of_window() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  return PanelLayout(viewport->WorkPos, {viewport->WorkPos.x + viewport->WorkSize.x,
                                         viewport->WorkPos.y + viewport->WorkSize.y});
}

// Moves the openness one frame's step towards its target and returns whether any part of the panel
// is to be drawn. The clamps end exactly on 0 or 1, which makes the exact comparison with the
// target stop the motion.
bool PanelLayout::slide(state::PanelMotion& motion, bool open) {
  const float target = open ? 1.0f : 0.0f;
  if (motion.openness != target) {
    // A panel never measured opens at once, so that its height is known.
    const float step = motion.full_size > 0 ? ImGui::GetIO().DeltaTime / kSlideSeconds : 1.0f;
    motion.openness =
        open ? std::min(1.0f, motion.openness + step) : std::max(0.0f, motion.openness - step);
    moving_ = true;
  }
  return motion.openness > 0;
}

void PanelLayout::top(const char* id, const PanelLook& look, state::PanelMotion* motion, bool open,
                      const std::function<void()>& contents) {
  // Without a motion `open` alone decides. With one, a panel being closed is still drawn until its
  // openness reaches 0.
  if (motion ? !slide(*motion, open) : !open) return;
  const float width = max_.x - min_.x;
  const bool partial = motion && motion->openness < 1.0f;
  ImGui::SetNextWindowPos(min_);
  ImGuiWindowFlags flags = kPanelFlags;
  // During a slide the height is forced: a panel 40 high at openness 0.25 gets 10. At rest the
  // equal minimum and maximum widths fix the width, and automatic resizing finds the height from
  // the contents.
  if (partial) {
    ImGui::SetNextWindowSize({width, std::max(1.0f, motion->full_size * motion->openness)});
  } else {
    ImGui::SetNextWindowSizeConstraints({width, 0}, {width, FLT_MAX});
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  }
  float height = 0;
  {
    LookScope scope(look);
    ImGui::Begin(id, nullptr, flags);
    contents();
    height = ImGui::GetWindowHeight();
    ImGui::End();
  }
  // Only a panel at rest shows its natural height. Storing a forced one would make the full size
  // shrink from frame to frame during a slide.
  if (motion && !partial) motion->full_size = height;
  min_.y = std::min(max_.y, min_.y + height);
}

void PanelLayout::left(const char* id, float width, const PanelLook& look,
                       state::PanelMotion& motion, bool open,
                       const std::function<void()>& contents) {
  // The width is given, so it is set before the slide begins. Unlike a top panel, which must be
  // measured first, a left panel with a positive width therefore slides even on its first opening.
  motion.full_size = width;
  if (!slide(motion, open)) return;
  // Limited to the room that is left, so that the left edge does not pass the right one. At
  // openness 0.5 a width of 224 takes 112.
  const float shown = std::min(max_.x - min_.x, width * motion.openness);
  ImGui::SetNextWindowPos(min_);
  ImGui::SetNextWindowSize({std::max(1.0f, shown), std::max(1.0f, max_.y - min_.y)});
  {
    LookScope scope(look);
    ImGui::Begin(id, nullptr, kPanelFlags);
    contents();
    ImGui::End();
  }
  min_.x += shown;
}

void PanelLayout::central(const char* id, const PanelLook& look,
                          const std::function<void()>& contents) {
  // Leaves the rectangle unchanged, so a panel added after this one would lie over it.
  ImGui::SetNextWindowPos(min_);
  // At least 1 each way, because Dear ImGui takes a size of 0 as a request to fit the contents.
  ImGui::SetNextWindowSize({std::max(1.0f, max_.x - min_.x), std::max(1.0f, max_.y - min_.y)});
  LookScope scope(look);
  ImGui::Begin(id, nullptr, kPanelFlags);
  contents();
  ImGui::End();
}

void draw_default_app_offer(state::App& app, const std::function<shell::OfferInputs()>& inputs,
                            platform::ProcessSpawner& spawner, PanelLayout& layout) {
  // The decision is stored even when it holds no question, which keeps `inputs` from being called
  // again on later frames.
  if (!app.dialogs.default_app_offer) {
    app.dialogs.default_app_offer.emplace().question = shell::decide_default_app_offer(inputs());
  }
  shell::DefaultAppOffer& offer = *app.dialogs.default_app_offer;
  if (!offer.result && !offer.question) return;
  const auto marker = shell::default_app_marker_path();
  layout.top("default-app-offer", kUpdateLook, nullptr, true,
             [&] { shell::default_app_offer_contents(offer, spawner, marker); });
}

bool draw_update_notice(state::App& app, PanelLayout& layout) {
  bool restart_requested = false;
  if (!app.jobs.update || !app.jobs.update->update_ready || app.jobs.update->update_dismissed)
    return false;
  state::UpdateState& update = *app.jobs.update;
  const std::string version = *update.update_ready;
  // The contents run inside `top`, so both flags they are given are up to date when it returns.
  layout.top("update-notice", kUpdateLook, nullptr, true, [&] {
    home::update_notice(update.program, update.update_dismissed, version, restart_requested);
  });
  return restart_requested;
}

void follow_read_mode(state::App& app, FrameHooks& hooks, const ShortcutKeys& keys) {
  // The request is cleared even without a hook to carry it out, so it cannot take effect in a
  // later frame.
  if (std::exchange(app.frame.full_screen_requested, false) && hooks.enter_full_screen) {
    hooks.enter_full_screen();
  }
  if (app.frame.read_mode && keys.escapes > 0) leave_read_mode(app, hooks);
  if (!app.frame.full_screen || !hooks.window_full_screen) return;
  // A window can take some frames to reach full screen. A report of false therefore counts only
  // after one of true; otherwise the mode would end just after it was asked for. An empty report
  // changes nothing.
  const std::optional<bool> reported = hooks.window_full_screen();
  if (!reported) return;
  if (*reported) {
    app.frame.full_screen_entered = true;
  } else if (app.frame.full_screen_entered) {
    app.frame.full_screen = false;
    app.frame.full_screen_entered = false;
    app.frame.read_mode = false;
  }
}

void draw_panels(state::App& app, shell::Shell& shell, FrameHooks& hooks, PanelLayout& layout,
                 const ShortcutKeys& keys) {
  const bool open = app.document.has_value();
  const bool chrome = open && !app.frame.read_mode;
  layout.top("ribbon", kRibbonLook, nullptr, chrome, [&] { ribbon::top_panel(app); });
  layout.top("tool-hint-bar", kBarLook, nullptr, chrome, [&] { ribbon::tool_hint_bar(app); });
  layout.top("find-bar", kBarLook, &app.panels.find_motion, chrome && app.per_document.find.open,
             [&] { panels::find_bar_panel(app); });
  // Copied while a notice is set, because the bar still needs a text after the notice is cleared
  // and it slides shut.
  if (app.frame.notice) app.frame.notice_shown = *app.frame.notice;
  // Also over the home screen: a file that could not be opened must say why.
  layout.top("notice-bar", kBarLook, &app.frame.notice_motion, app.frame.notice.has_value(), [&] {
    if (app.frame.notice) {
      view::notice_panel(app.frame.notice);
    } else {
      // Sliding shut: the last text stays in view.
      std::optional<std::string> shown = app.frame.notice_shown;
      view::notice_panel(shown);
    }
  });
  // The menu and the exit button float above the panels and take no room from the layout.
  draw_ribbon_menu(app, keys);
  if (open && app.frame.read_mode) draw_exit_button(app, hooks);
  bool side_drawn = false;
  layout.left("side-panel", 224.0f, kSideLook, app.panels.side_motion,
              chrome && app.panels.side_panel_open, [&] {
                side_drawn = true;
                panels::side_panel_host(app);
              });
  // The flag is set by the contents, which are skipped once the panel is wholly shut. Thumbnails
  // thus stay during the closing slide and are given up in the first frame after it.
  if (!side_drawn && !app.render.thumbnail_textures.empty()) {
    if (app.desktop.shell)
      render::release_textures(app.render.thumbnail_textures, *app.desktop.shell);
    app.render.thumbnail_textures.clear();
  }
  layout.central("central", kCentralLook, [&] { frame::central_panel(app, shell); });
  // The document dialogs, with the Find results list in its place among them.
  document_windows(app, hooks.dialogs);
  // A slide advances only when a frame is drawn, so each step asks for the next one.
  if (layout.moving()) shell.request_repaint();
}

}  // namespace pdf::frame
