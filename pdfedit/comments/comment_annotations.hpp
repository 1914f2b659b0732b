#pragma once

// A comment mark and its replies, written as note annotations of its page at save.

#include <qpdf/QPDFObjGen.hh>

#include "base/result.hpp"
#include "pdfedit/model/mark.hpp"

class QPDF;

namespace pdfedit::comments {

base::Status write_comment_annotations(QPDF& pdf, QPDFObjGen page, const Mark& mark);

}  // namespace pdfedit::comments
