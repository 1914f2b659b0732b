#include "pdfedit/mupdf/page_tree.hpp"

#include <unordered_set>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::mupdf {

std::vector<int> page_object_numbers(fz_context* ctx, pdf_document* doc) {
  std::vector<int> pages;
  std::unordered_set<int> entered;
  pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
  std::vector<std::pair<pdf_obj*, int>> nodes{{pdf_dict_get(ctx, root, PDF_NAME(Pages)), 0}};
  while (!nodes.empty()) {
    auto [node, depth] = nodes.back();
    nodes.pop_back();
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, node, PDF_NAME(Type)), PDF_NAME(Pages)) &&
        !pdf_is_array(ctx, kids)) {
      if (pdf_is_dict(ctx, node)) pages.push_back(pdf_to_num(ctx, node));
      continue;
    }
    if (pdf_is_indirect(ctx, node) && !entered.insert(pdf_to_num(ctx, node)).second) continue;
    if (depth + 1 > kPageTreeDepth) continue;
    // Last to first, so that the pages come off the stack in their order.
    for (int i = pdf_array_len(ctx, kids) - 1; i >= 0; --i)
      nodes.emplace_back(pdf_array_get(ctx, kids, i), depth + 1);
  }
  return pages;
}

}  // namespace pdfedit::mupdf
