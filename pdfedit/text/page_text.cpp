#include "pdfedit/text/page_text.hpp"

namespace pdfedit::text {

// Placeholder until the text collector lands: pages read as having no text.
PageTextLayer extract_page_text(const mupdf::Document&, std::uint64_t) { return {}; }

std::vector<TextLine> group_spans_into_lines(const std::vector<TextSpan>&) { return {}; }

}  // namespace pdfedit::text
