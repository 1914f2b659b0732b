#pragma once

// Typed values put into the document's own form fields at save.

#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <string>
#include <vector>

class QPDF;

namespace pdfedit::forms {

// Writes the value as the field's `V` and gives every widget of that full name, on any page, a
// Helvetica appearance (text) or an appearance state (check box). True when any widget has the
// name; false, with nothing changed, leaves the caller to draw the value as text.
bool write_form_field_values(QPDF& pdf, const std::string& full_name, const std::string& value,
                             float font_size);

// Every widget by its field's full name, on every page in page order and in `Annots` order
// within one. A save with many filled fields reads the pages once, not once per field.
using FormWidgets = std::map<std::string, std::vector<QPDFObjectHandle>>;
FormWidgets index_form_widgets(QPDF& pdf);
bool write_form_field_values(QPDF& pdf, const FormWidgets& widgets, const std::string& full_name,
                             const std::string& value, float font_size);

}  // namespace pdfedit::forms
