#pragma once

// Saves whose bytes go elsewhere than to the document's own file (back to the workspace, into an
// e-mail, a matter's files, the files Manage pages makes), each on a worker of its own so the
// window keeps drawing while the save pipeline runs. The command takes the document's state
// when it is given and hands it to the work; the work never touches the App, and answers with
// the step the frame takes next (start the upload, open the mail program, say what was saved).

#include <functional>
#include <string>

#include "pdf/state/document_jobs.hpp"
#include "pdfedit/redact/redact_saved.hpp"

namespace pdf::state {

struct App;

// The work of a handed-on save, on its worker: makes the bytes, telling `hooks` how far it came,
// writes what it writes, and gives back what the frame does with the outcome.
using HandedWork = std::function<FrameStep(const pdfedit::redact::RedactionHooks& hooks)>;

// Starts `work`; the status line says `status` (with the pages done once the work counts them)
// until its step is taken.
void start_handed_save(App& app, HandedSaveKind kind, std::string status, HandedWork work);

// A save of that kind is under way.
bool handed_save_running(const App& app, HandedSaveKind kind);

// Runs the steps of the handed-on saves that answered; true when one did. With `wait`, waits
// for every one. A worker that ended without an answer leaves the notice "Not saved. ...".
bool take_handed_saves(App& app, bool wait = false);

}  // namespace pdf::state
