/*
 * Lets form fields be filled in on the page itself. fill_form_click decides what a click does,
 * fill_form_frame shades the empty fields and runs the open editor, and tab_target finds the field
 * a Tab leads to. A filled field's value lives in a FormField mark and otherwise in the detected
 * field, so the code looks for the mark first. The open field is known by its mark's id in
 * app.per_document.field_edit, so at most one editor is open at a time.
 */
#include "pdf/view/form_filling.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "pdf/shell/screen_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/page_fields.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/form_value_bar.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/forms/field_detection.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/wrapped_text_box.hpp"

namespace pdf::view {
namespace {

constexpr ImU32 kEmptyFill = ui::hex_colour(ui::palette::empty_field, 16);
constexpr ImU32 kHoverOutline = ui::hex_colour(ui::palette::field_hover, 120);
// In page units. A taller field gets the box of several lines even when it is not flagged as
// multiline.
constexpr float kMultilineHeight = 34;

// The pointer leads into document.marks, so it must not be used after a mark has been added or
// removed.
pdfedit::Mark* field_mark(state::Document& document, std::uint64_t page, const std::string& id) {
  for (pdfedit::Mark& mark : document.marks) {
    const auto* form = std::get_if<pdfedit::FormField>(&mark.kind);
    if (mark.page == page && form && form->field.id == id) return &mark;
  }
  return nullptr;
}

std::optional<std::size_t> position_of(const state::Document& document, std::uint64_t key) {
  for (std::size_t i = 0; i < document.pages.size(); ++i)
    if (document.pages[i].page_key == key) return i;
  return std::nullopt;
}

// Uses the same field_reach as the hit test in fill_form_click, so the area that lights up is the
// area that takes the click.
ImRect target_on_screen(const PageTransform& transform, const pdfedit::Field& field) {
  const pdfedit::Bounds reach = pdfedit::forms::field_reach(field);
  return page_rect_to_screen(transform, reach.min_x, reach.min_y, reach.max_x, reach.max_y);
}

void toggle_tick(state::App& app, std::uint64_t page, const pdfedit::Field& field) {
  // Any open editor is closed before the mark is looked up, so the pointer below is taken from the
  // marks as they are afterwards.
  state::end_field_edit(app);
  state::Document& document = *app.document;
  pdfedit::Mark* mark = field_mark(document, page, field.id);
  const std::string& current = mark ? std::get<pdfedit::FormField>(mark->kind).value : field.value;
  // Only the exact value "on" counts as ticked; anything else, including an empty value, turns to
  // "on".
  std::string ticked = current == "on" ? "" : "on";
  state::push_undo(document);
  // Unticking keeps the mark with an empty value. Removing it would bring back the field's own
  // value, which may be "on".
  if (mark) {
    std::get<pdfedit::FormField>(mark->kind).value = std::move(ticked);
    return;
  }
  pdfedit::FormField form{
      field, std::move(ticked), field.font_size, pdfedit::Helvetica{}, false, false,
      false, {0, 0, 0}};
  state::add_mark(document, page, field.x, field.baseline, std::move(form));
}

// ImGui 1.86 gives keys no owner: a Tab would also move the keyboard focus to the next widget,
// so the tabbing it started this frame is called off and the Tab character dropped.
std::optional<bool> take_tab() {
  // None means no Tab, false a step forwards and true, with Shift, a step backwards. Ctrl+Tab is
  // left alone.
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || !ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab))) return std::nullopt;
  ImGui::NavMoveRequestCancel();
  io.InputQueueCharacters.resize(static_cast<int>(
      std::remove(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end(), u'\t') -
      io.InputQueueCharacters.begin()));
  return io.KeyShift;
}

// Where and in what face the words being typed stand: where the saved file will set them.
struct EditorFace {
  ImRect room;           // on screen; nothing is drawn outside it
  pdfedit::Point start;  // the first line's baseline start, on the page
  ImFont* font = nullptr;
  ImU32 colour = 0;
  bool cover_old_words = false;
};

// A real field's words are set in black Helvetica 2 points in, inside an edge 1 point in (the
// appearance the save makes); a field on a flat page takes the words' own face and colour.
EditorFace editor_face(const pdfedit::FormField& form, const PageTransform& transform,
                       bool multiline) {
  // Works in page space, where y grows upwards, so a first line near the top has the larger y.
  const pdfedit::Field& f = form.field;
  EditorFace face;
  if (f.acro_name) {
    face.room =
        page_rect_to_screen(transform, f.x + 1, f.y + 1, f.x + f.width - 1, f.y + f.height - 1);
    // With height 20 and size 10 a single line's baseline is (20 - 7.2) / 2 = 6.4 above the lower
    // edge, about centred. With height 60 and size 10 the first of several lines stands at 48.
    face.start = {f.x + 2, multiline ? f.y + f.height - 2 - form.font_size
                                     : f.y + (f.height - 0.72f * form.font_size) * 0.5f};
    face.font = shell::screen_font(shell::screen_font_family(pdfedit::Helvetica{}, false, false),
                                   form.value);
    face.colour = IM_COL32_BLACK;
    // The page's picture already shows the field's old value, which would show through the
    // transparent text box.
    face.cover_old_words = !f.value.empty();
    return face;
  }
  face.room = target_on_screen(transform, f);
  face.start = {f.x + (f.kind == pdfedit::FieldKind::Box ? 2.0f : 0.0f), f.baseline};
  const pdfedit::FontChoice choice =
      pdfedit::fonts::resolve_run_font(form.family, form.bold, form.italic, form.value);
  face.font =
      shell::screen_font(shell::screen_font_family(choice, form.bold, form.italic), form.value);
  face.colour = toolkit_colour(mark_colour(form.color));
  return face;
}

