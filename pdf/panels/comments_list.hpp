#pragma once

// The Comments tab of the side panel: every comment with its page, author, text, replies and
// review status, ordered by page, date or author, narrowed to one author, and opened in the
// comment window on a click.
//
// Authors are told apart by a key, the name trimmed and lower-cased: " Ann ", "ann" and "Ann"
// are one author, shown as the form met first in the current order. A filter on an author who
// has no listed comment any more stops narrowing the list without being forgotten, so it
// narrows again when such a comment comes back (an undo, say).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pdf/state/app.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdf::panels {

struct CommentListItem {
  std::optional<std::string> author;
  std::optional<std::string> at;
  std::size_t page = 0;  // position in the page order
  float y = 0;
  const pdfedit::Mark* mark = nullptr;
  bool operator==(const CommentListItem&) const = default;
};

struct AuthorChip {
  std::string key;    // trimmed and lower-cased; empty for no name
  std::string label;  // trimmed, as first met
  bool operator==(const AuthorChip&) const = default;
};

struct CommentList {
  std::vector<CommentListItem> items;  // sorted, then narrowed by the filter in effect
  std::vector<AuthorChip> chips;       // by key, no name last
  std::optional<std::string> filter;   // the filter when it takes effect
};

// An author's key: an absent author counts as the empty text.
std::string author_key(const std::optional<std::string>& author);

// The comments of `marks` with words, on pages of `pages`, sorted and filtered.
CommentList build_comment_list(const std::vector<pdfedit::Mark>& marks,
                               const std::vector<pdfedit::PageEntry>& pages,
                               state::CommentSort sort, const std::optional<std::string>& filter);

// "1 reply", "{} replies".
std::string reply_count_text(std::size_t replies);

// The "Sort" row of chips; sets `sort` on a click.
void comments_sort_menu(state::CommentSort& sort);
// The "Show" row: "Everyone" and one chip per author, wrapping; sets or clears `filter`.
void comments_filter_menu(const CommentList& list, std::optional<std::string>& filter);
// The status chip in the state's colours.
void review_state_chip(pdfedit::ReviewState state);
// The status chip and the reply count, when the thread has either.
void comment_row_footer(const pdfedit::Thread& thread);
// One comment's framed row; true when it was clicked.
bool comment_row(const CommentListItem& item);

// Draws the tab's contents inside the side panel's child window.
void comments_tab_list(state::App& app);

}  // namespace pdf::panels
