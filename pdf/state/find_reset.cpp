/*
 * Leaves the App as it is: the body is empty.
 */
#include "pdf/state/find_reset.hpp"

namespace pdf::state {

void reset_find(App&) {}

}  // namespace pdf::state
