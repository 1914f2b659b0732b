#pragma once

// The page-label ranges written as the catalog's /PageLabels at save.

#include <vector>

#include "pdfedit/model/document_edits.hpp"

class QPDF;

namespace pdfedit {

void write_page_labels(QPDF& pdf, const std::vector<PageLabelRange>& ranges);

}  // namespace pdfedit
