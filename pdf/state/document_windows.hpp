#pragma once

// The state of the windows that the ribbon opens: each window is shown while its state is
// present and closes itself by clearing it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pdf/render/render_queue.hpp"
#include "pdf/state/pending_placement.hpp"
#include "pdf/state/signature_pad_state.hpp"
#include "pdfedit/certificate/certificate.hpp"
#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdf::state {

struct Document;

using pdfedit::certificate::CertificateForm;
using pdfedit::certificate::CertificateKind;
using pdfedit::certificate::new_certificate_form;

enum class SignatureSource : std::uint8_t { ByHand, Kept, Pad };

// The Certify window, open while the App holds one of these, with its own signature pad.
struct CertifyDialog {
  SignaturePad pad;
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

// The Redact a list window: the list as typed, and the number of matches last counted with the
// key (the list and Find's options) it was counted for, so that an unchanged list is not
// searched again.
struct RedactListWindow {
  std::string list;
  std::optional<std::string> cached_key;
  std::uint64_t cached_count = 0;
  std::vector<std::string> cached_missing;  // the phrases that found nothing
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

// Pages copied or cut in the manage-pages window, in the order they had there. Cut pages keep
// their keys (and so their marks); copied ones get new keys when pasted.
struct PageClipboard {
  std::vector<pdfedit::PageEntry> pages;
  bool cut = false;
  bool operator==(const PageClipboard&) const = default;
};

// The split panel's settings. The choice in force is the first set of `each_selected`,
// `at_bookmarks` and `before_selected`; with none, every `every` pages.
struct SplitOptions {
  std::uint64_t every = 10;
  bool before_selected = false;
  bool at_bookmarks = false;
  bool each_selected = false;
  bool operator==(const SplitOptions&) const = default;
};

// A top-level bookmark as the window read it when it opened.
struct OutlineEntry {
  std::string title;
  std::optional<std::uint64_t> target;  // page key
  bool operator==(const OutlineEntry&) const = default;
};

// An item taken off an added PDF's page, waiting for Apply on the page it now belongs to.
struct ImportedItem {
  std::uint64_t page_key = 0;
  pdfedit::EditableItem item;
  bool operator==(const ImportedItem&) const = default;
};

// A page made in the window as a copy of another: it gets that page's marks at Apply.
struct PageCopy {
  std::uint64_t new_key = 0;
  std::uint64_t source_key = 0;
  bool operator==(const PageCopy&) const = default;
};

// What the last removal took out, so the window can put it back: offered while the pages are
// still as the removal left them.
struct PageRemoval {
  std::vector<pdfedit::PageEntry> before;
  std::set<std::uint64_t> selection_before;
  std::vector<pdfedit::PageEntry> after;
  std::string sentence;  // "Removed page 4."
  bool operator==(const PageRemoval&) const = default;
};

// The manage-pages window's working copy, present exactly while the window is open. Pages are
// named by key everywhere; positions are worked out for the moment of an operation.
struct ManagePages {
  std::optional<std::uint64_t> anchor;  // position last clicked without Shift
  std::optional<std::uint64_t> drag;    // position of the tile being dragged
  std::vector<pdfedit::PageEntry> pages;
  std::uint64_t next_key = 1;  // only grows; the document's next_page_key at opening
  std::vector<ImportedItem> imported;
  std::vector<PageCopy> copies;  // in the order made
  std::vector<OutlineEntry> outline;
  bool outline_reading = false;  // the file's outline is still being read: nothing to split at yet
  std::optional<PageClipboard> clipboard;
  std::optional<SplitOptions> split;
  render::TurnedTextures thumbnails;  // by page key
  std::set<std::uint64_t> selection;  // page keys
  std::optional<PageRemoval> last_removal;
  bool operator==(const ManagePages&) const = default;
};

// A fresh working copy of the document's pages with its top-level bookmarks: the ones the user
// edited, else the ones read from the file, which come later (`take_outline_read`) when the
// outline was not read yet.
ManagePages open_manage_pages(const Document& document);

// The Crop pages window's settings when the document kept none: 10 mm off every side of every
// page.
pdfedit::CropSettings default_crop_settings();

}  // namespace pdf::state
