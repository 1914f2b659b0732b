#pragma once

// Typed values put into the document's own form fields at save.

#include <string>

class QPDF;

namespace pdfedit::forms {

// True when the value and its appearance went into the named field; false leaves the caller to
// draw the value as text.
bool write_form_field_values(QPDF& pdf, const std::string& full_name, const std::string& value,
                             float font_size);

}  // namespace pdfedit::forms
