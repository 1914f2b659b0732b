#pragma once

// Small operations on the open document that dialogs and other areas share.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdf/state/app.hpp"

namespace pdf::state {

struct EditedPdf {
  base::Bytes bytes;
  std::string file_name;
};

// The open document saved with its edits, for Save a copy and Email it; the document is not
// changed.
base::Result<EditedPdf> edited_pdf_bytes(const App& app);

// Asks once, before the first redaction, whether the user understands it is for good. When the
// desktop cannot show the question it is asked inside the window, false is returned, and
// `again` runs once the user confirms there, when this call answers true.
bool confirm_redaction_warning(App& app, std::function<void(App&)> again);

// The kept signatures (or initials) that can be shown, each with its position in the kept list.
std::vector<std::pair<std::size_t, pdfedit::Signature>> kept_signature_list(const App& app,
                                                                            bool initials);

}  // namespace pdf::state
