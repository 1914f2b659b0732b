#pragma once

// What a save adds to one page, collected by the mark writers and the page stamper.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pdfedit/fonts/font_use.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::content {

struct PagePicture {
  std::string name;  // resource name, "KqIm{}" or "KqWm"
  ImageData image;
  bool operator==(const PagePicture&) const = default;
};

struct PageTextBox {
  std::string content;      // drawing operators of the box
  std::string description;  // the box's JSON description
  bool operator==(const PageTextBox&) const = default;
};

// (MetricsFont, face index); the face matters only for an embedded face.
using FontKey = std::pair<fonts::MetricsFont, std::uint32_t>;

struct PageContent {
  std::string over;   // drawn above the existing content
  std::string under;  // drawn below it
  std::vector<PagePicture> pictures;
  std::vector<PageTextBox> text_boxes;
  std::shared_ptr<fonts::FontUseMap> font_use = std::make_shared<fonts::FontUseMap>();
  std::set<FontKey> fonts;
  std::set<std::uint8_t> opacities;  // percentages
};

}  // namespace pdfedit::content
