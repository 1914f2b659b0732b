#pragma once

// The server jobs run on the open PDF: reading its words, making a Word document of it.

#include <cstdint>

namespace pdf::state {

struct App;

// Values as kept in `App::pdf_job_kind`.
enum class ToolJobKind : std::uint8_t { Ocr = 0, SaveAsWord = 1, OpenInWord = 2 };

// Starts the job on a worker, or says in the notice why it cannot; nothing while a job runs.
void start_pdf_tool_job(App& app, ToolJobKind kind);

}  // namespace pdf::state
