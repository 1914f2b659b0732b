#pragma once

// The words a text edit replaces, taken out of the page's own content before the save. The
// edit's white cover hides them, but hidden words would still be copied, found and read aloud
// from the saved file ("$10,000" changed to "$1,000" would still give "$10,000"). Only glyphs
// lying inside a cover go; pictures, line art and every other word stay as they were drawn.

#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdfedit::save {

// The source bytes with the covered glyphs removed, or `source` itself when no page of the
// file carries a text edit. A page drawn more than once in the page order keeps its words
// (they would leave its other copies too), and so does a file MuPDF cannot rewrite: the cover
// still hides them.
base::SharedBytes remove_replaced_words(const base::SharedBytes& source,
                                        const std::vector<PageEntry>& pages,
                                        const std::vector<Mark>& marks);

}  // namespace pdfedit::save
