#include "pdf/view/document_view.hpp"

// [SECTION] Page pictures
// [SECTION] Keys and clicks on a page
// [SECTION] Drawing one page
// [SECTION] Zoom, reading keys and centring
// [SECTION] The navigator and the rendered pages
// [SECTION] document_view

#include "pdf/view/form_filling.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/shell/bench_marks.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/view/drawing_gestures.hpp"
#include "pdf/view/edit_previews.hpp"
#include "pdf/view/highlight_groups.hpp"
#include "pdf/view/mark_overlay.hpp"
#include "pdf/view/mark_painting.hpp"
#include "pdf/view/page_navigator.hpp"
#include "pdf/view/placement.hpp"
#include "pdf/view/select_tool.hpp"
#include "pdf/view/text_box_editing.hpp"
#include "pdf/view/text_edit_editing.hpp"
#include "pdf/view/text_selection_view.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

constexpr float zoom_gesture_threshold = 0.0001f;
constexpr float keep_point_threshold = 0.5f;
constexpr float scroll_to_point_margin = 40.0f;
constexpr float navigator_lift = 18.0f;
// One notch of the wheel with Ctrl held.
constexpr float wheel_zoom_step = 1.1f;
constexpr float placeholder_text_size = 13.0f;

constexpr ImU32 page_outline = ui::hex_colour(ui::palette::slate_200);
constexpr ImU32 page_white = ui::hex_colour(ui::palette::white);
constexpr ImU32 placeholder_colour = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 navigator_fill = ui::hex_colour(ui::palette::slate_900);

constexpr const char* loading_text = "Loading page";
constexpr const char* failed_text = "This page could not be shown";

ImVec2 im(render::Point p) { return {p.x, p.y}; }

// [SECTION] Page pictures

// The toolkit applies this offset when the scroll area is next begun, in the same frame.
void set_next_window_scroll(render::Point offset) {
  ImGuiContext& g = *GImGui;
  g.NextWindowData.Flags |= ImGuiNextWindowDataFlags_HasScroll;
  g.NextWindowData.ScrollVal = im(offset);
}

std::size_t distance(std::size_t a, std::size_t b) { return a > b ? a - b : b - a; }

render::Rect intersection(const render::Rect& a, const render::Rect& b) {
  float x0 = std::max(a.x, b.x);
  float y0 = std::max(a.y, b.y);
  float x1 = std::min(a.right(), b.right());
  float y1 = std::min(a.bottom(), b.bottom());
  return render::Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

void placeholder(const render::Rect& page, const render::Rect& clip, const char* text) {
  const render::Rect seen = intersection(page, clip);
  const ImVec2 size = ui::paint::text_size(text, placeholder_text_size);
  const ImVec2 at{seen.x + (seen.width - size.x) * 0.5f, seen.y + (seen.height - size.y) * 0.5f};
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, text, placeholder_text_size,
                       placeholder_colour);
}

// On whole screen pixels: a picture rendered at the screen's scale is drawn at its own pixel
// size from a whole pixel, so that it maps one to one onto the screen rather than being
// resampled by a pixel of rounding. Any other picture is stretched over the page.
void draw_texture(const render::PageTexture& picture, const render::Rect& page) {
  float pixels = ImGui::GetIO().DisplayFramebufferScale.x;
  if (!(pixels > 0)) pixels = 1;
  auto snap = [pixels](float units) { return std::round(units * pixels) / pixels; };
  const ImVec2 min{snap(page.x), snap(page.y)};
  ImVec2 max{snap(page.right()), snap(page.bottom())};
  const bool own_size = std::abs(static_cast<float>(picture.width) - page.width * pixels) <= 1.5f &&
                        std::abs(static_cast<float>(picture.height) - page.height * pixels) <= 1.5f;
  if (own_size) {
    max = {min.x + static_cast<float>(picture.width) / pixels,
           min.y + static_cast<float>(picture.height) / pixels};
  }
  ImGui::GetWindowDrawList()->AddImage(picture.texture, min, max, {0, 0}, {1, 1});
}

std::function<void()> repaint_of(shell::Shell& shell) {
  shell::Repainter repainter = shell.repainter();
  return [repainter] { repainter.request_repaint(); };
}

