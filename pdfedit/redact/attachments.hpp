#pragma once

// Files attached to the document, which a redaction cannot reach inside.
//
// A file is attached through a file entry (a /Filespec dictionary) whose /EF holds its bytes:
//
//   5 0 obj << /Type /Filespec /F (notes.txt) /UF (notes.txt) /Desc (Call notes)
//              /EF << /F 6 0 R >> >>
//
// named in the /EmbeddedFiles name tree of the catalog's /Names, by a FileAttachment
// annotation's /FS, or in an /AF array (the associated files of the catalog, a page, an
// annotation, a structure element or any other object).

#include <string>
#include <vector>

#include "pdfedit/redact/redacted_words.hpp"

class QPDF;

namespace pdfedit::redact {

// Every attached file that holds a redacted word, in its bytes (read as text, or as a PDF's
// words), its name or its description, leaves the file with each place that names it; a file
// whose bytes cannot be decoded counts as holding one. One sentence naming each removed file
// is added to `removed`.
void drop_attachments(QPDF& pdf, Redacted& redacted, std::vector<std::string>& removed);

}  // namespace pdfedit::redact
