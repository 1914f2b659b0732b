#pragma once

// Where tests hold the open workers: a quick worker would otherwise answer before the test has
// looked at what stands while a file is read.

#include <functional>

namespace pdf::state {

// Run by every open worker started from now on before it reads its file; empty but in tests.
void set_open_worker_gate(std::function<void()> gate);

}  // namespace pdf::state
