#pragma once

// Where a link goes: an address, or a page of this PDF.

namespace pdf::dialogs {

// "A web address" and "A page in this PDF" in one row; true when the choice changed.
bool link_target_choice(bool& web);

}  // namespace pdf::dialogs
