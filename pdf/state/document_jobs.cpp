#include "pdf/state/document_jobs.hpp"

namespace pdf::state {

JobOrigin job_origin(const Document& document) {
  return {document.bytes, document.pages, document.next_page_key, document.marks, document.edits};
}

bool unchanged_since(const Document& document, const JobOrigin& origin) {
  return document.bytes == origin.bytes && document.pages == origin.pages &&
         document.next_page_key == origin.next_page_key && document.marks == origin.marks &&
         document.edits == origin.edits;
}

}  // namespace pdf::state
