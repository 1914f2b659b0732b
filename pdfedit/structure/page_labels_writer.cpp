#include "pdfedit/structure/page_labels_writer.hpp"

namespace pdfedit {

// Stand-in until page-label writing lands.
void write_page_labels(QPDF&, const std::vector<PageLabelRange>&) {}

}  // namespace pdfedit
