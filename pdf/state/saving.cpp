#include "pdf/state/saving.hpp"

#include "pdf/shell/recent_files.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/files.hpp"

namespace pdf::state {

// Stands in until the file actions land: only the save in place of a file on disk.
bool save_document(App& app, bool copy) {
  if (!app.document) return false;
  Document& document = *app.document;
  if (copy || !document.path) {
    app.notice = "Not saved. Only a file opened from this computer can be saved in this version.";
    return false;
  }
  auto saved =
      pdfedit::save_edited_pdf(document.bytes, document.pages, document.marks, document.edits);
  if (!saved) {
    app.notice = "Not saved. " + saved.error();
    return false;
  }
  if (std::error_code error = platform::write_file_atomically(*document.path, *saved)) {
    app.notice = "Not saved. " + error.message();
    return false;
  }
  document.saved = take_snapshot(document);
  document.replaced_bytes.reset();
  shell::record_recent(*document.path);
  app.home_recents.reset();
  return true;
}

}  // namespace pdf::state