// The picture of a page with this rotation, at this zoom or (any_zoom) at another.
const render::PageTexture* page_texture(const state::App& app, std::uint64_t key,
                                        std::uint8_t rotation, std::optional<std::uint32_t> milli) {
  auto found = app.render.page_textures.find(key);
  if (found == app.render.page_textures.end() || found->second.rotation != rotation) return nullptr;
  if (milli && render::zoom_milli(found->second.zoom) != *milli) return nullptr;
  return found->second.texture ? &found->second : nullptr;
}

// What the worker is asked to draw for a page's picture at a zoom.
struct PictureRequest {
  std::uint64_t source_index = 0;
  std::uint64_t key = 0;
  std::uint8_t rotation = 0;
  float scale = 1;
};

// None for a blank page (the white sheet alone) and a page that cannot be shown.
std::optional<PictureRequest> picture_request(const state::App& app, float zoom,
                                              std::size_t index) {
  const state::Document& document = *app.document;
  const pdfedit::PageEntry& entry = document.pages[index];
  const auto* source = std::get_if<pdfedit::FilePage>(&entry.origin);
  if (!source || document.failed_pages.contains(entry.page_key) ||
      source->index >= document.source_pages.size())
    return std::nullopt;
  const state::PageGeometry& stored = document.source_pages[source->index];
  float pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
  if (!(pixels_per_point > 0)) pixels_per_point = 1;
  return PictureRequest{source->index, entry.page_key,
                        static_cast<std::uint8_t>((entry.quarter_turns + document.view_turns) % 4),
                        state::picture_scale(zoom, pixels_per_point, stored.width, stored.height)};
}

// Asks for the picture unless it is there already; false while the own items are still read,
// when a page may still lose them: only page 1, asked for by the open when it holds none, is
// drawn then.
bool ask_for_picture(state::App& app, shell::Shell& shell, const PictureRequest& wanted) {
  state::Document& document = *app.document;
  if (document.items_reading) return false;
  if (page_texture(app, wanted.key, wanted.rotation, render::zoom_milli(wanted.scale))) return true;
  if (!app.render.render_queue)
    app.render.render_queue = render::start_mupdf_paint_workers(repaint_of(shell));
  render::request_page_render(*app.render.render_queue, render::RenderOwner::Page, document.bytes,
                              wanted.source_index, wanted.key, wanted.rotation, wanted.scale);
  return true;
}

// The pictures of the pages near the view are asked for before any is drawn, in the order the
// worker is to serve them last to first: the pages behind, the pages ahead, the other visible
// pages and last the most visible one. A page flip then finds its page drawn, and after a zoom
// the page looked at sharpens first.
void ask_for_pictures_near(state::App& app, shell::Shell& shell, float zoom,
                           const render::Visibility& seen, bool backwards) {
  std::vector<std::size_t> order = render::pages_ahead(seen, app.document->pages.size(), backwards);
  for (const render::VisiblePage& page : seen.pages)
    if (page.index != seen.most_visible) order.push_back(page.index);
  if (seen.most_visible) order.push_back(*seen.most_visible);
  for (std::size_t index : order)
    if (auto wanted = picture_request(app, zoom, index)) ask_for_picture(app, shell, *wanted);
}

// True when the page was drawn from its edited-page preview.
bool draw_page_picture(state::App& app, shell::Shell& shell, float zoom, std::size_t index,
                       const render::Rect& page, const render::Rect& clip) {
  state::Document& document = *app.document;
  if (!std::holds_alternative<pdfedit::FilePage>(document.pages[index].origin)) return false;
  const std::optional<PictureRequest> wanted = picture_request(app, zoom, index);
  if (!wanted) {
    placeholder(page, clip, failed_text);
    return false;
  }
  const std::uint64_t key = wanted->key;
  if (draw_edit_preview(app, shell, index, page, wanted->scale, wanted->rotation)) return true;
  const std::uint32_t milli = render::zoom_milli(wanted->scale);
  if (const render::PageTexture* exact = page_texture(app, key, wanted->rotation, milli)) {
    draw_texture(*exact, page);
    if (index == 0) shell::note_first_page_drawn();
    return false;
  }
  // A queue without a thread has rendered it already. A threaded one's results wait for the
  // next frame's collection: filing them now could release a texture drawn earlier this frame.
  if (ask_for_picture(app, shell, *wanted) && app.render.render_queue->workers.empty())
    collect_rendered_pages(app, shell);
  // While the new zoom renders, the old picture is stretched so the page never blanks.
  const render::PageTexture* shown = page_texture(app, key, wanted->rotation, milli);
  if (!shown) {
    shown = page_texture(app, key, wanted->rotation, std::nullopt);
    if (shown) shell::note_stretched_page_drawn();
  }
  if (shown) {
    draw_texture(*shown, page);
    if (index == 0) shell::note_first_page_drawn();
  } else if (document.failed_pages.contains(key)) {
    placeholder(page, clip, failed_text);
  } else {
    placeholder(page, clip, loading_text);
    shell::note_blank_page_drawn();
  }
  return false;
}

