/*
 * Turns two page points into a selection, and a selection into rectangles or text. Each point is
 * resolved to the nearest line and a gap between its spans; the two gaps, put in order, become
 * index ranges, at most one per line, from which both the rectangles and the text are built. The
 * ranges hold only indices, so they must be used with the same lines they were made from.
 */
#include "pdfedit/text/selection.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "pdfedit/text/search.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::text {
namespace {

// Gives 0 when the range is empty or its heights are all NaN; otherwise the first real height
// replaces that 0 outright.
float tallest(const TextLine& line, std::size_t start, std::size_t end) {
  float h = 0;
  bool any = false;
  for (std::size_t i = start; i < end && i < line.size(); ++i) {
    if (std::isnan(line[i].height)) continue;
    h = any ? std::max(h, line[i].height) : line[i].height;
    any = true;
  }
  return h;
}

// Compares scores as the total order of 32-bit floats does (NaN last, -0 before +0).
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  // Flips the lower 31 bits of a negative float, whose larger magnitude must sort lower: -0
  // becomes -1, just under +0 at 0.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

// A point in the frame of a turned line: along its baseline from its first span's origin, and
// across it.
Point in_line_frame(const TextLine& line, Point p) {
  // The line must not be empty. Its angle is in degrees: at 90, with the origin at (100, 200), the
  // point (100, 230) comes out as 30 along and 0 across.
  const TextSpan& first = line.front();
  const float r = first.angle / 57.29577951308232f;
  const float dx = p.x - first.x;
  const float dy = p.y - first.y;
  return {dx * std::cos(r) + dy * std::sin(r), dy * std::cos(r) - dx * std::sin(r)};
}

// How far along a turned line a span's middle lies.
float middle_along(const TextLine& line, const TextSpan& s) {
  return in_line_frame(line, {s.x, s.y}).x + 0.5f * s.advance;
}

}  // namespace

std::optional<TextPosition> hit_test_text(const std::vector<TextLine>& lines, Point at) {
  if (lines.empty()) return std::nullopt;
  std::size_t best = 0;
  std::int32_t best_key = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TextLine& line = lines[i];
    // A turned line keeps `x0` and `y0` at 0, as its frame starts at its first span; an empty line
    // keeps all four at 0 and is scored as a point at the page's origin.
    float x0 = 0, y0 = 0, h = 0, right = 0;
    Point point = at;
    if (!line.empty() && !upright(line.front())) {
      // Measured along and across its own baseline, from its start.
      point = in_line_frame(line, at);
      const TextSpan& last = line.back();
      h = tallest(line, 0, line.size());
      right = std::fabs(in_line_frame(line, {last.x, last.y}).x + last.advance);
    } else if (!line.empty()) {
      x0 = line.front().x;
      y0 = line.front().y;
      h = tallest(line, 0, line.size());
      right = x0 + std::fabs(line.back().x + line.back().advance - x0);
    }
    float vertical = 0;
    if (point.y < y0 - 0.3f * h) {
      vertical = (y0 - 0.3f * h) - point.y;
    } else if (point.y > y0 + h) {
      vertical = point.y - (y0 + h);
    }
    float horizontal = 0;
    if (point.x < x0) {
      horizontal = x0 - point.x;
    } else if (point.x > right) {
      horizontal = point.x - right;
    }
    // Distance across outweighs distance along: a line missed by 2 units across scores 2000 and
    // loses to one missed by 1999 along. On equal keys the earlier line stays.
    const std::int32_t key = total_order_key(1000.0f * vertical + horizontal);
    if (i == 0 || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  // Counts the spans whose middle lies before the point: with middles at 15, 25 and 35, a point at
  // 27 gives gap 2.
  std::size_t span = 0;
  const TextLine& line = lines[best];
  if (!line.empty() && !upright(line.front())) {
    const float along = in_line_frame(line, at).x;
    for (const TextSpan& s : line) {
      if (middle_along(line, s) < along) ++span;
    }
    return TextPosition{best, span};
  }
  for (const TextSpan& s : line) {
    if (s.x + 0.5f * s.advance < at.x) ++span;
  }
  return TextPosition{best, span};
}

std::vector<SelectionPiece> select_text_between(const std::vector<TextLine>& lines, Point press,
                                                Point current) {
  std::optional<TextPosition> a = hit_test_text(lines, press);
  std::optional<TextPosition> b = hit_test_text(lines, current);
  if (!a || !b) return {};
  // The loop below needs the earlier gap in `a`, whichever way the drag went.
  if (b->line < a->line || (b->line == a->line && b->span < a->span)) std::swap(a, b);
  std::vector<SelectionPiece> pieces;
  for (std::size_t l = a->line; l <= b->line; ++l) {
    const TextLine& line = lines[l];
    // The first line is taken from its gap on, the last up to its gap, those between whole. Equal
    // gaps or nothing but blanks yield no piece.
    std::size_t start = l == a->line ? a->span : 0;
    std::size_t end = l == b->line ? b->span : line.size();
    while (start < end && is_blank(line[start].text)) ++start;
    while (end > start && is_blank(line[end - 1].text)) --end;
    if (start < end) pieces.push_back({l, start, end});
  }
  return pieces;
}

std::vector<Rect> selection_rectangles(const std::vector<TextLine>& lines,
                                       const std::vector<SelectionPiece>& selection) {
  std::vector<Rect> rects;
  for (const SelectionPiece& piece : selection) {
    if (piece.line >= lines.size()) continue;
    const TextLine& line = lines[piece.line];
    const std::size_t end = std::min(piece.end, line.size());
    if (piece.start >= end) continue;
    if (!upright(line[piece.start])) {
      // Turned text is boxed glyph by glyph, as Find boxes it.
      std::vector<CharSource> spans;
      for (std::size_t i = piece.start; i < end; ++i) spans.push_back({piece.line, i, false});
      const std::vector<Rect> turned = match_rectangles(lines, spans);
      rects.insert(rects.end(), turned.begin(), turned.end());
      continue;
    }
    const float h = tallest(line, piece.start, end);
    const TextSpan& first = line[piece.start];
    const TextSpan& last = line[end - 1];
    // Reaches from 0.22 of the height below the baseline to 0.9 above: height 10 on a baseline at
    // 700 covers 697.8 to 709.
    rects.push_back({first.x, first.y - 0.22f * h,
                     std::max(last.x + last.advance - first.x, 1.0f), 1.12f * h});
  }
  return rects;
}

std::string selected_text(const std::vector<TextLine>& lines,
                          const std::vector<SelectionPiece>& selection) {
  std::string text;
  const TextLine* previous = nullptr;
  for (const SelectionPiece& piece : selection) {
    if (piece.line >= lines.size()) continue;
    const TextLine& line = lines[piece.line];
    if (previous) {
      const float previous_y = previous->empty() ? 0 : previous->front().y;
      const float y = line.empty() ? 0 : line.front().y;
      // The limit scales with the current line: at height 10, baselines 2 apart give a space and
      // 12 apart a line break.
      text += std::fabs(previous_y - y) < 0.3f * tallest(line, 0, line.size()) ? " " : "\n";
    }
    // Piece bounds index the line as stored, so spans are visited in reading order but chosen by
    // their stored index.
    for (std::size_t i : reading_order(line)) {
      if (i >= piece.start && i < piece.end) text += line[i].text;
    }
    previous = &line;
  }
  return text;
}

}  // namespace pdfedit::text
