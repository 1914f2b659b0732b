/*
 * Draws the floating bar as an ImGui window and edits a text box's style through the pointers in
 * the call; a null pointer leaves its control out. The entry function fills in the missing request
 * flags and opens the window, and the contents function then draws the rows from top to bottom.
 * Font, colour, size, alignment, rotation and flattening are written straight to the caller's
 * values, while a click on a style letter only travels back as the return code. What must last
 * from one frame to the next, such as whether the font menu was open, lives in the ImGui state
 * storage of the bar's window.
 */
#include "pdf/ribbon/format_bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pdf/ribbon/font_picker.hpp"
#include "pdf/shell/look.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/textbox/description.hpp"
#include "ui/buttons.hpp"
#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/segmented_buttons.hpp"
#include "ui/type_sizes.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {

namespace {

// The font button grows no wider than this, and the Done button is pushed towards this right edge.
constexpr float kColumnWidth = 268;
// The least width of the font button, for when the window reports less room than this.
constexpr float kFontButtonWidth = 248;
constexpr float kFontButtonHeight = 30;
constexpr float kCaptionSize = 13;
constexpr float kLabelSize = 12.5f;
constexpr float kLetterSize = 14;
constexpr float kMenuGap = 4;
constexpr ImU32 kQuiet = ui::hex_colour(ui::palette::slate_100);
constexpr ImU32 kQuietHover = ui::hex_colour(ui::palette::slate_200);
constexpr ImU32 kText = ui::hex_colour(ui::palette::slate_700);
constexpr ImU32 kIcon = ui::hex_colour(ui::palette::slate_600);
constexpr ImU32 kSelected = ui::hex_colour(ui::palette::indigo_600);
constexpr ImU32 kSwatchHover = ui::hex_colour(ui::palette::slate_300);

// Whether the family's regular face can draw its own name; worked out once per family and name.
bool name_in_own_face(std::uint32_t family, const std::string& name) {
  // This is the current window's storage, so each bar window keeps its own answers: -1 for not yet
  // asked, 0 for no, 1 for yes.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The family seeds the hash of the name, so the same name under another family index gets its
  // own entry.
  const ImGuiID key = ImHashStr(name.c_str(), 0, ImHashData(&family, sizeof family));
  int known = storage->GetInt(key, -1);
  if (known < 0) {
    const std::uint32_t face = pdfedit::fonts::family_face_for_style(family, false, false);
    known = face != pdfedit::fonts::no_face && pdfedit::fonts::face_covers_text(face, name) ? 1 : 0;
    storage->SetInt(key, known);
  }
  return known == 1;
}

void font_button(const state::FormatBarCall& call) {
  pdfedit::FontChoice& family = *call.targets.family;
  const std::string name = pdfedit::textbox::font_display_name(family);
  const float width =
      std::max(kFontButtonWidth, std::min(kColumnWidth, ImGui::GetContentRegionAvail().x));
  const ImGuiID menu = ImGui::GetID("font-menu");
  // Two flags are needed because this one is rewritten at the end of each frame. By the time the
  // mouse is released it no longer tells how things stood at the press, so that value is copied to
  // the second key.
  const ImGuiID was_open_key = ImGui::GetID("font-menu-was-open");
  const ImGuiID open_at_press_key = ImGui::GetID("font-menu-open-at-press");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // Read before the button is handled, so the fill and the recorded widget show the menu as it
  // stood when this call began.
  const bool open = ImGui::IsPopupOpen(menu, 0);

  const ui::paint::Reserved r =
      ui::paint::reserve(ImGui::GetID("font-button"), {width, kFontButtonHeight}, true);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(r.min, r.max, r.interaction.hovered || open ? kQuietHover : kQuiet, 6);
  // Stays null for the standard fonts and for a family that cannot draw its own name; the text is
  // then measured and drawn without a font of its own.
  ImFont* font = nullptr;
  if (const auto* embedded = std::get_if<pdfedit::Embedded>(&family);
      embedded && name_in_own_face(embedded->index, name)) {
    font = shell::screen_font_at(
        shell::screen_font(shell::screen_font_family(family, false, false), name), kCaptionSize);
  }
  // The caret is 12 wide around this centre and the name is clipped 12 to the left of it, which
  // leaves 6 between them. On a button 248 wide the centre is at 232, so the name, starting at 10,
  // is cut off at 220.
  const float caret_centre = r.max.x - 16;
  const ImVec2 text = ui::paint::text_size(name, kCaptionSize, font);
  painter.PushClipRect(r.min, {caret_centre - 12, r.max.y}, true);
  ui::paint::draw_text(painter, {r.min.x + 10, r.min.y + (kFontButtonHeight - text.y) / 2}, name,
                       kCaptionSize, kText, font);
  painter.PopClipRect();
  const ImVec2 centre{caret_centre, (r.min.y + r.max.y) / 2};
  ui::paint_icon(painter, {centre.x - 6, centre.y - 6}, {centre.x + 6, centre.y + 6}, "CaretDown",
                 kIcon, false);
  ui::paint::tooltip(r.interaction, "Font");
  ui::record_widget({name, ui::WidgetRole::combo_box, true, open, r.interaction.rect});

  // The menu closes itself on the press outside it, so a press on the button remembers
  // whether it was open, and the click then closes it rather than opening it again.
  if (r.interaction.held && ImGui::GetIO().MouseClicked[0])
    storage->SetBool(open_at_press_key, storage->GetBool(was_open_key));
  if (r.interaction.clicked) {
    if (open || storage->GetBool(open_at_press_key)) {
      ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
    } else {
      ImGui::OpenPopupEx(menu);
    }
    storage->SetBool(open_at_press_key, false);
  }
  // Position and size apply to the next window begun, so they must directly precede the popup. It
  // opens 4 below the button and as wide as it; a height of 0 lets it fit its contents.
  ImGui::SetNextWindowPos({r.min.x, r.max.y + kMenuGap});
  ImGui::SetNextWindowSize({width, 0});
  if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    std::string unused;
    std::string& search = call.targets.font_search ? *call.targets.font_search : unused;
    // Static, because the menu lists the installed families into it when its collection is empty;
    // a local list would be filled again on every frame the menu is open.
    static shell::SystemFontList no_fonts;
    font_search_menu(width, search, family, call.targets.fonts ? *call.targets.fonts : no_fonts);
    ImGui::EndPopup();
  }
  // Must come after the popup is drawn, since a choice or Escape inside it may just have closed
  // it. The next frame's press reads this value.
  storage->SetBool(was_open_key, ImGui::IsPopupOpen(menu, 0));
}

