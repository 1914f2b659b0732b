#pragma once

// The drop-downs of the Sign and stamp group: kept signatures and initials to place or remove
// with the cards that start new ones, and the ready-made stamps.

#include <ctime>
#include <string>
#include <vector>

#include "pdf/state/app.hpp"

namespace pdf::ribbon {

// The Signature menu's contents, inside the floating area the frame gives it.
void signature_menu_host(state::App& app);

// The Stamp menu's contents.
void stamp_menu_host(state::App& app);

// The menu's content for `today` (local time): with `signature_mode` the Signature menu, else
// the Stamp menu.
void signature_menu(state::App& app, bool signature_mode, const std::tm& today);

struct StampPreset {
  std::string caption;
  state::placement::Stamp stamp;
};

// The ready-made stamps in menu order, dated `today`, with "My name" when the trimmed name is
// not empty.
std::vector<StampPreset> stamp_presets(const std::tm& today, std::string_view name);

// "05/03/2025".
std::string day_month_year(const std::tm& date);

}  // namespace pdf::ribbon
