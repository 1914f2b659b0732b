#include "pdf/view/text_edit_editing.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <string>

#include "pdf/shell/screen_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"

namespace pdf::view {

namespace {

constexpr float kLineSpacing = 1.15f;
constexpr float kAscentWithoutH = 0.9f;
constexpr ImU32 kWhite = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kOutline = IM_COL32(79, 70, 229, 255);

ImU32 text_colour(const pdfedit::Color& color) {
  int c[3];
  for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::clamp(color[i] * 255.0f, 0.0f, 255.0f));
  return IM_COL32(c[0], c[1], c[2], 255);
}

// Where the field was last drawn, for the page's pointer steps that run before it. GUI thread
// only; one line is edited at a time.
struct DrawnField {
  std::uint64_t mark = 0;
  std::uint64_t page = 0;
  ImRect rect;
};
DrawnField last_field;

state::TextEditSession& session_for(state::App& app, std::uint64_t mark) {
  const int now = ImGui::GetFrameCount();
  auto& session = app.text_edit_session;
  if (!session || session->mark != mark ||
      (session->last_frame != now && session->last_frame + 1 != now)) {
    // The click that made the mark took its undo step already.
    const bool made_now = app.text_edit_original && app.text_edit_original->mark == mark;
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

}  // namespace

std::optional<ImRect> text_edit_field(const state::App& app, std::uint64_t page_key) {
  if (!app.editing_mark || last_field.mark != *app.editing_mark || last_field.page != page_key)
    return std::nullopt;
  return last_field.rect;
}

bool over_text_edit_field(const state::App& app, std::uint64_t page_key, ImVec2 point) {
  const auto rect = text_edit_field(app, page_key);
  return rect && rect->Contains(point);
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
  ImFont* font = shell::screen_font(shell::screen_font_family(shown, edit.bold, edit.italic),
                                    edit.text + "H");
  if (!font) font = ImGui::GetFont();
  const float scale = s / font->FontSize;
  const float ascent =
      font->FindGlyphNoFallback('H') ? font->Ascent * scale : kAscentWithoutH * s;
  const auto n = static_cast<float>(std::max<std::size_t>(pdfedit::fonts::split_lines(edit.text).size(), 1));
  const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
  const ImVec2 p = to_screen(transform, {mark.x, mark.y});
  const ImRect r{{p.x, p.y - ascent},
                 {p.x + 2 * s + zoom * (b.max_x - b.min_x), p.y - ascent + kLineSpacing * s * n}};
  last_field = {id, mark.page, r};

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled({r.Min.x - 2, r.Min.y - 2}, {r.Max.x + 2, r.Max.y + 2}, kWhite);
  painter.AddRect({r.Min.x - 3, r.Min.y - 3}, {r.Max.x + 3, r.Max.y + 3}, kOutline, 2, 0, 1);

  const std::string label = "##edit-line" + std::to_string(id);
  const ImGuiID field = ImGui::GetID(label.c_str());
  const bool made_now = app.text_edit_original && app.text_edit_original->mark == id;
  if ((made_now || session.focus_back) && !keys.finish && GImGui->ActiveId != field &&
      keyboard_free(field)) {
    ImGui::SetKeyboardFocusHere();
    session.focus_back = false;
  }
  ImGui::SetCursorScreenPos(r.Min);
  const float kept_scale = font->Scale;
  font->Scale = scale;
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, text_colour(edit.color));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::InputTextMultiline(label.c_str(), &edit.text, r.GetSize(),
                            ImGuiInputTextFlags_NoHorizontalScroll);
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
  if (app.format_bar) {
    state::FormatBarCall call =
        format_bar_call(app, id, r, size, family, delete_requested, done_requested);
    call.style = state::SelectionStyle{edit.font_size, edit.family, edit.bold, edit.italic, false};
    code = app.format_bar(call);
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
    app.text_edit_session.reset();
  }
}

}  // namespace pdf::view
