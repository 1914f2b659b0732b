/*
 * Draws one row with the current tool's name, a hint on how to use it and, for some tools, its
 * options. The hint text comes from what is waiting to be placed, or else from the selected tool.
 * The hint is drawn before the options but must leave room for them, so each frame uses the
 * options' width measured on the frame before and asks for a repaint when it has changed. The
 * option rows write straight into the state they are given. They share a fixed row height, and
 * each row notes its top once and centres its items against it.
 */
#include "pdf/ribbon/tool_hint_bar.hpp"

// [SECTION] The hint of each tool
// [SECTION] Drawing helpers
// [SECTION] Tick box options
// [SECTION] Shape options
// [SECTION] Signature and redaction options
// [SECTION] The bar

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pdf/shell/look.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "ui/buttons.hpp"
#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/pixel_lines.hpp"
#include "ui/type_sizes.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {
namespace {

using state::Tool;

// Items of other heights are centred on this, so a new option needs only its own height passed to
// place.
constexpr float kRowHeight = 28;
// Used to the left and right of a group; see the vertical sums in rounded_group.
constexpr float kGroupPadding = 4;

// Asked for at each use because the list belongs to whichever window is current.
ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }
ImU32 colour(std::uint32_t rrggbb) { return ui::hex_colour(rrggbb); }

// [SECTION] The hint of each tool

ToolText text_of(Tool tool) {
  // There is no default label, so a compiler that checks switches over enums can point out a new
  // tool without a hint. A value outside the enum falls through to the empty text below.
  switch (tool) {
    case Tool::Select:
      return {"Select",
              "Click a line of the PDF to change its words. Drag anything you added to move it, "
              "or click it and press Delete to remove it. Click a text box you added a second "
              "time to change its words."};
    case Tool::Hand:
      return {"Hand",
              "Drag the page to move around it. Press H for the hand, and Escape for "
              "Select."};
    case Tool::FillForm:
      return {"Fill form",
              "Click a blank line or a form field to type into it. Tab moves to the next one."};
    case Tool::TextBox:
      return {"Text box",
              "Click where the text starts and type. Select words before B, I or U "
              "to format only those words."};
    case Tool::Highlight:
      return {"Highlight", "Drag across the words to highlight them."};
    case Tool::Strikethrough:
      return {"Strikethrough", "Drag across the words to strike them out."};
    case Tool::Underline:
      return {"Underline", "Drag across the words to underline them."};
    case Tool::Draw:
      return {"Draw", "Hold and drag to draw."};
    case Tool::Signature:
      return {"Signature", "Click the page where your signature goes."};
    case Tool::TickBox:
      return {"Tick box",
              "Click a box on the page to tick it, and click it again to change it. "
              "Choose the mark here."};
    case Tool::Shapes:
      return {"Shapes, lines and arrows",
              "Drag on the page to draw. An arrow points to where the drag ends. For a polygon, "
              "click each corner, then click the first corner or double click to close it."};
    case Tool::Stamp:
      return {"Stamp", "Choose a stamp from Add, then click the page where it goes."};
    case Tool::Image:
      return {"Image", "Click the page where the image goes."};
    case Tool::Comment:
      return {"Comment",
              "Click the page where the comment goes, then type it. Any PDF reader "
              "shows it as a sticky note."};
    case Tool::Redact:
      return {"Redact",
              "Drag over what to black out. On save it is removed from the file for "
              "good, and the page is saved as a picture whose text can no longer be "
              "selected."};
    case Tool::Link:
      return {"Link",
              "Drag a box over what should be clickable, then say where it goes. Double "
              "click a link with Select to change it."};
  }
  return {};
}

// [SECTION] Drawing helpers

// Moves the cursor down so that an item `height` high is centred on the row starting at `top`.
// Each row notes its top once: after SameLine the cursor stands at the previous item's top,
// which may itself have been moved down.
void place(float top, float height) {
  // An item 20 high starts 4 below `top`. One 30 high starts 1 above it, so items taller than the
  // row are allowed. Only the vertical position changes.
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, top + (kRowHeight - height) / 2});
}

