#include "pdf/view/text_edit_editing.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string>

#include "pdf/shell/look.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

constexpr float kLineSpacing = 1.15f;
constexpr float kAscentWithoutH = 0.9f;
constexpr ImU32 kWhite = ui::hex_colour(ui::palette::white);
constexpr ImU32 kOutline = ui::hex_colour(ui::palette::indigo_600);

// Where the field was last drawn, for the page's pointer steps that run before it. GUI thread
// only; one line is edited at a time.
struct DrawnField {
  std::uint64_t mark = 0;
  std::uint64_t page = 0;
  ImRect rect;   // the text's area
  ImRect cover;  // with the backdrop round it
};
DrawnField last_field;

state::TextEditSession& session_for(state::App& app, std::uint64_t mark) {
  const int now = ImGui::GetFrameCount();
  auto& session = app.per_document.text_edit_session;
  if (!session || session->mark != mark ||
      (session->last_frame != now && session->last_frame + 1 != now)) {
    // The click that made the mark took its undo step already.
    const bool made_now =
        app.per_document.text_edit_original && app.per_document.text_edit_original->mark == mark;
    session = state::TextEditSession{mark, now, made_now};
  }
  session->last_frame = now;
  return *session;
}

// The field asks for the keyboard only while no other widget holds it, no menu is open and no
// press is under way (a press on the bar takes the keyboard from the field before its button
// sees the click), so the bar's buttons, size field and font search keep what they are given.
bool keyboard_free(ImGuiID field) {
  const ImGuiContext& g = *GImGui;
  return (g.ActiveId == 0 || g.ActiveId == field) && !ImGui::IsAnyMouseDown() &&
         !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
}

// Where the field goes: `field` (the toolkit's text area) and `cover` (the white backdrop, over
// the field and the line's box) are upright rectangles relative to the line's start on its
// baseline, x along the words and y down across them; `along` is the way the words run on
// screen, a whole quarter turn.
struct FieldPlace {
  ImVec2 origin;
  ImVec2 along{1, 0};
  ImRect field;
  ImRect cover;

  bool turned() const { return along.x != 1; }
  ImVec2 at(ImVec2 upright) const {
    return {origin.x + along.x * upright.x - along.y * upright.y,
            origin.y + along.y * upright.x + along.x * upright.y};
  }
  std::array<ImVec2, 4> on_screen(const ImRect& r) const {
    return {at(r.Min), at({r.Max.x, r.Min.y}), at(r.Max), at({r.Min.x, r.Max.y})};
  }
  ImRect on_screen_bounds(const ImRect& r) const {
    ImRect bounds{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const ImVec2 corner : on_screen(r)) bounds.Add(corner);
    return bounds;
  }
};

// `text_height` and `text_width` are what the screen font needs for the words as typed, which
// may be wider than the file's font sets them.
FieldPlace field_place(const PageTransform& transform, const pdfedit::Mark& mark, float ascent,
                       float text_height, float text_width) {
  FieldPlace place;
  place.origin = to_screen(transform, {mark.x, mark.y});
  const ImVec2 ahead = to_screen(transform, {mark.x + 1, mark.y});
  const float dx = ahead.x - place.origin.x, dy = ahead.y - place.origin.y;
  if (std::abs(dx) >= std::abs(dy)) {
    place.along = {dx < 0 ? -1.0f : 1.0f, 0};
  } else {
    place.along = {0, dy < 0 ? -1.0f : 1.0f};
  }
  const float zoom = transform.zoom;
  const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
  const ImRect line{{(b.min_x - mark.x) * zoom, (mark.y - b.max_y) * zoom},
                    {(b.max_x - mark.x) * zoom, (mark.y - b.min_y) * zoom}};
  place.field = {{0, -ascent},
                 {std::max(line.Max.x, text_width), std::max(line.Max.y, text_height - ascent)}};
  place.cover = place.field;
  place.cover.Add(line);
  place.cover.Expand(2);
  return place;
}

// Turns what the toolkit drew for the field (its own child window) about the line's start and
// clips it as the page is clipped. The child window takes no pointer: it is not where it shows.
void turn_field_drawing(const ImGuiWindow* page, ImGuiID field, const FieldPlace& place,
                        const ImVec4& page_clip) {
  for (ImGuiWindow* child : GImGui->Windows) {
    if (child->ParentWindow != page || child->ChildId != field) continue;
    child->Flags |= ImGuiWindowFlags_NoMouseInputs;
    for (ImDrawVert& v : child->DrawList->VtxBuffer)
      v.pos = place.at({v.pos.x - place.origin.x, v.pos.y - place.origin.y});
    for (ImDrawCmd& cmd : child->DrawList->CmdBuffer) cmd.ClipRect = page_clip;
  }
}

}  // namespace

std::optional<ImRect> text_edit_field(const state::App& app, std::uint64_t page_key) {
  if (!app.per_document.editing_mark || last_field.mark != *app.per_document.editing_mark ||
      last_field.page != page_key)
    return std::nullopt;
  return last_field.rect;
}

bool over_text_edit_field(const state::App& app, std::uint64_t page_key, ImVec2 point) {
  return text_edit_field(app, page_key) && last_field.cover.Contains(point);
}

