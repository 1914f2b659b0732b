/*
 * Fills the link window's state from a mark, and turns a click into a flipped or newly placed
 * check box. The click tries its sources in a fixed order: a tick mark already there, a box in the
 * page's words, a box drawn on the page, then one of the default size. Each change to the marks
 * comes after an undo step.
 */
#include "pdf/view/link_tick_gestures.hpp"

#include <string>

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/forms/tick_boxes.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"

namespace pdf::view {

state::LinkEditor open_link_editor(const pdfedit::Mark& mark, bool changing) {
  state::LinkEditor editor;
  const auto* link = std::get_if<pdfedit::Link>(&mark.kind);
  if (link && link->url) editor.address = *link->url;
  editor.page = "1";
  editor.mark = mark;
  editor.editing = changing;
  // A mark without a target page, even one that is not a link, opens as a web address.
  editor.web = !(link && link->to_page);
  editor.show_errors = false;
  return editor;
}

void edit_link(state::App& app, const pdfedit::Mark& link) {
  const auto* kind = std::get_if<pdfedit::Link>(&link.kind);
  if (!kind || !app.document) return;
  app.dialogs.link_editor = open_link_editor(link, true);
  if (!kind->to_page) return;
  const auto& pages = app.document->pages;
  // The window shows page numbers counted from 1, so a key found at index 2 becomes 3; if no page
  // has the key, the preset 1 stays.
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].page_key == *kind->to_page) app.dialogs.link_editor->page = std::to_string(i + 1);
}

void tick_box_click(state::App& app, std::uint64_t page_key, pdfedit::Point point) {
  if (!app.document) return;
  state::Document& document = *app.document;
  // The later mark is painted over the earlier, so the topmost box is the one the user sees.
  for (auto it = document.marks.rbegin(); it != document.marks.rend(); ++it) {
    if (it->page != page_key || !std::holds_alternative<pdfedit::Checkbox>(it->kind)) continue;
    const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(*it);
    if (point.x < b.min_x || point.x > b.max_x || point.y < b.min_y || point.y > b.max_y) continue;
    const std::uint64_t id = it->id;
    state::push_undo(document);
    for (pdfedit::Mark& mark : document.marks)
      if (mark.id == id) {
        auto& box = std::get<pdfedit::Checkbox>(mark.kind);
        box.checked = !box.checked;
      }
    app.per_document.selected_mark = id;
    app.per_document.also_selected.clear();
    return;
  }
  // An index past the end falls back to the last choice.
  const state::TickChoice& choice = state::TICK_CHOICES[std::min<std::size_t>(
      app.editing.tick_choice, state::TICK_CHOICES.size() - 1)];
  const pdfedit::FilePage* file_page = nullptr;
  for (const pdfedit::PageEntry& entry : document.pages)
    if (entry.page_key == page_key) file_page = std::get_if<pdfedit::FilePage>(&entry.origin);
  std::optional<pdfedit::Mark> made;
  // Looking for an existing box needs a file page; on other pages the click goes straight to the
  // default size.
  if (file_page) {
    std::vector<pdfedit::text::TextSpan> spans;
    for (const auto& line : state::page_text(document, file_page->index))
      spans.insert(spans.end(), line.begin(), line.end());
    // A printed box gets the opposite of its own state, whatever the chosen tick says; a drawn one
    // takes the chosen state.
    if (auto printed = pdfedit::forms::find_text_checkbox_at(spans, point))
      made = pdfedit::Mark{
          0, page_key, printed->x, printed->y,
          pdfedit::Checkbox{printed->side, printed->side, !printed->ticked, choice.style}};
    // A size the user picked rules out the measured box but not the printed one.
    if (!made && !app.editing.box_size_chosen)
      if (auto drawn = pdfedit::forms::measure_checkbox_at(document.bytes, file_page->index, point))
        made = pdfedit::Mark{
            0, page_key, drawn->x, drawn->y,
            pdfedit::Checkbox{drawn->width, drawn->height, choice.checked, choice.style}};
  }
  if (!made) {
    // Centred on the click: a side of 12 at (100, 200) starts at (94, 194).
    const float side = app.editing.default_box_size;
    made = pdfedit::Mark{0, page_key, point.x - side / 2, point.y - side / 2,
                         pdfedit::Checkbox{side, side, choice.checked, choice.style}};
  }
  state::push_undo(document);
  if (auto id = state::add_mark(document, page_key, made->x, made->y, std::move(made->kind))) {
    app.per_document.selected_mark = *id;
    app.per_document.also_selected.clear();
  }
}

}  // namespace pdf::view
