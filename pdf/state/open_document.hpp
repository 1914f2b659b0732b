#pragma once

// The open PDF: the bytes it edits, their parse, the page order, the marks, the document-wide
// edits, the undo history and the caches filled from the bytes.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/model/shown_page.hpp"
#include "pdfedit/mupdf/shown_pdf.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "pdfedit/text/page_text.hpp"

class QPDF;

namespace pdf::state {

// A page as shown, after its /Rotate, in points from its top-left corner.
using PageGeometry = pdfedit::ShownPage;

// Everything undo restores. `serial` names the snapshot so that an edit can later take back
// exactly the one it pushed.
struct UndoSnapshot {
  std::vector<pdfedit::PageEntry> pages;
  std::uint64_t next_page_key = 1;
  std::vector<pdfedit::Mark> marks;
  pdfedit::DocumentEdits edits;
  std::uint64_t serial = 0;
};

// MuPDF's parse of the document's bytes, made by the GUI thread or by the worker that read the
// file and handed the whole document over once done with it.
using ParsedPdf = pdfedit::mupdf::ParsedPdf;

inline constexpr std::size_t kUndoLimit = 200;

struct ItemsBeingRead;

struct Document {
  std::string name;
  // Present for every loaded document; tests of the edit history may leave it out.
  std::optional<ParsedPdf> pdf;
  std::vector<PageGeometry> source_pages;  // by page index of `bytes`, after the file's /Rotate
  std::vector<pdfedit::PageEntry> pages;
  std::uint64_t next_page_key = 1;
  std::vector<pdfedit::Mark> marks;  // in the order added, which is painting order
  pdfedit::DocumentEdits edits;
  UndoSnapshot saved;
  std::deque<UndoSnapshot> undo;  // oldest first
  std::deque<UndoSnapshot> redo;  // oldest first
  std::optional<std::filesystem::path> path;
  std::optional<std::string> workspace_id;
  std::shared_ptr<QPDF> form_pdf;  // null until the form-field finder first needs it
  // The file's outline as first read; never refreshed (new bytes make a new document).
  std::optional<std::vector<pdfedit::OutlineEntry>> outline;
  std::optional<std::vector<pdfedit::PageLabelRange>> file_page_labels;
  // The label of every page as last built, kept while the ranges and the page count it was
  // built from stay the same: the navigator and the thumbnails ask for it every frame.
  struct PageLabelTexts {
    std::vector<pdfedit::PageLabelRange> ranges;
    std::size_t page_count = 0;
    std::optional<std::vector<std::string>> texts;
  };
  std::optional<PageLabelTexts> kept_page_labels;
  base::SharedBytes bytes;
  std::map<std::uint64_t, std::vector<pdfedit::text::TextLine>> page_texts;  // by page index
  // Places to type: the real fields of every page, read once (none until first asked for),
  // and each page's finished list, both by source page index (a copied page shares them).
  std::optional<std::vector<std::pair<std::uint64_t, pdfedit::Field>>> acro_fields;
  std::map<std::uint64_t, std::vector<pdfedit::Field>> page_fields;
  std::set<std::uint64_t> failed_pages;  // page keys
  std::uint64_t last_mark_id = 0;        // outside snapshots: an id is never given out twice
  std::optional<base::SharedBytes> replaced_bytes;
  std::uint8_t view_turns = 0;  // display only: never saved, not in snapshots
  std::uint64_t last_snapshot_serial = 0;
  // The file's own items and page sizes, still being read after the document was shown; until
  // they arrive nothing in the document may be edited or drawn but page 1.
  std::shared_ptr<ItemsBeingRead> items_reading;
};

}  // namespace pdf::state
