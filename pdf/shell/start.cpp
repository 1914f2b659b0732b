/*
 * Passes the command line on to the startup code and returns its status.
 */
#include "pdf/shell/start.hpp"

#include "pdf/shell/startup.hpp"

namespace pdf::shell {

int start(int argc, char** argv) { return run_startup(argc, argv); }

}  // namespace pdf::shell
