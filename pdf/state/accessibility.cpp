/*
 * Runs the accessibility check of the open document in the background and brings its report to the
 * dialog. check_accessibility takes a snapshot of the document and leaves a pending check in the
 * app's jobs; take_accessibility_check collects the answer, and apply_accessibility_result carries
 * out what the user chose in the dialog. The two sides share a channel, and a repaint is requested
 * once the answer is sent.
 */
#include "pdf/state/accessibility.hpp"

#include <system_error>
#include <utility>

#include "base/background.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"

namespace pdf::state {

namespace {

constexpr const char* kChecking = "Checking this PDF…";

base::Result<AccessibilityReport> check_saved(JobOrigin origin) {
  // The check reads a fresh save with the current pages, marks and edits, so unsaved changes count
  // too.
  auto saved = pdfedit::save_edited_pdf(origin.bytes, origin.pages, origin.marks, origin.edits);
  if (!saved) return base::fail(kCouldNotCheck);
  // Bytes that do not read back are a failure of the check, not a document without faults.
  auto report = pdfedit::accessibility_report(base::share(std::move(saved).value()));
  if (!report) return base::fail(kCouldNotCheck);
  return std::move(*report);
}

}  // namespace

void check_accessibility(App& app) {
  if (!app.document) return;
  JobOrigin origin = job_origin(*app.document);
  auto [answer, received] = base::channel<base::Result<AccessibilityReport>>();
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  // Replaces a check still pending, whose answer then has no receiver. The bytes are kept to
  // recognise the document when the answer comes.
  app.jobs.accessibility_checking.emplace(AccessibilityChecking{origin.bytes, std::move(received)});
  app.ribbon.status_text = kChecking;
  auto check = [](JobOrigin origin, base::Sender<base::Result<AccessibilityReport>> answer,
                  shell::Repainter repainter) {
    answer.send(check_saved(std::move(origin)));
    repainter.request_repaint();
  };
  try {
    // Passed without moving, so that the originals are intact for the handler below if no thread
    // can be started.
    base::run_in_background(check, origin, answer, repainter);
  } catch (const std::system_error&) {
    check(std::move(origin), std::move(answer), std::move(repainter));  // no worker: here
  }
}

bool take_accessibility_check(App& app, bool wait) {
  if (!app.jobs.accessibility_checking) return false;
  auto& answer = app.jobs.accessibility_checking->answer;
  std::optional<base::Result<AccessibilityReport>> report =
      wait ? answer.recv() : answer.try_recv();
  // No answer while the sender lives means the check is still running. A sender gone without an
  // answer goes on and ends as a failure.
  if (!report && !answer.disconnected()) return false;
  const AccessibilityChecking done =
      std::exchange(app.jobs.accessibility_checking, std::nullopt).value();
  // Another message may have taken the status line meanwhile, and that one stays.
  if (app.ribbon.status_text == kChecking) app.ribbon.status_text.clear();
  // A report on a document since closed or replaced is dropped; true still tells the caller that
  // the check has ended.
  if (!app.document || !base::same_bytes(app.document->bytes, done.bytes)) return true;
  if (!report || !*report) {
    app.frame.notice = kCouldNotCheck;
    return true;
  }
  app.dialogs.accessibility_report = std::move(*report).value();
  return true;
}

void apply_accessibility_result(App& app, const DialogResult& result, bool properties_requested) {
  if (result.escaped) {
    app.dialogs.accessibility_report.reset();
    return;
  }
  if (properties_requested) {
    app.dialogs.accessibility_report.reset();
    open_properties_dialog(app);
    return;
  }
  // Checking again leaves the old report in place until the new one replaces it.
  if (result.button == 0) {
    check_accessibility(app);
  } else if (result.button == 1) {
    app.dialogs.accessibility_report.reset();
  }
}

}  // namespace pdf::state
