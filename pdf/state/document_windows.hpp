#pragma once

// The state of the windows that the ribbon opens: each window is shown while its state is
// present and closes itself by clearing it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/state/pending_placement.hpp"
#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdf::state {

struct Document;

enum class CertificateKind : std::uint8_t { Annexure, Exhibit, CertifiedCopy };

// The details a certificate is worded from.
struct CertificateForm {
  std::string marked;
  std::string referred_to;
  std::string deponent;
  std::string oath;
  std::string place;
  std::string date;
  std::string copy_of;
  std::string page_count;
  std::string witness;
  std::string qualification;
  std::string practising_number;
  CertificateKind kind = CertificateKind::Annexure;
  bool operator==(const CertificateForm&) const = default;
};

CertificateForm new_certificate_form(CertificateKind kind, std::string date);

enum class SignatureSource : std::uint8_t { ByHand, Kept, Pad };

// The Certify window. Stand-in until the certificate window lands: it holds no signature pad
// yet, and the window is open while the App holds one of these.
struct CertifyDialog {
  PlacementScope scope = ThisPage{};
  CertificateForm form;
  std::string range_from;
  std::string range_to;
  std::optional<std::string> custom_wording;
  std::size_t kept_index = 0;
  bool save_for_next_time = true;
  SignatureSource signature_source = SignatureSource::ByHand;
  bool operator==(const CertifyDialog&) const = default;
};

// The Redact a list window: the list as typed and what the last run found.
struct RedactListWindow {
  std::string list;
  std::vector<std::string> results;
  bool operator==(const RedactListWindow&) const = default;
};

// The link window: the link being added or changed, as the user types it. Nothing reaches the
// document until the window's main button succeeds or the link is removed.
struct LinkEditor {
  std::string address;       // web address, e-mail address or phone number
  std::string page;          // only the digits 0 to 9 are kept
  pdfedit::Mark mark;        // a copy of the Link mark being added or changed
  bool editing = false;      // the mark already exists in the document
  bool web = true;           // goes to an address rather than a page of this PDF
  bool show_errors = false;  // set by the first press of the main button
  bool operator==(const LinkEditor&) const = default;
};

// The manage-pages window's working copy. Stand-in until the window lands: only the copy of
// the page order and of the page-key counter.
struct ManagePages {
  std::vector<pdfedit::PageEntry> pages;
  std::uint64_t next_page_key = 1;
  bool operator==(const ManagePages&) const = default;
};

// Stand-in: a fresh working copy of the document's pages.
ManagePages open_manage_pages(const Document& document);

// The Crop pages window's settings when the document kept none: 10 mm off every side of every
// page.
pdfedit::CropSettings default_crop_settings();

}  // namespace pdf::state
