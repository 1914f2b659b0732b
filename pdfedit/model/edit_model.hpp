#pragma once

// The edit model: marks, the page order and the document-wide edits, with their debug printing.

#include "pdfedit/model/document_edits.hpp"  // IWYU pragma: export
#include "pdfedit/model/mark.hpp"            // IWYU pragma: export
#include "pdfedit/model/page_entry.hpp"      // IWYU pragma: export
#include "pdfedit/model/print.hpp"           // IWYU pragma: export
#include "pdfedit/model/signature.hpp"       // IWYU pragma: export
