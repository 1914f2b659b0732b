#pragma once

namespace pdf::shell {

// Runs one window's process from its command line; returns the exit status.
int start(int argc, char** argv);

}  // namespace pdf::shell
