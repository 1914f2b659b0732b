#pragma once

// What the application asks of the PDF side: saving an edited document, and reading back the
// program's own items and the document properties.

#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdfedit {

// Applies the page order, marks and document-wide edits to a fresh parse of `source`; the new
// bytes, or one sentence for the user. Changes nothing it is given and keeps nothing.
base::Result<base::Bytes> save_edited_pdf(const base::SharedBytes& source,
                                          const std::vector<PageEntry>& pages,
                                          const std::vector<Mark>& marks,
                                          const DocumentEdits& edits);

// Title, author, subject, keywords and language; five empty texts for bytes it cannot read.
DocInfo read_document_properties(const base::SharedBytes& bytes);

}  // namespace pdfedit
