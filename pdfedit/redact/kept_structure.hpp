#pragma once

// The structure tree (the tags that screen readers follow) after some pages became pictures.
//
// The tree is a hierarchy of structure elements under /StructTreeRoot /K. An element names its
// page in /Pg (its kids inherit it) and holds in /K its kids: other elements, marked-content
// ids of that page's content (integers), marked-content references << /Type /MCR /Pg /MCID >>
// and object references << /Type /OBJR /Obj (an annotation) >>:
//
//   10 0 obj << /Type /StructElem /S /P /Pg 4 0 R /K [0 1] /ActualText (Dear Sir) >>
//
// The /ParentTree number tree maps each page's /StructParents (and each annotation's
// /StructParent) back to the elements that own its content; the /IDTree maps ids to elements.
//
// A redacted page has no marked content any more, and its elements may repeat its words in
// /ActualText, /Alt or /E. What leads into such a page goes; the other pages keep their tags.

#include <cstdint>
#include <set>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/redact/left_behind.hpp"

namespace pdfedit::redact {

// The /StructParents of a page and the /StructParent of its annotations, read before the page
// is replaced.
void note_structure_keys(QPDFObjectHandle page, std::set<long long>& keys);

// Drops every kid that lies on a redacted page or points at a dropped annotation, every element
// left with no kids, the parent-tree entries of `keys`, and the alternate texts of the elements
// that lost a kid; when nothing is left the whole tree and /MarkInfo go. Kept notes on the
// redacted pages lose their /StructParent.
void prune_structure(QPDF& pdf, const ObjectSet& redacted_pages, const std::set<long long>& keys,
                     const ObjectSet& dropped_annotations,
                     const std::vector<QPDFObjectHandle>& kept_notes);

}  // namespace pdfedit::redact
