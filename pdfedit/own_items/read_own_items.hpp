#pragma once

// The program's own comments, links and text boxes taken off the pages of PDF bytes, with the
// bytes of the file without them.

#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/document_edits.hpp"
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

// The pages as another parser found them in the same bytes, so that reading the items need not
// walk the page tree again: each page's object in page order, and whether anything on it may be
// one of ours (a note, a pop-up, a link in /Annots, a described stream in /Contents). A page
// said to hold nothing is not read at all, so the flag must err on the side of true.
struct PageSurvey {
  struct Page {
    int number = 0;
    int generation = 0;
    bool may_hold_items = true;
  };
  std::vector<Page> pages;
};

// Never fails: unreadable and encrypted files give empty lists and no bytes.
// With a survey, a file in which no page may hold items is not parsed here at all.
ReopenedItems read_own_items(const base::SharedBytes& bytes, bool read_links,
                             const PageSurvey* survey = nullptr);

}  // namespace pdfedit::own_items