// [SECTION] Keys and clicks on a page

// The toolkit of this version lets any widget read a key; one taken here reads as held, not
// pressed, for the rest of the frame and while it stays down.
bool take_key(ImGuiKey key) {
  const int index = ImGui::GetKeyIndex(key);
  if (!ImGui::IsKeyPressed(index, false)) return false;
  ImGui::GetIO().KeysDownDuration[index] = FLT_MAX;
  return true;
}

void polygon_keys(state::App& app, const PageTransform& transform, std::uint64_t key,
                  const PageResponse& response) {
  PolygonInput input;
  input.hovered = response.hovered;
  input.clicked = response.clicked;
  input.double_click = response.double_click;
  if (response.hovered) {
    input.enter = take_key(ImGuiKey_Enter) || take_key(ImGuiKey_KeyPadEnter);
    input.escape = take_key(ImGuiKey_Escape);
  }
  input.pointer = to_page(transform, response.pointer);
  polygon_step(app, key, transform.zoom, input);
}

// What the pointer did to the page's area; the drag steps follow the primary button.
PageResponse page_response(const state::App& app, std::uint64_t key, bool pressed, bool hovered,
                           bool active) {
  const ImGuiIO& io = ImGui::GetIO();
  PageResponse response;
  const bool ours = app.per_document.drag && app.per_document.drag->page == key;
  response.hovered = hovered;
  response.pointer = io.MousePos;
  response.press = io.MouseClickedPos[0];
  response.shift = io.KeyShift;
  response.clicked = pressed && io.MouseReleased[0] && !ours;
  response.double_click = response.clicked && io.MouseClickedLastCount[0] == 2;
  response.drag_started =
      active && !app.per_document.drag && ImGui::IsMouseDragging(ImGuiMouseButton_Left);
  response.dragging = active && (ours || response.drag_started) && io.MouseDown[0];
  response.drag_stopped = ours && !active;
  // The first step of a drag moves by all the way from the press.
  response.previous = response.drag_started ? response.press
                                            : ImVec2{io.MousePos.x - io.MouseDelta.x,
                                                     io.MousePos.y - io.MouseDelta.y};
  return response;
}

// [SECTION] Drawing one page

