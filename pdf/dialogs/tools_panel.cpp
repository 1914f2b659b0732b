/*
 * Draws the stamp settings in immediate mode: each frame the widgets are built from the options
 * the caller passes in, and an edit is written straight back into them. Each part is an optional
 * that its box creates or drops, and its rows are drawn only while it is present. The two previews
 * turn the same settings into sample text, so the lines under the fields follow what was just
 * typed. Nothing is kept here between frames; the options and the picture message belong to the
 * caller.
 */
#include "pdf/dialogs/tools_panel.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "pdf/dialogs/dialog_fields.hpp"
#include "pdf/shell/look.hpp"
#include "pdf/state/picture_loading.hpp"
#include "pdfedit/stamping/page_stamps.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"

namespace pdf::dialogs {
namespace {

using pdfedit::StampPosition;

// The order must match the values of StampPosition, because a position is cast to an index into
// this table and back. The header and footer fields index it too, as row * 3 + column, so "Bottom
// centre" has to stay at 1 * 3 + 1 = 4.
constexpr const char* POSITIONS[] = {"Top left",    "Top centre",    "Top right",
                                     "Bottom left", "Bottom centre", "Bottom right"};

struct BackgroundColourPreset {
  const char* name;
  pdfedit::Color colour;
};
constexpr BackgroundColourPreset PRESETS[] = {{"Cream", {1, 0.98f, 0.9f}},
                                              {"Pale yellow", {1, 0.97f, 0.78f}},
                                              {"Pale blue", {0.9f, 0.95f, 1}},
                                              {"Pale green", {0.9f, 0.97f, 0.9f}},
                                              {"Pale grey", {0.94f, 0.94f, 0.94f}}};

void note(std::string_view text) { ui::small_line(text, ui::palette::slate_500); }

// Shows a part's box; ticking makes the part with `made`, unticking drops it.
template <class Part, class Make>
bool part_box(const char* label, std::optional<Part>& part, Make made) {
  bool on = part.has_value();
  if (checkbox(label, on)) {
    if (on) {
      part = made();
    } else {
      // Unticking discards the part's settings: ticking again starts from what `made` returns, not
      // from the earlier values.
      part.reset();
    }
  }
  return part.has_value();
}

constexpr float kNumberWidth = 90;

// A captioned number field, on the row of the widget before it when the row has room.
template <class Number>
void number_field(const char* label, Number& value, long long low, long long high) {
  // The field edits a text copy that is rebuilt from the number every frame, so a value that was
  // clamped shows as clamped on the next frame.
  std::string text = std::to_string(value);
  ui::same_line_if_room(ImGui::CalcTextSize(label).x + ImGui::GetStyle().ItemSpacing.x +
                        kNumberWidth);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label);
  ImGui::SameLine();
  if (text_field(label, text, kNumberWidth)) {
    keep_digits(text);
    // The guard keeps std::stoll from throwing: it is never given an empty string or more than 12
    // characters, which a long long holds. Both cases fall to `low`, even the overlong one. With a
    // range of 1 to 10, "25" becomes 10, "0" becomes 1 and an emptied field becomes 1.
    long long parsed = text.empty() || text.size() > 12 ? low : std::stoll(text);
    value = static_cast<Number>(std::clamp(parsed, low, high));
  }
}

void stamp_position_row(StampPosition& position, const char* id) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Where");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160);
  // Text after "##" is not shown but still counts towards the ImGui ID, so the page number and
  // Bates rows can both be drawn in one window without their combos clashing.
  const std::string combo = std::string("##") + id;
  const bool open = ImGui::BeginCombo(combo.c_str(), POSITIONS[static_cast<std::size_t>(position)]);
  ui::record_widget({"Where", ui::WidgetRole::combo_box, true, open, ui::last_item_rect()});
  if (open) {
    for (std::size_t k = 0; k < std::size(POSITIONS); ++k) {
      const bool current = static_cast<std::size_t>(position) == k;
      if (ImGui::Selectable(POSITIONS[k], current)) position = static_cast<StampPosition>(k);
      ui::record_widget(
          {POSITIONS[k], ui::WidgetRole::option, true, current, ui::last_item_rect()});
    }
    ImGui::EndCombo();
  }
}

