#pragma once

// The server jobs run on the open PDF (reading its words, making a Word document of it) and the
// conversion of an office file or picture into a PDF to open. Each runs on a worker of its own
// and answers once; the frame update takes the answer.

#include <cstdint>
#include <filesystem>

namespace pdf::state {

struct App;

// Which document job runs, as kept beside its receiver.
enum class ToolJobKind : std::uint8_t { Ocr = 0, SaveAsWord = 1, OpenInWord = 2 };

// Starts the job on a worker, or says in the notice why it cannot; nothing while a job runs.
void start_pdf_tool_job(App& app, ToolJobKind kind);

// Starts the server conversion of the file, or keeps it until the sign-in under way has ended,
// or says in the notice why it cannot; nothing while a conversion runs.
void open_by_conversion(App& app, const std::filesystem::path& path);

}  // namespace pdf::state
