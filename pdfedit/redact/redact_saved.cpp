#include "pdfedit/redact/redact_saved.hpp"

namespace pdfedit::redact {

// Stand-in until redaction lands. It refuses rather than hand back bytes that still hold the
// words the user meant to remove.
base::Result<base::Bytes> redact_saved_pdf(base::Bytes, const std::vector<content::RedactionJob>&,
                                           const DocumentEdits&) {
  return base::fail("This PDF could not be redacted.");
}

}  // namespace pdfedit::redact
