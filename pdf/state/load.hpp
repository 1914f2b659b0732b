#pragma once

// Turning PDF bytes into a Document, swapping its bytes for a server's result, and the per-page
// questions the rest of the program asks of it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdf/state/open_document.hpp"
#include "pdfedit/opening/open_file.hpp"

namespace pdf::state {

// Called while the file is still being read, once its first page is known to look the same in
// the finished document: taking the program's own items off the pages cannot touch it. The
// picture of page 0 of `bytes` can then be made alongside the rest of the reading; the page will
// have `page_key` and `geometry` in the document.
using FirstPageKnown = std::function<void(const base::SharedBytes& bytes, std::uint64_t page_key,
                                          const PageGeometry& geometry)>;

base::Result<Document> load_document(base::SharedBytes bytes,
                                     std::optional<std::filesystem::path> path, std::string name,
                                     const FirstPageKnown& first_page = {});
base::Result<Document> load_document(base::Bytes bytes, std::optional<std::filesystem::path> path,
                                     std::string name, const FirstPageKnown& first_page = {});

// The reading an open does after the document is on screen: the program's own items taken off
// the pages, and every page's size.
using LaterReading = pdfedit::FileReading;

// A document to show before its own items are read, and whether they are still to be read
// (`read_later_items`). Until `take_later_reading`, it has none of the items, every page has
// page 1's size, and only page 1 may be drawn, and only after `first_page` said so.
struct ShownFirst {
  Document document;
  bool items_later = false;
};
base::Result<ShownFirst> load_document_shown_first(base::SharedBytes bytes,
                                                   std::optional<std::filesystem::path> path,
                                                   std::string name,
                                                   const FirstPageKnown& first_page = {});

// Reads the items and the page sizes of the bytes a document was shown from; on any thread.
base::Result<LaterReading> read_later_items(const base::SharedBytes& shown);

// Puts what was read later into the document shown from those bytes: their items become marks,
// and the bytes without them take the file's place. False when the pictures made so far no
// longer stand (page 1 or the page count changed).
bool take_later_reading(Document& document, LaterReading read);

// Makes marks of the program's own items read from the file: text boxes and comments first, then
// links, ids counting on from `last_mark_id`. A page index past the last page means the last
// page; an item placed at no finite position is left out.
void add_editable_items(Document& document, std::vector<pdfedit::EditableItem> items,
                        const std::vector<pdfedit::EditableLink>& links);

// A parse of bytes for display, with the source page sizes read by the rule of loading;
// `failure` when they cannot be read.
using DisplayParse = pdfedit::DisplayReading;
base::Result<DisplayParse> parse_for_display(const base::SharedBytes& bytes, const char* failure);

// A PDF the server made from this very document, parsed: on a worker, as it can take seconds.
base::Result<DisplayParse> parse_server_copy(const base::SharedBytes& bytes);

// Takes a PDF the server made from this very document (parsed by `parse_server_copy`), or the
// bytes kept in `replaced_bytes`. On failure the document is unchanged.
base::Status replace_document_bytes(Document& document, base::SharedBytes bytes,
                                    DisplayParse parsed);
base::Status replace_document_bytes(Document& document, base::Bytes bytes);

// Entry `position` of the page order as shown, with its own and the view's quarter turns.
// `position` must be inside the page order.
PageGeometry page_geometry(const Document& document, std::size_t position);
// A page entry of any page order (the Manage pages window's own) with its turns and these.
PageGeometry entry_geometry(const Document& document, const pdfedit::PageEntry& entry,
                            int view_turns = 0);

// One clockwise quarter turn of a shown page.
PageGeometry turn_clockwise(const PageGeometry& geometry);

// The text lines of a page of `bytes`, extracted once and kept until the bytes change.
const std::vector<pdfedit::text::TextLine>& page_text(Document& document, std::uint64_t page_index);

// One label per entry of the page order, or none when neither the user nor the file set labels.
// Built again only when the ranges or the page count changed; valid until the next call.
const std::optional<std::vector<std::string>>& page_label_texts(Document& document);

}  // namespace pdf::state
