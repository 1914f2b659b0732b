#pragma once

// The placement of what a save adds to a page around the page's existing content, and what
// the pages of one save share.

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
#include "pdfedit/content/page_content.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/save/content_words.hpp"

class QPDF;

namespace pdfedit::save {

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
  std::shared_ptr<fonts::FontUseMap> font_use = std::make_shared<fonts::FontUseMap>();
  std::map<content::FontKey, QPDFObjGen> font_objects;  // standard fonts keyed with face 0
  std::map<std::uint8_t, QPDFObjGen> opacity_states;
};

// Writes the collected content into the page: resources under the "Kq" names, and the page's
// old content wrapped in a saved graphics state between the under and over streams.
base::Status place_page_content(QPDF& pdf, QPDFObjGen page, content::PageContent content,
                                SaveResources& resources);

// A drawing that must lie above the page's annotations (the screen shows it over a form field or
// a note), written as an annotation of its own at the end of the page's /Annots: a printed
// stamp whose appearance is the drawing, in page coordinates, within `box`.
base::Status place_drawing_annotation(QPDF& pdf, QPDFObjGen page, content::PageContent drawing,
                                      const Bounds& box, SaveResources& resources);

// A copy of the dictionary the object is or refers to; an empty dictionary otherwise.
QPDFObjectHandle resolved_dictionary_or_empty(const std::optional<QPDFObjectHandle>& object);

}  // namespace pdfedit::save
