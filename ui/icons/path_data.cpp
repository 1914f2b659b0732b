/*
 * Reads SVG path data into absolute moves, lines and cubics, and splits the cubics into straight
 * segments. The parser loops over commands, pulling numbers and arc flags from a Reader, and
 * carries the current point, the subpath's start and the last command from one turn to the next.
 * Arcs are written as cubics at once, so flattening meets a single kind of curve. The first
 * malformed command ends the parse with a failure, and the elements gathered so far are dropped.
 */
#include "ui/icons/path_data.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "base/text.hpp"

namespace ui {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double arc_tolerance = 0.1;

// A forward cursor over text it does not own, so the characters must outlive it.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_separators() {
    while (pos_ < text_.size() &&
           (std::isspace(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ',')) {
      ++pos_;
    }
  }

  bool at_end() {
    skip_separators();
    return pos_ >= text_.size();
  }

  // Neither peek() nor take() checks the bounds; call at_end() first, which also moves past
  // separators.
  char peek() const { return text_[pos_]; }
  char take() { return text_[pos_++]; }

  // Looks at one character only: a lone "-" passes here and is refused by number() for want of
  // digits.
  bool number_follows() {
    if (at_end()) return false;
    char c = peek();
    return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+';
  }

  // A number ends where the next sign or second decimal point begins, so
  // "1-2" and "1.5.5" are two numbers each.
  std::optional<double> number() {
    if (!number_follows()) return std::nullopt;
    size_t start = pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers and "."
    // is not.
    size_t digits = digits_here();
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      digits += digits_here();
    }
    if (digits == 0) return std::nullopt;
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      // An "e" without digits after it is no exponent, so the cursor goes back to it and the
      // number ends before it.
      size_t mark = pos_++;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits_here() == 0) pos_ = mark;
    }
    std::string_view token = text_.substr(start, pos_ - start);
    // from_chars accepts a leading minus but not a plus.
    if (token.front() == '+') token.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // A value out of double's range, such as "1e999", is refused here instead of becoming
    // infinite.
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
  }

  // Arc flags are one character each and need no separator ("a1 1 0 106 6").
  std::optional<bool> flag() {
    if (at_end()) return std::nullopt;
    char c = take();
    if (c == '0') return false;
    if (c == '1') return true;
    return std::nullopt;
  }

 private:
  size_t digits_here() {
    size_t count = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      ++pos_;
      ++count;
    }
    return count;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Turns `p` about the origin; passing the sine negated turns it back.
PathPoint rotate(PathPoint p, double cos_phi, double sin_phi) {
  return {cos_phi * p.x - sin_phi * p.y, sin_phi * p.x + cos_phi * p.y};
}

