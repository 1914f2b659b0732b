#pragma once

// A save written straight into the file it replaces: the bytes go to the temporary file as the
// save produces them and are read back there, so a large document is never held twice.

#include <filesystem>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/redact/redact_saved.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"

namespace pdf::state {

// The edits saved over `target`, giving the save's report, or a sentence; on failure `target`
// is as it was.
base::Result<pdfedit::SaveReport> save_into_file(const std::filesystem::path& target,
                                                 const base::SharedBytes& source,
                                                 const std::vector<pdfedit::PageEntry>& pages,
                                                 const std::vector<pdfedit::Mark>& marks,
                                                 const pdfedit::DocumentEdits& edits,
                                                 const pdfedit::redact::RedactionHooks& hooks = {});

}  // namespace pdf::state