// Draws text centred on the row and reserves the full row height for it, whatever the type size,
// so captions of different sizes line up.
void caption(float top, std::string_view text, float size, std::uint32_t rrggbb,
             ImFont* font = nullptr) {
  const ImVec2 extent = ui::paint::text_size(text, size, font);
  // The offset is zero here; the call brings the cursor back to the row's top after an item that
  // was moved down.
  place(top, kRowHeight);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ui::paint::draw_text(painter(), {at.x, at.y + (kRowHeight - extent.y) / 2}, text, size,
                       colour(rrggbb), font);
  ImGui::Dummy({extent.x, kRowHeight});
}

// The longest start of `text` that, with "…", fits in `room`; the whole text when it fits.
std::string cut_to_width(std::string_view text, float size, float room) {
  // Otherwise the text is shortened from the end and measured again with the ellipsis until it
  // fits.
  if (ui::paint::text_size(text, size).x <= room) return std::string(text);
  std::size_t keep = text.size();
  while (keep > 1) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back until the first
    // byte dropped starts one. For "né", bytes 6E C3 A9, the first step lands on A9 and goes back
    // to C3, which keeps just "n".
    --keep;
    while (keep > 1 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80) --keep;
    std::string shown = std::string(text.substr(0, keep)) + "\u2026";
    if (ui::paint::text_size(shown, size).x <= room) return shown;
  }
  // Even the shortest start was too wide. It is returned all the same, so the result can be wider
  // than `room`.
  return std::string(text.substr(0, keep)) + "\u2026";
}

// Takes 9 across with the rule 4 in and 16 high, so 6 below the row's top. It continues the line
// on both sides, so callers add no SameLine around it.
void divider(float row_top) {
  ImGui::SameLine();
  place(row_top, kRowHeight);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float top = at.y + (kRowHeight - 16) / 2;
  ui::paint::vertical_rule(painter(), at.x + 4, top, top + 16, colour(ui::palette::slate_200));
  ImGui::Dummy({9, kRowHeight});
  ImGui::SameLine();
}

// A square button of an option group; `paint` draws its face in the given colour.
template <typename Paint>
bool option_square(float top, std::string_view hover, float side, bool selected, Paint paint) {
  // `top` is the row's top, not the button's. The hover text also makes the widget id, so two
  // options in the same place need different texts.
  place(top, side);
  const ui::paint::Reserved r =
      ui::paint::reserve(ui::paint::widget_id(hover, "tool-option"), {side, side}, true);
  if (r.visible) {
    // The rounding is half the side, so the selected option shows as a white disc with a thin
    // edge.
    if (selected) {
      ui::paint::fill(painter(), r, colour(ui::palette::white), side / 2);
      ui::paint::inner_border(painter(), r, colour(ui::palette::slate_200), side / 2);
    }
    paint(r, colour(selected ? ui::palette::slate_900 : ui::palette::slate_400));
  }
  ui::paint::tooltip(r.interaction, hover);
  ui::record_widget(
      {std::string(hover), ui::WidgetRole::toggle, true, selected, r.interaction.rect});
  // Only reports the click. The caller changes the choice, and since `selected` was worked out
  // before the call, the new look shows on the next frame.
  return r.interaction.clicked;
}

// Light grey rounded backing behind whatever `content` draws.
template <typename Content>
void rounded_group(Content content) {
  // The backing's size is known only after the content is drawn, so the content goes into the
  // upper channel first and the backing into the lower one afterwards. ImGui does not support
  // nested splits of one draw list, so `content` must not split this window's list itself.
  ImDrawList& p = painter();
  p.ChannelsSplit(2);
  p.ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({start.x + kGroupPadding, start.y});
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so this is the corner of all the content
  // together.
  const ImVec2 max = ImGui::GetItemRectMax();
  p.ChannelsSetCurrent(0);
  // The padding of 4 and the 4 taken off cancel out vertically, so the backing is exactly as high
  // as the content and reaches 4 past it on the left and right.
  p.AddRectFilled({start.x, start.y - kGroupPadding + 4},
                  {max.x + kGroupPadding, max.y + kGroupPadding - 4},
                  colour(ui::palette::slate_100), 18);
  p.ChannelsMerge();
}

// [SECTION] Tick box options

