#pragma once

// The contents of the ribbon's seventeen groups. Each draws its buttons and acts on their clicks
// in the same frame; a tool button is selected while its tool is current, and a second click
// on it goes back to Select.

#include <ctime>
#include <string>

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// File tab.
void file_group(state::App& app, bool is_modified);
void settings_group(bool& shortcuts_window_open);

// Home tab.
void tools_group(state::App& app);
void editing_group(state::App& app);
void zoom_group(state::App& app);
void show_group(state::App& app);

// Insert tab; `today` is the local date as the certificates write it.
void add_text_group(state::App& app);
void sign_and_stamp_group(state::App& app);
void links_group(state::App& app);
void pictures_group(state::App& app);
void certify_group(state::App& app, const std::string& today);

// Mark up tab.
void mark_text_group(state::App& app);
void draw_group(state::App& app);
void comments_group(state::App& app);
void redact_group(state::App& app);

// Pages tab.
void pages_group(state::App& app);
void every_page_group(bool& number_and_watermark_open);

// A date as "5 March 2025": the day without a leading zero and the English month, whatever
// language the computer is set to.
std::string english_date(const std::tm& date);

// The zoom after one Zoom in or Zoom out step: a quarter more or less, kept to 0.05..3 and
// rounded to a thousandth.
float zoom_step(float zoom, bool zoom_in);

// The size in points a picture of this many pixels is placed at: at most 200 wide.
struct PlacedSize {
  float width = 0;
  float height = 0;
};
PlacedSize picture_placement_size(std::uint32_t pixel_width, std::uint32_t pixel_height);

}  // namespace pdf::ribbon
