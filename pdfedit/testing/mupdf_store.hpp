#pragma once

// What MuPDF's store, shared by every context, holds now.

#include <cstddef>

#include "pdfedit/mupdf/context.hpp"

namespace pdfedit::testing {

// How many items the store holds, as MuPDF lists them.
std::size_t stored_items(mupdf::Context& context);

}  // namespace pdfedit::testing
