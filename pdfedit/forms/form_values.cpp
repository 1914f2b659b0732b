#include "pdfedit/forms/form_values.hpp"

namespace pdfedit::forms {

// Stand-in until form filling lands: every value is drawn as text.
bool write_form_field_values(QPDF&, const std::string&, const std::string&, float) { return false; }

}  // namespace pdfedit::forms
