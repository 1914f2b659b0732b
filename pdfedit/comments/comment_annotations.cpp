#include "pdfedit/comments/comment_annotations.hpp"

namespace pdfedit::comments {

// Stand-in until comment writing lands.
base::Status write_comment_annotations(QPDF&, QPDFObjGen, const Mark&) { return {}; }

}  // namespace pdfedit::comments
