#include "pdfedit/mupdf/page_tree.hpp"

#include <cstddef>
#include <unordered_set>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::mupdf {
namespace {

// MuPDF's page lookup takes a kid for a node of the tree when it says so, or, saying nothing,
// has kids and no media box of its own.
bool is_tree_node(fz_context* ctx, pdf_obj* kid) {
  pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
  if (type) return pdf_name_eq(ctx, type, PDF_NAME(Pages));
  return pdf_dict_get(ctx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
}

bool says_type(fz_context* ctx, pdf_obj* object, pdf_obj* type) {
  return pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Type)), type);
}

struct Walk {
  std::size_t most = 0;  // the page count: more is a loop or a lie
  PageTree tree;
  // The nodes met so far, by object number: a node met twice makes the tree a graph, whose walk
  // could cost far more than its pages.
  std::unordered_set<int> nodes;
};

// The pages under `node` in order. MuPDF finds page i by skipping whole nodes by their /Count,
// so the walk agrees with it only where every node's /Count is the number of pages under it;
// false for any other tree, and for a node met twice.
bool collect_pages(fz_context* ctx, pdf_obj* node, int depth, Walk& walk) {
  if (depth > kPageTreeDepth) return false;
  if (pdf_is_indirect(ctx, node) && !walk.nodes.insert(pdf_to_num(ctx, node)).second) return false;
  pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
  std::vector<pdf_obj*>& pages = walk.tree.pages;
  if (!says_type(ctx, node, PDF_NAME(Pages)) || !pdf_is_array(ctx, kids)) walk.tree.plain = false;
  const int count = pdf_array_len(ctx, kids);
  for (int i = 0; i < count; ++i) {
    pdf_obj* kid = pdf_array_get(ctx, kids, i);
    if (!is_tree_node(ctx, kid)) {
      if (pages.size() == walk.most) return false;
      if (!pdf_is_indirect(ctx, kid) || !says_type(ctx, kid, PDF_NAME(Page)) ||
          pdf_dict_get(ctx, kid, PDF_NAME(Kids)))
        walk.tree.plain = false;
      pages.push_back(kid);
      continue;
    }
    const std::size_t before = pages.size();
    if (!collect_pages(ctx, kid, depth + 1, walk)) return false;
    const int counted = pdf_dict_get_int(ctx, kid, PDF_NAME(Count));
    if (counted < 0 || pages.size() - before != static_cast<std::size_t>(counted)) return false;
  }
  return true;
}

bool finds_page(fz_context* ctx, pdf_document* doc, int index) {
  bool found = false;
  fz_try(ctx) { found = pdf_lookup_page_obj(ctx, doc, index) != nullptr; }
  fz_catch(ctx) { found = false; }
  return found;
}

}  // namespace

int findable_page_count(fz_context* ctx, pdf_document* doc) {
  const int claimed = pdf_count_pages(ctx, doc);
  if (claimed <= 0) return 0;
  if (finds_page(ctx, doc, claimed - 1)) return claimed;
  // Page `low - 1` is found (or low is 0) and page `high` is not.
  int low = 0;
  int high = claimed - 1;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (finds_page(ctx, doc, middle)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

std::optional<PageTree> read_page_tree(fz_context* ctx, pdf_document* doc) {
  // MuPDF's errors jump back to this frame, which holds the only objects to keep alive.
  Walk walk;
  bool ok = true;
  fz_try(ctx) {
    const int count = findable_page_count(ctx, doc);
    walk.most = static_cast<std::size_t>(count > 0 ? count : 0);
    pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
    if (pdf_dict_get(ctx, root, PDF_NAME(Parent)) || pdf_was_repaired(ctx, doc))
      walk.tree.plain = false;
    if (!collect_pages(ctx, root, 0, walk) || walk.tree.pages.size() != walk.most) {
      // MuPDF's lookup from the root for each page: the tree's cost once per page.
      walk.tree.pages.clear();
      walk.tree.plain = false;
      for (int i = 0; i < count; ++i) walk.tree.pages.push_back(pdf_lookup_page_obj(ctx, doc, i));
    }
  }
  fz_catch(ctx) { ok = false; }
  if (!ok) return std::nullopt;
  return std::move(walk.tree);
}

std::optional<std::vector<int>> page_object_numbers(fz_context* ctx, pdf_document* doc) {
  std::optional<PageTree> tree = read_page_tree(ctx, doc);
  if (!tree) return std::nullopt;
  std::vector<int> numbers;
  numbers.reserve(tree->pages.size());
  for (pdf_obj* page : tree->pages) numbers.push_back(pdf_to_num(ctx, page));
  return numbers;
}

}  // namespace pdfedit::mupdf
