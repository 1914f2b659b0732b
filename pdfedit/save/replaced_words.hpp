#pragma once

// The words a text edit replaces, taken out of the page's own content before the save. The
// edit's white cover hides them, but hidden words would still be copied, found and read aloud
// from the saved file ("$10,000" changed to "$1,000" would still give "$10,000"). Only glyphs
// lying inside a cover go; pictures, line art and every other word stay as they were drawn.
//
// A page drawn more than once in the page order shares its content with its other uses, so the
// words cannot leave it in place: each use that lost words gets a copy of the page appended to
// the file's page order, with its own content streams, and the save takes that copy's content
// for the use. With uses 1 and 2 of a three-page file's page 0 and an edit on use 2, the bytes
// returned have a page 3 without the words and `own_content` maps use 2's page key to 3.

#include <cstdint>
#include <map>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdfedit::save {

struct WordsRemoved {
  base::SharedBytes bytes;
  // Page key of a use of a shared page to the index, in `bytes`, of the page holding its content.
  std::map<std::uint64_t, std::uint64_t> own_content;
};

// The source bytes with the covered glyphs removed, or `source` itself when no page of the
// file carries a text edit. A file MuPDF cannot rewrite keeps its words: the cover still hides
// them.
WordsRemoved remove_replaced_words(const base::SharedBytes& source,
                                   const std::vector<PageEntry>& pages,
                                   const std::vector<Mark>& marks);

}  // namespace pdfedit::save
