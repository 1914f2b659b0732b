/*
 * Copies the document's state for a job, later compares it field by field to tell whether the
 * answer still fits, and words a save's progress.
 */
#include "pdf/state/document_jobs.hpp"

#include <algorithm>

namespace pdf::state {

JobOrigin job_origin(const Document& document) {
  return {document.bytes, document.pages, document.next_page_key, document.marks, document.edits};
}

bool unchanged_since(const Document& document, const JobOrigin& origin) {
  return document.bytes == origin.bytes && document.pages == origin.pages &&
         document.next_page_key == origin.next_page_key && document.marks == origin.marks &&
         document.edits == origin.edits;
}

// Done is capped at the total: 12 done of 10 reads "10 of 10 pages".
std::string save_status(const std::string& status, const SaveProgress& progress) {
  const std::uint64_t total = progress.pages_total.load();
  if (total == 0) return status;
  return status + " " + std::to_string(std::min(progress.pages_done.load(), total)) + " of " +
         std::to_string(total) + " pages";
}

}  // namespace pdf::state
