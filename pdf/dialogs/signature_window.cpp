/*
 * Runs the window in which a signature or initials are picked from the saved ones or made on the
 * pad. signature_picker_window draws a frame and gathers the user's choice in a
 * SignatureWindowOutcome; apply_signature_window then carries it out by keeping, placing or
 * dropping. Both read app.dialogs.pad_makes_initials, which selects the wording, the sizes and the
 * saved list, so it must not change between the two calls. The pad lives in app.dialogs.open_pad,
 * which has to be set before the picker is drawn.
 */
#include "pdf/dialogs/signature_window.hpp"

#include <imgui.h>

#include <algorithm>

#include "pdf/dialogs/signature_pad.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/kept_signatures.hpp"
#include "pdf/state/signature_painting.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {

namespace {

// The wording and sizes in which the two forms of the window differ; the rest of the code is
// shared.
struct Look {
  const char* word;
  const char* heading;
  const char* tiles_label;
  float width;
  float pad_height;
  float tile_width;
};
constexpr Look kSignature{"Signature", "Your signature", "Use a saved signature", 420, 150, 96};
constexpr const char* kKeepForNextTime = "Save it for next time, on this computer";
constexpr std::string_view kPlaceIt = "Place it", kClear = "Clear", kCancel = "Cancel";
constexpr Look kInitials{"Initials", "Your initials", "Use saved initials", 260, 120, 56};

void text_line(std::string_view text, float size, std::uint32_t colour, float wrap = 0) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = ui::paint::text_size(text, size, nullptr, wrap);
  ImGui::Dummy(extent);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, text, size, ui::hex_colour(colour), nullptr,
                       wrap);
}

// Tiles in rows that wrap at `row_width`, 8 apart both ways; the one clicked, if any.
std::optional<pdfedit::Signature> saved_signature_tiles(
    state::App& app, const Look& look,
    const std::vector<std::pair<std::size_t, pdfedit::Signature>>& list) {
  std::optional<pdfedit::Signature> chosen;
  const float left = ImGui::GetCursorScreenPos().x;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
  for (std::size_t n = 0; n < list.size(); ++n) {
    if (n > 0) {
      // Where the next tile would end if it stayed on this row. Tiles 96 wide in a row of 420 end
      // at 408 after four, and a fifth would reach 512, so it wraps.
      const float next = ImGui::GetItemRectMax().x + 8 + look.tile_width;
      if (next - left <= look.width) ImGui::SameLine();
    }
    // Numbered by place in the shown list, from 1, not by the index stored in the pair.
    const std::string label = std::string(look.word) + " " + std::to_string(n + 1);
    if (state::signature_tile(app, label, list[n].second, look.tile_width, 44, false).clicked)
      chosen = list[n].second;
  }
  ImGui::PopStyleVar();
  return chosen;
}

}  // namespace

std::string keep_limit_text() {
  return std::to_string(shell::MAX_KEPT_SIGNATURES) +
         " are saved already. Remove one from the Signature menu to save another.";
}

float signature_window_width(bool initials) {
  // Measures the same caption constants that the window draws, so a changed caption widens the
  // window too. The padding is counted once for each side.
  const Look& look = initials ? kInitials : kSignature;
  // Grown to the tick box's row and the buttons' where they are wider than the pad.
  const float rows = std::max(ui::choice_width(kKeepForNextTime),
                              ui::dialog_buttons_width({kPlaceIt, kClear, kCancel}));
  return std::max(look.width, rows) + 2 * ui::DIALOG_PADDING;
}

SignatureWindowOutcome signature_picker_window(state::App& app) {
  SignatureWindowOutcome out;
  const bool initials = app.dialogs.pad_makes_initials;
  const Look& look = initials ? kInitials : kSignature;
  const auto list = state::kept_signature_list(app, initials);
  // Counts the entries in the settings rather than the tiles shown, as the limit applies to what
  // is stored.
  const bool can_save = (initials ? app.settings.initials : app.settings.signatures).size() <
                        shell::MAX_KEPT_SIGNATURES;

  ImGui::Dummy({look.width, 0});
  ui::dialog_heading(look.heading);
  if (!list.empty()) {
    text_line(look.tiles_label, 12.5f, ui::palette::slate_600);
    if (auto chosen = saved_signature_tiles(app, look, list)) out.place = std::move(chosen);
    ui::add_space(2);
    text_line("Or make a new one below.", 12, ui::palette::slate_500);
    ui::add_space(4);
  }
  state::SignaturePad& pad = *app.dialogs.open_pad;
  signature_pad(app, pad, look.width, look.pad_height);

  ImGui::BeginDisabled(!can_save);
  ImGui::Checkbox(kKeepForNextTime, &app.dialogs.keep_for_next_time);
  ImGui::EndDisabled();
  record_last_item(kKeepForNextTime, ui::WidgetRole::toggle, can_save,
                   app.dialogs.keep_for_next_time);
  // A disabled item normally reports no hover; the flag lets the greyed tick box explain itself.
  // Recording the widget above submits no item, so this still refers to the tick box.
  if (!can_save && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    text_line(keep_limit_text(), 12, ui::palette::slate_500, look.width);
    ImGui::EndTooltip();
  }

  // Taken after the pad has run, so a stroke finished in this frame already enables the button.
  // The size must be the one the pad was drawn at, because strokes are stored in its units.
  const std::optional<pdfedit::Signature> made =
      state::take_signature_from_pad(pad, look.width, look.pad_height);
  const std::optional<std::size_t> button =
      ui::dialog_buttons({kPlaceIt, made.has_value()}, {kClear, kCancel});
  // A saved tile clicked in the same frame wins over the pad. Keeping needs room as well as the
  // tick, since the box can still be ticked when the limit is reached.
  if (button == 0 && made && !out.place) {
    if (can_save && app.dialogs.keep_for_next_time) out.keep = made;
    out.place = made;
  } else if (button == 1) {
    // Clearing leaves the window open for another try.
    state::clear_signature_pad(pad);
  } else if (button == 2) {
    out.cancel = true;
  }
  return out;
}

void apply_signature_window(state::App& app, SignatureWindowOutcome outcome, bool escaped) {
  if (!app.dialogs.open_pad) return;
  // Kept before placing, while the pad and its initials flag are still as the user left them. Only
  // a signature from the pad gets here; a saved tile sets place alone.
  if (outcome.keep) state::keep_signature(app, *outcome.keep, app.dialogs.pad_makes_initials);
  if (outcome.place) {
    state::end_capture(*app.dialogs.open_pad);
    state::arm_signature_placement(app, *outcome.place, app.dialogs.pad_makes_initials);
    // Placing wins over an Escape or Cancel in the same frame, so the pad is not dropped below.
    return;
  }
  if (outcome.cancel || escaped) {
    // The pad is dropped while it still exists, then the optional is emptied; an outcome with
    // nothing set leaves it open.
    state::drop_signature_pad(*app.dialogs.open_pad);
    app.dialogs.open_pad.reset();
  }
}

}  // namespace pdf::dialogs
