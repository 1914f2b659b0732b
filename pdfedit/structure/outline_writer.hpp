#pragma once

// The bookmarks written as the catalog's /Outlines at save.

#include <vector>

#include "pdfedit/content/saved_page.hpp"
#include "pdfedit/model/document_edits.hpp"

class QPDF;

namespace pdfedit {

void write_outline(QPDF& pdf, const std::vector<Bookmark>& bookmarks,
                   const std::vector<content::SavedPage>& saved_pages);

}  // namespace pdfedit
