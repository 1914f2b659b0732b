#pragma once

// Page numbers, Bates numbers, header and footer, watermark and background, added to each page's
// content at save.

#include <cstdint>

#include "pdfedit/content/page_content.hpp"
#include "pdfedit/model/document_edits.hpp"

namespace pdfedit {

// The page's visible box after the crop, and its rotation.
struct PageGeometry {
  float x = 0, y = 0, width = 0, height = 0;
  std::uint16_t rotation = 0;
  bool operator==(const PageGeometry&) const = default;
};

void stamp_pages(const DocumentEdits& edits, content::PageContent& content,
                 const PageGeometry& geometry, std::uint64_t page_index, std::uint64_t page_count);

}  // namespace pdfedit
