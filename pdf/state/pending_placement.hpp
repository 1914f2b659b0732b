#pragma once

// The stamp, signature or picture waiting for a click on a page.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdf::state {

namespace placement {
// A stamp of a fixed size goes on the pages of the placement scope and ends the placement; one
// sized by its text stays armed for further clicks.
struct FixedSize {
  float width = 0;
  float height = 0;
  bool operator==(const FixedSize&) const = default;
};
struct Stamp {
  std::vector<std::string> lines;
  std::optional<pdfedit::StampSignature> signature;
  std::optional<pdfedit::ImageData> picture;
  std::optional<FixedSize> size;
  float font_size = 0;
  pdfedit::Color color{};
  bool border = false;
  pdfedit::StampAlign align = pdfedit::StampAlign::Centre;
  bool bold_first = false;
  bool operator==(const Stamp&) const = default;
};
struct Strokes {
  std::vector<pdfedit::Stroke> strokes;
  float width = 0;
  float height = 0;
  bool operator==(const Strokes&) const = default;
};
struct Picture {
  pdfedit::ImageData image;
  float width = 0;
  float height = 0;
  bool operator==(const Picture&) const = default;
};
}  // namespace placement

// Which pages a pending placement goes on when the user clicks a page.
struct ThisPage {
  bool operator==(const ThisPage&) const = default;
};
struct EveryPage {
  bool operator==(const EveryPage&) const = default;
};
struct PageRange {
  std::uint64_t first = 1;  // counted from 1
  std::uint64_t last = 1;
  bool operator==(const PageRange&) const = default;
};
using PlacementScope = std::variant<ThisPage, EveryPage, PageRange>;

using PendingPlacement = std::variant<placement::Stamp, placement::Strokes, placement::Picture>;

}  // namespace pdf::state
