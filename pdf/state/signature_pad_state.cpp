/*
 * Collects finger strokes from a trackpad and turns the pad's drawn, traced or uploaded content
 * into a signature. Touch events are queued under a lock, taken out in one batch and passed to
 * `run_capture`, which applies them while a capture is running and then decides whether it ends.
 * Finished strokes gather in `touch_strokes`, and the one under the finger stays in `touch_stroke`
 * until it is lifted or the capture ends.
 */
#include "pdf/state/signature_pad_state.hpp"

#include <cmath>
#include <mutex>

#include "pdfedit/signatures/strokes.hpp"

namespace pdf::state {

namespace {

// Travel is measured in trackpad heights, because x is multiplied by the aspect. With an aspect of
// 1.6, moving 0.01 in x gives 0.016: more than a dot, but still within a tap.
constexpr float kTapTravel = 0.032f;
constexpr float kDotTravel = 0.013f;
constexpr double kTapTime = 0.3;
constexpr double kCaptureGuard = 0.6;

struct TouchQueue {
  std::mutex mutex;
  std::vector<TouchEvent> events;
};
TouchQueue& touch_queue() {
  static TouchQueue queue;
  return queue;
}

// Keeps the greatest distance from the first point, not the path length, so a finger that circles
// back to its start still counts as having moved.
void note_travel(SignaturePad& pad, const TouchEvent& e) {
  if (pad.touch_stroke.empty()) return;
  const pdfedit::Point first = pad.touch_stroke.front();
  pad.touch_travel =
      std::max(pad.touch_travel, std::hypot(e.aspect * (e.x - first.x), e.y - first.y));
}

void append_new(pdfedit::Stroke& stroke, pdfedit::Point p) {
  if (stroke.empty() || !(stroke.back() == p)) stroke.push_back(p);
}

// Follows one finger at a time: phase 0 begins a stroke, 1 extends it and 2 ends it. Other fingers
// are ignored until the followed one is lifted.
void handle(SignaturePad& pad, const TouchEvent& e) {
  pad.trackpad_aspect = e.aspect;
  pad.trackpad_size = e.size;
  const pdfedit::Point at{e.x, e.y};
  switch (e.phase) {
    case 0:
      if (pad.touch_finger) return;
      pad.touch_finger = e.finger;
      pad.touch_stroke = {at};
      pad.touch_started_at = e.time;
      pad.touch_travel = 0;
      return;
    case 1:
      if (pad.touch_finger != e.finger) return;
      note_travel(pad, e);
      append_new(pad.touch_stroke, at);
      return;
    case 2:
      if (pad.touch_finger != e.finger) return;
      note_travel(pad, e);
      pad.touch_finger.reset();
      if (pad.touch_travel <= kTapTravel && e.time - pad.touch_started_at <= kTapTime)
        pad.tapped = true;
      // Small jitter collapses to the first point, leaving a dot. This test is separate from the
      // tap test, which also has a time limit.
      if (pad.touch_travel <= kDotTravel) {
        if (!pad.touch_stroke.empty()) pad.touch_stroke.resize(1);
      } else {
        append_new(pad.touch_stroke, at);
      }
      if (!pad.touch_stroke.empty()) pad.touch_strokes.push_back(std::move(pad.touch_stroke));
      pad.touch_stroke.clear();
      return;
    default:
      return;
  }
}

}  // namespace

void push_touch_event(const TouchEvent& event) {
  TouchQueue& queue = touch_queue();
  std::lock_guard lock(queue.mutex);
  queue.events.push_back(event);
}

std::vector<TouchEvent> take_touch_events() {
  TouchQueue& queue = touch_queue();
  std::lock_guard lock(queue.mutex);
  // The swap happens under the lock, so an event pushed meanwhile lands in the next batch.
  return std::exchange(queue.events, {});
}

void clear_signature_pad(SignaturePad& pad) {
  // Clearing keeps a running capture going. The followed finger is forgotten, so its further moves
  // add nothing until a new touch begins.
  SignaturePad fresh;
  fresh.mode = pad.mode;
  fresh.scale = pad.scale;
  fresh.capturing = pad.capturing;
  fresh.capture_ended_at = pad.capture_ended_at;
  pad = std::move(fresh);
}

void finish_stroke(SignaturePad& pad) {
  pad.touch_finger.reset();
  pdfedit::Stroke stroke = std::exchange(pad.touch_stroke, {});
  // An unfinished stroke is kept if it went beyond tap travel; a finger merely resting while the
  // capture ends leaves no mark.
  if (!stroke.empty() && pad.touch_travel > kTapTravel) pad.touch_strokes.push_back(std::move(stroke));
}

void end_capture(SignaturePad& pad) {
  if (!pad.capturing) return;
  pad.capturing = false;
  finish_stroke(pad);
}

void drop_signature_pad(SignaturePad& pad) {
  end_capture(pad);
  pad = SignaturePad{};
}

std::vector<pdfedit::Stroke> trackpad_layout(const SignaturePad& pad, float width, float height,
                                             bool with_current) {
  // This is the laid-out pad's height, and the aspect gives its width. Size 80 at scale 2.5 gives
  // 160 high, and 256 wide at an aspect of 1.6.
  const float s = pad.trackpad_size.value_or(80) * pad.scale * 0.8f;
  std::vector<pdfedit::Stroke> strokes = pad.touch_strokes;
  if (with_current && !pad.touch_stroke.empty()) strokes.push_back(pad.touch_stroke);
  return pdfedit::signatures::layout_pad_strokes(strokes, pad.trackpad_aspect.value_or(1.6f) * s,
                                                 s, width, height);
}

std::optional<pdfedit::Signature> take_signature_from_pad(const SignaturePad& pad, float width,
                                                          float height) {
  switch (pad.mode) {
    case PadMode::Draw: {
      if (pad.strokes.empty()) return std::nullopt;
      std::vector<pdfedit::Stroke> strokes = pad.strokes;
      // Flips y on a copy, leaving the pad's own strokes as drawn: at height 100, a y of 30
      // becomes 70.
      for (pdfedit::Stroke& stroke : strokes)
        for (pdfedit::Point& p : stroke) p.y = height - p.y;
      return pdfedit::signature::Strokes{std::move(strokes)};
    }
    case PadMode::Trackpad: {
      std::vector<pdfedit::Stroke> laid = trackpad_layout(pad, width, height, false);
      if (laid.empty()) return std::nullopt;
      return pdfedit::signature::Strokes{std::move(laid)};
    }
    case PadMode::Upload:
      if (!pad.picture) return std::nullopt;
      return pdfedit::signature::Picture{pdfedit::ImageData{
          pad.picture->bytes, false, pad.picture->pixel_width, pad.picture->pixel_height}};
  }
  return std::nullopt;
}

bool start_capture(SignaturePad& pad, double now, float zoom) {
  if (pad.capturing) return false;
  // The click that ended a capture does not start the next.
  if (pad.capture_ended_at && now - *pad.capture_ended_at <= kCaptureGuard) return false;
  pad.capturing = true;
  // Zooming in lowers the scale: zoom 2 gives 2.5. A zoom of zero or less counts as 1, which
  // avoids dividing by zero.
  pad.scale = 5 / (zoom > 0 ? zoom : 1);
  return true;
}

void run_capture(SignaturePad& pad, const std::vector<TouchEvent>& events,
                 const CaptureInput& input) {
  if (!pad.capturing) return;
  for (const TouchEvent& e : events) handle(pad, e);
  // Reading the tap also clears it, so it cannot end a later capture.
  const bool tap = std::exchange(pad.tapped, false);
  if (input.pointer_pressed || tap) {
    // Only a press or tap records the end time; after a key or loss of focus, this ending adds no
    // delay to the next start.
    pad.capture_ended_at = input.now;
    end_capture(pad);
  } else if (input.key_pressed || !input.focused) {
    end_capture(pad);
  }
}

}  // namespace pdf::state
