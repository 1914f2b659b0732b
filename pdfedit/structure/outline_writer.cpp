/*
 * Turns the bookmark tree into linked outline objects in the PDF, and cuts a bookmark tree down to
 * a chosen set of pages. Writing first maps page keys to the saved page objects, then builds the
 * items recursively, each list handing its items back so that the level above can link to the
 * first and last. The deep count supplies the /Count values at every level.
 */
#include "pdfedit/structure/outline_writer.hpp"

#include <qpdf/QPDF.hh>

#include <unordered_map>

#include "pdfedit/encoding/pdf_strings.hpp"

namespace pdfedit {
namespace {

using PageObjects = std::unordered_map<std::uint64_t, QPDFObjGen>;

QPDFObjectHandle title_string(const std::string& title) {
  for (unsigned char c : title) {
    // Any byte of 128 or more belongs to a multi-byte UTF-8 character, which a plain PDF string
    // would show as other characters, so the whole title becomes UTF-16.
    if (c >= 128) return encoding::utf16_text_string(title);
  }
  return QPDFObjectHandle::newString(title);
}

QPDFObjectHandle count(std::uint64_t n) {
  return QPDFObjectHandle::newInteger(static_cast<long long>(n));
}

// Every item of a list is numbered before any of its children.
std::vector<QPDFObjectHandle> write_outline_items(QPDF& pdf, const std::vector<Bookmark>& list,
                                                  QPDFObjectHandle parent,
                                                  const PageObjects& pages) {
  std::vector<QPDFObjectHandle> items;
  items.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The whole list exists before any item is filled, because /Next has to refer to an item that
    // comes later.
    items.push_back(pdf.makeIndirectObject(QPDFObjectHandle::newDictionary()));
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Bookmark& bookmark = list[i];
    QPDFObjectHandle item = items[i];
    item.replaceKey("/Title", title_string(bookmark.title));
    item.replaceKey("/Parent", parent);
    if (i > 0) item.replaceKey("/Prev", items[i - 1]);
    if (i + 1 < list.size()) item.replaceKey("/Next", items[i + 1]);
    // A page in the saved file wins over a web address. A bookmark with neither keeps its title
    // and children but opens nothing.
    auto page = bookmark.target ? pages.find(*bookmark.target) : pages.end();
    if (page != pages.end()) {
      item.replaceKey("/Dest",
                      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                          pdf.getObject(page->second), QPDFObjectHandle::newName("/Fit")}));
    } else if (bookmark.uri) {
      QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
      action.replaceKey("/S", QPDFObjectHandle::newName("/URI"));
      action.replaceKey("/URI", QPDFObjectHandle::newString(*bookmark.uri));
      item.replaceKey("/A", action);
    }
    // The check also guards front() and back() below, which must not be called on an empty list.
    if (!bookmark.children.empty()) {
      auto children = write_outline_items(pdf, bookmark.children, item, pages);
      item.replaceKey("/First", children.front());
      item.replaceKey("/Last", children.back());
      // Counts all descendants, not just direct children: two children, one of them with three of
      // its own, give 5.
      item.replaceKey("/Count", count(count_bookmarks_deep(bookmark.children)));
    }
  }
  return items;
}

}  // namespace

std::vector<Bookmark> bookmarks_leading_into(const std::vector<Bookmark>& bookmarks,
                                             const std::set<std::uint64_t>& pages) {
  std::vector<Bookmark> kept;
  for (const Bookmark& bookmark : bookmarks) {
    // Children are filtered first, since whether this bookmark stays can depend on them. With
    // pages {5}, a chapter targeting page 1 stays, without its target, if a section under it
    // targets page 5.
    Bookmark copy{bookmark.target, bookmark.title, bookmarks_leading_into(bookmark.children, pages),
                  std::nullopt};
    const bool leads_in = copy.target && pages.count(*copy.target) > 0;
    if (!leads_in) copy.target.reset();
    if (leads_in || !copy.children.empty()) kept.push_back(std::move(copy));
  }
  return kept;
}

std::uint64_t count_bookmarks_deep(const std::vector<Bookmark>& bookmarks) {
  std::uint64_t n = 0;
  for (const Bookmark& b : bookmarks) n += 1 + count_bookmarks_deep(b.children);
  return n;
}

void write_outline(QPDF& pdf, const std::vector<Bookmark>& bookmarks,
                   const std::vector<content::SavedPage>& saved_pages) {
  QPDFObjectHandle catalog = pdf.getRoot();
  // Removed before the empty check, so that an empty list also clears an outline the file already
  // had.
  catalog.removeKey("/Outlines");
  if (bookmarks.empty()) return;
  PageObjects pages;
  for (const content::SavedPage& page : saved_pages) pages.emplace(page.key, page.object);
  // Made before the items because the top-level ones need it as their /Parent; its own links are
  // filled in once they exist.
  QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  auto items = write_outline_items(pdf, bookmarks, outlines, pages);
  outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  outlines.replaceKey("/First", items.front());
  outlines.replaceKey("/Last", items.back());
  outlines.replaceKey("/Count", count(count_bookmarks_deep(bookmarks)));
  catalog.replaceKey("/Outlines", outlines);
}

}  // namespace pdfedit