// Endpoint arc parameters to centre form, then cubic pieces short enough that
// the approximation error (about 2.7e-4 of the radius for a quarter turn,
// shrinking with the sixth power of the angle) stays below the tolerance.
void append_arc(BezierPath& out, PathPoint from, double rx, double ry, double angle_deg,
                bool large_arc, bool sweep, PathPoint to) {
  // Equal ends fix no centre, so nothing is drawn; a full circle takes two arcs.
  if (from == to) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // Beyond giving a straight line, this keeps the divisions by the radii below from dividing by
  // zero.
  if (rx == 0 || ry == 0) {
    out.push_back({PathVerb::line_to, {to}});
    return;
  }
  double phi = angle_deg * pi / 180.0;
  double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  // Half the chord in the ellipse's own axes, measured from the chord's midpoint: the start lies
  // at `half` and the end at -`half`.
  PathPoint half = rotate({(from.x - to.x) / 2, (from.y - to.y) / 2}, cos_phi, -sin_phi);
  double lambda = half.x * half.x / (rx * rx) + half.y * half.y / (ry * ry);
  // Above 1 the radii are too small to span the chord and grow just enough. Radii of 1 across a
  // chord of 4 give lambda = 4, so both become 2 and the centre falls on the midpoint.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  double num = rx * rx * ry * ry - rx * rx * half.y * half.y - ry * ry * half.x * half.x;
  double den = rx * rx * half.y * half.y + ry * ry * half.x * half.x;
  // Two ellipses pass through both ends, and the flags pick one through the sign. After the radii
  // have grown, rounding can leave `num` just below 0; the max keeps the square root from giving
  // NaN.
  double coef = std::sqrt(std::max(0.0, num / den)) * (large_arc == sweep ? -1 : 1);
  PathPoint centre_r{coef * rx * half.y / ry, -coef * ry * half.x / rx};
  PathPoint centre = rotate(centre_r, cos_phi, sin_phi);
  centre.x += (from.x + to.x) / 2;
  centre.y += (from.y + to.y) / 2;

  double theta = std::atan2((half.y - centre_r.y) / ry, (half.x - centre_r.x) / rx);
  double theta_end = std::atan2((-half.y - centre_r.y) / ry, (-half.x - centre_r.x) / rx);
  double delta = theta_end - theta;
  // The sign of `delta` must follow `sweep`. From 170 to -170 degrees the difference is -340; with
  // `sweep` set it becomes +20.
  if (sweep && delta < 0) delta += 2 * pi;
  if (!sweep && delta > 0) delta -= 2 * pi;

  // The 1e-9 stops a half turn that rounds to slightly over 2 quarters from taking a third piece.
  int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (pi / 2) - 1e-9)));
  double radius = std::max(rx, ry);
  // For a quarter turn of radius 1000 the estimate is 0.27, over the tolerance; two pieces divide
  // it by 64, to about 0.004.
  while (pieces < 256 &&
         radius * 2.7e-4 * std::pow(std::fabs(delta) / pieces / (pi / 2), 6) > arc_tolerance) {
    ++pieces;
  }
  double step = delta / pieces;
  // Control handle length on the unit circle, about 0.552 for a quarter turn. It takes the sign of
  // `step`, so the handles point along the direction of travel.
  double alpha = 4.0 / 3.0 * std::tan(step / 4);
  auto place = [&](double x, double y) {
    PathPoint p = rotate({x * rx, y * ry}, cos_phi, sin_phi);
    return PathPoint{p.x + centre.x, p.y + centre.y};
  };
  for (int i = 0; i < pieces; ++i) {
    double t0 = theta + step * i, t1 = t0 + step;
    PathPoint c1 = place(std::cos(t0) - alpha * std::sin(t0), std::sin(t0) + alpha * std::cos(t0));
    PathPoint c2 = place(std::cos(t1) + alpha * std::sin(t1), std::sin(t1) - alpha * std::cos(t1));
    // The last piece ends on `to` itself, so rounding leaves no gap before the next element.
    PathPoint end = i + 1 == pieces ? to : place(std::cos(t1), std::sin(t1));
    out.push_back({PathVerb::cubic_to, {c1, c2, end}});
  }
}

base::Failure bad(char command) {
  return base::fail(std::string("Path data has a malformed '") + command + "' command.");
}

}  // namespace