void tick_face(const ui::paint::Reserved& r, ImU32 ink, const state::TickChoice& choice) {
  // Draws a small picture of the mark inside the button: a box of 13 centred on it, with the mark
  // drawn over that.
  const float side = 13;
  const ImVec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  const ImVec2 min{centre.x - side / 2, centre.y - side / 2};
  const ImVec2 max{centre.x + side / 2, centre.y + side / 2};
  const float width = 1.3f;
  // OverlayX is a bare cross, so it is the one style without a box.
  if (choice.style != pdfedit::CheckStyle::OverlayX) painter().AddRect(min, max, ink, 1, 0, width);
  if (!choice.checked) return;
  // The inset is 0.22 of 13, or 2.86, which leaves an area 7.28 wide for the marks that stay clear
  // of the box.
  const float l = 0.22f * side;
  const ImVec2 inner_min{min.x + l, min.y + l};
  const ImVec2 inner_max{max.x - l, max.y - l};
  switch (choice.style) {
    case pdfedit::CheckStyle::BallotX:
    case pdfedit::CheckStyle::OverlayX:
      painter().AddLine(inner_min, inner_max, ink, width);
      painter().AddLine({inner_min.x, inner_max.y}, {inner_max.x, inner_min.y}, ink, width);
      break;
    case pdfedit::CheckStyle::SquaredTimes:
      // This cross runs from corner to corner of the box, unlike the inset one above.
      painter().AddLine(min, max, ink, width);
      painter().AddLine({min.x, max.y}, {max.x, min.y}, ink, width);
      break;
    case pdfedit::CheckStyle::BallotCheck: {
      // The tick starts at the left halfway down, reaches its lowest point 40 per cent of the way
      // across, about 2.9 of 7.28, and rises to the top right.
      const ImVec2 start{inner_min.x, centre.y};
      const ImVec2 bottom{inner_min.x + 0.4f * (inner_max.x - inner_min.x), inner_max.y};
      painter().AddLine(start, bottom, ink, width);
      painter().AddLine(bottom, {inner_max.x, inner_min.y}, ink, width);
      break;
    }
  }
}

void tick_box_options(std::size_t& tick_choice, float& default_box_size, bool& box_size_chosen) {
  // Taken once, before place has moved anything; a later reading could be off by an earlier item's
  // offset.
  const float top = ImGui::GetCursorScreenPos().y;
  for (std::size_t i = 0; i < state::TICK_CHOICES.size(); ++i) {
    const state::TickChoice& choice = state::TICK_CHOICES[i];
    if (i > 0) {
      // A divider marks each step from a ticked choice to an unticked one, so the grouping follows
      // the order of the table.
      if (!choice.checked && state::TICK_CHOICES[i - 1].checked) {
        divider(top);
      } else {
        ImGui::SameLine();
      }
    }
    if (option_square(
            top, choice.caption, 28, tick_choice == i,
            [&](const ui::paint::Reserved& r, ImU32 ink) { tick_face(r, ink, choice); })) {
      // The choice is kept as an index into TICK_CHOICES, so reordering that table changes what a
      // stored number means.
      tick_choice = i;
    }
  }
  divider(top);
  const float before = default_box_size;
  {
    ui::TypeSize small(12);
    // GetFrameHeight depends on the current type size, so it has to be asked while the small size
    // is in force.
    place(top, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(56);
    ImGui::DragFloat("##default-box-size", &default_box_size, 0.5f, state::MIN_BOX_SIZE,
                     state::MAX_BOX_SIZE, "%.1f pt", ImGuiSliderFlags_AlwaysClamp);
  }
  // These refer to the last item, the number field, so they must be read before anything else is
  // drawn.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip(
        "Default box size (pt) used when a click can't be auto-measured against a real checkbox "
        "on the page");
  }
  ui::record_widget(
      {"Default box size", ui::WidgetRole::text_field, true, false, {min.x, min.y, max.x, max.y}});
  // Brings a value that was already out of range when passed in back between the limits. One that
  // is not finite is left as it is.
  if (std::isfinite(default_box_size)) {
    default_box_size = std::clamp(default_box_size, state::MIN_BOX_SIZE, state::MAX_BOX_SIZE);
  }
  // Compared after the clamp, so a value pulled back into range counts as chosen even if nobody
  // touched the field.
  if (default_box_size != before) box_size_chosen = true;  // a NaN on either side counts too
}

