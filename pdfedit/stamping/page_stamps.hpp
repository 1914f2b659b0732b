#pragma once

// Page numbers, Bates numbers, header and footer, watermark and background, added to each page's
// content at save.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdfedit/content/page_content.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/model/document_edits.hpp"

namespace pdfedit {

// The page's visible box after the crop, and its rotation.
struct PageGeometry {
  float x = 0, y = 0, width = 0, height = 0;
  std::uint16_t rotation = 0;
  bool operator==(const PageGeometry&) const = default;
};

// Appends every stamp part that is switched on to one page of the saved document; the
// background goes under the page's own content, everything else over it.
void stamp_pages(const DocumentEdits& edits, content::PageContent& content,
                 const PageGeometry& geometry, std::uint64_t page_index, std::uint64_t page_count);

// One 9-pt black line at one of the six places, 28 pt in from the edges the reader sees;
// `stacked` lines already placed there push it that many lines further in from the edge.
void place_stamp_text(content::PageContent& content, const PageGeometry& geometry,
                      std::string_view line, fonts::MetricsFont font, StampPosition position,
                      int stacked = 0);

// "{n}", "{total}", "{date}" and "{file}" filled in, in that order, and the result trimmed.
std::string expand_stamp_template(std::string_view text, std::uint64_t page_index,
                                  std::uint64_t page_count, std::string_view date,
                                  std::string_view file);

}  // namespace pdfedit
