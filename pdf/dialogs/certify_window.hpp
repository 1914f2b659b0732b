#pragma once

// The Certify window: the kind of certificate, its details, the wording built from them (or as
// the user rewrote it), the signature, and for a certified copy the pages it goes on.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/state/app.hpp"
#include "pdf/state/kept_signatures.hpp"

namespace pdf::dialogs {

using KeptList = std::vector<std::pair<std::size_t, pdfedit::Signature>>;

struct CertificateFormOutput {
  std::string wording;
  bool ready = false;
  std::optional<pdfedit::Signature> signature;
};

// The form inside the window; edits `dialog` in place.
CertificateFormOutput certificate_form(state::App& app, state::CertifyDialog& dialog,
                                       std::size_t page_count, const KeptList& kept,
                                       bool can_keep);

// The window's title and heading for the kind of certificate being made.
const char* certify_title(pdfedit::certificate::CertificateKind kind);

// The whole content; true when "Cancel" was pressed. "Place on the page" fills `place` and,
// when the signature is to be kept, `keep`.
bool certify_window(state::App& app, state::CertifyDialog& dialog, std::size_t page_count,
                    const KeptList& kept, bool can_keep,
                    std::optional<state::CertificatePlacement>& place,
                    std::optional<pdfedit::Signature>& keep);

// Reads the "Some pages" texts: the range when both are whole numbers from 1 to `page_count`.
std::optional<state::PageRange> typed_page_range(std::string_view from, std::string_view to,
                                                 std::size_t page_count);

// Acts on the window's answer: places (and keeps) or closes.
void apply_certify_window(state::App& app, bool cancelled, bool escaped,
                          std::optional<state::CertificatePlacement> place,
                          const std::optional<pdfedit::Signature>& keep);

}  // namespace pdf::dialogs
