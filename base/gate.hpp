#pragma once

// One thread waits until another has let go of a piece of work: the waiter holds the gate, the
// work carries a token, and the gate opens when the last copy of the token is dropped, however
// the work ends (done, failed, or thrown away unstarted). The waiter's patience bounds the wait,
// so a token kept somewhere by mistake delays and never stalls.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace base {

class Gate {
 public:
  // A gate and the token that opens it.
  static std::pair<std::shared_ptr<Gate>, std::shared_ptr<const void>> with_token() {
    auto gate = std::make_shared<Gate>();
    // Holding the gate, not a pointer to it: the token may outlive every waiter.
    std::shared_ptr<const void> token(nullptr, [gate](const void*) { gate->open(); });
    return {std::move(gate), std::move(token)};
  }

  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

  // True once the gate is open; false when `patience` ran out first.
  bool wait_for(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    return opened_.wait_for(lock, patience, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace base
