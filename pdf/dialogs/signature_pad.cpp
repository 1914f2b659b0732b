/*
 * Runs one frame of a framed area that collects a signature as drawn strokes, a cleaned picture or
 * a trackpad capture. signature_pad reserves the area first, which yields the pointer's
 * interaction, then paints the background and signing line and hands over to the function for the
 * pad's mode. What the user makes is kept in the SignaturePad between frames, and each frame
 * repaints it from there. Drawn strokes are stored relative to the area's top left corner with y
 * downwards, while the trackpad layout is painted with y upwards.
 */
#include "pdf/dialogs/signature_pad.hpp"

#include <imgui.h>

#include <algorithm>

#include "pdf/state/kept_signatures.hpp"
#include "pdfedit/signatures/picture_cleaning.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {

namespace {

using state::PadMode;
using state::SignaturePad;

constexpr ImU32 kInk = ui::hex_colour(ui::palette::slate_900);
constexpr ImU32 kHint = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kOutline = ui::hex_colour(ui::palette::slate_200);

// Switching modes ends a running trackpad capture before the mode changes, so it does not go on
// behind another mode. Strokes and picture are left alone here, and clicking the current tab does
// nothing.
void mode_tabs(SignaturePad& pad) {
  struct Tab {
    const char* caption;
    PadMode mode;
  };
  bool first = true;
  for (const Tab& tab : {Tab{"Draw", PadMode::Draw}, Tab{"Upload a picture", PadMode::Upload}}) {
    if (!first) ImGui::SameLine();
    first = false;
    if (ui::icon_text_button(std::nullopt, tab.caption, pad.mode == tab.mode).clicked &&
        pad.mode != tab.mode) {
      state::end_capture(pad);
      pad.mode = tab.mode;
    }
  }
}

// Centres the hint between the area's top and y_limit, but never less than 4 below the top. With
// min.y 100, y_limit 220 and text 16 high, top is (320 - 16) / 2 = 152. The 32 is a margin of 16
// on each side; an area no wider than that gets no hint.
void hint_label(ImDrawList& painter, ImVec2 min, float width, std::string_view text,
                float y_limit) {
  const float wrap = std::max(width - 32, 0.0f);
  if (wrap <= 0) return;
  const ImVec2 size = ui::paint::text_size(text, 12.5f, nullptr, wrap);
  const float top = std::max(min.y + 4, (min.y + y_limit - size.y) / 2);
  ui::paint::draw_text(painter, {min.x + 16, top}, text, 12.5f, kHint, nullptr, wrap);
  ui::record_widget({std::string(text),
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {min.x + 16, top, min.x + 16 + size.x, top + size.y}});
}

void polyline(ImDrawList& painter, const pdfedit::Stroke& stroke, ImVec2 origin, bool flip,
              float height) {
  std::vector<ImVec2> points;
  // With flip, y is measured up from the bottom edge: in an area 150 high, a y of 30 lands 120
  // below the top.
  for (const pdfedit::Point& p : stroke)
    points.push_back({origin.x + p.x, origin.y + (flip ? height - p.y : p.y)});
  if (points.size() == 1 && flip) {
    painter.AddCircle(points[0], 0, kInk, 0, 1);
  } else if (!points.empty()) {
    painter.AddPolyline(points.data(), static_cast<int>(points.size()), kInk, 0, 2);
  }
}

void draw_mode(SignaturePad& pad, const ui::paint::Reserved& r, ImDrawList& painter, float width,
               float line) {
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  if (r.interaction.held && ImGui::IsMousePosValid(&pointer)) {
    // Stored relative to the area, so the drawing follows the window when it moves: a pointer at
    // (310, 220) over a corner at (300, 200) gives (10, 20). A point is added on each held frame,
    // even if the pointer has not moved.
    pad.stroke.push_back({pointer.x - r.min.x, pointer.y - r.min.y});
  } else if (!r.interaction.held && !pad.stroke.empty()) {
    // On release the stroke under way joins the finished ones and is left empty, ready for the
    // next press.
    pad.strokes.push_back(std::exchange(pad.stroke, {}));
  }
  for (const pdfedit::Stroke& stroke : pad.strokes) polyline(painter, stroke, r.min, false, 0);
  polyline(painter, pad.stroke, r.min, false, 0);
  if (pad.strokes.empty() && pad.stroke.empty())
    hint_label(painter, r.min, width, "Hold the button down and draw", r.max.y - line);
}

void upload_mode(state::App& app, SignaturePad& pad, const ui::paint::Reserved& r,
                 ImDrawList& painter, float width, float line) {
  if (!pad.picture) {
    hint_label(painter, r.min, width,
               app.dialogs.pad_makes_initials
                   ? "Click here to choose a photo or scan of your initials"
                   : "Click here to choose a photo or scan of your signature",
               r.max.y - line);
  } else if (auto texture = state::signature_picture_texture(app, pad.picture->bytes)) {
    const ImVec2 min{r.min.x + 12, r.min.y + 12}, max{r.max.x - 12, r.max.y - 12};
    // At least 1, so that a picture with a zero side does not divide by zero below.
    const float pw = static_cast<float>(std::max<std::uint32_t>(pad.picture->pixel_width, 1));
    const float ph = static_cast<float>(std::max<std::uint32_t>(pad.picture->pixel_height, 1));
    // The smaller ratio fits the whole picture without distortion. In a 420 by 150 area the box is
    // 396 by 126, so an 800 by 400 picture gets min(0.495, 0.315) and is drawn 252 by 126,
    // centred.
    const float s = std::min((max.x - min.x) / pw, (max.y - min.y) / ph);
    const ImVec2 size{static_cast<float>(pad.picture->pixel_width) * s,
                      static_cast<float>(pad.picture->pixel_height) * s};
    const ImVec2 at{(min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2};
    painter.AddImage(*texture, at, {at.x + size.x, at.y + size.y});
  }
  // Runs with or without a picture, so clicking an uploaded one chooses its replacement.
  if (!r.interaction.clicked || !app.desktop.dialogs) return;
  platform::OpenFileRequest request;
  request.title = "Choose a signature picture";
  if (app.document && app.document->path) request.folder = app.document->path->parent_path();
  request.filters = {{"Image", {"png", "jpg", "jpeg"}}};
  const std::optional<std::filesystem::path> path = app.desktop.dialogs->open_file(request);
  if (!path) return;
  base::Result<base::Bytes> bytes = platform::read_file(*path);
  // A file that cannot be read goes on as empty bytes, so the cleaning step alone decides between
  // a new picture and a message.
  upload_signature_picture(pad, bytes ? *bytes : base::Bytes{});
}

void trackpad_mode(SignaturePad& pad, const ui::paint::Reserved& r, ImDrawList& painter,
                   float width, float height, float line) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!pad.capturing && r.interaction.clicked) {
    // Starting and running are separate branches, so the click that starts a capture is not also
    // passed on as the press that ends it.
    state::start_capture(pad, ImGui::GetTime(), io.FontGlobalScale);
  } else if (pad.capturing) {
    bool pressed = false, key = false;
    for (int b = 0; b < ImGuiMouseButton_COUNT; ++b) pressed |= ImGui::IsMouseClicked(b);
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k) key |= ImGui::IsKeyPressed(k, false);
    state::run_capture(pad, state::take_touch_events(),
                       {pressed, key, ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows),
                        ImGui::GetTime()});
  }
  // Laid out after the capture has run, so this frame's touches are already in the strokes painted
  // here.
  const std::vector<pdfedit::Stroke> laid = state::trackpad_layout(pad, width, height, true);
  for (const pdfedit::Stroke& stroke : laid) polyline(painter, stroke, r.min, true, height);
  if (!laid.empty()) return;
  const float base = line + (height - line) * 0.25f;
  const ImVec2 dot{r.min.x + std::max(0.12f * width, 24.0f), r.min.y + height - base};
  painter.AddCircleFilled(dot, 2.5f, kHint);
  hint_label(painter, r.min, width,
             pad.capturing ? "Sign with one finger on the trackpad. Tap, click or press any key "
                             "when you are done."
                           : "Click here, then sign with one finger on the trackpad",
             dot.y - 2.5f - 6);
}

}  // namespace

