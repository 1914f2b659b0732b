#pragma once

// A save run to its end, for tests that look at what it wrote.

#include "pdf/state/app.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/saving.hpp"

namespace save_testing {

// Starts the save and waits for its answer and takes it: for a local file, the file written;
// for the workspace, the upload started.
inline pdf::state::SaveOutcome save_to_the_end(pdf::state::App& app, bool save_as) {
  const pdf::state::SaveOutcome started = pdf::state::save_document(app, save_as);
  pdf::state::take_handed_saves(app, true);
  if (started != pdf::state::SaveOutcome::saving) return started;
  return pdf::state::take_save_answer(app, true)->outcome;
}

}  // namespace save_testing