// The page's sheet, its picture and marks, Hand panning over it, then the tool's pointer steps.
void draw_page(state::App& app, state::DocumentView& view, shell::Shell& shell, bool hand_tool,
               std::size_t index, const render::Rect& page, const render::Rect& clip) {
  const ImVec2 min{page.x, page.y};
  const ImVec2 max{page.right(), page.bottom()};
  const std::uint64_t key = app.document->pages[index].page_key;
  ImGui::SetCursorScreenPos(min);
  ImGui::PushID(static_cast<int>(key));
  const bool pressed =
      ImGui::InvisibleButton("page", {std::max(page.width, 1.0f), std::max(page.height, 1.0f)},
                             ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
  // Form filling's value editor and the field over edited page words take their own clicks.
  if (app.editing.tool == state::Tool::FillForm ||
      over_text_edit_field(app, key, ImGui::GetIO().MousePos))
    ImGui::SetItemAllowOverlap();
  const bool hovered = ImGui::IsItemHovered();
  const bool dragged = ImGui::IsItemActive();
  ImGui::PopID();

  const state::PageGeometry geometry = state::page_geometry(*app.document, index);
  const PageTransform transform{
      geometry.transform, {geometry.width, geometry.height}, min, view.zoom};
  const ImGuiIO& io = ImGui::GetIO();
  const std::optional<ImVec2> pointer = hovered ? std::optional<ImVec2>(io.MousePos) : std::nullopt;

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled({min.x - 1, min.y - 1}, {max.x + 1, max.y + 1}, page_outline);
  painter.AddRectFilled(min, max, page_white);
  ImGui::PushClipRect(min, max, true);
  const bool from_preview = draw_page_picture(app, shell, view.zoom, index, page, clip);
  paint_page_marks(painter, app, shell, transform, key, pointer, from_preview);
  paint_drag_preview(painter, app, transform, key);
  paint_polygon_draft(painter, app, transform, key);
  if (app.per_document.pending_placement && pointer)
    paint_placement_preview(painter, app, shell, transform, key, *pointer);
  paint_page_text_overlays(app, index, page, view.zoom);
  ImGui::PopClipRect();

  const bool space_held = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !io.WantTextInput;
  const bool middle_drag = dragged && ImGui::IsMouseDown(ImGuiMouseButton_Middle);
  // Whatever the tool, a click places what waits to be placed, as the hint bar says.
  const bool hand_takes_click = hand_tool && !app.per_document.pending_placement;
  if (hand_takes_click || space_held || middle_drag) {
    // GLFW 3.3 has no open and closed hands: the pointing hand, and the mover while dragging.
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (dragged) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      view.pending_scroll_delta.x += io.MouseDelta.x;
      view.pending_scroll_delta.y += io.MouseDelta.y;
    }
    text_editing_frame(app, transform, key);
    return;
  }

  selection_buttons(app, transform, key);
  PageResponse response = page_response(app, key, pressed, hovered, dragged);
  if (app.editing.tool == state::Tool::Shapes && app.editing.polygon_mode)
    polygon_keys(app, transform, key, response);
  if (app.per_document.pending_placement && response.clicked) {
    // While something waits to be placed, a click on a page places it.
    place_pending(app, index, to_page(transform, response.pointer));
    response.clicked = false;
  }
  if (over_text_box_field(app, key, response.press) ||
      over_text_edit_field(app, key, response.press)) {
    response.clicked = false;
    response.drag_started = false;
  }
  page_pointer_steps(app, transform, key, response);
  if (app.editing.tool == state::Tool::FillForm) {  // form filling
    if (response.clicked) fill_form_click(app, index, to_page(transform, response.pointer));
    fill_form_frame(app, index, transform, pointer);
  }
  text_selection_gesture(app, index, page, view.zoom, dragged);
  text_editing_frame(app, transform, key);
}

// [SECTION] Zoom, reading keys and centring

// A Ctrl + wheel zoom: changes the zoom and notes the page point under the pointer.
void zoom_gesture(state::DocumentView& view) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.MouseWheel == 0) return;
  const float factor = std::pow(wheel_zoom_step, io.MouseWheel);
  const render::Point pointer{io.MousePos.x, io.MousePos.y};
  if (!(std::abs(factor - 1.0f) > zoom_gesture_threshold) || !ImGui::IsMousePosValid() ||
      !view.viewport_rect.contains(pointer))
    return;
  if (!std::isfinite(factor) || !(factor > 0)) return;
  const float zoom = render::clamp_zoom(view.zoom * factor);
  if (zoom == view.zoom) return;
  if (auto page = render::nearest_page(view.visible_pages, pointer)) {
    auto seen = std::find_if(view.visible_pages.begin(), view.visible_pages.end(),
                             [&](const render::VisiblePage& p) { return p.index == *page; });
    const render::Rect& r = seen->rect;
    view.pinch_anchor = state::PinchAnchor{
        *page,
        {(pointer.x - r.x) / std::max(r.width, 1.0f), (pointer.y - r.y) / std::max(r.height, 1.0f)},
        pointer};
  }
  view.zoom = zoom;
}

bool reading_key(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

// The keys every reader has: Page Up and Down by a screen, Home and End to the first and last
// page, the arrows as far as a notch of the wheel. They stay with a text field, an open menu,
// the manage-pages window or a dialog while one of those is there: the document behind a
// dialog does not move under it.
std::optional<render::Point> reading_keys_scroll(const state::App& app, render::Point from,
                                                 render::Size content, render::Size view) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput || io.KeyAlt || io.KeySuper || app.dialogs.manage_pages ||
      ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) ||
      ui::dialog_window_open())
    return std::nullopt;
  // The toolkit's own step for a notch of the wheel.
  const float line = std::floor(std::min(5 * ImGui::GetFontSize(), view.height * 0.67f));
  render::Point to = render::clamp_scroll(from, content, view);
  if (reading_key(ImGuiKey_Home)) {
    to.y = 0;
  } else if (reading_key(ImGuiKey_End)) {
    to.y = content.height;
  } else if (io.KeyCtrl) {
    return std::nullopt;
  } else if (reading_key(ImGuiKey_PageDown)) {
    to.y += view.height;
  } else if (reading_key(ImGuiKey_PageUp)) {
    to.y -= view.height;
  } else if (reading_key(ImGuiKey_DownArrow)) {
    to.y += line;
  } else if (reading_key(ImGuiKey_UpArrow)) {
    to.y -= line;
  } else if (reading_key(ImGuiKey_RightArrow)) {
    to.x += line;
  } else if (reading_key(ImGuiKey_LeftArrow)) {
    to.x -= line;
  } else {
    return std::nullopt;
  }
  return to;
}

