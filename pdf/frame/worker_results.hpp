#pragma once

// Taking in what the background jobs finished: the start-up sign-in check, a workspace download,
// a save to the workspace, a server job on the open PDF and a conversion of a file being opened.

#include <optional>
#include <string>
#include <string_view>

#include "pdf/frame/update.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"

namespace pdf::frame {

using state::job_origin;
using state::unchanged_since;

// The name a converted file opens under: the server's name when it ends in ".pdf", else the
// stem of the file that was converted with ".pdf" (or "Document.pdf").
std::string converted_pdf_name(std::string_view server_name, std::string_view converted_name);

// Reads every job's channel once. A job whose worker went away without answering counts as
// failed. Asks for the next frame at once when something was taken in, and within 250 ms while
// any job is still out.
void take_worker_results(state::App& app, shell::Shell& shell, FrameHooks& hooks);

// The report of the update worker, if it sent one.
void take_update_report(state::App& app);

}  // namespace pdf::frame