std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The day, month and four-digit year take ten characters, which with the terminator fit in 16
  // bytes.
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

// The picture chosen, or why there is none: empty when the user cancelled, which needs no
// sentence, and the dialog's own reason when it could not be shown at all.
struct ChosenPicture {
  std::optional<pdfedit::ImageData> picture;
  std::string error;
};

ChosenPicture choose_picture(platform::Dialogs* dialogs) {
  // Without a dialog provider both fields stay empty, so the caller keeps its picture and shows no
  // message.
  if (!dialogs) return {};
  const auto path =
      dialogs->open_file({"", std::nullopt, {{"Image", {"png", "jpg", "jpeg", "webp"}}}});
  if (!path) return {std::nullopt, dialogs->take_failure().value_or("")};
  auto bytes = platform::read_file(*path);
  // A file that cannot be read and one that cannot be decoded both end as no picture, and so share
  // the sentence below.
  std::optional<pdfedit::ImageData> picture =
      bytes ? state::picture_from_file_bytes(std::move(bytes).value()) : std::nullopt;
  if (!picture)
    return {std::nullopt, "That picture could not be opened. Choose a PNG, JPEG or WebP."};
  return {std::move(picture), ""};
}

void watermark_rows(pdfedit::Watermark& mark, platform::Dialogs* dialogs, std::string& error) {
  // Sampled once before the radio buttons, so both of them and "Choose another picture" work from
  // the same state even if "Words" drops the picture in this frame. The rows further down test
  // mark.picture again and so switch at once.
  bool picture = mark.picture.has_value();
  ImGui::PushID("watermark-kind");
  if (ImGui::RadioButton("Words", !picture)) {
    // Only the picture goes; mark.text is left alone, so words typed earlier come back with the
    // text field.
    mark.picture.reset();
    error.clear();
  }
  ui::record_widget({"Words", ui::WidgetRole::toggle, true, !picture, ui::last_item_rect()});
  ImGui::SameLine();
  // RadioButton also returns true when the selected button is clicked, so `!picture` keeps a
  // second click on "Picture" from opening the file chooser again.
  const bool pick = ImGui::RadioButton("Picture", picture) && !picture;
  ui::record_widget({"Picture", ui::WidgetRole::toggle, true, picture, ui::last_item_rect()});
  ImGui::PopID();
  const bool another = picture && ui::plain_button("Choose another picture").clicked;
  if (pick || another) {
    ChosenPicture chosen = choose_picture(dialogs);
    // A cancelled or failed choice leaves the present picture in place. The message is replaced in
    // every case, so cancelling also clears an older one.
    if (chosen.picture) mark.picture = std::move(chosen.picture);
    error = std::move(chosen.error);
  }
  if (!error.empty()) ui::error_line(error);
  if (!mark.picture) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Watermark words");
    ImGui::SameLine();
    text_field("Watermark words", mark.text, 0);
  } else {
    note("A picture " + std::to_string(mark.picture->pixel_width) + " by " +
         std::to_string(mark.picture->pixel_height) + " pixels");
    // The size is stored as a fraction and shown as a whole percent, 0.4 as 40. Rounding keeps a
    // float just under a whole percent from dropping to the one below, and the fraction is
    // rewritten only when the slider moves, so drawing alone never changes it.
    int percent = static_cast<int>(std::lround(mark.size * 100));
    ImGui::TextUnformatted("Size:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200);
    if (ImGui::SliderInt("##size", &percent, 10, 100, PICTURE_SIZE_FORMAT)) {
      mark.size = static_cast<float>(percent) / 100.0f;
    }
  }
  ImGui::TextUnformatted("Strength:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160);
  ImGui::SliderFloat("##strength", &mark.opacity, 0.05f, 0.6f, "%.2f");
  // The corner to corner box is offered only for words; its value stays in the mark while a
  // picture is used.
  if (!mark.picture) {
    constexpr const char* across = "Across the page corner to corner";
    ui::same_line_if_room(ui::choice_width(across));
    checkbox(across, mark.diagonal);
  }
}

void header_footer_rows(pdfedit::HeaderFooter& part, std::uint64_t page_count) {
  // Three columns across the width there is, less a scroll bar when the window has one.
  constexpr float gap = 8;
  // Three fields and two gaps fill the width: 616 available gives (616 - 16) / 3 = 200 for each
  // field, with columns starting 208 apart.
  const float field = (ImGui::GetContentRegionAvail().x - 2 * gap) / 3;
  for (std::size_t row = 0; row < 2; ++row) {
    const float left = ImGui::GetCursorPosX();
    for (std::size_t column = 0; column < 3; ++column) {
      if (column > 0) ImGui::SameLine(left + static_cast<float>(column) * (field + gap));
      // The group makes the caption and its field one item, so the SameLine of the next column
      // lines up with the caption and not with the field beneath it.
      ImGui::BeginGroup();
      const std::size_t k = row * 3 + column;
      ui::field_caption(POSITIONS[k]);
      text_field(std::string(POSITIONS[k]) + "##hf", part.texts[k], field);
      ImGui::EndGroup();
    }
  }
  note(
      "{n} is the page's number, {total} the number of pages, {date} today's date and {file} "
      "the file's name.");
  note(header_footer_preview(part, page_count));
  page_scope_choice(part.scope);
  if (part.scope == pdfedit::PageScope::ThesePages) page_list_field(part.pages, page_count);
  checkbox("Leave the cover page without them", part.skip_first);
}

// The tolerance is per channel and a little over one 8-bit step (1/255 is about 0.0039), so a
// preset still counts as chosen after a channel moves by one step, but not by two (about 0.0078).
bool near(const pdfedit::Color& a, const pdfedit::Color& b) {
  for (std::size_t k = 0; k < 3; ++k) {
    if (std::fabs(a[k] - b[k]) > 0.005f) return false;
  }
  return true;
}

void background_swatches(pdfedit::Color& colour) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Colour");
  const ImGuiStyle& style = ImGui::GetStyle();
  for (const BackgroundColourPreset& preset : PRESETS) {
    ui::same_line_if_room(ImGui::CalcTextSize(preset.name).x + style.FramePadding.x * 2);
    // Worked out before the button is drawn, so a newly pressed swatch gets its thick border on
    // the next frame.
    const bool chosen = near(preset.colour, colour);
    ImGui::PushStyleColor(ImGuiCol_Button, shell::opaque_colour(preset.colour));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::hex_colour(ui::palette::slate_700));
    ImGui::PushStyleColor(
        ImGuiCol_Border, ui::hex_colour(chosen ? ui::palette::indigo_600 : ui::palette::slate_200));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, chosen ? 2.0f : 1.0f);
    if (ImGui::Button(preset.name)) colour = preset.colour;
    ImGui::PopStyleVar();
    // Must match the three colours pushed above, or the swatch's look would leak into the widgets
    // that follow.
    ImGui::PopStyleColor(3);
    ui::record_widget({preset.name, ui::WidgetRole::toggle, true, chosen, ui::last_item_rect()});
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Another colour");
  ImGui::SameLine();
  float rgb[3] = {colour[0], colour[1], colour[2]};
  if (ImGui::ColorEdit3("##another", rgb, ImGuiColorEditFlags_NoInputs)) {
    colour = {rgb[0], rgb[1], rgb[2]};
  }
  ui::record_widget({"Another colour", ui::WidgetRole::button, true, false, ui::last_item_rect()});
}

}  // namespace