// Edits the mark's value and format in place. The text box has no frame, padding or background, so
// the words stand on the page; the style pushed for it is popped before the format bar is built.
void value_editor(state::App& app, pdfedit::Mark& mark, const PageTransform& transform) {
  auto& form = std::get<pdfedit::FormField>(mark.kind);
  const bool multiline = form.field.multiline || form.field.height > kMultilineHeight;
  const EditorFace face = editor_face(form, transform, multiline);
  const ImRect& room = face.room;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (face.cover_old_words) painter.AddRectFilled(room.Min, room.Max, IM_COL32_WHITE);

  ImFont* font = face.font ? face.font : ImGui::GetFont();
  // At least 1, so that a page zoomed far out does not ask for a font of no size.
  const float drawn =
      shell::toolkit_size_for_em(font, std::max(transform.zoom * form.font_size, 1.0f));
  font = shell::screen_font_at(font, drawn);
  // The face may be held at another size than the one wanted: 18 wanted from a face of 24 gives a
  // scale of 0.75.
  const float scale = drawn / font->FontSize;
  const ImVec2 baseline = to_screen(transform, face.start);
  // ImGui places text by its top edge, so the scaled ascent is taken off: an ascent of 20 at 0.75
  // puts the top 15 pixels above the baseline.
  const ImVec2 top{baseline.x, baseline.y - font->Ascent * scale};

  // Must come before the text box is built, as the box reads the same queue of typed characters.
  const std::optional<bool> tab = take_tab();
  // The scale belongs to the shared font, not to this box. It is set before PushFont, which reads
  // it, and put back afterwards, or other text in this face would change size.
  const float kept_scale = font->Scale;
  font->Scale = scale;
  ImGui::PushFont(font);
  ImGui::PushStyleColor(ImGuiCol_Text, face.colour);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32_BLACK_TRANS);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::PushClipRect(room.Min, room.Max, true);
  ImGui::SetCursorScreenPos(top);
  // The box has the same label for every field; the mark's id keeps ImGui's editing state apart
  // between them.
  ImGui::PushID(static_cast<int>(mark.id));
  // Asked for once after opening. Repeating it each frame would pull the focus back from the
  // format bar. The call applies to the next widget, so it stands before the box.
  if (app.per_document.field_edit_focus) {
    ImGui::SetKeyboardFocusHere();
    app.per_document.field_edit_focus = false;
  }
  const float width = std::max(room.Max.x - top.x, 1.0f);
  if (multiline) {
    ui::wrapped_text_box("##form-value", form.value,
                         {width, std::max(room.Max.y - top.y, ImGui::GetTextLineHeight())});
  } else {
    ImGui::SetNextItemWidth(width);
    ImGui::InputText("##form-value", &form.value);
  }
  ImGui::PopID();
  ImGui::PopClipRect();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopFont();
  font->Scale = kept_scale;

  // In a box of several lines Enter belongs to the text, so there it does not close the editor.
  const bool enter = !multiline && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false);
  const std::string bar_id = "fill-format" + std::to_string(mark.id);
  // Its foot just above the field, whatever the bar's height.
  const ImRect s = target_on_screen(transform, form.field);
  // The pivot {0, 1} pins the window's lower left corner to a point 4 pixels above the field, so a
  // taller bar grows upwards.
  ImGui::SetNextWindowPos({s.Min.x, s.Min.y - 4}, ImGuiCond_Always, {0, 1});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 3);
  // ImGui wants End after Begin whatever Begin returned, so End stands outside the condition.
  // NoFocusOnAppearing keeps the new bar from taking the focus away from the text box.
  if (ImGui::Begin(bar_id.c_str(), nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                       ImGuiWindowFlags_NoNav)) {
    fill_format_row(form.bold, form.italic, form.underline, form.font_size);
  }
  ImGui::End();
  ImGui::PopStyleVar();

  const std::uint64_t page = mark.page;
  const std::string id = form.field.id;
  if (tab) {
    // When there is no field to go to, the editor simply stays open.
    if (auto next = tab_target(app, page, id, *tab)) {
      const pdfedit::Bounds reach = pdfedit::forms::field_reach(next->field);
      app.per_document.scroll_request = state::ScrollRequest{
          next->position, pdfedit::Rect{reach.min_x, reach.min_y, reach.width(), reach.height()}};
      state::begin_field_edit(app, app.document->pages[next->position].page_key, next->field);
    }
  } else if (enter) {
    state::end_field_edit(app);
  }
}

}  // namespace

