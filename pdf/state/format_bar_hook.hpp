#pragma once

// What the document view hands the floating format bar of a text box or of edited page text,
// and the hook through which it calls the bar (the bar belongs to the ribbon, which the view
// cannot include; the frame installs it).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pdf/shell/font_fallback.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {

// The style shown for the selected characters; the bar reads only the three flags.
struct SelectionStyle {
  std::optional<float> font_size;
  std::optional<pdfedit::FontChoice> family;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const SelectionStyle&) const = default;
};

// What the bar may change in place; a null one has no row or button.
struct FormatBarTargets {
  shell::SystemFontList* fonts = nullptr;
  std::string* font_search = nullptr;  // this box's text in the font menu's search field
  float* font_size = nullptr;
  pdfedit::FontChoice* family = nullptr;
  pdfedit::Color* color = nullptr;
  pdfedit::TextAlign* align = nullptr;
  float* rotation = nullptr;
  bool* flat = nullptr;
};

struct FormatBarCall {
  std::uint64_t mark = 0;
  float anchor_x = 0;  // on screen: the bar's bottom-left corner
  float anchor_y = 0;
  SelectionStyle style;
  FormatBarTargets targets;
  bool* delete_requested = nullptr;
  bool* done_requested = nullptr;
};

// Style toggles the bar answers, and its answer when none was chosen.
inline constexpr std::uint8_t toggle_bold = 0;
inline constexpr std::uint8_t toggle_italic = 1;
inline constexpr std::uint8_t toggle_underline = 2;
inline constexpr std::uint8_t no_toggle = 255;

// Draws the bar for this frame; answers a toggle or no_toggle.
using FormatBarHook = std::function<std::uint8_t(const FormatBarCall&)>;

}  // namespace pdf::state
