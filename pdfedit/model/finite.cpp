/*
 * Tells whether the numbers that place a mark on its page are finite. has_finite_geometry tests
 * the position shared by all marks, then visits the kind with Check, which hands its sizes, points
 * or strokes to the finite overloads.
 */
#include "pdfedit/model/finite.hpp"

#include <cmath>
#include <initializer_list>

namespace pdfedit {
namespace {

// False for NaN and for either infinity.
bool finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

// No strokes, or strokes without points, count as finite.
bool finite(const std::vector<Stroke>& strokes) {
  for (const Stroke& stroke : strokes)
    for (const Point& p : stroke)
      if (!finite({p.x, p.y})) return false;
  return true;
}

bool finite(const Field& f) {
  return finite({f.x, f.y, f.width, f.height, f.baseline}) &&
         (!f.comb || std::isfinite(f.comb->second));
}

// One overload for each kind and no catch-all, so a new kind does not compile until it is given a
// rule here.
struct Check {
  bool operator()(const TextEdit& k) const { return finite({k.width, k.height}); }
  bool operator()(const FormField& k) const { return finite(k.field); }
  bool operator()(const TextBox& k) const { return finite({k.rotation}); }
  bool operator()(const Highlight& k) const { return finite({k.width, k.height}); }
  bool operator()(const Strikethrough& k) const { return finite({k.width, k.height}); }
  bool operator()(const Ink& k) const { return finite(k.strokes); }
  bool operator()(const Checkbox& k) const { return finite({k.width, k.height}); }
  bool operator()(const Shape& k) const { return finite({k.dx, k.dy}); }
  bool operator()(const Stamp& k) const {
    return finite({k.width, k.height}) && (!k.signature || finite(k.signature->strokes));
  }
  // No number of the comment itself is tested; the mark's position is checked before the visit.
  bool operator()(const Comment&) const { return true; }
  bool operator()(const Redact& k) const { return finite({k.width, k.height}); }
  bool operator()(const Link& k) const {
    // An absent to_top passes; only a value that is set has to be finite.
    return finite({k.width, k.height}) && (!k.to_top || std::isfinite(*k.to_top));
  }
  bool operator()(const Image& k) const { return finite({k.width, k.height}); }
};

}  // namespace

bool has_finite_geometry(const Mark& mark) {
  return finite({mark.x, mark.y}) && std::visit(Check{}, mark.kind);
}

}  // namespace pdfedit
