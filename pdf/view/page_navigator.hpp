#pragma once

// The small dark bar near the bottom of the document view: Prev and Next, a page box that takes
// a typed page number or label, the page count, and Back / Forward after a long jump. It never
// scrolls by itself: every move is a `scroll_to_page` request that the view carries out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf::view {

using PageLabels = std::optional<std::vector<std::string>>;

// What the navigator reads and writes of the application, for one frame.
struct NavigatorState {
  std::size_t current_page = 0;  // already limited to the last page
  std::size_t page_count = 0;
  const PageLabels* labels = nullptr;
  std::optional<std::string>* page_box_text = nullptr;
  std::optional<std::size_t>* scroll_to_page = nullptr;
  std::optional<std::size_t>* jump_back = nullptr;
  std::optional<std::size_t>* jump_forward = nullptr;
  bool* jump_from_history = nullptr;
};

// The page's label when there is one for it, else its 1-based number.
std::string page_display_name(std::size_t index, const PageLabels& labels);

// What the page box keeps of an edit: without labels only the digits.
std::string page_box_filter(std::string_view typed, bool has_labels);

// The page a committed text goes to, or none when it names no page.
std::optional<std::size_t> page_for_typed_text(std::string_view typed, const PageLabels& labels,
                                               std::size_t page_count);

// Wide enough for the longest label or the digits of the page count.
float page_box_width(const PageLabels& labels, std::size_t page_count);

// Draws the bar into the current row.
void page_navigator(const NavigatorState& state);

// A four-letter navigation button; true when clicked this frame.
bool page_nav_button(std::string_view caption, bool enabled);

}  // namespace pdf::view
