#pragma once

// Asks the window for a frame, now or after a delay. Workers and the hand-off listener keep a
// copy; requests made after the window has gone are dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pdf::shell {

class Repainter {
 public:
  using Clock = std::chrono::steady_clock;

  // A repainter that reaches no window: requests are dropped.
  Repainter() = default;

  // A repainter whose requests call `wake` (on the calling thread) so the run loop looks at the
  // new deadline. `wake` must be safe from any thread.
  static Repainter make(std::function<void()> wake);
  // The same, with delays counted from `now` instead of the steady clock (for tests).
  static Repainter make(std::function<void()> wake, std::function<Clock::time_point()> now);

  void request_repaint() const;
  void request_repaint_after(std::chrono::milliseconds delay) const;

  // The earliest requested repaint not yet taken.
  std::optional<Clock::time_point> deadline() const;
  // True, and forgets the deadline, when a requested repaint is due at `now`.
  bool take_due(Clock::time_point now) const;
  // Stops calling `wake`: the window is going away.
  void disconnect() const;

 private:
  struct State {
    std::mutex mutex;
    std::optional<Clock::time_point> deadline;
    std::function<void()> wake;
    std::function<Clock::time_point()> now;
  };
  explicit Repainter(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// The time until a text field's blinking caret next shows or hides, from ImGui's blink timer:
// the caret shows while the timer is at most 0 (just after typing) and for the first 0.8 s of
// every 1.2 s after that. A little past the change, so that the frame drawn then sees it.
std::chrono::milliseconds caret_blink_change_after(float blink_timer);

}  // namespace pdf::shell
