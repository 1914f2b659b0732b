#include "pdfedit/structure/link_annotation.hpp"

namespace pdfedit {

// Stand-in until link writing lands.
base::Status write_link_annotation(QPDF&, QPDFObjGen, const Mark&,
                                   const std::vector<save::SavedPage>&) {
  return {};
}

}  // namespace pdfedit
