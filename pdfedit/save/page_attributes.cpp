/*
 * Looks up page attributes that may be inherited, and works out from them a page's rotation, its
 * box and the rectangle left by a crop. The lookup climbs from the page through /Parent until a
 * node has the key, and the rotation and box readers both go through it. Bad values and qpdf's
 * exceptions end in a default or in nothing. The crop calculation reads no document: it takes a
 * box and a rotation already worked out.
 */
#include "pdfedit/save/page_attributes.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pdfedit/model/page_tree_depth.hpp"

namespace pdfedit::save {

namespace {

// An entry that is not a number still takes its place as 0, so the entries after it keep their
// positions in the list.
float number_or_zero(QPDFObjectHandle value) {
  if (value.isInteger()) return static_cast<float>(value.getIntValue());
  if (value.isReal()) return static_cast<float>(value.getNumericValue());
  return 0.0f;
}

// std::min and std::max give a result that depends on argument order when one is NaN, so the other
// number is chosen outright.
float min_nan_loses(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

float max_nan_loses(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

std::optional<std::vector<float>> inherited_rectangle(QPDF& pdf, QPDFObjGen page, const char* key) {
  auto value = inherited_page_attribute(pdf, page, key);
  if (!value) return std::nullopt;
  return read_rectangle(*value);
}

}  // namespace

std::optional<QPDFObjectHandle> inherited_page_attribute(QPDF& pdf, QPDFObjGen page,
                                                         const std::string& key) {
  try {
    QPDFObjectHandle node = pdf.getObject(page);
    // The count bounds the climb, so a /Parent chain that loops back on itself still ends.
    for (int looked = 1;; ++looked) {
      if (!node.isDictionary()) return std::nullopt;
      if (node.hasKey(key)) {
        QPDFObjectHandle value = node.getKey(key);
        // A direct value is copied at its top level, so replacing an entry of the result does not
        // change the page tree.
        return value.isIndirect() ? value : value.shallowCopy();
      }
      if (looked > kPageTreeDepth + 1) return std::nullopt;  // the page and its nodes
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isIndirect()) return std::nullopt;
      node = parent;
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::uint16_t page_rotation(QPDF& pdf, QPDFObjGen page) {
  auto value = inherited_page_attribute(pdf, page, "/Rotate");
  if (!value) return 0;
  try {
    const float degrees = number_or_zero(*value);
    if (std::isnan(degrees)) return 0;
    std::int64_t whole;
    // Converting a float outside the 64-bit range is undefined, so values near the limits, about
    // 9.22e18, are clamped first.
    if (degrees >= 9.2e18f) {
      whole = std::numeric_limits<std::int64_t>::max();
    } else if (degrees <= -9.2e18f) {
      whole = std::numeric_limits<std::int64_t>::min();
    } else {
      whole = static_cast<std::int64_t>(std::trunc(degrees));
    }
    std::int64_t rest = whole % 360;
    // The remainder keeps the sign of the dividend: -90 gives -90 and becomes 270, while 450 gives
    // 90 straight away.
    if (rest < 0) rest += 360;
    return static_cast<std::uint16_t>(rest);
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<std::vector<float>> read_rectangle(QPDFObjectHandle object) {
  try {
    if (!object.isArray()) return std::nullopt;
    std::vector<float> out;
    for (auto& item : object.aitems()) out.push_back(number_or_zero(item));
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Bounds page_box(QPDF& pdf, QPDFObjGen page) {
  auto list = inherited_rectangle(pdf, page, "/CropBox");
  if (!list) list = inherited_rectangle(pdf, page, "/MediaBox");
  if (!list || list->size() != 4) return {0, 0, 612, 792};
  const auto& v = *list;
  // The corners may be stored in any order: [612 792 0 0] comes out as 0, 0, 612, 792.
  return {min_nan_loses(v[0], v[2]), min_nan_loses(v[1], v[3]), max_nan_loses(v[0], v[2]),
          max_nan_loses(v[1], v[3])};
}

std::optional<Rect> crop_rectangle(const Bounds& box, std::uint16_t rotation,
                                   const CropSettings& crop) {
  // Margins of the sides that the unrotated left, right, bottom and top edges show at.
  float left = crop.left, right = crop.right, bottom = crop.bottom, top = crop.top;
  // At 90 the page is turned clockwise, so its unrotated left edge shows at the top. A top margin
  // of 36 on a 612 by 792 box then moves min_x to 36 and leaves a width of 576. Angles other than
  // these three are treated as unturned.
  switch (rotation) {
    case 90:
      left = crop.top, right = crop.bottom, bottom = crop.left, top = crop.right;
      break;
    case 180:
      left = crop.right, right = crop.left, bottom = crop.top, top = crop.bottom;
      break;
    case 270:
      left = crop.bottom, right = crop.top, bottom = crop.right, top = crop.left;
      break;
    default:
      break;
  }
  const float width = box.width() - left - right;
  const float height = box.height() - bottom - top;
  // Written as a negated >= so that a NaN size is refused too.
  if (!(width >= 72.0f) || !(height >= 72.0f)) return std::nullopt;
  return Rect{box.min_x + left, box.min_y + bottom, width, height};
}

}  // namespace pdfedit::save