// Where a scroll-to-point request puts the view: the rectangle grown by a margin, centred.
render::Point centred_on(const state::PageGeometry& geometry, const pdfedit::Rect& rect, float zoom,
                         const render::Rect& page, render::Size view) {
  const auto& t = geometry.transform;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (auto [x, y] : {std::pair{rect.x, rect.y}, std::pair{rect.right(), rect.y},
                      std::pair{rect.x, rect.bottom()}, std::pair{rect.right(), rect.bottom()}}) {
    const float sx = static_cast<float>(t[0] * x + t[2] * y + t[4]) * zoom + page.x;
    const float sy = static_cast<float>(t[1] * x + t[3] * y + t[5]) * zoom + page.y;
    x0 = std::min(x0, sx);
    y0 = std::min(y0, sy);
    x1 = std::max(x1, sx);
    y1 = std::max(y1, sy);
  }
  x0 -= scroll_to_point_margin;
  y0 -= scroll_to_point_margin;
  x1 += scroll_to_point_margin;
  y1 += scroll_to_point_margin;
  return render::Point{(x0 + x1 - view.width) * 0.5f, (y0 + y1 - view.height) * 0.5f};
}

// Where the view goes when the layout moved the page being read (two pages, cover page, a new
// zoom or turn): the same part of that page at the top, found by its key, so a page removed
// before it or a row that now holds two pages does not move the reader to another page.
std::optional<render::Point> kept_reading_place(const state::DocumentView& view,
                                                const state::Document& document,
                                                const render::PageLayout& layout,
                                                render::Size inner) {
  if (!view.reading_place) return std::nullopt;
  const state::ReadingPlace& place = *view.reading_place;
  auto entry =
      std::find_if(document.pages.begin(), document.pages.end(),
                   [&](const pdfedit::PageEntry& e) { return e.page_key == place.page_key; });
  if (entry == document.pages.end()) return std::nullopt;
  const render::Rect& now = layout.pages[static_cast<std::size_t>(entry - document.pages.begin())];
  // A page can keep its row and move sideways (Cover page turns a left page into a right one).
  if (std::abs(now.x - place.rect.x) <= keep_point_threshold &&
      std::abs(now.y - place.rect.y) <= keep_point_threshold &&
      std::abs(now.height - place.rect.height) <= keep_point_threshold)
    return std::nullopt;
  render::Point to{view.scroll.x, now.y + place.fraction * now.height};
  // Sideways the view stays unless the page would be out of it.
  if (now.x < to.x || now.right() > to.x + inner.width) to.x = now.x;
  return to;
}

// The most visible page is read; of pages as visible as it (the two of a row) the one read
// before stays, so the right-hand page of a pair is not given up for the left.
std::optional<state::ReadingPlace> reading_place_now(const state::DocumentView& view,
                                                     const state::Document& document,
                                                     const render::PageLayout& layout,
                                                     const render::Visibility& seen,
                                                     float view_height) {
  if (!seen.most_visible) return std::nullopt;
  auto seen_height = [&](std::size_t index) {
    const render::Rect& r = layout.pages[index];
    return std::min(r.bottom(), view.scroll.y + view_height) - std::max(r.y, view.scroll.y);
  };
  std::size_t read = *seen.most_visible;
  if (view.reading_place) {
    for (const render::VisiblePage& page : seen.pages) {
      if (document.pages[page.index].page_key == view.reading_place->page_key &&
          seen_height(page.index) >= seen_height(read) - keep_point_threshold)
        read = page.index;
    }
  }
  const render::Rect& rect = layout.pages[read];
  return state::ReadingPlace{
      document.pages[read].page_key, rect,
      std::clamp((view.scroll.y - rect.y) / std::max(rect.height, 1.0f), 0.0f, 1.0f)};
}

