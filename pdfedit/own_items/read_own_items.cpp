#include "pdfedit/own_items/read_own_items.hpp"

#include <qpdf/QPDF.hh>

#include <set>

#include "pdfedit/qpdf/incremental.hpp"
#include "pdfedit/qpdf/io.hpp"

namespace pdfedit::own_items {
namespace {

// Deeper page trees are not worth an update in place; the whole file is written instead.
constexpr int kDeepestTree = 64;

// Every node of the page tree, pages and the nodes above them: taking items off changes pages,
// and reading the pages may have mended a node. Empty when the tree is too deep to walk here.
std::vector<QPDFObjectHandle> page_tree_nodes(QPDF& pdf) {
  std::vector<QPDFObjectHandle> nodes;
  std::set<QPDFObjGen> seen;
  std::vector<std::pair<QPDFObjectHandle, int>> stack{{pdf.getRoot().getKey("/Pages"), 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node.isDictionary()) continue;
    if (depth > kDeepestTree) return {};
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    nodes.push_back(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    for (int i = kids.getArrayNItems() - 1; i >= 0; --i)
      stack.emplace_back(kids.getArrayItem(i), depth + 1);
  }
  return nodes;
}

// The file without the items: an update appended to it when that can be trusted, which costs
// the changed pages only, otherwise the whole document written afresh.
std::optional<base::Bytes> without_items(const base::SharedBytes& bytes, QPDF& pdf) {
  const std::vector<QPDFObjectHandle> nodes = page_tree_nodes(pdf);
  if (!nodes.empty()) {
    if (auto updated = qpdf::append_update(*bytes, pdf, nodes)) return std::move(*updated);
  }
  // The writer copies only what the trailer still reaches, so the removed objects go.
  auto written = qpdf::write_pdf(pdf);
  if (!written) return std::nullopt;
  return std::move(*written);
}

}  // namespace

ReopenedItems read_own_items(const base::SharedBytes& bytes, bool read_links) {
  // qpdf reads objects only when they are asked for, so a file without our items costs the
  // cross-reference table and the page tree walk, and no stream data.
  auto parsed = qpdf::parse_pdf(bytes);
  if (!parsed) return {};
  QPDF& pdf = **parsed;
  try {
    if (pdf.isEncrypted() || pdf.getTrailer().getKey("/Encrypt").isDictionary()) return {};
    ReopenedItems items;
    OwnAnnotations annotations = read_own_annotations(pdf, read_links);
    items.comments = std::move(annotations.comments);
    items.links = std::move(annotations.links);
    items.text_boxes = read_text_boxes(pdf);
    if (items.comments.empty() && items.links.empty() && items.text_boxes.empty()) return {};
    auto stripped = without_items(bytes, pdf);
    if (!stripped) return {};
    items.bytes = std::move(*stripped);
    return items;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace pdfedit::own_items
