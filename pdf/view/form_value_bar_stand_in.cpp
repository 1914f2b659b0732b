#include "pdf/view/form_value_bar_stand_in.hpp"

namespace pdf::view {

// Stand-in: the format bar's toggles and size come with the text-box work.
void fill_format_row(bool&, bool&, bool&, float&) {}

}  // namespace pdf::view
