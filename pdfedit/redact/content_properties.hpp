#pragma once

// Property lists written inline in content (`/Span <</ActualText (…)>> BDC`, and those of BDC
// and DP alike): a reader copies their /ActualText, /Alt and /E in place of what is drawn, so a
// page left as it was can still give a redacted phrase back through them.

#include <set>

#include <qpdf/QPDFObjGen.hh>

#include "base/result.hpp"
#include "pdfedit/redact/redacted_words.hpp"

class QPDF;

namespace pdfedit::redact {

// Content streams decoded past this are not read: the page's reader stopped long before.
inline constexpr std::size_t kMostContentBytes = std::size_t{256} << 20;

// Replaces the redacted phrases in the strings of the inline property lists of the content of
// every page not among `redacted_pages`, of every form and of every tiling pattern. The rest of
// each stream is kept byte for byte; a stream with no such list is left as it was. Fails, naming
// the page, when a stream whose lists hold a phrase cannot be read whole.
base::Status clean_inline_properties(QPDF& pdf, const std::set<QPDFObjGen>& redacted_pages,
                                     Redacted& redacted);

}  // namespace pdfedit::redact
