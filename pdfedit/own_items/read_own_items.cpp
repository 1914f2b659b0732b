#include "pdfedit/own_items/read_own_items.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>

#include "pdfedit/qpdf/incremental.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/structure/page_labels.hpp"

namespace pdfedit::own_items {
namespace {

// What taking items off a page can replace: its /Annots and its /Contents.
struct PageParts {
  QPDFObjectHandle annotations;
  QPDFObjectHandle contents;
};

std::vector<PageParts> parts_of(const std::vector<QPDFObjectHandle>& pages,
                                const std::vector<bool>& look) {
  std::vector<PageParts> parts(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i];
    if (look[i]) parts[i] = {page.getKey("/Annots"), page.getKey("/Contents")};
  }
  return parts;
}

bool same(QPDFObjectHandle before, QPDFObjectHandle after) {
  return before.isSameObjectAs(after) || (before.isNull() && after.isNull());
}

// The pages whose /Annots or /Contents the reading replaced. Nothing else changes: qpdf mends a
// page tree only with a warning, and a file read with warnings is written afresh instead.
std::vector<QPDFObjectHandle> changed_pages(const std::vector<QPDFObjectHandle>& pages,
                                            const std::vector<bool>& look,
                                            const std::vector<PageParts>& before) {
  std::vector<QPDFObjectHandle> changed;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!look[i]) continue;
    QPDFObjectHandle page = pages[i];
    if (!same(before[i].annotations, page.getKey("/Annots")) ||
        !same(before[i].contents, page.getKey("/Contents")))
      changed.push_back(page);
  }
  return changed;
}

// The file without the items: an update appended to it when that can be trusted, which costs
// the changed pages only, otherwise (when `afresh` allows) the whole document written afresh.
std::optional<base::Bytes> without_items(const base::SharedBytes& bytes, QPDF& pdf,
                                         const std::vector<QPDFObjectHandle>& changed,
                                         const std::vector<ObjectRef>& taken, bool afresh) {
  if (!changed.empty()) {
    // The taken objects are freed by the update: left in use, every later save would parse
    // them all again only to leave them out.
    std::vector<QPDFObjGen> freed;
    freed.reserve(taken.size());
    for (const ObjectRef& ref : taken) freed.emplace_back(ref.number, ref.generation);
    if (auto updated = qpdf::append_update(*bytes, pdf, changed, freed)) return std::move(*updated);
  }
  if (!afresh) return std::nullopt;
  // The writer copies only what the trailer still reaches, so the removed objects go.
  auto written = qpdf::write_pdf(pdf);
  if (!written) return std::nullopt;
  return std::move(*written);
}

// The pages to read: the survey's, where qpdf read the file without a warning and finds every
// page the survey points at (the two parsers then see one file), else qpdf's own page list.
// Nothing is taken from a survey of a file qpdf had to mend. True when the pages are the
// survey's.
bool pages_to_read(QPDF& pdf, const PageSurvey* survey, std::vector<QPDFObjectHandle>& pages,
                   std::vector<bool>& look) {
  if (survey && !pdf.anyWarnings()) {
    for (const PageSurvey::Page& page : survey->pages) {
      pages.push_back(pdf.getObjectByID(page.number, page.generation));
      look.push_back(page.may_hold_items);
      if (page.may_hold_items && !pages.back().isDictionary()) break;
    }
    if (pages.size() == survey->pages.size() && !pdf.anyWarnings()) return true;
    pages.clear();
    look.clear();
  }
  pages = pdf.getAllPages();
  look.assign(pages.size(), true);
  return false;
}

// The notes and links read from MuPDF's parse where it is the survey's and sees what qpdf
// sees, else from qpdf's.
OwnAnnotations annotations_of(const std::vector<QPDFObjectHandle>& pages,
                              const std::vector<bool>& look, bool read_links, bool take_foreign,
                              const mupdf::Document* shown) {
  if (shown)
    if (auto read = read_own_annotations(*shown, pages, look, read_links, take_foreign))
      return std::move(*read);
  return read_own_annotations(pages, look, read_links, take_foreign);
}

bool any_foreign(const std::vector<ReopenedComment>& comments) {
  return std::any_of(comments.begin(), comments.end(),
                     [](const ReopenedComment& comment) { return comment.foreign.has_value(); });
}

// Nothing when another program's threads were taken and the file could not be updated in
// place: written afresh, the file would number its objects anew, and the comments that name
// those threads' objects would name others.
std::optional<ReopenedItems> read_items(const base::SharedBytes& bytes, bool read_links,
                                        bool take_foreign, const PageSurvey* survey,
                                        const mupdf::Document* shown) {
  // qpdf reads objects only when they are asked for, so a file without our items costs the
  // cross-reference table and the pages looked at, and no stream data.
  auto parsed = qpdf::parse_pdf(bytes);
  if (!parsed) return ReopenedItems{};
  QPDF& pdf = **parsed;
  try {
    if (pdf.isEncrypted() || pdf.getTrailer().getKey("/Encrypt").isDictionary())
      return ReopenedItems{};
    std::vector<QPDFObjectHandle> pages;
    std::vector<bool> look;
    const bool surveyed = pages_to_read(pdf, survey, pages, look);
    const std::vector<PageParts> before = parts_of(pages, look);
    ReopenedItems items;
    // The catalog is the same in the bytes without the items, so their reading needs no parse
    // of its own.
    items.page_labels = read_page_labels(pdf, pages.size());
    const auto labels_only = [&] { return ReopenedItems{{}, {}, {}, {}, items.page_labels}; };
    OwnAnnotations annotations =
        annotations_of(pages, look, read_links, take_foreign, surveyed ? shown : nullptr);
    items.comments = std::move(annotations.comments);
    items.links = std::move(annotations.links);
    items.text_boxes = read_text_boxes(pages, look);
    if (items.comments.empty() && items.links.empty() && items.text_boxes.empty())
      return labels_only();
    const bool foreign = any_foreign(items.comments);
    auto stripped = without_items(bytes, pdf, changed_pages(pages, look, before),
                                  annotations.taken_objects, !foreign);
    if (!stripped) {
      if (foreign) return std::nullopt;
      return labels_only();
    }
    items.bytes = std::move(*stripped);
    return items;
  } catch (const std::exception&) {
    return ReopenedItems{};
  }
}

}  // namespace

ReopenedItems read_own_items(const base::SharedBytes& bytes, bool read_links,
                             const PageSurvey* survey, const mupdf::Document* shown) {
  if (survey && std::none_of(survey->pages.begin(), survey->pages.end(),
                             [](const PageSurvey::Page& page) { return page.may_hold_items; }))
    return {};
  // Other programs' threads are taken only when a file is opened: inserted pages keep them as
  // annotations of their own.
  if (auto items = read_items(bytes, read_links, read_links, survey, shown))
    return std::move(*items);
  return read_items(bytes, read_links, false, survey, shown).value_or(ReopenedItems{});
}

}  // namespace pdfedit::own_items