void text_colour_swatches(pdfedit::Color& color) {
  // Seven swatches of 30 with six gaps of 6 take 246, which fits in the column of 268.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 8});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  bool first = true;
  for (const TextColour& colour : TEXT_COLOURS) {
    if (!first) ImGui::SameLine();
    first = false;
    const std::string name(colour.name);
    const ui::paint::Reserved r = ui::paint::reserve(ImGui::GetID(name.c_str()), {30, 20}, true);
    // An exact comparison: a colour that is not in the table leaves every swatch without the
    // selected ring.
    const bool selected = color == colour.color;
    painter.AddRectFilled(r.min, r.max, shell::opaque_colour(colour.color), 4);
    if (selected || r.interaction.hovered) {
      // The 1.5-unit stroke lies outside the rectangle grown by 2.
      painter.AddRect({r.min.x - 2.75f, r.min.y - 2.75f}, {r.max.x + 2.75f, r.max.y + 2.75f},
                      selected ? kSelected : kSwatchHover, 5, 0, 1.5f);
    }
    ui::paint::tooltip(r.interaction, colour.name);
    ui::record_widget({name, ui::WidgetRole::toggle, true, selected, r.interaction.rect});
    if (r.interaction.clicked) color = colour.color;
  }
  ImGui::PopStyleVar();
}

