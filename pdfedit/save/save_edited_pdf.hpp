#pragma once

// The save: the document's edits applied to a fresh parse of its bytes.

#include <cstddef>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/redact/redact_saved.hpp"

namespace pdfedit {

// Applies the page order, marks and document-wide edits to a fresh parse of `source`; the new
// bytes, or one sentence for the user. Changes nothing it is given and keeps nothing. `hooks`
// follow the redaction, the save's longest step when it has one.
base::Result<base::Bytes> save_edited_pdf(const base::SharedBytes& source,
                                          const std::vector<PageEntry>& pages,
                                          const std::vector<Mark>& marks,
                                          const DocumentEdits& edits,
                                          const redact::RedactionHooks& hooks = {});

// How many form-field widgets the save leaves off later uses of a page shown more than once
// (a duplicated or pasted page gets the page's other annotations as copies of its own). Reads
// `source` only when a page is used twice; 0 when it cannot be read.
std::size_t widgets_left_off_copies(const base::SharedBytes& source,
                                    const std::vector<PageEntry>& pages);

}  // namespace pdfedit
