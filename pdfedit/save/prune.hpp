#pragma once

// After the page tree is rebuilt: form fields, destinations and structure that still lead to
// pages the save did not keep.

#include <cstdint>
#include <set>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.hpp"

class QPDF;

namespace pdfedit::save {

// Keeps in /AcroForm /Fields only the fields with a widget on a saved page.
base::Status prune_fields_of_removed_pages(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages);

bool field_has_kept_widget(QPDFObjectHandle field, const std::set<QPDFObjGen>& kept,
                           std::uint8_t depth);

void set_acroform(QPDFObjectHandle catalog, QPDFObjectHandle acroform);

// Cuts every way back to the `removed` objects (old pages and page-tree nodes), so that dropping
// unreachable objects really drops them: outline items lose their destination (they keep their
// title and place), named destinations, an opening action and links that lead there are
// removed, whether they name the page or a named destination of it; name and number tree nodes
// left empty go and the others' /Limits are set again; annotations' /P is set to the page that
// holds them, the structure tree loses the elements of those pages, and any reference still
// left becomes null.
void cut_references_to_removed_pages(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages,
                                     const std::set<QPDFObjGen>& removed);

}  // namespace pdfedit::save
