#pragma once

// Holds the workers that pass one of the state's gates (a save, the reading of what the server
// sent or of an older copy) until the test lets them go: a quick worker would otherwise answer
// to the very call or frame that started it, before the test has looked at what stands while
// it works.

#include <functional>
#include <future>
#include <utility>

namespace frame_testing {

class HeldWorkers {
 public:
  explicit HeldWorkers(std::function<void()>& gate) {
    gate = [gone = gone_] { gone.wait(); };
  }
  ~HeldWorkers() { let_go(); }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  void let_go() {
    if (!std::exchange(let_, true)) go_.set_value();
  }

 private:
  std::promise<void> go_;
  std::shared_future<void> gone_ = go_.get_future().share();
  bool let_ = false;
};

}  // namespace frame_testing
