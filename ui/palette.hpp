#pragma once

// Every colour the interface uses, as 0xRRGGBB, in one place: the look the toolkit's style is
// set to, and the scale the shared widgets and panels draw with. Read them through
// `hex_colour` (ui/widget_paint.hpp) or the look's own conversion.

#include <cstdint>

namespace ui::palette {

// The look of the whole window.
inline constexpr std::uint32_t text = 0x0f172a;
inline constexpr std::uint32_t panel = 0xf8fafc;
inline constexpr std::uint32_t window = 0xffffff;
inline constexpr std::uint32_t quiet_background = 0xf8f8f8;  // frames, separators, labels
inline constexpr std::uint32_t quiet_outline = 0xe2e8f0;
inline constexpr std::uint32_t quiet_foreground = 0x505050;  // disabled text
inline constexpr std::uint32_t at_rest = 0xe6e6e6;
inline constexpr std::uint32_t at_rest_foreground = 0x3c3c3c;
inline constexpr std::uint32_t hovered = 0xdcdcdc;
inline constexpr std::uint32_t hovered_outline = 0x696969;
inline constexpr std::uint32_t pressed = 0xa5a5a5;
inline constexpr std::uint32_t pressed_outline = 0x000000;
inline constexpr std::uint32_t open = 0xdcdcdc;  // menus and combo boxes while open
inline constexpr std::uint32_t open_outline = 0xa0a0a0;
inline constexpr std::uint32_t selection = 0xc7d2fe;
inline constexpr std::uint32_t selection_outline = 0x4f46e5;
inline constexpr std::uint32_t hyperlink = 0x4f46e5;
inline constexpr std::uint32_t warning_text = 0xff6400;
inline constexpr std::uint32_t error_text = 0xff0000;
inline constexpr std::uint32_t window_outline = 0xbebebe;
inline constexpr std::uint32_t text_field = 0xffffff;
inline constexpr std::uint32_t code_background = 0xe6e6e6;
inline constexpr std::uint32_t text_cursor = 0x00537d;
inline constexpr std::uint32_t black = 0x000000;
inline constexpr std::uint32_t white = 0xffffff;

// The scale the shared widgets and panels draw with.
inline constexpr std::uint32_t slate_900 = 0x0f172a;
inline constexpr std::uint32_t slate_700 = 0x334155;
inline constexpr std::uint32_t slate_600 = 0x475569;
inline constexpr std::uint32_t slate_500 = 0x64748b;
inline constexpr std::uint32_t slate_400 = 0x94a3b8;
inline constexpr std::uint32_t slate_300 = 0xcbd5e1;
inline constexpr std::uint32_t slate_200 = 0xe2e8f0;
inline constexpr std::uint32_t slate_100 = 0xf1f5f9;
inline constexpr std::uint32_t slate_50 = 0xf8fafc;
inline constexpr std::uint32_t indigo_700 = 0x4338ca;
inline constexpr std::uint32_t indigo_600 = 0x4f46e5;
inline constexpr std::uint32_t indigo_500 = 0x6366f1;
inline constexpr std::uint32_t indigo_100 = 0xe0e7ff;
inline constexpr std::uint32_t indigo_50 = 0xeef2ff;
inline constexpr std::uint32_t red_600 = 0xdc2626;
inline constexpr std::uint32_t dialog_blue = 0x005fb8;  // a dialog's main button

// Colours of one purpose each.
inline constexpr std::uint32_t window_clear = 0x080808;         // behind the panels, mostly opaque
inline constexpr std::uint32_t table_row_alternate = 0x050505;  // drawn clear
inline constexpr std::uint32_t find_hit = 0xfde68a;        // the words found, in Find's results
inline constexpr std::uint32_t page_match = 0xfacc15;      // a match on the page, see-through
inline constexpr std::uint32_t current_match = 0xea580c;   // the outline of the match Find is at
inline constexpr std::uint32_t text_selection = 0x007bff;  // a tint over selected page text
inline constexpr std::uint32_t link_label = 0x1d4ed8;      // a link's caption over the page
inline constexpr std::uint32_t empty_field = 0x06060f;     // a faint fill over an empty form field
inline constexpr std::uint32_t field_hover = 0x2f3071;  // a form field's outline under the pointer
inline constexpr std::uint32_t field_editor_outline = 0x443cc6;
inline constexpr std::uint32_t favourite = 0xf59e0b;     // a favourite file's star
inline constexpr std::uint32_t pdf_file = 0xc02626;      // the PDF icon of file lists
inline constexpr std::uint32_t card_picture = 0xf6f7f9;  // behind a home card's page picture
inline constexpr std::uint32_t home_rail = 0xf1f4f8;     // the home screen's side rail
inline constexpr std::uint32_t home_rail_hover = 0xe9eef4;
inline constexpr std::uint32_t signed_out = 0x949494;  // the account button with nobody in
inline constexpr std::uint32_t passed = 0x059669;      // a check that passed
inline constexpr std::uint32_t done_text = 0x047857;   // saved; a comment accepted or completed
inline constexpr std::uint32_t done_fill = 0xecfdf5;
inline constexpr std::uint32_t rejected_text = 0xbe123c;  // a comment rejected
inline constexpr std::uint32_t rejected_fill = 0xfff1f2;
inline constexpr std::uint32_t destructive = 0xe11d48;  // Delete; a check that failed

}  // namespace ui::palette