// [SECTION] The navigator and the rendered pages

void page_navigator_window(state::App& app, state::DocumentView& view, ImVec2 anchor) {
  state::Document& document = *app.document;
  const std::size_t count = document.pages.size();
  ImGui::SetNextWindowPos(anchor, ImGuiCond_Always, {0.5f, 1.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 22.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {8.0f, 6.0f});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(navigator_fill));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin("##page-navigator", nullptr, flags)) {
    // It floats over the pages even after a click on them, but under an open menu (the
    // format bar's font menu may reach down over it).
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const PageLabels& labels = state::page_label_texts(document);
    std::optional<std::size_t> go_to;
    page_navigator(NavigatorState{
        count > 0 ? std::min(app.per_document.current_page, count - 1) : 0, count, &labels,
        &view.page_box_text, &go_to, &view.jump_back, &view.jump_forward, &view.jump_from_history});
    if (go_to) app.per_document.scroll_request = state::ScrollRequest{*go_to, std::nullopt};
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
}

}  // namespace

void collect_rendered_pages(state::App& app, shell::Shell& shell) {
  if (!app.render.render_queue) return;
  std::vector<render::RenderedPage> pages = render::take_rendered_pages(*app.render.render_queue);
  if (pages.empty()) return;
  const auto failed = render::file_rendered_pages(
      std::move(pages),
      render::TextureStores{
          &app.render.page_textures, &app.render.thumbnail_textures,
          app.dialogs.manage_pages ? &app.dialogs.manage_pages->thumbnails : nullptr},
      shell);
  if (app.document) app.document->failed_pages.insert(failed.begin(), failed.end());
}

std::vector<render::Size> displayed_page_sizes(const state::App& app) {
  std::vector<render::Size> sizes;
  if (!app.document) return sizes;
  sizes.reserve(app.document->pages.size());
  for (std::size_t i = 0; i < app.document->pages.size(); ++i) {
    const state::PageGeometry geometry = state::page_geometry(*app.document, i);
    sizes.push_back({geometry.width, geometry.height});
  }
  return sizes;
}

void fit_zoom(state::App& app, state::DocumentView& view, bool fit_page) {
  if (!app.document) return;
  view.zoom =
      render::fit_zoom(displayed_page_sizes(app), view.viewport_size, view.two_pages, fit_page);
}

// [SECTION] document_view

