#pragma once

// Redaction burnt into the saved bytes, the last step of a save.

#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/content/saved_page.hpp"
#include "pdfedit/model/document_edits.hpp"

namespace pdfedit::redact {

base::Result<base::Bytes> redact_saved_pdf(base::Bytes saved,
                                           const std::vector<content::RedactionJob>& jobs,
                                           const DocumentEdits& edits);

}  // namespace pdfedit::redact
