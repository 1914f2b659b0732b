/*
 * Passes the command line on to the start-up and returns its status.
 */
#include "pdf/frame/start.hpp"

#include "pdf/frame/startup.hpp"

namespace pdf::frame {

int start(int argc, char** argv) { return run_startup(argc, argv); }

}  // namespace pdf::frame
