#include "pdf/frame/word_results.hpp"

namespace pdf::frame {

// Stands in until saving and opening Word documents lands: the user is told rather than left
// waiting for a file that never appears.
void take_word_result(state::App& app, state::ToolJobKind, cloud::ServerFile) {
  app.notice = "The Word document is ready, but this version cannot save it yet.";
}

}  // namespace pdf::frame
