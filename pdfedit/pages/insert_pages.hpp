#pragma once

// Adding every page of another PDF to a document's bytes, after its own pages.
//
// The other file's pages are copied with everything they reference; sizes, boxes, rotation and
// resources that a page inherited from its own page tree are set on the page first, so that it
// no longer depends on that tree. The document's own pages keep their indices, which is what
// lets an open document take the merged bytes without touching its page order or marks.
//
// Form fields come along: each top-level field of the other file joins the document's
// /AcroForm /Fields. A field whose name the document already uses is renamed ("name_2",
// "name_3", ...), since two fields of one full name cannot hold two values; the other form's
// /NeedAppearances true and the /DR fonts its /DA strings name are carried over.

#include <cstdint>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdfedit {

struct MergedPages {
  base::Bytes bytes;
  std::uint64_t first = 0;  // source index of the first added page: the document's page count
  std::uint64_t count = 0;  // every page of the other file
  // The program's own text boxes and comments on the added pages, taken out of them, with their
  // page index in the other file. Links stay on the pages as annotations.
  std::vector<EditableItem> items;
};

// Fails with the user's sentence; nothing is changed when it does.
base::Result<MergedPages> merge_pdf_pages(const base::SharedBytes& document,
                                          const base::SharedBytes& other);

}  // namespace pdfedit
