#pragma once

// A PDF's bookmarks (its document outline), read into a tree of entries that name pages by
// their 0-based index in the file as loaded.
//
// The catalog's /Outlines dictionary names its first top-level item; each item names the next
// of its list in /Next and its first child in /First, and opens a page through /Dest or a
// /GoTo action (/A), or a web address through a /URI action:
//
//   1 0 obj << /Type /Outlines /First 2 0 R /Last 3 0 R /Count 2 >>
//   2 0 obj << /Title (Intro) /Parent 1 0 R /Next 3 0 R /Dest [10 0 R /Fit] >>
//   3 0 obj << /Title (Terms) /Parent 1 0 R /Prev 2 0 R /Dest (terms) >>     a named destination
//
// A named destination is looked up in the catalog's /Dests dictionary, then in the name tree
// /Names /Dests; its value is a destination again (an array, or a dictionary holding one in /D).
// Files loop (/Next back to the first item, an item its own /First, a name naming itself), so
// every item is read once, at most eight levels deep, and a destination is followed through at
// most five indirections.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdfedit {

struct OutlineEntry {
  std::optional<std::uint64_t> page;  // 0-based index of a page of the file as loaded
  std::string title;
  std::vector<OutlineEntry> children;
  std::optional<std::string> uri;
  bool operator==(const OutlineEntry&) const = default;
};

inline constexpr int kOutlineLevels = 8;
inline constexpr int kDestinationSteps = 5;
inline constexpr int kNameTreeDepth = 16;

// The file's outline; empty when it has none or the bytes cannot be read. Never fails.
std::vector<OutlineEntry> read_outline_entries(const base::SharedBytes& bytes);

// The entries as bookmarks of the page order: each page index becomes the key of the first
// entry of `pages` showing that file page, none when no entry shows it any more.
std::vector<Bookmark> outline_to_bookmarks(const std::vector<OutlineEntry>& entries,
                                           const std::vector<PageEntry>& pages);

}  // namespace pdfedit
