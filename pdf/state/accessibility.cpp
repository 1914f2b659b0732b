#include "pdf/state/accessibility.hpp"

#include "pdf/state/app.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"

namespace pdf::state {

void check_accessibility(App& app) {
  if (!app.document) return;
  const Document& document = *app.document;
  auto saved =
      pdfedit::save_edited_pdf(document.bytes, document.pages, document.marks, document.edits);
  if (!saved) {
    app.notice = kCouldNotCheck;
    return;
  }
  // Bytes that do not read back are a failure of the check, not a document without faults.
  auto report = pdfedit::accessibility_report(base::share(std::move(saved).value()));
  if (!report) {
    app.notice = kCouldNotCheck;
    return;
  }
  app.accessibility_report = std::move(*report);
}

void apply_accessibility_result(App& app, const DialogResult& result, bool properties_requested) {
  if (result.escaped) {
    app.accessibility_report.reset();
    return;
  }
  if (properties_requested) {
    app.accessibility_report.reset();
    open_properties_dialog(app);
    return;
  }
  if (result.button == 0) {
    check_accessibility(app);
  } else if (result.button == 1) {
    app.accessibility_report.reset();
  }
}

}  // namespace pdf::state
