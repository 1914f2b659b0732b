#include "pdfedit/structure/outline_writer.hpp"

namespace pdfedit {

// Stand-in until bookmark writing lands.
void write_outline(QPDF&, const std::vector<Bookmark>&, const std::vector<content::SavedPage>&) {}

}  // namespace pdfedit
