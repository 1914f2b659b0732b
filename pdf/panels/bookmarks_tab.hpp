#pragma once

// The Bookmarks tab: the document's bookmarks as an indented tree, with a row per bookmark
// (its title opens its page, six buttons rename, move, nest, un-nest and delete it), a chip that
// adds one for the page in view and, while there are none, one that makes them from the
// document's headings. Each change is one undo step into the document's edited bookmarks; a
// change that changes nothing (Escape, Enter on the same title) adds none.
//
// A bookmark is named by its path: the index in the top-level list, then in each `children`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/page_entry.hpp"

struct ImFont;

namespace pdf::state {
struct App;
struct Document;
}  // namespace pdf::state

namespace pdf::panels {

using BookmarkPath = std::vector<std::size_t>;

enum class BookmarkChange : std::uint8_t { MoveUp, MoveDown, Indent, Outdent, Delete };

// Inserts a bookmark of the page `key` at the top level before the first bookmark opening a
// later page of `pages` (bookmarks opening no page of it are passed over), else last.
BookmarkPath add_bookmark_for_page(std::vector<pdfedit::Bookmark>& list, std::uint64_t key,
                                   std::string title, const std::vector<pdfedit::PageEntry>& pages);

// Whether the change can be made to the bookmark at `path`: the first of a list cannot move up
// or go under the one above, the last cannot move down, a top-level one has no parent to leave.
bool bookmark_change_offered(const std::vector<pdfedit::Bookmark>& list, const BookmarkPath& path,
                             BookmarkChange change);

// Makes the change when it is offered; a moved bookmark takes its children along.
void change_bookmark(std::vector<pdfedit::Bookmark>& list, const BookmarkPath& path,
                     BookmarkChange change);

// The title trimmed of white space at both ends; an empty one shows as "Untitled bookmark".
void rename_bookmark(std::vector<pdfedit::Bookmark>& list, const BookmarkPath& path,
                     const std::string& text);

// Bookmarks for the headings of every page of the page order, reading each page's text once.
std::vector<pdfedit::Bookmark> bookmarks_from_document_headings(state::Document& document);

// The tab's contents below the side panel's tab bar.
void bookmarks_tab(state::App& app);

// A title as far as it fits `width` at the list's size in `font`, ending in "…" where it was
// cut, so that a cut title does not read as a whole one.
std::string fitted_title(std::string_view title, ImFont* font, float width);

// A title broken between words onto at most `max_lines` lines, the first `first_width` wide
// and the others `width`, the last cut as `fitted_title` cuts it.
std::vector<std::string> title_lines(std::string_view title, ImFont* font, float first_width,
                                     float width, std::size_t max_lines);

}  // namespace pdf::panels
