#pragma once

// A mark whose place or size is not a finite number never equals itself, so the document that
// held it would count as changed for ever; such marks are refused where marks are made.

#include "pdfedit/model/mark.hpp"

namespace pdfedit {

// Whether the anchor and every coordinate and extent of the kind (sizes, extents, stroke points,
// a link's target position, a field's rectangle) are finite numbers.
bool has_finite_geometry(const Mark& mark);

}  // namespace pdfedit