void font_size_controls(float& font_size) {
  ImGui::AlignTextToFramePadding();
  const ImVec2 label = ui::paint::text_size("Size", kLabelSize);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float row = ImGui::GetFrameHeight();
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), {at.x, at.y + (row - label.y) / 2}, "Size",
                       kLabelSize, kIcon);
  // Text painted on the draw list takes no room in the layout, so an empty item of its width and
  // the row's full height stands in for it.
  ImGui::Dummy({label.x, row});
  ImGui::SameLine();
  // The box keeps its size until the user changes it: a size set by a handle drag (12.4) is
  // shown rounded but not written back.
  float copy = font_size;
  // The drag box works on the copy, and the caller's size is written only when the box reports a
  // change, then as a whole number of points.
  ImGui::SetNextItemWidth(80);
  const ImVec2 field = ImGui::GetCursorScreenPos();
  if (ImGui::DragFloat("##size", &copy, 0.2f, smallest_font_size, largest_font_size, "%.0f pt",
                       ImGuiSliderFlags_AlwaysClamp))
    font_size = std::clamp(std::round(copy), smallest_font_size, largest_font_size);
  const ImVec2 field_end = ImGui::GetItemRectMax();
  ui::record_widget({"Size",
                     ui::WidgetRole::text_field,
                     true,
                     false,
                     {field.x, field.y, field_end.x, field_end.y}});
  ImGui::SameLine();
  const auto step = ui::segmented_buttons(
      {{ui::SegmentIcon{"Minus"}, "Smaller", false}, {ui::SegmentIcon{"Plus"}, "Larger", false}},
      30);
  if (step) {
    // Rounding comes before the step, so 12.4 goes to 11 or 13 and not to 11.4 or 13.4. The clamp
    // keeps 96 at 96 when Larger is clicked.
    const float rounded = std::round(font_size);
    font_size =
        std::clamp(*step == 0 ? rounded - 1 : rounded + 1, smallest_font_size, largest_font_size);
  }
}

// The letters show the style they are handed and do not change it: the clicked one's index (0
// bold, 1 italic, 2 underline) is the answer, so reordering them changes what callers receive.
// Alignment is written in place instead, and a null `align` hides its buttons.
std::uint8_t text_style_buttons(const state::SelectionStyle& style, pdfedit::TextAlign* align) {
  std::uint8_t code = state::no_toggle;
  ImFont* bold = shell::screen_font_at(shell::screen_font("pdf-b", "B"), kLetterSize);
  ImFont* italic = shell::screen_font_at(shell::screen_font("pdf-i", "I"), kLetterSize);
  const auto letter = ui::segmented_buttons(
      {{ui::SegmentText{"B", kLetterSize, bold, std::nullopt, false}, "Bold", style.bold},
       {ui::SegmentText{"I", kLetterSize, italic, std::nullopt, false}, "Italic", style.italic},
       {ui::SegmentText{"U", kLetterSize, nullptr, std::nullopt, true}, "Underline",
        style.underline}},
      34);
  if (letter) code = static_cast<std::uint8_t>(*letter);
  if (align) {
    ImGui::SameLine(0, 4);
    // Must stay in the order of the buttons below, because the clicked index is looked up here.
    constexpr pdfedit::TextAlign order[] = {pdfedit::TextAlign::Left, pdfedit::TextAlign::Centre,
                                            pdfedit::TextAlign::Right, pdfedit::TextAlign::Justify};
    const auto chosen = ui::segmented_buttons(
        {{ui::SegmentIcon{"TextAlignLeft"}, "Align left", *align == order[0]},
         {ui::SegmentIcon{"TextAlignCenter"}, "Centre", *align == order[1]},
         {ui::SegmentIcon{"TextAlignRight"}, "Align right", *align == order[2]},
         {ui::SegmentIcon{"TextAlignJustify"}, "Justify", *align == order[3]}},
        32);
    if (chosen) *align = order[*chosen];
  }
  return code;
}

void format_bar_done_button(bool& done, float row_start) {
  ImGui::SameLine();
  const float width = 80;
  // Puts the button's left edge 188 into the row (268 less 80), or straight after the previous
  // button if that already reaches further. The 80 only places the button and does not set its
  // size.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), row_start + kColumnWidth - width));
  if (ui::icon_text_button("Check", "Done", false).clicked) done = true;
}