// The first field whose reach holds the point takes the click, edges included. A click on no field
// closes the open editor.
void fill_form_click(state::App& app, std::size_t position, pdfedit::Point point) {
  if (!app.document || position >= app.document->pages.size()) return;
  const std::uint64_t page = app.document->pages[position].page_key;
  for (const pdfedit::Field& field : state::detect_page_fields(*app.document, position)) {
    const pdfedit::Bounds r = pdfedit::forms::field_reach(field);
    if (!(point.x >= r.min_x && point.x <= r.max_x && point.y >= r.min_y && point.y <= r.max_y))
      continue;
    const pdfedit::Mark* mark = field_mark(*app.document, page, field.id);
    // A click inside the open editor is left to the text box, which places the cursor; beginning
    // the edit again would disturb it.
    if (app.per_document.field_edit && mark && mark->id == app.per_document.field_edit->mark)
      return;  // in its editor
    if (field.kind == pdfedit::FieldKind::AcroCheckbox) {
      toggle_tick(app, page, field);
    } else {
      state::begin_field_edit(app, page, field);
    }
    return;
  }
  state::end_field_edit(app);
}

void fill_form_frame(state::App& app, std::size_t position, const PageTransform& transform,
                     std::optional<ImVec2> pointer) {
  if (!app.document || position >= app.document->pages.size()) return;
  state::Document& document = *app.document;
  const std::uint64_t page = document.pages[position].page_key;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  for (const pdfedit::Field& field : state::detect_page_fields(document, position)) {
    const pdfedit::Mark* mark = field_mark(document, page, field.id);
    // The open field is drawn by its editor below, so it gets neither the shade nor the outline.
    if (app.per_document.field_edit && mark && mark->id == app.per_document.field_edit->mark)
      continue;
    const std::string& value = mark ? std::get<pdfedit::FormField>(mark->kind).value : field.value;
    const ImRect s = target_on_screen(transform, field);
    if (value.empty()) painter.AddRectFilled(s.Min, s.Max, kEmptyFill, 2);
    if (pointer && pointer->x >= s.Min.x && pointer->x <= s.Max.x && pointer->y >= s.Min.y &&
        pointer->y <= s.Max.y) {
      painter.AddRect({s.Min.x - 0.5f, s.Min.y - 0.5f}, {s.Max.x + 0.5f, s.Max.y + 0.5f},
                      kHoverOutline, 2, 0, 1);
      ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    }
  }
  if (!app.per_document.field_edit) return;
  pdfedit::Mark* edited = nullptr;
  // Looked up by id on each call rather than kept as a pointer, as the marks can move in memory.
  // The page check below lets only the row of the mark's own page draw the editor.
  for (pdfedit::Mark& mark : document.marks)
    if (mark.id == app.per_document.field_edit->mark) edited = &mark;
  if (edited && edited->page == page && std::holds_alternative<pdfedit::FormField>(edited->kind))
    value_editor(app, *edited, transform);
}

std::optional<TabTarget> tab_target(state::App& app, std::uint64_t page_key, const std::string& id,
                                    bool backwards) {
  if (!app.document) return std::nullopt;
  state::Document& document = *app.document;
  const std::optional<std::size_t> start = position_of(document, page_key);
  if (!start) return std::nullopt;
  const std::size_t n = document.pages.size();
  // Runs to n inclusive: round 0 looks beyond the current field on its own page, rounds 1 to n - 1
  // visit the other pages, and round n returns to the first page to wrap around. A lone field
  // therefore leads back to itself.
  for (std::size_t k = 0; k <= n; ++k) {
    // Adding n before subtracting keeps the unsigned value from going below zero: with 3 pages,
    // start 0 and k 1, backwards gives (0 + 3 - 1) % 3 = 2.
    const std::size_t j = backwards ? (*start + n - k % n) % n : (*start + k) % n;
    const std::vector<pdfedit::Field> fields = state::detect_page_fields(document, j);
    if (k == 0) {
      auto at = std::find_if(fields.begin(), fields.end(),
                             [&](const pdfedit::Field& f) { return f.id == id; });
      // If the id is no longer found, the search goes on with the next page instead of giving up.
      if (at == fields.end()) continue;
      const auto t = static_cast<std::size_t>(at - fields.begin());
      if (!backwards && t + 1 < fields.size()) return TabTarget{j, fields[t + 1]};
      if (backwards && t > 0) return TabTarget{j, fields[t - 1]};
      continue;
    }
    if (fields.empty()) continue;
    // Entering a page backwards starts at its last field, so Shift+Tab retraces the path of Tab.
    return TabTarget{j, backwards ? fields.back() : fields.front()};
  }
  return std::nullopt;
}

}  // namespace pdf::view
