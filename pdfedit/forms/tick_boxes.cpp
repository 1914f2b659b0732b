/*
 * Finds a printed tick box at a clicked point in two independent ways. find_text_checkbox_at joins
 * up to four neighbouring spans, looks for a box character or bracket form and tests that the
 * point lies on it. measure_checkbox_at renders a small window around the point, scans outwards to
 * the nearest dark pixel in four directions, and accepts them as a box when size, proportions and
 * the darkness of the sides fit. It then takes the corners back to page space through the inverse
 * of the page-to-image matrix. A failed step gives an empty result.
 */
#include "pdfedit/forms/tick_boxes.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::forms {
namespace {

constexpr std::size_t kLongestJoin = 4;
constexpr float kSameBaseline = 0.5f;
constexpr float kSlack = 2;
// At this scale kReach covers 20 page units each way, as much as the largest side accepted.
constexpr float kScale = 2.5f;
constexpr int kReach = 50;  // pixels each way from the click
// White sums to 765. A grey of 149 in each channel gives 447 and counts as dark; one of 150 does
// not.
constexpr int kDark = 450;  // red + green + blue below this
constexpr float kSmallestSide = 3;
constexpr float kLargestSide = 20;

// None means no box at all, which differs from false, an unticked one.
std::optional<bool> box_character(std::u32string_view text) {
  if (text.size() != 1) return std::nullopt;
  switch (text[0]) {
    case U'\u2610':
    case U'\u25A1':
    case U'\u25A2':
    case U'\u25AB':
    case U'\u2750':
    case U'\u2751':
    case U'\u2752':
    case U'\u2B1C':
      return false;
    case U'\u2611':
    case U'\u2612':
    case U'\u2B1B':
      return true;
    default:
      return std::nullopt;
  }
}

std::optional<bool> bracket_form(const std::u32string& text) {
  std::u32string bare;
  for (char32_t c : text)
    if (!text::is_white_space(c)) bare += c;
  if (bare == U"[x]" || bare == U"[X]") return true;
  if (bare == U"[]" || bare == U"()") return false;
  return std::nullopt;
}

// Halves away from zero.
int nearest(double v) { return static_cast<int>(std::round(v)); }

}  // namespace

std::optional<PrintedBox> find_text_checkbox_at(const std::vector<text::TextSpan>& spans,
                                                Point point) {
  // Shorter joins go first across the whole list, so a box character in a span of its own is found
  // before any join is tried. Longer ones catch a form such as [ ] split over several spans.
  for (std::size_t n = 1; n <= kLongestJoin; ++n) {
    for (std::size_t s = 0; s + n <= spans.size(); ++s) {
      const text::TextSpan& first = spans[s];
      std::string joined;
      bool one_baseline = true;
      for (std::size_t k = s; k < s + n; ++k) {
        // Each span is compared with the first, not with its neighbour, so small steps cannot add
        // up.
        one_baseline = one_baseline && std::abs(spans[k].y - first.y) < kSameBaseline;
        joined += spans[k].text;
      }
      if (!one_baseline) continue;
      const std::u32string trimmed = base::utf8_code_points(text::trim_white_space(joined));
      if (trimmed.empty()) continue;
      std::optional<bool> ticked = box_character(trimmed);
      if (!ticked) ticked = bracket_form(trimmed);
      if (!ticked) continue;
      const text::TextSpan& last = spans[s + n - 1];
      const float x0 = first.x;
      const float w = last.x + last.advance - x0;
      const float base = first.y;
      const float h = first.height;
      const bool on_it = point.x >= x0 - kSlack && point.x <= x0 + w + kSlack &&
                         point.y >= base - 0.3f * h && point.y <= base + 1.1f * h;
      if (!on_it) continue;
      // A bracket form 12 wide and 10 high gets a side of 11, moved in by 0.5 to stay centred.
      const float side = std::min(w, 1.1f * h);
      return PrintedBox{x0 + (w - side) / 2, base - 0.2f * h, side, *ticked};
    }
  }
  return std::nullopt;
}

