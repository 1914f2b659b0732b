#pragma once

// Rows of varied height, drawn only where they show: a note with tens of thousands of replies,
// or a file with as many notes, costs a frame what the screen holds, not what the list holds.
//
// The list keeps each row's height and the running sum of heights, so the rows in the visible
// range are found by a binary search and the list's full height is reserved without drawing
// the rest. A drawn row whose height turns out other than kept (its text changed since) is
// corrected there, and only the rows below it move.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf::panels {

class RowStack {
 public:
  void assign(std::vector<float> heights);
  // The row was drawn `height` high: kept, and the rows below it follow.
  void correct(std::size_t row, float height);

  std::size_t size() const { return heights_.size(); }
  float top(std::size_t row) const { return tops_[row]; }
  float height() const { return tops_.empty() ? 0 : tops_.back(); }
  // The rows [first, end) that meet [from, to), in units from the list's top.
  std::pair<std::size_t, std::size_t> meeting(float from, float to) const;

 private:
  std::vector<float> heights_;
  std::vector<float> tops_;  // one more than the rows; the last is the whole height
};

// Heights of texts wrapped at one width and size, found by the text's hash: a rebuild after one
// reply is added measures that reply alone. Emptied when the width or size changes.
class WrappedHeights {
 public:
  float height(std::string_view text, float size, float wrap_width);

 private:
  float size_ = 0;
  float width_ = 0;
  std::unordered_map<std::uint64_t, float> heights_;
};

// Draws, from the cursor down, the rows of `rows` that lie inside the current window's clip
// rectangle, each with `draw(row)` (which leaves the cursor where the next row starts), and
// leaves the cursor below the whole list. Returns how many rows were drawn.
std::size_t draw_visible_rows(RowStack& rows, const std::function<void(std::size_t)>& draw);

}  // namespace pdf::panels
