#pragma once

// Title, author, subject, keywords (the information dictionary) and language (the catalog).

#include <optional>
#include <string>
#include <string_view>

#include "pdfedit/model/document_edits.hpp"

class QPDF;

namespace pdfedit {

// Never fails: what cannot be reached is skipped. A language the check refuses is not written.
void write_document_properties(QPDF& pdf, const DocInfo& info);

// Five empty texts for what cannot be read.
DocInfo read_info_strings(QPDF& pdf);

// Nothing when acceptable (empty included), else "Write a language code, such as en-AU".
std::optional<std::string> check_language_tag(std::string_view tag);

}  // namespace pdfedit
