/*
 * Lays out rows from heights given beforehand and settles each one as it is drawn. `assign` must
 * come first; `draw_visible_rows` then asks the running sums where to start and feeds measured
 * heights back into them. `WrappedHeights` stands apart, a cache for working out text heights.
 */
#include "pdf/panels/comment_rows.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "ui/widget_paint.hpp"

namespace pdf::panels {

void RowStack::assign(std::vector<float> heights) {
  heights_ = std::move(heights);
  tops_.assign(heights_.size() + 1, 0);
  for (std::size_t i = 0; i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
}

void RowStack::correct(std::size_t row, float height) {
  // A row that kept its height stops here, sparing the walk over all rows below.
  if (row >= heights_.size() || std::fabs(heights_[row] - height) < 0.01f) return;
  heights_[row] = height;
  for (std::size_t i = row; i < heights_.size(); ++i) tops_[i + 1] = tops_[i] + heights_[i];
}

// With heights 10, 20, 30 the tops are 0, 10, 30, 60, so [10, 30) gives {1, 2}: rows that only
// touch either edge are left out.
std::pair<std::size_t, std::size_t> RowStack::meeting(float from, float to) const {
  if (heights_.empty()) return {0, 0};
  // Row i spans [tops_[i], tops_[i + 1]).
  const auto first = static_cast<std::size_t>(
      std::upper_bound(tops_.begin() + 1, tops_.end(), from) - (tops_.begin() + 1));
  const auto end = static_cast<std::size_t>(
      std::lower_bound(tops_.begin(), tops_.end() - 1, to) - tops_.begin());
  return {first, std::max(first, end)};
}

float WrappedHeights::height(std::string_view text, float size, float wrap_width) {
  if (size != size_ || wrap_width != width_) {
    heights_.clear();
    size_ = size;
    width_ = wrap_width;
  }
  const std::uint64_t key = std::hash<std::string_view>{}(text);
  auto [found, added] = heights_.try_emplace(key, 0.0f);
  if (added) found->second = ui::paint::text_size(text, size, nullptr, wrap_width).y;
  return found->second;
}

std::size_t draw_visible_rows(RowStack& rows, const std::function<void(std::size_t)>& draw) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  const float to = clip.Max.y - start.y;
  std::size_t drawn = 0;
  // Only `first` is taken from `meeting`: `correct` may shift the rows below during the loop, so
  // the end is tested against fresh tops.
  for (std::size_t row = rows.meeting(clip.Min.y - start.y, to).first;
       row < rows.size() && rows.top(row) < to; ++row, ++drawn) {
    const float top = start.y + rows.top(row);
    ImGui::SetCursorScreenPos({start.x, top});
    draw(row);
    rows.correct(row, ImGui::GetCursorScreenPos().y - top);
  }
  // Reserves the whole list, so the scroll range and the window's height count every row.
  ImGui::SetCursorScreenPos({start.x, start.y + rows.height()});
  return drawn;
}

}  // namespace pdf::panels
