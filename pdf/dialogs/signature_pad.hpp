#pragma once

// The signature pad: a row of modes over a framed area in which the user draws a signature or
// uploads a photo of one, used by the signature window and the Certify window.

#include "pdf/state/app.hpp"
#include "pdf/state/signature_pad_state.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::dialogs {

// One frame of the pad in an area of `width` × `height` units.
void signature_pad(state::App& app, state::SignaturePad& pad, float width, float height);

// The chosen file cleaned into the pad's picture, or the failure sentence in its message with
// the earlier picture kept.
void upload_signature_picture(state::SignaturePad& pad, const base::Bytes& file);

// Records the toolkit's last item (a checkbox, a text field) in the widget registry.
void record_last_item(std::string label, ui::WidgetRole role, bool enabled = true,
                      bool selected = false);

}  // namespace pdf::dialogs
