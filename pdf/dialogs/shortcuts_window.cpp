/*
 * Holds a fixed table of key names and meanings and draws it as titled two-column sections above a
 * Done button. The row arrays feed kSections, which both shortcut_sections and shortcuts_window
 * read, so a row added to an array shows up in both. All of it is constant data of static
 * lifetime, so the spans and string views handed out stay valid.
 */
#include "pdf/dialogs/shortcuts_window.hpp"

#include <imgui.h>

#include <algorithm>

#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {
namespace {

constexpr Shortcut kTheFile[] = {
    {"Ctrl+S", "Save"},
    {"Ctrl+O", "Open a PDF"},
    {"Ctrl+N", "Open a new window"},
    {"Ctrl+Z", "Undo"},
    {"Ctrl+Shift+Z or Ctrl+Y", "Redo"},
};
constexpr Shortcut kOnThePage[] = {
    {"Ctrl+F", "Find words in this PDF"},
    {"Enter, Shift+Enter", "Next or previous match in Find"},
    {"Ctrl+C", "Copy the words selected"},
    {"Delete", "Remove what is selected"},
    {"Escape", "Stop placing, and go back to Select"},
    {"Ctrl+F1", "Fold or unfold the ribbon"},
};
constexpr Shortcut kTyping[] = {
    {"Ctrl+B, Ctrl+I, Ctrl+U", "Bold, italic or underline in a text box"},
    {"Enter", "Finish the text box or line"},
    {"Shift+Enter", "A new line in a text box"},
    {"Tab, Shift+Tab", "Next or previous blank in Fill form"},
};
// Each section only points at its rows, so the arrays must be declared before this one and outlive
// it.
constexpr ShortcutSection kSections[] = {
    {"The file", kTheFile},
    {"On the page", kOnThePage},
    {"Typing", kTyping},
};

constexpr float kTextSize = 12.5f;
constexpr float kMinColumn = 150;
constexpr float kColumnGap = 16;
constexpr float kRowGap = 6;

}  // namespace

std::span<const ShortcutSection> shortcut_sections() { return kSections; }

void shortcuts_grid(const ShortcutSection& section) {
  // The keys' column is as wide as its widest keys, and never narrower than the minimum.
  float keys_width = kMinColumn;
  // Measured at the size and in the strong font the keys are drawn with; another font would let
  // long keys run into the meanings.
  for (const Shortcut& row : section.rows)
    keys_width =
        std::max(keys_width, ui::paint::text_size(row.keys, kTextSize, ui::strong_font()).x);
  const float left = ImGui::GetCursorPosX();
  for (std::size_t k = 0; k < section.rows.size(); ++k) {
    // The style's own item spacing is taken off the wanted gap: a spacing of 4 leaves 2 to add,
    // and a spacing of 8 gives 0 instead of -2.
    if (k > 0) ui::add_space(std::max(0.0f, kRowGap - ImGui::GetStyle().ItemSpacing.y));
    ui::styled_line(section.rows[k].keys, kTextSize, ui::palette::text, true);
    // Counted from the row's left edge: with left at 20 and the minimum column, the meanings start
    // at 20 + 150 + 16 = 186. Each section measures its own keys, so this column can differ
    // between sections.
    ImGui::SameLine(left + keys_width + kColumnGap);
    ui::styled_line(section.rows[k].meaning, kTextSize, ui::palette::slate_600, false);
  }
}

bool shortcuts_window(float width, std::string_view title) {
  (void)width;
  ui::dialog_heading(title);
  for (const ShortcutSection& section : kSections) {
    ui::add_space(6);
    ui::styled_line(section.title, kTextSize, ui::palette::slate_700, true);
    ui::add_space(2);
    shortcuts_grid(section);
  }
  ui::add_space(8);
  return ui::dialog_buttons({"Done"}).has_value();
}

}  // namespace pdf::dialogs
