#include "pdf/shell/start.hpp"

#include <cstdio>
#include <memory>

#include "pdf/shell/run_loop.hpp"

namespace pdf::shell {

namespace {

// Stands in for the application object until it exists: an empty window.
class EmptyApp final : public FrameApp {
 public:
  void update(Shell&) override {}
};

}  // namespace

int start(int, char**) {
  WindowOptions options;
  base::Status ran = run(options, [](Shell&) { return std::make_unique<EmptyApp>(); });
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace pdf::shell