base::Result<BezierPath> parse_path_data(std::string_view data) {
  Reader in(data);
  BezierPath out;
  PathPoint current, start;
  bool open_subpath = false;  // a drawing command after "z" starts again at its start
  bool any_move = false;
  char command = 0;
  while (!in.at_end()) {
    // Without a letter the last command repeats with fresh numbers. "z" takes none, and at the
    // start there is nothing to repeat, so a number there is an error.
    if (std::isalpha(static_cast<unsigned char>(in.peek()))) {
      command = in.take();
    } else if (command == 0 || command == 'z' || command == 'Z') {
      return base::fail("Path data has a number where a command belongs.");
    }
    char lower = base::ascii_lower(command);
    bool relative = command == lower;
    // Fixed before the numbers are read: all three points of a relative "c" count from the point
    // where the command began.
    PathPoint base_point = relative ? current : PathPoint{};
    auto next = [&]() { return in.number(); };
    if (lower != 'm' && lower != 'z') {
      if (!any_move) return base::fail("Path data must begin with a move.");
      // Every run of drawing elements in `out` thus begins with a move. "M0 0h4zl2 2" gives move
      // (0,0), line (4,0), close, move (0,0), line (2,2).
      if (!open_subpath) {
        out.push_back({PathVerb::move_to, {current}});
        open_subpath = true;
      }
    }
    switch (lower) {
      case 'm': {
        // Declarators run left to right, so x is read before y; as arguments of one call their
        // order would be unspecified.
        auto x = next(), y = next();
        if (!x || !y) return bad(command);
        current = start = {base_point.x + *x, base_point.y + *y};
        out.push_back({PathVerb::move_to, {current}});
        any_move = open_subpath = true;
        command = relative ? 'l' : 'L';  // further pairs are lines
        break;
      }
      case 'l': {
        auto x = next(), y = next();
        if (!x || !y) return bad(command);
        current = {base_point.x + *x, base_point.y + *y};
        out.push_back({PathVerb::line_to, {current}});
        break;
      }
      case 'h': {
        auto x = next();
        if (!x) return bad(command);
        current.x = base_point.x + *x;
        out.push_back({PathVerb::line_to, {current}});
        break;
      }
      case 'v': {
        auto y = next();
        if (!y) return bad(command);
        current.y = base_point.y + *y;
        out.push_back({PathVerb::line_to, {current}});
        break;
      }
      case 'c': {
        PathPoint p[3];
        for (PathPoint& point : p) {
          auto x = next(), y = next();
          if (!x || !y) return bad(command);
          point = {base_point.x + *x, base_point.y + *y};
        }
        out.push_back({PathVerb::cubic_to, {p[0], p[1], p[2]}});
        current = p[2];
        break;
      }
      case 'a': {
        auto rx = next(), ry = next(), angle = next();
        if (!rx || !ry || !angle) return bad(command);
        // In "a1 1 0 106 6" the flags take "1" and "0" from "106", which leaves 6 and 6 as the end
        // point.
        auto large = in.flag(), sweep = in.flag();
        if (!large || !sweep) return bad(command);
        auto x = next(), y = next();
        if (!x || !y) return bad(command);
        PathPoint to{base_point.x + *x, base_point.y + *y};
        append_arc(out, current, *rx, *ry, *angle, *large, *sweep, to);
        current = to;
        break;
      }
      case 'z':
        if (!any_move) return base::fail("Path data must begin with a move.");
        // A repeated "z" writes no second close.
        if (open_subpath) out.push_back({PathVerb::close, {}});
        open_subpath = false;
        current = start;
        break;
      default:
        // SVG's quadratic and smooth curve commands end up here too, failing the whole path.
        return base::fail(std::string("Path data has the unknown command '") + command + "'.");
    }
  }
  return out;
}

BezierPath flatten_path(const BezierPath& path, double tolerance) {
  BezierPath out;
  PathPoint current;
  for (const PathElement& element : path) {
    if (element.verb != PathVerb::cubic_to) {
      out.push_back(element);
      // A close has no point to take. Parsed paths put a move before the next drawing element, and
      // that sets `current` again.
      if (element.verb != PathVerb::close) current = element.p[0];
      continue;
    }
    // Uniform steps: the chord error is at most 3/4 of the largest second
    // difference of the control points over the square of the step count.
    const PathPoint &p0 = current, &p1 = element.p[0], &p2 = element.p[1], &p3 = element.p[2];
    double dd = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                         std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
    // `tolerance` must be above 0. A quarter circle of radius 8 has dd of about 3.68, so a
    // tolerance of 0.05 gives the root of 55.2, rounded up to 8 steps. A straight, evenly spaced
    // cubic gets 1.
    int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * dd / tolerance))), 1, 512);
    for (int i = 1; i <= steps; ++i) {
      double t = static_cast<double>(i) / steps, u = 1 - t;
      double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      PathPoint p = i == steps ? p3
                               : PathPoint{a * p0.x + b * p1.x + c * p2.x + d * p3.x,
                                           a * p0.y + b * p1.y + c * p2.y + d * p3.y};
      out.push_back({PathVerb::line_to, {p}});
    }
    // `p0` refers to `current`, so this must wait until every step has been computed.
    current = p3;
  }
  return out;
}

}  // namespace ui
