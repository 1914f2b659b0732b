#pragma once

// Typed values put into the document's own form fields at save.

#include <string>

class QPDF;

namespace pdfedit::forms {

// Writes the value as the field's `V` and gives every widget of that full name, on any page, a
// Helvetica appearance (text) or an appearance state (check box). True when any widget has the
// name; false, with nothing changed, leaves the caller to draw the value as text.
bool write_form_field_values(QPDF& pdf, const std::string& full_name, const std::string& value,
                             float font_size);

}  // namespace pdfedit::forms