void text_edit_frame(state::App& app, const PageTransform& transform, pdfedit::Mark& mark,
                     const EditKeys& keys) {
  const std::uint64_t id = mark.id;
  state::TextEditSession& session = session_for(app, id);
  const pdfedit::Mark before = mark;
  auto& edit = std::get<pdfedit::TextEdit>(mark.kind);

  const float zoom = transform.zoom;
  const float s = std::max(zoom * edit.font_size, 1.0f);
  const pdfedit::FontChoice shown =
      pdfedit::fonts::resolve_run_font(edit.family, edit.bold, edit.italic, edit.text);
  ImFont* font =
      shell::screen_font(shell::screen_font_family(shown, edit.bold, edit.italic), edit.text + "H");
  if (!font) font = ImGui::GetFont();
  // Drawn with its em at the words' size, as the page draws them.
  const float drawn = shell::toolkit_size_for_em(font, s);
  font = shell::screen_font_at(font, drawn);
  const float scale = drawn / font->FontSize;
  const float ascent = font->FindGlyphNoFallback('H') ? font->Ascent * scale : kAscentWithoutH * s;
  float text_width = 0;
  const auto lines = pdfedit::fonts::split_lines(edit.text);
  for (const auto& line : lines)
    text_width =
        std::max(text_width,
                 font->CalcTextSizeA(drawn, FLT_MAX, 0, line.data(), line.data() + line.size()).x);
  const auto n = static_cast<float>(std::max<std::size_t>(lines.size(), 1));
  const FieldPlace place =
      field_place(transform, mark, ascent, kLineSpacing * s * n, text_width + s);
  const std::array<ImVec2, 4> cover = place.on_screen(place.cover);
  const ImRect r = place.on_screen_bounds(place.field);
  last_field = {id, mark.page, r, place.on_screen_bounds(place.cover)};

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddQuadFilled(cover[0], cover[1], cover[2], cover[3], kWhite);
  const std::array<ImVec2, 4> outline =
      place.on_screen({{place.cover.Min.x - 1, place.cover.Min.y - 1},
                       {place.cover.Max.x + 1, place.cover.Max.y + 1}});
  painter.AddQuad(outline[0], outline[1], outline[2], outline[3], kOutline, 1);

  const std::string label = "##edit-line" + std::to_string(id);
  const ImGuiID field = ImGui::GetID(label.c_str());
  const bool made_now =
      app.per_document.text_edit_original && app.per_document.text_edit_original->mark == id;
  // The turned field is not where the toolkit thinks it is: a click on it takes the keyboard
  // from it, and it is given back.
  if (place.turned() && ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
      last_field.cover.Contains(ImGui::GetIO().MousePos))
    session.focus_back = true;
  if ((made_now || session.focus_back) && !keys.finish && GImGui->ActiveId != field &&
      keyboard_free(field)) {
    ImGui::SetKeyboardFocusHere();
    session.focus_back = false;
  }
  // On a turned page the toolkit lays the field out upright from the line's start and its
  // drawing is then turned onto the line; laid out unclipped, so no word is left out.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec4 page_clip = window->ClipRect.ToVec4();
  if (place.turned()) ImGui::PushClipRect({-FLT_MAX, -FLT_MAX}, {FLT_MAX, FLT_MAX}, false);
  ImGui::SetCursorScreenPos(
      {place.origin.x + place.field.Min.x, place.origin.y + place.field.Min.y});
  const float kept_scale = font->Scale;
  font->Scale = scale;
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, shell::opaque_colour(edit.color));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32_BLACK_TRANS);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::InputTextMultiline(label.c_str(), &edit.text, place.field.GetSize(),
                            ImGuiInputTextFlags_NoHorizontalScroll);
  if (place.turned()) {
    ImGui::PopClipRect();
    turn_field_drawing(window, field, place, page_clip);
  }
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  font->Scale = kept_scale;

  // The bar changes copies, so a size it rounds is taken only when the user changed it.
  float size = edit.font_size;
  pdfedit::FontChoice family = edit.family;
  bool delete_requested = false;
  bool done_requested = keys.finish;
  std::uint8_t code = state::no_toggle;
  if (app.editing.format_bar) {
    state::FormatBarCall call =
        format_bar_call(app, id, r, size, family, delete_requested, done_requested);
    call.style = state::SelectionStyle{edit.font_size, edit.family, edit.bold, edit.italic, false};
    code = app.editing.format_bar(call);
  }
  if (size != edit.font_size) edit.font_size = size;
  if (!(family == edit.family)) edit.family = family;
  // Ctrl+B, Ctrl+I and Ctrl+U were taken by the key capture and do nothing here.
  if (code == state::toggle_bold) edit.bold = !edit.bold;
  if (code == state::toggle_italic) edit.italic = !edit.italic;
  if (code <= state::toggle_underline) session.focus_back = true;

  if (delete_requested) {
    delete_edited_mark(app, id);
    return;
  }
  push_first_change(app, mark, before, session.undo_pushed);
  if (done_requested) {
    state::finish_text_edit(app);
    app.per_document.text_edit_session.reset();
  }
}

}  // namespace pdf::view
