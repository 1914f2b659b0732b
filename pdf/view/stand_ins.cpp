/*
 * Defines a start_text_edit that ignores its arguments and changes nothing.
 */
#include "pdf/view/stand_ins.hpp"

namespace pdf::view {

void start_text_edit(state::App&, std::uint64_t, pdfedit::Point) {}

}  // namespace pdf::view
