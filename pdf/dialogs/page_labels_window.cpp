/*
 * Edits page label ranges held as rows of text and previews the labels they give. Each frame
 * page_labels_window draws the rows, erases the one whose remove button was clicked, handles the
 * add button, and then builds the preview from the rows as they now stand. The preview also
 * decides validity, which colours its lines and enables "Apply". Rows stay text while they are
 * edited; label_row_valid and label_preview turn them into numeric ranges, whose page positions
 * count from 0 while the texts shown count from 1.
 */
#include "pdf/dialogs/page_labels_window.hpp"

#include <imgui.h>

#include "pdf/dialogs/dialog_fields.hpp"
#include "pdfedit/structure/page_labels.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"

namespace pdf::dialogs {
namespace {

using pdfedit::PageLabelStyle;

struct StyleName {
  PageLabelStyle style;
  const char* name;
};
// In the order the drop-down lists them.
constexpr StyleName STYLES[] = {{PageLabelStyle::Decimal, "1, 2, 3"},
                                {PageLabelStyle::LowerRoman, "i, ii, iii"},
                                {PageLabelStyle::UpperRoman, "I, II, III"},
                                {PageLabelStyle::LowerLetters, "a, b, c"},
                                {PageLabelStyle::UpperLetters, "A, B, C"},
                                {PageLabelStyle::PrefixOnly, "Prefix only"}};

// A style that is not in the table falls back to the first entry's name, so the drop-down has text
// to show.
const char* style_name(PageLabelStyle style) {
  for (const StyleName& entry : STYLES) {
    if (entry.style == style) return entry.name;
  }
  return STYLES[0].name;
}

// Fills the open style drop-down, so it is called only between BeginCombo and EndCombo.
void label_range_row(state::LabelRow& row) {
  for (const StyleName& entry : STYLES) {
    const bool current = entry.style == row.style;
    if (ImGui::Selectable(entry.name, current)) row.style = entry.style;
  }
}

// Returns the row to remove, if any.
std::optional<std::size_t> label_ranges_editor(std::vector<state::LabelRow>& rows,
                                               std::uint64_t page_count) {
  constexpr float gap = 8;
  const float left = ImGui::GetCursorPosX();
  // Each offset is the sum of the widths before it plus one gap for each: fields of 56, 110, 110
  // and 56 start at 0, 64, 182 and 300, and the remove button at 364.
  const float columns[] = {0, 56 + gap, 56 + 110 + 2 * gap, 56 + 220 + 3 * gap,
                           112 + 220 + 4 * gap};
  const char* captions[] = {"From page", "Style", "Prefix", "Start at"};
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) ImGui::SameLine(left + columns[k]);
    ui::field_caption(captions[k]);
  }
  // The clicked row is only noted here, since erasing it inside the loop would invalidate `row`
  // and shift the rows still to be drawn.
  std::optional<std::size_t> remove;
  for (std::size_t n = 0; n < rows.size(); ++n) {
    state::LabelRow& row = rows[n];
    // The row number scopes the ImGui ids, so "##style" and the remove button, which are named
    // alike in every row, stay distinct.
    ImGui::PushID(static_cast<int>(n));
    // Taken once, before the field can change the row, so the colour push and pop below agree even
    // when this frame's typing changes the answer.
    const bool valid = label_row_valid(row, page_count);
    if (!valid) ImGui::PushStyleColor(ImGuiCol_Text, ui::hex_colour(ui::palette::red_600));
    ImGui::BeginDisabled(n == 0);
    if (text_field("From page##" + std::to_string(n), row.from_page, 56) && n > 0) {
      keep_digits(row.from_page);
    }
    ImGui::EndDisabled();
    // ImGui reports no hover on a disabled item unless asked to, and this field is disabled.
    if (n == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("The first range starts on page 1");
    }
    if (!valid) ImGui::PopStyleColor();
    ImGui::SameLine(left + columns[1]);
    ImGui::SetNextItemWidth(110);
    if (ImGui::BeginCombo("##style", style_name(row.style))) {
      label_range_row(row);
      ImGui::EndCombo();
    }
    ImGui::SameLine(left + columns[2]);
    text_field("Prefix##" + std::to_string(n), row.prefix, 110, "A-");
    ImGui::SameLine(left + columns[3]);
    // The start number is locked while the style is the prefix alone; its text stays in the row
    // for when another style is picked.
    ImGui::BeginDisabled(row.style == PageLabelStyle::PrefixOnly);
    if (text_field("Start at##" + std::to_string(n), row.start_at, 56)) keep_digits(row.start_at);
    ImGui::EndDisabled();
    ImGui::SameLine(left + columns[4]);
    if (ui::icon_button("X", "Remove this range", true).clicked) remove = n;
    ImGui::PopID();
  }
  return remove;
}

}  // namespace