// [SECTION] Shape options

struct ShapeButton {
  pdfedit::ShapeKind kind;
  const char* icon;
  const char* hover;
};
constexpr ShapeButton kShapeButtons[] = {
    {pdfedit::ShapeKind::Rect, "Square", "Rectangle"},
    {pdfedit::ShapeKind::Ellipse, "Circle", "Ellipse"},
    {pdfedit::ShapeKind::Line, "LineSegment", "Line"},
    {pdfedit::ShapeKind::Arrow, "ArrowUpRight", "Arrow"},
    {pdfedit::ShapeKind::Cloud, "Cloud", "Cloud"},
};

// Draws the icon 14 by 14 in the middle of the button, whatever the button's size.
void icon_face(const ui::paint::Reserved& r, ImU32 ink, const char* icon) {
  const ImVec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
  ui::paint_icon(painter(), {centre.x - 7, centre.y - 7}, {centre.x + 7, centre.y + 7}, icon, ink,
                 false);
}

// Three choices in one row: shape, colour and line width. The polygon is a mode of its own and not
// a ShapeKind. While it is on no shape button is lit, yet `shape_kind` keeps its last value.
void shape_options(pdfedit::ShapeKind& shape_kind, pdfedit::Color& shape_color,
                   float& shape_stroke_width, bool& polygon_mode,
                   std::optional<state::PolygonDraft>& polygon_corners) {
  const float top = ImGui::GetCursorScreenPos().y;
  for (const ShapeButton& button : kShapeButtons) {
    // Compares addresses to find the first button, which has nothing to its left to continue from.
    if (&button != kShapeButtons) ImGui::SameLine();
    if (option_square(
            top, button.hover, 26, shape_kind == button.kind && !polygon_mode,
            [&](const ui::paint::Reserved& r, ImU32 ink) { icon_face(r, ink, button.icon); })) {
      shape_kind = button.kind;
      polygon_mode = false;
      polygon_corners.reset();  // a polygon half drawn is dropped
    }
  }
  ImGui::SameLine();
  if (option_square(top, "Polygon", 26, polygon_mode, [&](const ui::paint::Reserved& r, ImU32 ink) {
        icon_face(r, ink, "Polygon");
      })) {
    // The corners are kept, so clicking Polygon while one is half drawn does not lose it.
    polygon_mode = true;
  }
  divider(top);
  for (const state::ShapeColor& row : state::SHAPE_COLORS) {
    if (&row != state::SHAPE_COLORS.data()) ImGui::SameLine();
    // Needs an exact match with the table. A colour from elsewhere lights no swatch.
    const bool selected = shape_color == row.color;
    place(top, 20);
    const ui::paint::Reserved r =
        ui::paint::reserve(ui::paint::widget_id(row.name, "swatch"), {20, 20}, true);
    if (r.visible) {
      const ImVec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
      // The disc of radius 10 under the one of radius 8 leaves a ring 2 wide, dark for the
      // selected colour and white for the others.
      painter().AddCircleFilled(centre, 10,
                                colour(selected ? ui::palette::slate_900 : ui::palette::white));
      painter().AddCircleFilled(centre, 8, shell::opaque_colour(row.color));
    }
    ui::paint::tooltip(r.interaction, row.name);
    ui::record_widget(
        {std::string(row.name), ui::WidgetRole::toggle, true, selected, r.interaction.rect});
    if (r.interaction.clicked) shape_color = row.color;
  }
  divider(top);
  for (float width : state::LINE_WIDTHS) {
    // Compares values, not positions, so the first width must not occur again later in the table.
    if (width != state::LINE_WIDTHS.front()) ImGui::SameLine();
    char hover[32];
    // Rounded to a whole number, and the text is also the button's id. Widths that round alike
    // would share an id, so each must give a different number here.
    std::snprintf(hover, sizeof hover, "Line %.0fpt", static_cast<double>(width));
    // Comparing floats exactly works for a width picked here, because it is copied unchanged from
    // the same table.
    if (option_square(top, hover, 28, shape_stroke_width == width,
                      [&](const ui::paint::Reserved& r, ImU32) {
                        const ImVec2 centre{(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2};
                        painter().AddRectFilled({centre.x - 8, centre.y - width / 2},
                                                {centre.x + 8, centre.y + width / 2},
                                                colour(ui::palette::slate_700), 2);
                      })) {
      shape_stroke_width = width;
    }
  }
}

// [SECTION] Signature and redaction options

void signature_options(state::App& app) {
  // The scope matters only for something waiting to be placed in a document of two pages or more.
  // Otherwise nothing is drawn and the bar measures a width of zero.
  if (!app.per_document.pending_placement || !app.document || app.document->pages.size() < 2)
    return;
  // Both answers are taken before the buttons are drawn, so a click on one does not change how the
  // other looks until the next frame.
  const bool this_page = std::holds_alternative<state::ThisPage>(app.editing.placement_scope);
  const bool every_page = std::holds_alternative<state::EveryPage>(app.editing.placement_scope);
  const float top = ImGui::GetCursorScreenPos().y;
  place(top, 30);
  if (ui::icon_text_button(std::nullopt, "This page", this_page).clicked) {
    app.editing.placement_scope = state::ThisPage{};
  }
  ImGui::SameLine();
  place(top, 30);
  if (ui::icon_text_button(std::nullopt, "Every page", every_page).clicked) {
    app.editing.placement_scope = state::EveryPage{};
  }
}

void redact_options(state::App& app) {
  if (!app.document) return;
  pdfedit::DocumentEdits& edits = app.document->edits;
  // The controls work on copies, and the document's edits are written at the end only if something
  // differs.
  std::string label = edits.redaction_label;
  std::uint8_t fill = edits.redaction_fill;
  const float top = ImGui::GetCursorScreenPos().y;
  caption(top, "Box", 11, ui::palette::slate_500);
  ImGui::SameLine();
  place(top, 24);
  // The fill is stored as a number, 0 for black and 1 for white. Any other value lights neither
  // chip.
  if (ui::toggle_chip("Black", "Black", fill == 0).clicked) fill = 0;
  ImGui::SameLine();
  place(top, 24);
  if (ui::toggle_chip("White", "White", fill == 1).clicked) fill = 1;
  ImGui::SameLine();
  caption(top, "Words on it", 11, ui::palette::slate_500);
  ImGui::SameLine();
  // Declared outside the block because the field is recorded after the small type size has ended.
  ImVec2 min;
  ImVec2 max;
  {
    ui::TypeSize small(11);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6);
    ImGui::PushStyleColor(ImGuiCol_Border, colour(ui::palette::slate_200));
    place(top, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(110);
    ImGui::InputTextWithHint("##redaction-words", "None", &label);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    min = ImGui::GetItemRectMin();
    max = ImGui::GetItemRectMax();
  }
  ui::record_widget(
      {"Words on it", ui::WidgetRole::text_field, true, false, {min.x, min.y, max.x, max.y}});
  // Tested after the field has been drawn, so the chip goes as soon as the first letter is typed
  // and returns when the field is emptied.
  if (label.empty()) {
    ImGui::SameLine();
    place(top, 24);
    if (ui::toggle_chip("REDACTED", "Put REDACTED on each box", false).clicked) {
      label = "REDACTED";
    }
  }
  // No undo step: the look of the boxes is a setting of the document, kept by the next save.
  if (label != edits.redaction_label || fill != edits.redaction_fill) {
    edits.redaction_label = std::move(label);
    edits.redaction_fill = fill;
  }
}

}  // namespace