void document_view(state::App& app, state::DocumentView& view, shell::Shell& shell,
                   bool hand_tool) {
  if (!app.document) return;
  state::Document& document = *app.document;
  const std::size_t count = document.pages.size();
  const ImGuiStyle& style = ImGui::GetStyle();

  // A long jump is remembered so the navigator can lead back; its own Back and Forward are not.
  std::optional<state::ScrollRequest> request =
      std::exchange(app.per_document.scroll_request, std::nullopt);
  if (request) {
    if (view.jump_from_history) {
      view.jump_from_history = false;
    } else if (distance(request->position, app.per_document.current_page) >= 2) {
      view.jump_back = app.per_document.current_page;
      view.jump_forward.reset();
    }
  }
  collect_rendered_pages(app, shell);
  drain_edit_previews(app);
  zoom_gesture(view);
  const std::optional<state::PinchAnchor> anchor = std::exchange(view.pinch_anchor, std::nullopt);

  const ImVec2 area_min = ImGui::GetCursorScreenPos();
  const ImVec2 area = ImGui::GetContentRegionAvail();
  const std::vector<render::Size> sizes = displayed_page_sizes(app);
  float inner_width = std::max(area.x, 1.0f);
  render::PageLayout layout =
      render::layout_pages(sizes, view.zoom, view.two_pages, view.cover_page, inner_width);
  if (layout.content.height > area.y) {
    // The vertical scroll bar takes its width from the pages' room.
    inner_width = std::max(area.x - style.ScrollbarSize, 1.0f);
    layout = render::layout_pages(sizes, view.zoom, view.two_pages, view.cover_page, inner_width);
  }
  const float inner_height =
      area.y - (layout.content.width > inner_width + 0.5f ? style.ScrollbarSize : 0.0f);
  const render::Size inner{inner_width, std::max(inner_height, 1.0f)};

  // Every move of the view is worked out against this frame's layout before the scroll area is
  // drawn, so the pages are drawn where they end up and no frame has to run twice.
  std::optional<render::Point> target = std::exchange(view.pending_scroll_offset, std::nullopt);
  if (!target && !anchor) target = kept_reading_place(view, document, layout, inner);
  if (request && request->position < count) {
    const render::Rect& page = layout.pages[request->position];
    target = request->rect ? centred_on(state::page_geometry(document, request->position),
                                        *request->rect, view.zoom, page, inner)
                           : render::Point{page.x, page.y};
  }
  if (view.pending_scroll_delta != render::Point{}) {
    const render::Point from = target.value_or(view.scroll);
    target =
        render::Point{from.x - view.pending_scroll_delta.x, from.y - view.pending_scroll_delta.y};
    view.pending_scroll_delta = render::Point{};
  }
  if (auto keyed = reading_keys_scroll(app, target.value_or(view.scroll), layout.content, inner))
    target = keyed;
  if (anchor && anchor->page < count) {
    const render::Point pointer{anchor->pointer.x - view.view_origin.x,
                                anchor->pointer.y - view.view_origin.y};
    const render::Point kept =
        render::anchored_scroll(layout.pages[anchor->page], anchor->fraction, pointer);
    const render::Point now =
        render::clamp_scroll(target.value_or(view.scroll), layout.content, inner);
    if (std::hypot(kept.x - now.x, kept.y - now.y) > keep_point_threshold) target = kept;
  }
  if (target) {
    // The toolkit keeps whole offsets and would cut a fraction off.
    const render::Point offset = render::clamp_scroll(*target, layout.content, inner);
    set_next_window_scroll({std::round(offset.x), std::round(offset.y)});
  }

  ImGui::SetNextWindowContentSize({layout.content.width, layout.content.height});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // With Ctrl held the wheel zooms instead of scrolling.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_HorizontalScrollbar |
                                 (ImGui::GetIO().KeyCtrl ? ImGuiWindowFlags_NoScrollWithMouse : 0);
  ImGui::BeginChild("document-view", area, false, flags);
  ImGui::PopStyleVar();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const render::Point previous_scroll = view.scroll;
  view.scroll = render::Point{window->Scroll.x, window->Scroll.y};
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  view.view_origin = render::Point{origin.x + view.scroll.x, origin.y + view.scroll.y};
  const ImRect clip = window->InnerClipRect;
  const render::Rect clip_rect{clip.Min.x, clip.Min.y, clip.GetWidth(), clip.GetHeight()};
  view.viewport_rect = clip_rect;
  view.viewport_size =
      render::Size{std::max(area.x, clip_rect.width), std::max(area.y, clip_rect.height)};

  const render::Visibility seen =
      render::visible_pages(layout, clip_rect.moved({-origin.x, -origin.y}));
  if (view.scroll.y != previous_scroll.y) view.moving_back = view.scroll.y < previous_scroll.y;
  ask_for_pictures_near(app, shell, view.zoom, seen, view.moving_back);
  view.visible_pages.clear();
  for (const render::VisiblePage& page : seen.pages) {
    const render::Rect on_screen = page.rect.moved({origin.x, origin.y});
    view.visible_pages.push_back({page.index, on_screen});
    draw_page(app, view, shell, hand_tool, page.index, on_screen, clip_rect);
  }
  ImGui::EndChild();
  // A drag whose page scrolled out of view ends with the button.
  if (app.per_document.drag && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
    app.per_document.drag.reset();
  // Mark text used characters or faces the atlas lacks: it is built again before the next frame.
  if (shell::take_screen_fonts_stale()) shell.fonts_changed();

  if (seen.most_visible) app.per_document.current_page = *seen.most_visible;
  view.reading_place = reading_place_now(view, document, layout, seen, clip_rect.height);
  page_navigator_window(app, view,
                        {area_min.x + area.x * 0.5f, area_min.y + area.y - navigator_lift});

  // Pictures and requests stay for the visible pages and two either side.
  if (seen.first) {
    std::vector<std::uint64_t> kept;
    for (std::size_t index : render::kept_page_indices(seen, count))
      kept.push_back(document.pages[index].page_key);
    keep_edit_previews(app, kept);
    render::release_page_textures_except(app.render.page_textures, kept, shell);
    if (app.render.render_queue)
      render::retain_requested_pages(*app.render.render_queue, render::RenderOwner::Page, kept);
  }
}

}  // namespace pdf::view
