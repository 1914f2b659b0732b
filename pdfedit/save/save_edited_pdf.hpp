#pragma once

// The save: the document's edits applied to a fresh parse of its bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/redact/redact_saved.hpp"

namespace pdfedit {

// What a save has to tell beside the bytes it made, for the notice that follows it.
struct SaveReport {
  // Form-field widgets left off the later uses of a page shown more than once: a field has one
  // place, so only the first use keeps it (a duplicated or pasted page gets the page's other
  // annotations as copies of its own).
  std::size_t widgets_left_off = 0;
  // One sentence for each kind of content the redaction took out beside the pages (the form's
  // XFA data, scripts, links, each attached file).
  std::vector<std::string> removed;
  // The sentence naming the file's damaged pages that were saved blank, when any were.
  std::optional<std::string> saved_blank;
  bool operator==(const SaveReport&) const = default;
};

// The bytes a save made, and what it has to tell of them.
struct SavedPdf {
  base::Bytes bytes;
  SaveReport report;
};

// Applies the page order, marks and document-wide edits to a fresh parse of `source`; the new
// bytes with the save's report, or one sentence for the user. Changes nothing it is given and
// keeps nothing. `hooks` follow the redaction, the save's longest step when it has one.
base::Result<SavedPdf> save_edited_pdf_reported(const base::SharedBytes& source,
                                                const std::vector<PageEntry>& pages,
                                                const std::vector<Mark>& marks,
                                                const DocumentEdits& edits,
                                                const redact::RedactionHooks& hooks = {});

// The same save's bytes alone, for work that tells the user nothing of it (previews, copies
// handed elsewhere, tests).
base::Result<base::Bytes> save_edited_pdf(const base::SharedBytes& source,
                                          const std::vector<PageEntry>& pages,
                                          const std::vector<Mark>& marks,
                                          const DocumentEdits& edits,
                                          const redact::RedactionHooks& hooks = {});

}  // namespace pdfedit
