#pragma once

// Redaction burnt into the saved bytes, the last step of a save.
//
// The pages are drawn, compressed and read for their words on worker threads, each with its
// own MuPDF context and its own reading of the bytes; the calling thread waits for them,
// reports progress, and then writes the pictures into the document alone.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/content/saved_page.hpp"
#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/qpdf/io.hpp"

class QPDF;

namespace pdfedit::redact {

struct RedactionHooks {
  // Called on the calling thread each time more of the document's pages have been drawn or
  // read: how many so far, and how many in all (the last call has done == total).
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// The redacted document, and one sentence for each kind of content taken out beside the pages
// (the form's XFA data, scripts, links, each attached file), for the notice after the save.
struct RedactedPdf {
  base::Bytes bytes;
  std::vector<std::string> removed;
};

base::Result<RedactedPdf> redact_saved_pdf(base::Bytes saved,
                                           const std::vector<content::RedactionJob>& jobs,
                                           const DocumentEdits& edits,
                                           const RedactionHooks& hooks = {});

// The document to redact, as the save wrote it. A large one is a file of its own: MuPDF reads
// the little it draws through `bytes`, a mapping, and qpdf, whose writer copies every stream,
// through `read_at`, so that the copy leaves nothing resident beside the document being saved.
// Without `read_at`, qpdf reads `bytes` in place.
struct SavedDraft {
  base::SharedBytes bytes;
  qpdf::ReadAt read_at;
};

// Writes the redacted document where it is to go, and lends back what it wrote for the check
// that follows; those bytes need stay readable only until the next write.
using WriteRedacted = std::function<base::Result<base::SharedBytes>(QPDF&)>;

// The same redaction, its result handed to `write` rather than held, so that a large document
// can go into its file as it is written; gives the sentences of what it took out beside the
// pages.
base::Result<std::vector<std::string>> redact_saved_pdf_with(
    SavedDraft saved, const std::vector<content::RedactionJob>& jobs, const DocumentEdits& edits,
    const RedactionHooks& hooks, const WriteRedacted& write);

}  // namespace pdfedit::redact
