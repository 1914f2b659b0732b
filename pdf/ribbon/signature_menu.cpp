/*
 * Draws the two drop-downs of the Sign and stamp group and turns a click in them into something
 * waiting to be placed on the page. Both hosts go through one wrapper that fixes the width and
 * reads the local date, then one function picks the signature half or the stamp half. Clicks on
 * kept signatures are gathered while the rows are drawn and acted on afterwards. Choosing a stamp
 * leaves it as the document's pending placement, and a new signature starts in a fresh pad held in
 * the dialogs state.
 */
#include "pdf/ribbon/signature_menu.hpp"

#include <imgui.h>

#include <cctype>
#include <cstdio>
#include <optional>

#include "pdf/ribbon/groups.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/kept_signatures.hpp"
#include "pdf/state/signature_painting.hpp"
#include "pdf/state/tool.hpp"
#include "pdfedit/certificate/certificate.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {

namespace {

constexpr float kMenuWidth = 274;

// The texts for one sort of kept mark. `first_card` titles the card while none of that sort is
// kept, `next_card` once there is at least one. `initials` also serves as an index, so the table
// needs one entry for each value.
struct Kind {
  bool initials;
  const char* word;
  const char* heading;
  const char* first_card;
  const char* next_card;
};
constexpr Kind kKinds[] = {
    {false, "Signature", "Your signatures", "Your signature", "A new signature"},
    {true, "Initials", "Your initials", "Your initials", "New initials"},
};

// Uses localtime_r, which fills the caller's own struct instead of a shared static one.
std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Vertical spacing is zero so that headings, rows and cards touch, while horizontal spacing stays
// as the style has it. The empty item of zero height holds the menu at its full width even when
// its contents are narrower.
void run_menu(state::App& app, bool signature_mode) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  ImGui::Dummy({kMenuWidth, 0});
  signature_menu(app, signature_mode, local_now());
  ImGui::PopStyleVar();
}

void menu_section_heading(std::string_view text) {
  const ImVec2 size = ui::paint::text_size(text, 11.5f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({kMenuWidth, size.y + 8});
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), {at.x + 12, at.y + 4}, text, 11.5f,
                       ui::hex_colour(ui::palette::slate_400));
  ui::record_widget({std::string(text),
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {at.x, at.y, at.x + kMenuWidth, at.y + size.y + 8}});
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One kept entry: the row places it, its trash button marks it for removal.
struct RowClick {
  bool chosen = false;
  bool remove = false;
};
// Draws and measures one row 46 high. The label is both the row's recorded name and the source of
// its ids, so two rows in the menu must not share one; the word and number built in signature_part
// see to that.
RowClick kept_row(state::App& app, const std::string& label, const pdfedit::Signature& signature) {
  RowClick click;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 size{kMenuWidth, 46};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The trash button goes first, so the row under it does not take its clicks, and is painted
  // above the row's hover fill.
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  // For the 274 by 46 row this is 246 from the left and 15 from the top, which leaves 8 free to
  // the right of a 16 wide icon.
  ImGui::SetCursorScreenPos({start.x + size.x - 20 - 8, start.y + (size.y - 16) / 2});
  ImGui::PushID(label.c_str());
  click.remove =
      ui::icon_button("Trash", "Remove " + lower(label) + " from this computer", true).clicked;
  painter.ChannelsSetCurrent(0);
  ImGui::SetCursorScreenPos(start);
  const ui::paint::Reserved r = ui::paint::reserve(ui::paint::widget_id(label), size, true);
  ImGui::PopID();
  if (r.visible) {
    if (r.interaction.hovered)
      ui::paint::fill(painter, r, ui::hex_colour(ui::palette::slate_50), 8);
    // The right inset of 44 ends the signature 16 before the trash button, which starts 28 from
    // the row's edge.
    state::paint_signature(app, painter, {r.min.x + 12, r.min.y + 7}, {r.max.x - 44, r.max.y - 7},
                           signature);
  }
  painter.ChannelsMerge();
  ui::record_widget({label, ui::WidgetRole::button, true, false, r.interaction.rect});
  // Removal wins, so one click can never both place an entry and delete it.
  click.chosen = r.interaction.clicked && !click.remove;
  return click;
}

