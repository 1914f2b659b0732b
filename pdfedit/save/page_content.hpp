#pragma once

// What a save adds to one page, collected by the mark writers and the page stamper, and the
// placement of it around the page's existing content.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.hpp"
#include "pdfedit/embedding/font_use.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/model/mark.hpp"

class QPDF;

namespace pdfedit::save {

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
  std::shared_ptr<embedding::FontUseMap> font_use = std::make_shared<embedding::FontUseMap>();
  std::set<FontKey> fonts;
  std::set<std::uint8_t> opacities;  // percentages
};

struct ReservedFont {
  std::uint32_t face = 0;
  QPDFObjGen object;
  bool operator==(const ReservedFont&) const = default;
};

struct CachedPicture {
  base::SharedBytes bytes;  // found by identity; kept alive by the entry
  QPDFObjGen object;
};

// What every page of one save shares, so each font, opacity and picture is written once.
struct SaveResources {
  std::vector<ReservedFont> reserved_fonts;  // in order of first use
  std::vector<CachedPicture> picture_cache;
  std::shared_ptr<embedding::FontUseMap> font_use = std::make_shared<embedding::FontUseMap>();
  std::map<FontKey, QPDFObjGen> font_objects;  // standard fonts keyed with face 0
  std::map<std::uint8_t, QPDFObjGen> opacity_states;
};

// Writes the collected content into the page: resources under the "Kq" names, and the page's
// old content wrapped in a saved graphics state between the under and over streams.
base::Status place_page_content(QPDF& pdf, QPDFObjGen page, PageContent content,
                                SaveResources& resources);

// A copy of the dictionary the object is or refers to; an empty dictionary otherwise.
QPDFObjectHandle resolved_dictionary_or_empty(const std::optional<QPDFObjectHandle>& object);

// How unbalanced the old content's q/Q are: Q with no q open, and q left open at the end.
struct StateBalance {
  std::uint32_t extra_restores = 0;
  std::uint32_t open_saves = 0;
  bool operator==(const StateBalance&) const = default;
};
StateBalance graphics_state_balance(const std::vector<QPDFObjectHandle>& streams);

}  // namespace pdfedit::save
