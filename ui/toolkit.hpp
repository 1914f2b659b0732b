#pragma once

namespace ui {

// The GUI toolkit's version, as the linked library reports it.
const char* toolkit_version();

}  // namespace ui