std::string bates_preview(const pdfedit::BatesNumbers& bates, std::uint64_t page_count) {
  auto line = [&](std::uint32_t number) {
    std::string digits = std::to_string(number);
    // The width is a minimum, held to 1 to 10 whatever the settings contain. With 6 digits the
    // number 12 becomes "000012"; with 3 digits 1234 stays "1234", as nothing is cut off.
    const std::size_t width =
        static_cast<std::size_t>(std::clamp<std::uint64_t>(bates.digits, 1, 10));
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return bates.prefix + digits;
  };
  // The first page carries `start` itself, so 12 pages from 1 end at 12. The test for no pages
  // keeps page_count - 1 from wrapping round; both ends then read the same.
  const std::uint32_t last =
      page_count == 0 ? bates.start : bates.start + static_cast<std::uint32_t>(page_count - 1);
  return line(bates.start) + " to " + line(last);
}

std::string header_footer_preview(const pdfedit::HeaderFooter& part, std::uint64_t page_count) {
  std::string joined;
  for (const std::string& text : part.texts) {
    // The page index counts from zero, so 0 is page 1. Texts that expand to nothing are skipped,
    // which keeps the separators only between real entries.
    const std::string line =
        pdfedit::expand_stamp_template(text, 0, page_count, part.date, part.file);
    if (line.empty()) continue;
    if (!joined.empty()) joined += " · ";
    joined += line;
  }
  return "Page 1 reads: " + (joined.empty() ? std::string("nothing yet") : joined);
}

