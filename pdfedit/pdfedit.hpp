#pragma once

// What the application asks of the PDF side: saving an edited document, and reading back the
// program's own items and the document properties.

#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"

namespace pdfedit {

// Title, author, subject, keywords and language; five empty texts for bytes it cannot read.
DocInfo read_document_properties(const base::SharedBytes& bytes);

}  // namespace pdfedit