std::optional<Rect> measure_checkbox_at(const mupdf::Document& pdf, std::uint64_t page_index,
                                        Point point) {
  // A negative count would turn into a huge unsigned number, so it is raised to 0 before the cast.
  if (page_index >= static_cast<std::uint64_t>(std::max(pdf.page_count(), 0))) return std::nullopt;
  const int index = static_cast<int>(page_index);
  mupdf::RenderOptions options;
  options.scale = kScale;
  auto frame = pdf.image_frame(index, options);
  if (!frame.ok()) return std::nullopt;
  const auto [a, b, c, d, e, f] = frame->page_to_image;
  const double fx = a * point.x + c * point.y + e;
  const double fy = b * point.x + d * point.y + f;
  // The bound has to come before the cast to int, which is undefined for a double out of range; it
  // also leaves room to add kReach.
  if (!std::isfinite(fx) || !std::isfinite(fy) || std::abs(fx) > 1e9 || std::abs(fy) > 1e9)
    return std::nullopt;
  const int px = nearest(fx), py = nearest(fy);
  const int lo_x = std::max(0, px - kReach), hi_x = std::min(frame->width, px + kReach);
  const int lo_y = std::max(0, py - kReach), hi_y = std::min(frame->height, py + kReach);
  if (!(lo_x <= px && px < hi_x && lo_y <= py && py < hi_y)) return std::nullopt;

  // Every pixel the scans and samples can reach lies in this window.
  options.clip = mupdf::PixelWindow{lo_x, lo_y, hi_x, hi_y};
  auto drawn = pdf.render_page(index, options);
  if (!drawn.ok()) return std::nullopt;
  const RgbaImage& image = drawn->image;
  // The byte offsets in dark assume this exact window size, so a picture of another size would be
  // read in the wrong places.
  if (image.width != hi_x - lo_x || image.height != hi_y - lo_y) return std::nullopt;
  auto dark = [&](int x, int y) {
    if (x < lo_x || x >= hi_x || y < lo_y || y >= hi_y) return false;
    const std::size_t at =
        (static_cast<std::size_t>(y - lo_y) * image.width + static_cast<std::size_t>(x - lo_x)) * 4;
    return image.pixels[at] + image.pixels[at + 1] + image.pixels[at + 2] < kDark;
  };
  auto scan = [&](int from, int to, int step, auto&& is_dark) -> std::optional<int> {
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
      if (is_dark(v)) return v;
    return std::nullopt;
  };
  const auto left = scan(px, lo_x, -1, [&](int x) { return dark(x, py); });
  const auto right =
      scan(px, std::min(px + kReach - 1, hi_x - 1), 1, [&](int x) { return dark(x, py); });
  const auto top = scan(py, lo_y, -1, [&](int y) { return dark(px, y); });
  const auto bottom =
      scan(py, std::min(py + kReach - 1, hi_y - 1), 1, [&](int y) { return dark(px, y); });
  if (!left || !right || !top || !bottom) return std::nullopt;

  const int across = *right - *left, down = *bottom - *top;
  const float width = static_cast<float>(across) / kScale,
              height = static_cast<float>(down) / kScale;
  // A click on a dark pixel gives distances of 0 and fails here, which also means that down is not
  // zero in the division below.
  if (width < kSmallestSide || width > kLargestSide || height < kSmallestSide ||
      height > kLargestSide)
    return std::nullopt;
  const double ratio = static_cast<double>(across) / down;
  if (ratio < 0.6 || ratio > 1.6) return std::nullopt;

  int top_dark = 0, bottom_dark = 0, left_dark = 0, right_dark = 0;
  // Four points per side, at one to four fifths of its length, leave out the corners; a side 20
  // pixels long is sampled at 4, 8, 12 and 16. Three must be dark, so each side may have one gap.
  for (int i = 1; i <= 4; ++i) {
    const int x = *left + nearest(i * across / 5.0);
    const int y = *top + nearest(i * down / 5.0);
    top_dark += dark(x, *top);
    bottom_dark += dark(x, *bottom);
    left_dark += dark(*left, y);
    right_dark += dark(*right, y);
  }
  if (std::min({top_dark, bottom_dark, left_dark, right_dark}) < 3) return std::nullopt;

  const double det = a * d - b * c;
  // The negated form refuses NaN along with 0.
  if (!(std::abs(det) > 0)) return std::nullopt;
  auto to_page = [&](double x, double y) {
    const double dx = x - e, dy = y - f;
    return std::pair{(d * dx - c * dy) / det, (a * dy - b * dx) / det};
  };
  // The page's y axis may run against the image's, and a rotated page changes which corner is
  // which, so the minimum and the absolute difference restore a lower-left corner and positive
  // sides.
  const auto [x0, y0] = to_page(*left, *top);
  const auto [x1, y1] = to_page(*right, *bottom);
  return Rect{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
              static_cast<float>(std::abs(x1 - x0)), static_cast<float>(std::abs(y1 - y0))};
}

std::optional<Rect> measure_checkbox_at(const base::SharedBytes& bytes, std::uint64_t page_index,
                                        Point point) {
  auto context = mupdf::Context::create();
  if (!context.ok()) return std::nullopt;
  auto pdf = mupdf::Document::open(*context, bytes);
  if (!pdf.ok()) return std::nullopt;
  return measure_checkbox_at(*pdf, page_index, point);
}

}  // namespace pdfedit::forms
