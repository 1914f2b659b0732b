#include "pdfedit/own_items/read_own_items.hpp"

#include <qpdf/QPDF.hh>

#include "pdfedit/qpdf/io.hpp"

namespace pdfedit::own_items {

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
    // The writer copies only what the trailer still reaches, so the removed objects go.
    auto written = qpdf::write_pdf(pdf);
    if (!written) return {};
    items.bytes = std::move(*written);
    return items;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace pdfedit::own_items
