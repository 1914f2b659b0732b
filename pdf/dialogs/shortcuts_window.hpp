#pragma once

// "Keyboard shortcuts": the fixed table of every shortcut the program answers. It only
// describes them; the keys are handled where they act.

#include <array>
#include <span>
#include <string_view>

namespace pdf::dialogs {

struct Shortcut {
  std::string_view keys;
  std::string_view meaning;
};

struct ShortcutSection {
  std::string_view title;
  std::span<const Shortcut> rows;
};

// The three sections in the order shown.
std::span<const ShortcutSection> shortcut_sections();

// True when "Done" was pressed.
bool shortcuts_window(float width, std::string_view title);

// One section's rows: the keys in bold beside what they do.
void shortcuts_grid(const ShortcutSection& section);

}  // namespace pdf::dialogs
