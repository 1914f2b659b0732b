/*
 * Carries frame requests from any thread to the run loop through one State that all copies of a
 * Repainter share. It holds a single deadline: requests can only bring it forward, deadline() lets
 * the loop choose its sleep, and take_due() clears it once due.
 */
#include "pdf/shell/repainter.hpp"

#include <algorithm>
#include <cmath>

namespace pdf::shell {

Repainter Repainter::make(std::function<void()> wake) { return make(std::move(wake), nullptr); }

Repainter Repainter::make(std::function<void()> wake, std::function<Clock::time_point()> now) {
  auto state = std::make_shared<State>();
  state->wake = std::move(wake);
  state->now = std::move(now);
  return Repainter(std::move(state));
}

void Repainter::request_repaint() const { request_repaint_after(std::chrono::milliseconds(0)); }

void Repainter::request_repaint_after(std::chrono::milliseconds delay) const {
  if (!state_) return;
  const auto at =
      (state_->now ? state_->now() : Clock::now()) + std::max(delay, std::chrono::milliseconds(0));
  // Waking under the lock keeps `disconnect` from returning while a wake is still under way.
  std::lock_guard lock(state_->mutex);
  // With a frame due in 100 ms, a request for 200 ms is dropped and one for 33 ms replaces it and
  // wakes the loop.
  if (state_->deadline && *state_->deadline <= at) return;
  state_->deadline = at;
  // The mutex is held here, so `wake` must not call back into this repainter.
  if (state_->wake) state_->wake();
}

std::optional<Repainter::Clock::time_point> Repainter::deadline() const {
  if (!state_) return std::nullopt;
  std::lock_guard lock(state_->mutex);
  return state_->deadline;
}

bool Repainter::take_due(Clock::time_point now) const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  if (!state_->deadline || *state_->deadline > now) return false;
  state_->deadline.reset();
  return true;
}

void Repainter::disconnect() const {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->wake = nullptr;
}

std::chrono::milliseconds caret_blink_change_after(float blink_timer) {
  constexpr float kShown = 0.8f, kPeriod = 1.2f, kPast = 0.02f;
  float left = 0;
  // Written as a negation so that NaN lands here too and counts as 0, giving 820 ms. A timer of
  // -0.3 gives 0.8 + 0.3 + 0.02 s, 1120 ms.
  if (!(blink_timer > 0)) {
    left = kShown - (std::isfinite(blink_timer) ? std::max(blink_timer, -kPeriod) : 0.0f);
  } else {
    // A timer of 2.2 is 1.0 into its period, so hidden, and shows again in 0.2 s: 220 ms.
    const float into = std::fmod(blink_timer, kPeriod);
    left = into <= kShown ? kShown - into : kPeriod - into;
  }
  return std::chrono::milliseconds(static_cast<long>(std::lround((left + kPast) * 1000)));
}

}  // namespace pdf::shell
