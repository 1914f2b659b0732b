/*
 * Edits a working copy of the document's page list and finally writes it back as one undo step.
 * Pages are known by key: the selection, the copies and the imported items refer to keys, which
 * stay valid while pages move, whereas the anchor and all positions are indices that shift. New
 * pages take fresh keys from next_key. Marks are not touched during editing; copies and imports
 * are only noted, and apply_manage_pages builds the document's marks from those notes.
 */
#include "pdf/panels/manage_pages_edits.hpp"

#include <algorithm>
#include <set>

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/comments/comment_annotations.hpp"

namespace pdf::panels {
namespace {

// A linear search by key; empty when no page has it.
std::optional<std::uint64_t> position_of(const ManagePages& state, std::uint64_t key) {
  for (std::uint64_t i = 0; i < state.pages.size(); ++i) {
    if (state.pages[i].page_key == key) return i;
  }
  return std::nullopt;
}

// An unknown key changes nothing. Positions behind the page taken out drop by one, so callers
// removing several work with keys.
void take_out(ManagePages& state, std::uint64_t key) {
  if (auto position = position_of(state, key))
    state.pages.erase(state.pages.begin() + static_cast<std::ptrdiff_t>(*position));
}

// One after the highest selected position, else the end.
std::uint64_t after_selection(const ManagePages& state) {
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  if (positions.empty()) return state.pages.size();
  return std::min<std::uint64_t>(positions.back() + 1, state.pages.size());
}

// Counts next_key up on every call, so no two new pages share a key and a mark cannot end up on
// the wrong one.
pdfedit::PageEntry new_page(ManagePages& state, pdfedit::PageOrigin origin, std::uint8_t turns) {
  return pdfedit::PageEntry{std::move(origin), state.next_key++, turns};
}

// The position may equal the size, which appends; anything larger is out of range.
void insert_at(ManagePages& state, std::uint64_t position, pdfedit::PageEntry entry) {
  state.pages.insert(state.pages.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
}

}  // namespace

// In ascending order, which callers rely on when they take the front as lowest and the back as
// highest. Selected keys without a page are skipped.
std::vector<std::uint64_t> selected_page_positions(const ManagePages& state) {
  std::vector<std::uint64_t> positions;
  for (std::uint64_t i = 0; i < state.pages.size(); ++i) {
    if (state.selection.count(state.pages[i].page_key)) positions.push_back(i);
  }
  return positions;
}

void copy_selected_pages(ManagePages& state) {
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  // With nothing selected the earlier clipboard stays.
  if (positions.empty()) return;
  state::PageClipboard clipboard;
  for (std::uint64_t p : positions) clipboard.pages.push_back(state.pages[p]);
  state.clipboard = std::move(clipboard);
}

void cut_selected_pages(ManagePages& state) {
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  // Cutting every page is refused, so at least one always remains: 3 of 3 selected does nothing.
  if (positions.empty() || positions.size() >= state.pages.size()) return;
  state::PageClipboard clipboard{{}, true};
  // All entries are collected before the first is taken out, because the positions are good only
  // for the unchanged list. They keep their keys, so a page pasted back still has its marks.
  for (std::uint64_t p : positions) clipboard.pages.push_back(state.pages[p]);
  for (const pdfedit::PageEntry& entry : clipboard.pages) take_out(state, entry.page_key);
  state.clipboard = std::move(clipboard);
  state.selection.clear();
  state.anchor.reset();
}

// The first paste after a cut puts back the same pages under their old keys. Every other paste
// makes pages with new keys and notes the source of each, so that its marks can be copied on
// applying.
void paste_pages(ManagePages& state) {
  if (!state.clipboard) return;
  std::uint64_t p = after_selection(state);
  std::set<std::uint64_t> pasted;
  for (const pdfedit::PageEntry& entry : state.clipboard->pages) {
    pdfedit::PageEntry page = entry;
    if (!state.clipboard->cut) {
      page = new_page(state, entry.origin, entry.quarter_turns);
      state.copies.push_back({page.page_key, entry.page_key});
    }
    pasted.insert(page.page_key);
    // Counting up keeps the clipboard's order: after a selected page at 2, two pages land at 3 and
    // 4.
    insert_at(state, p++, std::move(page));
  }
  // The cut pages are in the list again, so a second paste must give out new keys.
  state.clipboard->cut = false;
  // Selecting what was pasted makes the next paste follow it.
  state.selection = std::move(pasted);
  state.anchor.reset();
}

void duplicate_selected_pages(ManagePages& state) {
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  // From the back, so that an insertion does not shift the positions still to come. With B and D
  // selected in A B C D, D is doubled first, then B, giving A B B C D D. The originals stay
  // selected.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    const pdfedit::PageEntry source = state.pages[*it];
    pdfedit::PageEntry copy = new_page(state, source.origin, source.quarter_turns);
    state.copies.push_back({copy.page_key, source.page_key});
    insert_at(state, *it + 1, std::move(copy));
  }
  state.anchor.reset();
}

void rotate_selected_pages(ManagePages& state, int direction) {
  // Three quarter turns forward equal one back and keep the sum from going below zero: 0 turned
  // back gives 3.
  const unsigned step = direction >= 0 ? 1 : 3;
  for (std::uint64_t p : selected_page_positions(state)) {
    std::uint8_t& turns = state.pages[p].quarter_turns;
    turns = static_cast<std::uint8_t>((turns + step) % 4);
  }
}

namespace {

// Removal is one click without a question, so the window keeps what it took out.
void note_removal(ManagePages& state, std::vector<pdfedit::PageEntry> before,
                  std::set<std::uint64_t> selection_before, std::uint64_t first_position) {
  const std::size_t removed = before.size() - state.pages.size();
  if (removed == 0) return;
  // Keeps the list from before, to restore, and the one from after, to tell whether it has been
  // edited since. The message counts pages from 1, so position 4 reads "Removed page 5."
  state.last_removal =
      state::PageRemoval{std::move(before), std::move(selection_before), state.pages,
                         removed == 1 ? "Removed page " + std::to_string(first_position + 1) + "."
                                      : "Removed " + std::to_string(removed) + " pages."};
}

}  // namespace

void remove_selected_pages(ManagePages& state) {
  std::vector<pdfedit::PageEntry> before = state.pages;
  std::set<std::uint64_t> selection_before = state.selection;
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  std::vector<std::uint64_t> keys;
  for (std::uint64_t p : positions) keys.push_back(state.pages[p].page_key);
  for (std::uint64_t key : keys) {
    // The last page is never removed: with all of 4 selected the first three go and the fourth
    // stays. If both of 2 are selected only the first goes, so the lowest position is still right
    // for the message.
    if (state.pages.size() > 1) take_out(state, key);
  }
  state.selection.clear();
  if (!positions.empty())
    note_removal(state, std::move(before), std::move(selection_before), positions.front());
}

// Takes out one page whether selected or not, and leaves the rest of the selection alone. Does
// nothing for the only page or a position past the end.
void remove_page_at(ManagePages& state, std::uint64_t position) {
  if (state.pages.size() < 2 || position >= state.pages.size()) return;
  std::vector<pdfedit::PageEntry> before = state.pages;
  std::set<std::uint64_t> selection_before = state.selection;
  state.selection.erase(state.pages[position].page_key);
  state.pages.erase(state.pages.begin() + static_cast<std::ptrdiff_t>(position));
  note_removal(state, std::move(before), std::move(selection_before), position);
}

// Compares the whole list, so a later move, turn or insertion makes the removal impossible to
// undo, as restoring the old list would lose that edit.
bool can_undo_removal(const ManagePages& state) {
  return state.last_removal && state.last_removal->after == state.pages;
}

void undo_removal(ManagePages& state) {
  if (!can_undo_removal(state)) return;
  state.pages = std::move(state.last_removal->before);
  state.selection = std::move(state.last_removal->selection_before);
  state.last_removal.reset();
}

// The new page goes after the last selected page, or at the end, and takes the size of the page
// before it but not its rotation. A file page whose index is not in source_pages leaves the
// default size.
void insert_blank_page(ManagePages& state, const state::Document& document) {
  if (state.pages.empty()) return;
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  const std::uint64_t q = positions.empty() ? state.pages.size() - 1 : positions.back();
  pdfedit::Blank size{612, 792};
  if (const auto* blank = std::get_if<pdfedit::Blank>(&state.pages[q].origin)) {
    size = *blank;
  } else {
    // An origin that is not blank must be a file page here; std::get throws on anything else.
    const std::uint64_t index = std::get<pdfedit::FilePage>(state.pages[q].origin).index;
    if (index < document.source_pages.size()) {
      size = {document.source_pages[index].width, document.source_pages[index].height};
    }
  }
  insert_at(state, q + 1, new_page(state, size, 0));
}

void click_page(ManagePages& state, std::uint64_t position, bool shift) {
  if (position >= state.pages.size()) return;
  if (shift && state.anchor) {
    const std::uint64_t low = std::min(*state.anchor, position);
    // The anchor is a position and pages may have been removed since it was set, so the upper end
    // is held to the present list.
    const std::uint64_t high =
        std::min<std::uint64_t>(std::max(*state.anchor, position), state.pages.size() - 1);
    // Shift adds the range and leaves the anchor: from anchor 2, clicking 5 selects 2 to 5, and a
    // further shift-click starts from 2 again.
    for (std::uint64_t p = low; p <= high; ++p) state.selection.insert(state.pages[p].page_key);
    return;
  }
  const std::uint64_t key = state.pages[position].page_key;
  // A plain click toggles: erase returns 0 for a page that was not selected, which is then added.
  if (!state.selection.erase(key)) state.selection.insert(key);
  state.anchor = position;
}

void select_all_pages(ManagePages& state) {
  for (const pdfedit::PageEntry& entry : state.pages) state.selection.insert(entry.page_key);
}

void clear_page_selection(ManagePages& state) { state.selection.clear(); }

// The target is the place the page has afterwards: in A B C D, moving 0 to 2 gives B C A D.
// Targets past the end mean the last place, and the drag ends even when nothing moves.
void move_page(ManagePages& state, std::uint64_t from, std::uint64_t target) {
  if (from < state.pages.size()) {
    const std::uint64_t to = std::min<std::uint64_t>(target, state.pages.size() - 1);
    if (to != from) {
      pdfedit::PageEntry entry = state.pages[from];
      state.pages.erase(state.pages.begin() + static_cast<std::ptrdiff_t>(from));
      insert_at(state, to, std::move(entry));
    }
  }
  state.anchor.reset();
  state.drag.reset();
}

void place_added_pages(ManagePages& state, std::uint64_t first, std::uint64_t count,
                       std::vector<pdfedit::EditableItem> items) {
  // Also keeps count - 1 below from wrapping around.
  if (count == 0) return;
  const std::uint64_t p = after_selection(state);
  std::vector<std::uint64_t> keys;
  for (std::uint64_t i = 0; i < count; ++i) {
    // The new pages refer to consecutive file pages: first 10 and count 3 give 10, 11 and 12.
    pdfedit::PageEntry entry = new_page(state, pdfedit::FilePage{first + i}, 0);
    keys.push_back(entry.page_key);
    insert_at(state, p + i, std::move(entry));
  }
  for (pdfedit::EditableItem& item : items) {
    // An item's page_index counts from the first added page. One beyond the last goes to the last
    // page instead of being dropped.
    const std::uint64_t key = keys[std::min<std::uint64_t>(item.page_index, count - 1)];
    state.imported.push_back({key, std::move(item)});
  }
}

// Returns the message to show when it refuses, having changed nothing. Otherwise the selected
// pages take the first pages of the PDF in order: 2 selected and 5 offered uses the first 2, and
// items on the other 3 are left out.
std::optional<std::string> replace_selected_pages(ManagePages& state, std::uint64_t first,
                                                  std::uint64_t count,
                                                  std::vector<pdfedit::EditableItem> items) {
  const std::vector<std::uint64_t> positions = selected_page_positions(state);
  if (positions.empty() || positions.size() > count) {
    if (count == 1) return "That PDF has 1 page. Select 1 page to replace.";
    const std::string n = std::to_string(count);
    return "That PDF has " + n + " pages. Select " + n + " pages or fewer to replace.";
  }
  std::vector<std::uint64_t> keys;
  for (std::uint64_t i = 0; i < positions.size(); ++i) {
    // A new key, not the old one, so marks of the replaced page do not carry over to its
    // successor.
    state.pages[positions[i]] = new_page(state, pdfedit::FilePage{first + i}, 0);
    keys.push_back(state.pages[positions[i]].page_key);
  }
  for (pdfedit::EditableItem& item : items) {
    if (item.page_index < keys.size())
      state.imported.push_back({keys[item.page_index], std::move(item)});
  }
  state.selection.clear();
  state.anchor.reset();
  return std::nullopt;
}

// Works through the copies in the order they were made, so a copy of a copy is complete: with 7
// copied to 9 and 9 to 10, the first pass puts marks on 9 and the second finds them there.
std::vector<pdfedit::Mark> marks_with_copies(std::vector<pdfedit::Mark> marks,
                                             const std::vector<state::PageCopy>& copies,
                                             std::uint64_t& next_id) {
  for (const state::PageCopy& copy : copies) {
    const std::size_t before = marks.size();
    // Stops at the size from before the pass, so clones just added are not gone through again.
    for (std::size_t i = 0; i < before; ++i) {
      if (marks[i].page != copy.source_key) continue;
      pdfedit::Mark clone = marks[i];
      state::take_as_copy(clone, next_id++);
      clone.page = copy.new_key;
      marks.push_back(std::move(clone));
    }
  }
  return marks;
}

void apply_manage_pages(state::App& app) {
  if (app.render.render_queue)
    retain_requested_pages(*app.render.render_queue, render::RenderOwner::Manage, {});
  if (!app.dialogs.manage_pages) return;
  // Moved out and cleared first, so the dialog is closed on every path below, including those that
  // change nothing.
  ManagePages state = std::move(*app.dialogs.manage_pages);
  app.dialogs.manage_pages.reset();
  // Ahead of the early returns, so the thumbnails' textures are released even when there is
  // nothing to apply.
  if (app.desktop.shell) render::release_textures(state.thumbnails, *app.desktop.shell);
  if (!app.document) return;
  state::Document& document = *app.document;
  // The selection and clipboard are not compared, so a session that changed only those leaves no
  // undo step.
  if (state.pages == document.pages && state.next_key == document.next_page_key &&
      state.imported.empty() && state.copies.empty()) {
    return;
  }
  // Has to come before the first change, since it takes the document as it stands.
  state::push_undo(document);
  document.pages = std::move(state.pages);
  document.next_page_key = state.next_key;
  app.per_document.scroll_request.reset();

  std::uint64_t next_id = document.last_mark_id + 1;
  // Copies come before the clean-up below: a page may have been copied and then removed, and its
  // marks are still needed for the copy.
  std::vector<pdfedit::Mark> marks =
      marks_with_copies(std::move(document.marks), state.copies, next_id);
  std::set<std::uint64_t> kept;
  for (const pdfedit::PageEntry& entry : document.pages) kept.insert(entry.page_key);
  std::erase_if(marks, [&](const pdfedit::Mark& mark) { return !kept.count(mark.page); });
  pdfedit::comments::NoteNames names = pdfedit::comments::names_of_comments(marks);
  for (state::ImportedItem& imported : state.imported) {
    std::visit(
        [&](auto& kind) {
          // Starts with id 0; take_as_added is given next_id and the names of the comments already
          // there.
          marks.push_back(pdfedit::Mark{0, imported.page_key, imported.item.x, imported.item.y,
                                        std::move(kind)});
        },
        imported.item.kind);
    state::take_as_added(marks.back(), next_id, names);
  }
  document.marks = std::move(marks);
  // next_id is the first unused id, so the last one used is one less. With 12 before and no new
  // marks it is 12 again.
  document.last_mark_id = next_id - 1;
}

}  // namespace pdf::panels
