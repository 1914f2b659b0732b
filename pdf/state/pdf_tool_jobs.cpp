#include "pdf/state/pdf_tool_jobs.hpp"

#include "pdf/state/app.hpp"

namespace pdf::state {

// Stands in until the server's document jobs land.
void start_pdf_tool_job(App& app, ToolJobKind) {
  if (app.pdf_job_rx) return;
  app.notice = "This server job is not in this version yet.";
}

}  // namespace pdf::state
