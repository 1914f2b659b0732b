#include "pdf/view/stand_ins.hpp"

namespace pdf::view {

void start_text_edit(state::App&, std::uint64_t, pdfedit::Point) {}

void open_link_editor(state::App&, const pdfedit::Mark&, bool) {}

std::vector<std::uint64_t> connected_highlight_ids(std::uint64_t page_key,
                                                   std::optional<std::uint64_t> selected,
                                                   const std::vector<const pdfedit::Mark*>& marks) {
  if (!selected) return {};
  for (const pdfedit::Mark* mark : marks)
    if (mark->id == *selected && mark->page == page_key &&
        std::holds_alternative<pdfedit::Highlight>(mark->kind))
      return {mark->id};
  return {};
}

}  // namespace pdf::view
