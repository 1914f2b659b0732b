#pragma once

// One page of a document's page order, as the user sees and saves it.

#include <cstdint>
#include <variant>

namespace pdfedit {

// The page with this 0-based index in the document's bytes.
struct FilePage {
  std::uint64_t index = 0;
  bool operator==(const FilePage&) const = default;
};

// A new empty page of this size in points.
struct Blank {
  float width = 0;
  float height = 0;
  bool operator==(const Blank&) const = default;
};

using PageOrigin = std::variant<FilePage, Blank>;

struct PageEntry {
  PageOrigin origin;
  std::uint64_t page_key = 0;      // stays with the page when it is moved or turned
  std::uint8_t quarter_turns = 0;  // clockwise, 0 to 3, added to the page's own /Rotate at save
  bool operator==(const PageEntry&) const = default;
};

}  // namespace pdfedit
