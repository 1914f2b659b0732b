#pragma once

// Whether a PDF reads in MuPDF as it stands, for checking what a save wrote.

#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "pdfedit/mupdf/context.hpp"

namespace pdfedit::mupdf {

// The number of pages of a PDF that MuPDF reads without mending its cross-reference table;
// fails when it could only be read repaired, or when its tree counts pages it does not hold.
base::Result<int> unrepaired_page_count(Context& context, std::span<const std::uint8_t> bytes);

}  // namespace pdfedit::mupdf
