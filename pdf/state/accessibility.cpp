#include "pdf/state/accessibility.hpp"

#include "pdf/state/app.hpp"

namespace pdf::state {

// Stands in until the checks land: the report is left as it was.
void check_accessibility(App& app) {
  if (!app.document) return;
  app.notice = "The accessibility check is not in this version yet.";
}

}  // namespace pdf::state
