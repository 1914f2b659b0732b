#pragma once

// The pages a save wrote, and the redaction it asks for after serialising.

#include <array>
#include <cstdint>
#include <vector>

#include <qpdf/QPDFObjGen.hh>

#include "pdfedit/model/rect.hpp"

namespace pdfedit::content {

struct SavedPage {
  std::uint64_t key = 0;  // the page key of its PageEntry
  QPDFObjGen object;      // the page dictionary in the saved file
  bool operator==(const SavedPage&) const = default;
};

struct RedactionJob {
  std::uint64_t page_index = 0;  // in the new order
  std::vector<Rect> rects;       // in mark order
  bool operator==(const RedactionJob&) const = default;
};

}  // namespace pdfedit::content
