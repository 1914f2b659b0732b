#pragma once

// A link mark written as a Link annotation of its page at save.

#include <vector>

#include <qpdf/QPDFObjGen.hh>

#include "base/result.hpp"
#include "pdfedit/content/saved_page.hpp"
#include "pdfedit/model/mark.hpp"

class QPDF;

namespace pdfedit {

base::Status write_link_annotation(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                   const std::vector<content::SavedPage>& saved_pages);

}  // namespace pdfedit
