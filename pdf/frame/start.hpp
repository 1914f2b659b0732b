#pragma once

namespace pdf::frame {

// Runs one window's process from its command line; returns the exit status.
int start(int argc, char** argv);

}  // namespace pdf::frame
