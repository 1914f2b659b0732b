/*
 * Adds a link mark to a saved page as a PDF link annotation, leading either to a web address or to
 * another saved page. The annotation is built as a loose dictionary and attached to the page at
 * the very end, so a link without a usable target leaves the page untouched. Such a link, like a
 * mark of another kind, counts as success; exceptions raised while building or attaching are
 * turned into a failed status.
 */
#include "pdfedit/structure/link_annotation.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <stdexcept>

#include "pdfedit/qpdf/io.hpp"

namespace pdfedit {
namespace {

QPDFObjectHandle real(float value) { return QPDFObjectHandle::newReal(value, 4, true); }

// The destination of a page link, or null when its page is not among the saved ones.
QPDFObjectHandle page_destination(QPDF& pdf, const Link& link,
                                  const std::vector<content::SavedPage>& saved_pages) {
  // Reads to_page without testing it, so the caller must have checked that it is set.
  auto target =
      std::find_if(saved_pages.begin(), saved_pages.end(),
                   [&](const content::SavedPage& page) { return page.key == *link.to_page; });
  if (target == saved_pages.end()) return QPDFObjectHandle::newNull();
  // In an /XYZ destination a null leaves that setting as the viewer has it, so left edge and zoom
  // are kept, as is the height when no top is given.
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      pdf.getObject(target->object), QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newNull(),
      link.to_top ? real(*link.to_top) : QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()});
}

}  // namespace

base::Status write_link_annotation(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                   const std::vector<content::SavedPage>& saved_pages) {
  const auto* link = std::get_if<Link>(&mark.kind);
  if (!link) return {};
  try {
    QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
    annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/Link"));
    annotation.replaceKey("/Rect", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                       real(mark.x), real(mark.y), real(mark.x + link->width),
                                       real(mark.y + link->height)}));
    // Three zeros mean no visible frame; without the key, viewers draw a border 1 point wide.
    annotation.replaceKey("/Border",
                          QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                              QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                              QPDFObjectHandle::newInteger(0)}));
    annotation.replaceKey("/P", pdf.getObject(page));
    // An address takes precedence when a link carries both an address and a page.
    if (link->url) {
      QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
      action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
      action.replaceKey("/URI", QPDFObjectHandle::newString(*link->url));
      annotation.replaceKey("/A", action);
    } else if (link->to_page) {
      QPDFObjectHandle dest = page_destination(pdf, *link, saved_pages);
      // The target page was removed before saving: the link has nowhere to go.
      if (dest.isNull()) return {};
      annotation.replaceKey("/Dest", dest);
    } else {
      return {};
    }

    QPDFObjectHandle page_object = pdf.getObject(page);
    if (!page_object.isDictionary())
      throw std::runtime_error("The list of pages in this PDF is damaged.");
    // The items are copied into a new array instead of appending to the old one, which may be an
    // indirect object that other pages also use. An /Annots entry that is not an array is
    // replaced.
    QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
    QPDFObjectHandle old = page_object.getKey("/Annots");
    if (old.isArray())
      for (const auto& item : old.getArrayAsVector()) annotations.appendItem(item);
    // Made indirect only now, so the early returns above add no stray object to the PDF.
    annotations.appendItem(pdf.makeIndirectObject(annotation));
    page_object.replaceKey("/Annots", annotations);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit
