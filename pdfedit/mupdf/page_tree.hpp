#pragma once

// The pages of a PDF as its page tree lists them, read in one walk of the tree: looking each
// page up by its index walks the tree from its top every time, which for a flat tree of many
// pages costs the square of their number. (MuPDF's own map of the tree loses memory in this
// version.)

#include <vector>

extern "C" {
typedef struct fz_context fz_context;
typedef struct pdf_document pdf_document;
}

namespace pdfedit::mupdf {

inline constexpr int kPageTreeDepth = 64;

// Each page's object number in page order; a page object listed twice is two pages, as readers
// show it, and a direct page object (no number) gives 0. Inner nodes are entered once and at
// most `kPageTreeDepth` deep. Throws as MuPDF does.
std::vector<int> page_object_numbers(fz_context* ctx, pdf_document* doc);

}  // namespace pdfedit::mupdf