void upload_signature_picture(SignaturePad& pad, const base::Bytes& file) {
  base::Result<pdfedit::signatures::CleanedPicture> cleaned =
      pdfedit::signatures::clean_signature_picture(file);
  if (!cleaned) {
    pad.message = cleaned.error();
    return;
  }
  // Picture and message change together: success clears an old error, while the failure path above
  // leaves the earlier picture in place.
  pad.picture = state::PadPicture{cleaned->png, cleaned->pixel_width, cleaned->pixel_height};
  pad.message.reset();
}

// Reads the rectangle of the last submitted item, so it must be called straight after that item.
void record_last_item(std::string label, ui::WidgetRole role, bool enabled, bool selected) {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui::record_widget({std::move(label), role, enabled, selected, {min.x, min.y, max.x, max.y}});
}

void signature_pad(state::App& app, SignaturePad& pad, float width, float height) {
  // Scopes the ids to this pad object, so the same widget names under another pad do not clash.
  ImGui::PushID(&pad);
  mode_tabs(pad);
  ImGui::Dummy({0, 4});
  const ui::paint::Reserved r =
      ui::paint::reserve(ui::paint::widget_id("signature-pad"), {width, height}, true);
  ui::record_widget({"Signature pad", ui::WidgetRole::button, true, false, r.interaction.rect});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.PushClipRect(r.min, r.max, true);
  painter.AddRectFilled(r.min, r.max, ui::hex_colour(ui::palette::white), 8);
  ui::paint::inner_border(painter, r, kOutline, 8);
  // A fifth of the height, but at least 20: 150 gives 30, 120 gives 24, and anything under 100
  // gives 20.
  const float line = std::max(0.2f * height, 20.0f);
  painter.AddLine({r.min.x + 16, r.max.y - line}, {r.max.x - 16, r.max.y - line}, kOutline, 1);
  switch (pad.mode) {
    case PadMode::Draw:
      draw_mode(pad, r, painter, width, line);
      break;
    case PadMode::Upload:
      upload_mode(app, pad, r, painter, width, line);
      break;
    case PadMode::Trackpad:
      trackpad_mode(pad, r, painter, width, height, line);
      break;
  }
  painter.PopClipRect();
  if (pad.message) {
    // The position is read before the Dummy moves the cursor on. The clip rectangle is already
    // popped, as the message lies below the framed area.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ui::paint::text_size(*pad.message, 12, nullptr, width);
    ImGui::Dummy({width, size.y});
    ui::paint::draw_text(painter, at, *pad.message, 12, ui::hex_colour(ui::palette::red_600),
                         nullptr, width);
  }
  ImGui::PopID();
}

}  // namespace pdf::dialogs