// [SECTION] The bar

ToolText tool_text(const state::App& app) {
  if (app.per_document.pending_placement) {
    // Something waiting to be placed decides the hint ahead of the selected tool. The numbers are
    // positions in the placement variant: 0 a stamp, 1 a signature, anything else a picture.
    // Reordering its alternatives, or adding one, means changing these cases too.
    switch (app.per_document.pending_placement->index()) {
      case 0:
        return {"Stamp", "Click the page where the stamp goes."};
      case 1:
        return {"Signature", "Click the page where your signature goes."};
      default:
        return {"Image", "Click the page where the image goes."};
    }
  }
  return text_of(app.editing.tool);
}

void tool_hint_bar(state::App& app) { tool_options_bar(tool_text(app), app); }

// Lays out name, hint and options from left to right. The caller supplies the text, but the
// options follow the selected tool, so the two can differ.
void tool_options_bar(ToolText text, state::App& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, ImGui::GetStyle().ItemSpacing.y});
  const float top = ImGui::GetCursorScreenPos().y;
  const std::string name = std::string(text.name) + ".";
  caption(top, name, 12, ui::palette::slate_700, ui::strong_font());
  ui::record_widget({name, ui::WidgetRole::heading, true, false, {}});
  ImGui::SameLine();
  // A long hint is cut so that the options keep their room; their width is last frame's.
  const std::string width_key =
      "options-width-" + std::to_string(static_cast<int>(app.editing.tool));
  // The width is stored per tool, so switching tools does not cut the hint by the width of another
  // tool's options. A tool not yet shown in this window reads 0, so its first frame gives the hint
  // all the room.
  const ImGuiID width_id = ImGui::GetID(width_key.c_str());
  const float options_width = ImGui::GetStateStorage()->GetFloat(width_id);
  // The 16 is the gap of 4 + 12 put before the options below. With 900 available and options 300
  // wide, the hint gets 584.
  const float room = ImGui::GetContentRegionAvail().x - options_width - 16;
  // At least 40 is always offered, so a narrow window still shows the start of the hint, even if
  // the options are then pushed to the right.
  caption(top, cut_to_width(text.hint, 12, std::max(room, 40.0f)), 12, ui::palette::slate_500);
  // Recorded whole, not as cut on the screen.
  ui::record_widget({std::string(text.hint), ui::WidgetRole::heading, true, false, {}});
  ImGui::SameLine(0, 4 + 12);
  // Must be read before the options are drawn, as their width is measured from here.
  const float options_left = ImGui::GetCursorScreenPos().x;
  switch (app.editing.tool) {
    case Tool::Signature:
      signature_options(app);
      break;
    case Tool::TickBox:
      rounded_group([&] {
        tick_box_options_row(app.editing.tick_choice, app.editing.default_box_size,
                             app.editing.box_size_chosen);
      });
      break;
    case Tool::Shapes:
      rounded_group([&] {
        shape_options_row(app.editing.shape_kind, app.editing.shape_color,
                          app.editing.shape_stroke_width, app.editing.polygon_mode,
                          app.per_document.polygon_corners);
      });
      break;
    case Tool::Redact:
      redact_options(app);
      break;
    default:
      // Keeps the row's height for a tool without options and measures as zero wide.
      ImGui::Dummy({0, kRowHeight});
      break;
  }
  // If the options drew nothing, the last item is still the hint, which ends left of
  // `options_left`. The difference is then negative and counts as 0.
  const float drawn = std::max(0.0f, ImGui::GetItemRectMax().x - options_left);
  // This frame's hint was cut with the old width, so another frame is needed to show it right.
  // Once the measured width repeats, no more are asked for.
  if (drawn != options_width && app.desktop.shell) app.desktop.shell->request_repaint();
  ImGui::GetStateStorage()->SetFloat(width_id, drawn);
  ImGui::PopStyleVar();
}

void tick_box_options_row(std::size_t& tick_choice, float& default_box_size,
                          bool& box_size_chosen) {
  // Sets the tight spacing itself, so the row looks the same when it is drawn outside the bar.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, ImGui::GetStyle().ItemSpacing.y});
  tick_box_options(tick_choice, default_box_size, box_size_chosen);
  ImGui::PopStyleVar();
}

// Takes references to the single values and not the app, so a caller can point the row at other
// state. `polygon_corners` is among them because picking a plain shape discards the draft.
void shape_options_row(pdfedit::ShapeKind& shape_kind, pdfedit::Color& shape_color,
                       float& shape_stroke_width, bool& polygon_mode,
                       std::optional<state::PolygonDraft>& polygon_corners) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, ImGui::GetStyle().ItemSpacing.y});
  shape_options(shape_kind, shape_color, shape_stroke_width, polygon_mode, polygon_corners);
  ImGui::PopStyleVar();
}

}  // namespace pdf::ribbon
