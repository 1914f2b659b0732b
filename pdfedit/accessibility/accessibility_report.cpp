/*
 * Parses the bytes with qpdf and builds one entry for each of six checks, in a fixed order. The
 * catalog and info strings answer the document-wide checks, while a single walk over the pages
 * gathers those without text, those with annotations but no structure tab order, and whether there
 * are annotations at all. A stream that cannot be decoded costs only its own text, but an
 * exception that escapes the checks gives up the whole report.
 */
#include "pdfedit/accessibility/accessibility_report.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <exception>
#include <string>

#include "pdfedit/accessibility/probes.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/document_properties.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {
namespace {

using Status = AccessibilityStatus;
using Kind = AccessibilityCheckKind;

std::string buffer_text(const std::shared_ptr<Buffer>& data) {
  // The size is passed because stream data may hold zero bytes, which would cut a plain C string
  // short.
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// A stream's decoded bytes, or its raw bytes when a filter cannot be undone.
std::string stream_text(QPDFObjectHandle stream) {
  try {
    return buffer_text(stream.getStreamData(qpdf_dl_generalized));
  } catch (const std::exception&) {
  }
  try {
    return buffer_text(stream.getRawStreamData());
  } catch (const std::exception&) {
    // With neither form readable the stream counts as empty, so one damaged stream does not stop
    // the other pages from being checked.
    return {};
  }
}

bool shows_text(const std::string& content) {
  return content_shows_text(
      {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

bool page_has_text(QPDFObjectHandle page) {
  std::string content;
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) {
    // The newline keeps the last token of one part from joining the first of the next: "BT"
    // followed by "/F1" would otherwise read as "BT/F1" and not open a text object.
    content = stream_text(contents) + "\n";
  } else if (contents.isArray()) {
    // The parts are joined before the scan, since a text object may open in one and show its text
    // in a later one.
    for (QPDFObjectHandle part : contents.aitems())
      if (part.isStream()) content += stream_text(part) + "\n";
  }
  if (shows_text(content)) return true;
  // Text a page draws through a form of its own resources counts too; forms nested in forms and
  // inherited resources are not looked into.
  auto resources = dictionary_entry_resolved(page, "/Resources");
  if (!resources) return false;
  auto xobjects = dictionary_entry_resolved(*resources, "/XObject");
  if (!xobjects) return false;
  for (auto& [name, xobject] : xobjects->ditems()) {
    if (!xobject.isStream()) continue;
    if (!xobject.getDict().getKey("/Subtype").isNameAndEquals("/Form")) continue;
    // Each form is scanned by itself, so a BT in one cannot pair with a Tj in another.
    if (shows_text(stream_text(xobject) + "\n")) return true;
  }
  return false;
}

AccessibilityCheck listed(Kind kind, std::vector<std::uint64_t> pages) {
  // The status is settled before the list is moved out. An empty list passes; pages {2, 5} give
  // Failed with both numbers.
  const Status status = pages.empty() ? Status::Passed : Status::Failed;
  return {std::move(pages), status, kind};
}

AccessibilityReport checks_of(QPDF& pdf) {
  QPDFObjectHandle catalog = pdf.getRoot();
  // An empty dictionary stands in for a catalog of another kind, so the lookups below find
  // nothing.
  if (!catalog.isDictionary()) catalog = QPDFObjectHandle::newDictionary();

  bool display_title = false;
  if (auto preferences = dictionary_entry_resolved(catalog, "/ViewerPreferences"))
    display_title = boolean_entry_resolved(*preferences, "/DisplayDocTitle");
  const DocInfo info = read_info_strings(pdf);
  bool marked = false;
  if (auto mark_info = dictionary_entry_resolved(catalog, "/MarkInfo"))
    marked = boolean_entry_resolved(*mark_info, "/Marked");

  std::vector<std::uint64_t> without_text;
  std::vector<std::uint64_t> wrong_tabs;
  bool any_annotations = false;
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const std::uint64_t number = k + 1;
    if (!page_has_text(pages[k])) without_text.push_back(number);
    QPDFObjectHandle annotations = pages[k].getKey("/Annots");
    if (annotations.isArray() && annotations.getArrayNItems() > 0) {
      any_annotations = true;
      // The tab order is judged only on pages with annotations; /S asks for the order of the
      // document's structure.
      if (!pages[k].getKey("/Tabs").isNameAndEquals("/S")) wrong_tabs.push_back(number);
    }
  }
  auto outlines = dictionary_entry_resolved(catalog, "/Outlines");
  // An outline dictionary without /First has no entries, so its mere presence is not enough.
  const bool has_outlines = outlines && outlines->hasKey("/First");

  auto passed_if = [](Kind kind, bool passed) {
    return AccessibilityCheck{{}, passed ? Status::Passed : Status::Failed, kind};
  };
  AccessibilityReport report;
  // Both are needed: a title that is not blank, and the preference that makes a viewer show it in
  // its window.
  report.checks.push_back(
      passed_if(Kind::Title, display_title && !text::is_blank(info.title)));
  report.checks.push_back(passed_if(Kind::Language, !info.language.empty()));
  // The /Marked flag alone does not pass; the catalog must also hold a structure tree.
  report.checks.push_back(passed_if(Kind::Tags, marked && catalog.hasKey("/StructTreeRoot")));
  report.checks.push_back(listed(Kind::ReadableText, std::move(without_text)));
  // A document of 20 pages gets NotNeeded whether or not it has bookmarks; one of 21 passes or
  // fails on them.
  if (pages.size() <= kPagesWithoutBookmarks) {
    report.checks.push_back({{}, Status::NotNeeded, Kind::Bookmarks});
  } else {
    report.checks.push_back(passed_if(Kind::Bookmarks, has_outlines));
  }
  // Without this case a document with no annotations would have an empty list and be reported as
  // Passed.
  if (!any_annotations) {
    report.checks.push_back({{}, Status::NotNeeded, Kind::TabOrder});
  } else {
    report.checks.push_back(listed(Kind::TabOrder, std::move(wrong_tabs)));
  }
  return report;
}

}  // namespace

std::optional<AccessibilityReport> accessibility_report(const base::SharedBytes& bytes) {
  auto parsed = qpdf::parse_pdf(bytes, "accessibility check");
  if (!parsed) return std::nullopt;
  try {
    return checks_of(**parsed);
  } catch (const std::exception&) {
    // A page tree qpdf cannot walk leaves nothing to report on.
    return std::nullopt;
  }
}

}  // namespace pdfedit
