#pragma once

// The program's own comments, links and text boxes taken off the pages of PDF bytes, with the
// bytes of the file without them.

#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/document_edits.hpp"
#include "pdfedit/model/page_survey.hpp"
#include "pdfedit/own_items/own_annotations.hpp"
#include "pdfedit/own_items/text_boxes.hpp"

namespace pdfedit::own_items {

struct ReopenedItems {
  std::vector<ReopenedComment> comments;
  std::vector<ReopenedLink> links;
  std::vector<ReopenedTextBox> text_boxes;
  std::optional<base::Bytes> bytes;  // absent whenever all three lists are empty
  // The file's page labels, read from the same parse; absent when the file was not parsed here.
  std::optional<std::vector<PageLabelRange>> page_labels;
  bool operator==(const ReopenedItems&) const = default;
};

// Never fails: unreadable and encrypted files give empty lists and no bytes.
// With a survey, a file in which no page may hold items is not parsed here at all. `shown` is
// MuPDF's parse of `bytes` that made the survey, on this thread: the notes are read from it
// where it sees what qpdf sees.
ReopenedItems read_own_items(const base::SharedBytes& bytes, bool read_links,
                             const PageSurvey* survey = nullptr,
                             const mupdf::Document* shown = nullptr);

}  // namespace pdfedit::own_items
