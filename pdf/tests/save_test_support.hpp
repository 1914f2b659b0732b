#pragma once

// A save run to its end, for tests that look at what it wrote.

#include "pdf/state/app.hpp"
#include "pdf/state/saving.hpp"

namespace save_testing {

// Starts the save and, for a local file, waits for its answer and takes it.
inline pdf::state::SaveOutcome save_to_the_end(pdf::state::App& app, bool save_as) {
  const pdf::state::SaveOutcome started = pdf::state::save_document(app, save_as);
  if (started != pdf::state::SaveOutcome::saving) return started;
  return pdf::state::take_save_answer(app, true)->outcome;
}

}  // namespace save_testing
