#pragma once

// The program's own items read both ways the program reads them: by qpdf alone, and from
// MuPDF's parse with its survey of the pages, as a file being opened is read. The test fails
// where the two readings differ; either is given back.

#include "base/bytes.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/own_items/read_own_items.hpp"

namespace pdfedit::testing {

own_items::ReopenedItems read_own_items_both_ways(const base::SharedBytes& bytes, bool read_links);

EditableItems read_editable_items_both_ways(const base::SharedBytes& bytes, bool read_links,
                                            const FamilyLoader& load_family = {});

}  // namespace pdfedit::testing
