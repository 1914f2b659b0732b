#pragma once

// Bookmarks made from a document's headings: lines set larger than the body text, the three
// largest sizes becoming three levels. The body size is the one most characters are set in;
// a line counts as a heading at 1.15 times that or more, when it holds a letter, runs to 2 to
// 120 characters and does not repeat on three or more pages (running heads and feet do).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit {

inline constexpr std::size_t kMostHeadings = 300;

// Every run of Unicode white space made one space, none at either end.
std::string normalise_heading_title(std::string_view text);

// One page of the page order that shows text, in page order.
struct HeadingPage {
  std::uint64_t page_key = 0;
  const std::vector<text::TextLine>* lines = nullptr;
};

// Empty when no heading is found.
std::vector<Bookmark> bookmarks_from_headings(const std::vector<HeadingPage>& pages);

}  // namespace pdfedit