bool label_row_valid(const state::LabelRow& row, std::uint64_t page_count) {
  // The row is converted as a list of its own, so the other rows do not affect the answer. The
  // start counts from 0: in a 10-page document 9 is the last one accepted.
  std::size_t position = 0;
  const auto range = state::next_page_label_range({row}, position);
  return range && range->start < page_count;
}

std::vector<std::string> label_preview(const std::vector<state::LabelRow>& rows,
                                       std::uint64_t page_count, bool& valid) {
  valid = true;
  // With no rows this stays true, so an empty table can still be applied.
  for (const state::LabelRow& row : rows) valid = valid && label_row_valid(row, page_count);
  if (!valid) {
    return {"This PDF has " + std::to_string(page_count) +
            " pages. Each range starts on one of them."};
  }
  const auto ranges = pdfedit::normalise_label_ranges(state::page_label_rows(rows), page_count);
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    const std::uint64_t first = ranges[k].start;
    // A range runs to the page before the next one starts, and the last range to the end of the
    // document. With starts 0 and 4 in 10 pages the lines read "Pages 1 to 4" and "Pages 5 to 10".
    // This relies on the ranges being in ascending order.
    const std::uint64_t last = k + 1 < ranges.size() ? ranges[k + 1].start - 1 : page_count - 1;
    const std::string first_label = pdfedit::page_label_text(ranges, first);
    if (first == last) {
      lines.push_back("Page " + std::to_string(first + 1) + ": " + first_label);
    } else {
      lines.push_back("Pages " + std::to_string(first + 1) + " to " + std::to_string(last + 1) +
                      ": " + first_label + " to " + pdfedit::page_label_text(ranges, last));
    }
  }
  return lines;
}

std::optional<std::size_t> page_labels_window(float width, std::string_view title,
                                              std::vector<state::LabelRow>& rows,
                                              std::uint64_t page_count,
                                              std::uint64_t current_page) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note(
      "The page numbers a PDF reader shows, such as i, ii, iii for the front pages. Save "
      "afterwards to keep them.");
  ui::add_space(8);
  if (rows.empty()) {
    ui::small_line("No page labels. Each page shows its number, 1 to " +
                       std::to_string(page_count) + ".",
                   ui::palette::slate_400);
  } else if (const auto remove = label_ranges_editor(rows, page_count)) {
    // Runs after the editor has finished with the rows, so the add button and preview below
    // already see the shorter list.
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*remove));
  }
  ui::add_space(6);
  const std::string add = rows.empty()
                              ? "+ Add page labels"
                              : "+ Add a range from page " + std::to_string(current_page + 1);
  if (ui::toggle_chip(add, "Start a new range", false).clicked) {
    // The first row is given page 1 because the editor locks the page field of row 0; later rows
    // start at the page being viewed, turned from a 0-based index into a page number.
    if (rows.empty()) {
      rows.push_back({"1", "", "1", PageLabelStyle::LowerRoman});
    } else {
      rows.push_back({std::to_string(current_page + 1), "", "1", PageLabelStyle::Decimal});
    }
  }
  ui::add_space(6);
  bool valid = true;
  // label_preview sets `valid` before the loop body first runs, so the body can tell preview lines
  // from the failure sentence, and "Apply" below uses the same answer.
  for (const std::string& line : label_preview(rows, page_count, valid)) {
    if (valid) {
      ui::small_line(line, ui::palette::slate_600);
    } else {
      ui::error_line(line);
    }
  }
  return ui::dialog_buttons({"Apply", valid}, {"Cancel"});
}

}  // namespace pdf::dialogs
