#pragma once

// The bookmarks written as the catalog's /Outlines at save: one outline dictionary and one item
// per bookmark, linked by /Parent, /Prev, /Next, /First and /Last, each item opening its page
// with [page /Fit], or its web address when its page is not in the saved file. Every /Count is
// positive, so a reader shows every level open.

#include <cstdint>
#include <set>
#include <vector>

#include "pdfedit/content/saved_page.hpp"
#include "pdfedit/model/document_edits.hpp"

class QPDF;

namespace pdfedit {

// Replaces the file's outline; an empty list leaves the file without one. The old items are
// left unreferenced for the save's pruning.
void write_outline(QPDF& pdf, const std::vector<Bookmark>& bookmarks,
                   const std::vector<content::SavedPage>& saved_pages);

// The bookmarks that open one of `pages` (page keys), each with the bookmarks above it, for a
// file made of part of a document. One kept only for what is under it loses a target that
// leads out of the part; a web-address bookmark leads into no part and goes.
std::vector<Bookmark> bookmarks_leading_into(const std::vector<Bookmark>& bookmarks,
                                             const std::set<std::uint64_t>& pages);

// The bookmarks in the list and under it.
std::uint64_t count_bookmarks_deep(const std::vector<Bookmark>& bookmarks);

}  // namespace pdfedit
