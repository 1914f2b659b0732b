#pragma once

// A signature drawn into a rectangle, and the clickable tile that shows one: used by the
// Signature menu, the signature window and the Certify window.

#include <imgui.h>

#include <string_view>

#include "pdfedit/model/signature.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::state {

struct App;

// At the rectangle's top-left corner, upright, as large as fits.
void paint_signature(App& app, ImDrawList& painter, ImVec2 min, ImVec2 max,
                     const pdfedit::Signature& signature);

// A white tile with the signature inside, outlined in the selection colour when selected or
// under the pointer; `label` is its accessible name.
ui::Interaction signature_tile(App& app, std::string_view label,
                               const pdfedit::Signature& signature, float width, float height,
                               bool selected);

}  // namespace pdf::state
