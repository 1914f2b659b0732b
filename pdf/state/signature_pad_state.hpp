#pragma once

// The state of one signature pad: strokes drawn with the mouse, an uploaded picture, and the
// trackpad capture that signs with one finger. Touches arrive from a platform source through a
// process-wide queue; no source exists on Linux, so nothing offers that mode yet.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/signature.hpp"

namespace pdf::state {

enum class PadMode : std::uint8_t { Draw, Trackpad, Upload };

// The cleaned picture of Upload mode: PNG bytes, never JPEG.
struct PadPicture {
  base::SharedBytes bytes;
  std::uint32_t pixel_width = 0;
  std::uint32_t pixel_height = 0;
  bool operator==(const PadPicture& other) const {
    return pixel_width == other.pixel_width && pixel_height == other.pixel_height &&
           base::same_bytes(bytes, other.bytes);
  }
};

struct SignaturePad {
  PadMode mode = PadMode::Draw;
  std::vector<pdfedit::Stroke> strokes;  // Draw: screen units from the area's top left, y down
  pdfedit::Stroke stroke;                // Draw: the one being dragged
  std::vector<pdfedit::Stroke> touch_strokes;  // trackpad units, 0..1 each way, y up
  pdfedit::Stroke touch_stroke;
  std::optional<std::uint64_t> touch_finger;
  double touch_started_at = 0;  // seconds
  float touch_travel = 0;       // farthest from the first point, in trackpad heights
  bool tapped = false;
  std::optional<float> trackpad_aspect;  // width ÷ height; 1.6 when none was reported
  std::optional<float> trackpad_size;    // 80 when none was reported
  float scale = 5;
  bool capturing = false;
  std::optional<double> capture_ended_at;
  std::optional<PadPicture> picture;
  std::optional<std::string> message;  // the failure shown under the area
  bool operator==(const SignaturePad&) const = default;
};

struct TouchEvent {
  std::uint64_t finger = 0;
  double time = 0;  // seconds, on the toolkit's input clock
  float x = 0;      // 0..1
  float y = 0;      // 0..1, upwards
  float aspect = 1.6f;
  float size = 80;
  std::uint8_t phase = 0;  // 0 down, 1 moved, 2 lifted
};

// A platform source appends under the queue's lock; a capturing pad takes them all at once.
void push_touch_event(const TouchEvent& event);
std::vector<TouchEvent> take_touch_events();

// Forgets what was made; the mode, scale and capture stay as they were.
void clear_signature_pad(SignaturePad& pad);
// Ends the trackpad stroke in progress, keeping it only when it travelled beyond a tap.
void finish_stroke(SignaturePad& pad);
// Ends a capture in progress, then forgets the pad's content.
void drop_signature_pad(SignaturePad& pad);
// Ends a capture in progress.
void end_capture(SignaturePad& pad);

// What the current mode made, for an area of `width` × `height`, y upwards; none when nothing.
std::optional<pdfedit::Signature> take_signature_from_pad(const SignaturePad& pad, float width,
                                                          float height);

// A click on the area while not capturing; false within 0.6 s of the end of the last capture.
bool start_capture(SignaturePad& pad, double now, float zoom);
// One frame of a capture: the queued touches, then the presses that end it.
struct CaptureInput {
  bool pointer_pressed = false;
  bool key_pressed = false;
  bool focused = true;
  double now = 0;
};
void run_capture(SignaturePad& pad, const std::vector<TouchEvent>& events,
                 const CaptureInput& input);
// The trackpad strokes (with the one in progress when `with_current`) laid out in the area.
std::vector<pdfedit::Stroke> trackpad_layout(const SignaturePad& pad, float width, float height,
                                             bool with_current);

}  // namespace pdf::state
