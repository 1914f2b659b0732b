#pragma once

// Asking long reading work to stop once its answer is no longer wanted (a cancelled open). The
// worker sets, for its own thread, what says whether to stop; the readers of PDF bytes (qpdf's
// input and MuPDF's stream) ask it each time they fetch more, so the libraries end within a
// piece of input however long their own recovery would go on. Where no scope is set nothing is
// asked and nothing stops.

#include <functional>
#include <utility>

namespace base {

using StopAsked = std::function<bool()>;

namespace detail {
inline thread_local const StopAsked* current_stop = nullptr;
}  // namespace detail

// For the life of the scope, on this thread only, `asked` says whether to stop.
class StopScope {
 public:
  explicit StopScope(StopAsked asked) : asked_(std::move(asked)), outer_(detail::current_stop) {
    detail::current_stop = &asked_;
  }
  ~StopScope() { detail::current_stop = outer_; }
  StopScope(const StopScope&) = delete;
  StopScope& operator=(const StopScope&) = delete;

 private:
  StopAsked asked_;
  const StopAsked* outer_;
};

// True once the scope set on this thread says to stop.
inline bool stop_asked() {
  const StopAsked* asked = detail::current_stop;
  return asked && *asked && (*asked)();
}

// What says whether to stop on this thread, for workers that this thread's work runs on: they
// ask it from their own threads, so it must be safe to call there (the stops set so far are).
inline StopAsked stop_of_this_thread() {
  const StopAsked* asked = detail::current_stop;
  return asked ? *asked : StopAsked();
}

// The failure of reading that was asked to stop.
inline constexpr const char* kStopped = "The reading was stopped.";

}  // namespace base
