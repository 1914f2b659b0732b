#pragma once

// The pages of a PDF in the order MuPDF numbers them, read in one walk of the tree where the
// tree allows it: looking each page up by its index walks the tree from its top every time,
// which for a flat tree of many pages costs the square of their number. (MuPDF's own map of the
// tree loses memory in this version.) Every reader of page numbers goes through here, so that a
// page the window shows is the same page to the outline, the save and the open.

#include <optional>
#include <vector>

#include "pdfedit/model/page_tree_depth.hpp"

extern "C" {
typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;
typedef struct pdf_obj pdf_obj;
}

namespace pdfedit::mupdf {

struct PageTree {
  std::vector<pdf_obj*> pages;  // page i, as MuPDF numbers it; owned by the document
  // Every node says /Type /Pages and has kids, every page says /Type /Page, is an object of its
  // own and has none, the root has no parent and the file needed no repair: a tree qpdf reads
  // as it stands, in the same order.
  bool plain = true;
};

// The pages MuPDF can find. Its own count is the root's /Count, the file's word, which may claim
// billions of pages for a tree of one; a lookup succeeds for each page the tree holds and fails
// past them, so a count whose last page is not found is cut to the pages found. Throws as
// MuPDF does.
int findable_page_count(fz_context* ctx, pdf_document* doc);

// Nothing when MuPDF cannot read the tree.
std::optional<PageTree> read_page_tree(fz_context* ctx, pdf_document* doc);

// Each page's object number in page order; a page object listed twice is two pages, as readers
// show it, and a direct page object (no number) gives 0.
std::optional<std::vector<int>> page_object_numbers(fz_context* ctx, pdf_document* doc);

}  // namespace pdfedit::mupdf
