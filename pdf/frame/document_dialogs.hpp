#pragma once

// The document dialogs, hosted once per frame after the panels in their fixed order: the
// windows that edit document-wide settings, the link and redaction windows, the Find results
// list, then the rest of the document screen's windows.

namespace platform {
class Dialogs;
}
namespace pdf::state {
struct App;
}

namespace pdf::frame {

// `dialogs` (may be null) asks for the watermark picture.
void document_windows(state::App& app, platform::Dialogs* dialogs);

}  // namespace pdf::frame