// Both request pointers are dereferenced without a test, so they must have been filled in by
// `format_bar`. They are only ever set to true here; clearing them is left to their owner.
void text_box_actions(const state::FormatBarCall& call) {
  const float row_start = ImGui::GetCursorPosX();
  if (ui::large_icon_button("Trash", "Delete", true).clicked) *call.delete_requested = true;
  // Without a rotation target both turn buttons are left out. A turn also raises the done request,
  // just as the Done button does.
  if (float* rotation = call.targets.rotation) {
    ImGui::SameLine();
    if (ui::large_icon_button("ArrowCounterClockwise", "Rotate left", true).clicked) {
      *rotation = turned(*rotation, true);
      *call.done_requested = true;
    }
    ImGui::SameLine();
    if (ui::large_icon_button("ArrowClockwise", "Rotate right", true).clicked) {
      *rotation = turned(*rotation, false);
      *call.done_requested = true;
    }
  }
  format_bar_done_button(*call.done_requested, row_start);
}

std::uint8_t format_bar_contents(const state::FormatBarCall& call) {
  const state::FormatBarTargets& t = call.targets;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 8});
  // The font button needs both a size and a family target, whereas the size controls further down
  // need only the size.
  if (t.font_size && t.family) font_button(call);
  if (t.color) text_colour_swatches(*t.color);
  if (t.font_size) font_size_controls(*t.font_size);
  const std::uint8_t code = text_style_buttons(call.style, t.align);
  if (t.flat) {
    // The toolkit's check box speaks in the interface's own size; here it uses the bar's.
    {
      const ui::TypeSize label_size(kLabelSize);
      ImGui::Checkbox("Flatten into the page when saved", t.flat);
    }
    // The rectangle and the hover test below both refer to the last item drawn, so no other item
    // may come between them and the check box.
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    ui::record_widget({"Flatten into the page when saved",
                       ui::WidgetRole::toggle,
                       true,
                       *t.flat,
                       {a.x, a.y, b.x, b.y}});
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "Once saved it is part of the page, and can no longer be changed as a text box");
  }
  text_box_actions(call);
  ImGui::PopStyleVar();
  return code;
}

}  // namespace

float turned(float rotation, bool left) {
  const float r = rotation + (left ? 90.0f : -90.0f);
  // The inner remainder keeps its sign, so 360 is added before the second one. A right turn from 0
  // gives -90, then 270; a left turn from 270 gives 360, then 0.
  return std::fmod(std::fmod(r, 360.0f) + 360.0f, 360.0f);
}

std::uint8_t format_bar(const state::FormatBarCall& call) {
  bool unused_delete = false;
  bool unused_done = false;
  // Works on a copy whose request pointers are never null; a click that the caller gave no place
  // for ends up in the locals above.
  state::FormatBarCall c = call;
  if (!c.delete_requested) c.delete_requested = &unused_delete;
  if (!c.done_requested) c.done_requested = &unused_done;

  // The mark's number makes the window's name, so each mark's bar has its own ImGui window and
  // stored state.
  const std::string name = "format-bar" + std::to_string(call.mark);
  ImGui::SetNextWindowPos({call.anchor_x, call.anchor_y}, ImGuiCond_Always, {0, 1});
  // Padding, rounding and border are read when the window begins, so they are pushed before it.
  // The pops at the end count three variables and two colours and must follow any change here.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 10});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleColor(ImGuiCol_WindowBg,
                        ImGui::ColorConvertU32ToFloat4(ui::hex_colour(ui::palette::white)));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(kQuietHover));
  std::uint8_t code = state::no_toggle;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin(name.c_str(), nullptr, flags)) {
    // It floats over the pages even after a click on them, but under its own font menu,
    // which opens over its lower rows.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
      ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    code = format_bar_contents(c);
  }
  // ImGui requires this call even when `Begin` returned false.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  return code;
}

}  // namespace pdf::ribbon
