#pragma once

// The reading of a file the user opens, for showing and editing it: which parse comes first,
// what each tells the other, and what is read again after the program's own items are taken off
// the pages. An open can be run and timed from here alone; the window only assembles what it is
// given.

#include <cstddef>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/shown_page.hpp"
#include "pdfedit/mupdf/shown_pdf.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdfedit {

// Called while the file is still being read, once its first page is known to look the same in
// the finished reading: taking the program's own items off the pages cannot touch it, so a
// picture of page 0 of `bytes` can be made alongside the rest.
using FirstPageKnown = std::function<void(const base::SharedBytes& bytes, const ShownPage& page)>;

// A file read for editing: the bytes without the program's own items, parsed, with every page's
// look, and the items taken off.
struct FileReading {
  base::SharedBytes bytes;  // the file's bytes without the items
  bool bytes_changed = false;
  // Page 1 looks the same in `bytes` as in the file: a picture of it made already stands.
  bool first_page_stands = true;
  std::optional<mupdf::ParsedPdf> parsed;  // of `bytes`
  std::vector<ShownPage> source_pages;
  std::vector<EditableItem> items;
  std::vector<EditableLink> links;
  // Read here, off the window: a second qpdf parse in the frame could take seconds for a
  // file qpdf must mend.
  std::vector<PageLabelRange> page_labels;
};

// Reads `bytes` whole; on any thread, with MuPDF contexts of its own. `load_family` is asked for
// the installed families text boxes name that are not registered yet.
base::Result<FileReading> read_file_for_editing(const base::SharedBytes& bytes,
                                                const FamilyLoader& load_family,
                                                const FirstPageKnown& first_page = {});

// Page 1 of a file, to show before the rest is read by `read_file_for_editing`.
struct FirstPageReading {
  mupdf::ParsedPdf parsed;
  std::size_t page_count = 0;
  ShownPage first_page;
};
// Page 1 alone when MuPDF can tell its look and the page count; else the whole reading, as
// `read_file_for_editing` gives it.
base::Result<std::variant<FirstPageReading, FileReading>> read_first_page_of_file(
    const base::SharedBytes& bytes, const FamilyLoader& load_family,
    const FirstPageKnown& first_page = {});

// Bytes parsed for showing only, with every page's look; `failure` when MuPDF cannot read them.
struct DisplayReading {
  mupdf::ParsedPdf parsed;
  std::vector<ShownPage> pages;
};
base::Result<DisplayReading> read_file_for_display(const base::SharedBytes& bytes,
                                                   const char* failure);

}  // namespace pdfedit