bool tools_panel(pdfedit::PageStampOptions& stamps, std::uint64_t page_count,
                 std::string_view file_name, platform::Dialogs* dialogs,
                 std::string& picture_error) {
  note("Applies to every page. Save afterwards to keep it.");
  ui::add_space(8);
  if (part_box("Page numbers", stamps.page_numbers, [] { return pdfedit::PageNumbers{}; })) {
    auto& numbers = *stamps.page_numbers;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Page number wording");
    ImGui::SameLine();
    text_field("Page number wording", numbers.wording, 0);
    note("{n} is the page's number and {total} the number of pages.");
    stamp_position_row(numbers.position, "page-pos");
    number_field("Start at", numbers.start, 1, 99999);
    constexpr const char* cover = "Leave the cover page unnumbered";
    ui::same_line_if_room(ui::choice_width(cover));
    checkbox(cover, numbers.cover_unnumbered);
  }
  ImGui::Separator();
  if (part_box("Bates numbers", stamps.bates, [] { return pdfedit::BatesNumbers{}; })) {
    auto& bates = *stamps.bates;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Prefix");
    ImGui::SameLine();
    text_field("Prefix", bates.prefix, 120, "EXAMPLE-");
    number_field("First number", bates.start, 1, 99999999);
    number_field("Digits", bates.digits, 1, 10);
    stamp_position_row(bates.position, "bates-pos");
    note(bates_preview(bates, page_count));
    // Checked after both position rows are drawn, so the sentence follows a change made in this
    // frame. Bates numbers give way to the page numbers: below them at the top, above them at the
    // bottom.
    if (stamps.page_numbers && stamps.page_numbers->position == bates.position) {
      const bool top = bates.position == pdfedit::StampPosition::TopLeft ||
                       bates.position == pdfedit::StampPosition::TopCentre ||
                       bates.position == pdfedit::StampPosition::TopRight;
      note(top ? "The page numbers share this place: the Bates numbers go on the line below them."
               : "The page numbers share this place: the Bates numbers go on the line above "
                 "them.");
    }
  }
  ImGui::Separator();
  if (part_box("Watermark", stamps.watermark, [] { return pdfedit::Watermark{}; })) {
    watermark_rows(*stamps.watermark, dialogs, picture_error);
  }
  ImGui::Separator();
  if (part_box("Header and footer", stamps.header_footer, [&] {
        pdfedit::HeaderFooter part;
        // The date and file name are filled in when the box is ticked and then stay with the part;
        // drawing it later does not refresh them.
        part.date = today();
        part.file = std::string(file_name);
        return part;
      })) {
    header_footer_rows(*stamps.header_footer, page_count);
  }
  ImGui::Separator();
  if (part_box("Background", stamps.background, [] { return pdfedit::PageBackground{}; })) {
    auto& background = *stamps.background;
    background_swatches(background.colour);
    note("It sits behind the page, so a scanned page whose picture fills it hides the colour.");
    page_scope_choice(background.scope);
    if (background.scope == pdfedit::PageScope::ThesePages) {
      page_list_field(background.pages, page_count);
    }
    checkbox("Leave the cover page as it is", background.skip_first);
  }
  return ui::dialog_buttons({"Done", true}).has_value();
}

}  // namespace pdf::dialogs