// Rows only note what was clicked, and the change follows after both lists are drawn, so nothing
// is removed while a list is being walked. A removal takes precedence over a choice.
void signature_part(state::App& app) {
  std::optional<std::pair<bool, std::size_t>> removal;
  std::optional<std::pair<bool, pdfedit::Signature>> chosen;
  // Indexed by Kind::initials: 0 for signatures, 1 for initials.
  bool any_usable[2] = {false, false};
  for (const Kind& kind : kKinds) {
    const auto list = state::kept_signature_list(app, kind.initials);
    any_usable[kind.initials] = !list.empty();
    if (list.empty()) continue;
    menu_section_heading(kind.heading);
    for (std::size_t n = 0; n < list.size(); ++n) {
      const std::string label = std::string(kind.word) + " " + std::to_string(n + 1);
      const RowClick click = kept_row(app, label, list[n].second);
      // Removal goes by the number stored with the entry, not by its position `n` among the rows,
      // which only makes the label.
      if (click.remove)
        removal = {kind.initials, list[n].first};
      else if (click.chosen)
        chosen = {kind.initials, list[n].second};
    }
  }
  if (removal) {
    state::remove_kept_signature(app, removal->first, removal->second);
  } else if (chosen) {
    app.ribbon.open_menu.reset();
    state::arm_signature_placement(app, chosen->second, chosen->first);
    return;
  }
  for (const Kind& kind : kKinds) {
    const char* title = any_usable[kind.initials] ? kind.next_card : kind.first_card;
    if (!ui::card_button("PenNib", title, "Draw it, sign on the trackpad or upload a picture")
             .clicked)
      continue;
    state::set_tool(app, state::Tool::Signature);
    // A pad that is still open is dropped before a blank one takes its place, so its drawing does
    // not carry over.
    if (app.dialogs.open_pad) state::drop_signature_pad(*app.dialogs.open_pad);
    app.dialogs.open_pad = state::SignaturePad{};
    app.dialogs.pad_makes_initials = kind.initials;
    app.dialogs.keep_for_next_time = true;
    return;
  }
}

void stamp_part(state::App& app, const std::tm& today) {
  const std::string name = pdfedit::certificate::trimmed(app.settings.name);
  // The presets are built afresh on each call and the loop variable is not const, so the chosen
  // stamp can be moved out.
  for (StampPreset& preset : stamp_presets(today, name)) {
    std::optional<std::string> description;
    const auto& lines = preset.stamp.lines;
    if (lines.size() >= 2) {
      description = lines[0];
      // Joins the lines as on the stamp, for example "RECEIVED and 05/03/2025". A stamp of one
      // line gets a description only where its caption does not already say what is printed. Those
      // two captions must match the ones in stamp_presets exactly.
      for (std::size_t i = 1; i < lines.size(); ++i) *description += " and " + lines[i];
    } else if (lines.size() == 1 &&
               (preset.caption == "Today's date" || preset.caption == "My name")) {
      description = lines[0];
    }
    if (!ui::card_button(std::nullopt, preset.caption, description).clicked) continue;
    state::set_tool(app, state::Tool::Stamp);
    app.per_document.pending_placement = std::move(preset.stamp);
    return;
  }
  if (ui::card_button("User", "Your name",
                      name.empty() ? "For your comments and a My name stamp"
                                   : "Change the name on your comments and the My name stamp")
          .clicked) {
    app.ribbon.open_menu.reset();
    app.dialogs.name_dialog_open = true;
  }
}

// `rubber` switches the whole look: a border, left alignment and a bold first line, or else plain
// centred text.
state::placement::Stamp preset(std::vector<std::string> lines, float size, pdfedit::Color colour,
                               bool rubber) {
  state::placement::Stamp stamp;
  stamp.lines = std::move(lines);
  stamp.font_size = size;
  stamp.color = colour;
  stamp.border = rubber;
  stamp.align = rubber ? pdfedit::StampAlign::Left : pdfedit::StampAlign::Centre;
  stamp.bold_first = rubber;
  return stamp;
}

}  // namespace

// tm_mon counts from 0 and tm_year from 1900, so 5, 2 and 125 give "05/03/2025".
std::string day_month_year(const std::tm& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%d", date.tm_mday, date.tm_mon + 1,
                date.tm_year + 1900);
  return text;
}

std::vector<StampPreset> stamp_presets(const std::tm& today, std::string_view name) {
  const std::string a = day_month_year(today);
  constexpr pdfedit::Color red{0.8f, 0.1f, 0.1f}, green{0.09f, 0.5f, 0.25f},
      blue{0.15f, 0.39f, 0.92f}, black{0, 0, 0};
  std::vector<StampPreset> presets = {
      {"Received", preset({"RECEIVED", a}, 13, red, true)},
      {"Approved", preset({"APPROVED", a}, 13, green, true)},
      {"Paid", preset({"PAID", a}, 13, green, true)},
      {"Copy", preset({"COPY"}, 16, blue, true)},
      {"Draft", preset({"DRAFT"}, 16, red, true)},
      {"Confidential", preset({"CONFIDENTIAL"}, 14, red, true)},
      {"Today's date", preset({english_date(today)}, 11, black, false)},
  };
  const std::string trimmed = pdfedit::certificate::trimmed(name);
  // The trimmed text is what gets printed, and a name of spaces alone adds no entry.
  if (!trimmed.empty()) presets.push_back({"My name", preset({trimmed}, 11, black, false)});
  return presets;
}

// The date comes in as an argument, so the content can be drawn for a day other than today.
void signature_menu(state::App& app, bool signature_mode, const std::tm& today) {
  if (signature_mode) {
    signature_part(app);
  } else {
    stamp_part(app, today);
  }
}

void signature_menu_host(state::App& app) { run_menu(app, true); }

void stamp_menu_host(state::App& app) { run_menu(app, false); }

}  // namespace pdf::ribbon
