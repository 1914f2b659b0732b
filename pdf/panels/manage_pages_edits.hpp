#pragma once

// The manage-pages window's operations on its working copy. None touches the document but
// `apply_manage_pages`; positions are 0-based places in `state.pages`, keys name pages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/state/document_windows.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
struct Document;
}  // namespace pdf::state

namespace pdf::panels {

using state::ManagePages;

std::vector<std::uint64_t> selected_page_positions(const ManagePages& state);

void copy_selected_pages(ManagePages& state);
// Refuses (silently) to take every page: a document keeps at least one.
void cut_selected_pages(ManagePages& state);
void paste_pages(ManagePages& state);

void duplicate_selected_pages(ManagePages& state);
void rotate_selected_pages(ManagePages& state, int direction);  // +1 right, -1 left
void remove_selected_pages(ManagePages& state);
void remove_page_at(ManagePages& state, std::uint64_t position);
void insert_blank_page(ManagePages& state, const state::Document& document);
// The last removal's pages back where they were, while nothing else changed the pages since.
bool can_undo_removal(const ManagePages& state);
void undo_removal(ManagePages& state);

void click_page(ManagePages& state, std::uint64_t position, bool shift);
void select_all_pages(ManagePages& state);
void clear_page_selection(ManagePages& state);

// A drop of the tile dragged from `from` onto the tile at `target`.
void move_page(ManagePages& state, std::uint64_t from, std::uint64_t target);

// New entries for pages merged into the document's bytes, source indices first .. first+count-1.
void place_added_pages(ManagePages& state, std::uint64_t first, std::uint64_t count,
                       std::vector<pdfedit::EditableItem> items);
// The sentence when the selection does not fit the added pages; the state is then unchanged.
std::optional<std::string> replace_selected_pages(ManagePages& state, std::uint64_t first,
                                                  std::uint64_t count,
                                                  std::vector<pdfedit::EditableItem> items);

// `marks` followed by a clone of every mark of a copied page's source for each copy, in order;
// a copy of a copy takes the marks of the first page. Clone ids come from `next_id`.
std::vector<pdfedit::Mark> marks_with_copies(std::vector<pdfedit::Mark> marks,
                                             const std::vector<state::PageCopy>& copies,
                                             std::uint64_t& next_id);

// Takes the state out of the App and, when it changed anything, commits it as one undo step.
void apply_manage_pages(state::App& app);

}  // namespace pdf::panels
