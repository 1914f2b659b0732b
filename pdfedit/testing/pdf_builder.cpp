/*
 * Makes small PDFs for tests in two ways. build_pdf assembles pages and annotations as qpdf
 * objects and has qpdf write them, while file_of_objects joins raw object text and its own
 * cross-reference table, so that odd or damaged structures survive as given. deep_page_tree
 * supplies objects for the second way, and numbered_pages and crowded_page supply pages for the
 * first. Errors from qpdf become test failures with an empty result, so a caller carries on
 * instead of ending the program.
 */
#include "pdfedit/testing/pdf_builder.hpp"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstdio>
#include <sstream>
#include <string>

#include "pdfedit/qpdf/io.hpp"

namespace pdfedit::testing {

namespace {

std::string escape_literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Brackets and backslashes have a meaning inside a PDF literal string, so a(b is written as
    // a\(b.
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string content_for(const TestPage& page) {
  if (page.text.empty()) return "";
  std::ostringstream out;
  // The first baseline lies 48 points below the top edge: a height of 792 gives "36 744 Td". TL
  // sets the 14 points that each T* moves down.
  out << "BT /F1 12 Tf 14 TL 36 " << (page.height - 48) << " Td\n";
  std::istringstream lines(page.text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    // T* comes before each line but the first, so an empty line still takes its space and the
    // third line of a 792-point page sits at 744 - 28 = 716.
    if (!first) out << "T* ";
    out << "(" << escape_literal(line) << ") Tj\n";
    first = false;
  }
  out << "ET\n";
  return out.str();
}

QPDFObjectHandle rect(double x0, double y0, double x1, double y1) {
  return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
      QPDFObjectHandle::newReal(x0, 2), QPDFObjectHandle::newReal(y0, 2),
      QPDFObjectHandle::newReal(x1, 2), QPDFObjectHandle::newReal(y1, 2)});
}

}  // namespace

base::Bytes file_of_objects(const std::vector<std::string>& objects, std::string trailer,
                            std::size_t shift) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, so it points at the object's number.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t table = out.size();
  // Entry 0 heads the list of free objects, which is why the table counts one more than the
  // objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
  for (std::size_t offset : offsets) {
    // A cross-reference entry is exactly 20 bytes, with its two-byte line end; the 21st is for the
    // terminating null. `shift` moves these offsets only, so startxref still finds the table.
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", offset + shift);
    out += entry;
  }
  if (trailer.empty()) trailer = "/Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  out += "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return base::Bytes(out.begin(), out.end());
}

std::vector<std::string> deep_page_tree(int levels) {
  auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
  // Object numbers follow from the order of the pushes below. With levels = 3 the catalog is 1,
  // the nodes are 2 to 4, the pages 5 and 6, the outline 7 and its bookmark 8. Adding or moving a
  // push breaks the references.
  const int first_page = levels + 2, outline = levels + 4;
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /Outlines " + ref(outline) +
                                   " >>"};
  for (int node = 2; node <= levels + 1; ++node) {
    // Each node has the next one as its only child, save the last, which holds both pages.
    const std::string kids =
        node == levels + 1 ? ref(first_page) + " " + ref(first_page + 1) : ref(node + 1);
    // /Count is 2 at every level because it counts the pages beneath, not the direct children.
    // Only the top node has the box and rotation, so a reader must climb the whole chain from a
    // page to find them.
    objects.push_back(
        "<< /Type /Pages /Kids [" + kids + "] /Count 2" +
        (node == 2 ? " /MediaBox [0 0 300 500] /Rotate 90" : " /Parent " + ref(node - 1)) + " >>");
  }
  for (int page = 0; page < 2; ++page)
    objects.push_back("<< /Type /Page /Parent " + ref(levels + 1) + " >>");
  objects.push_back("<< /Type /Outlines /First " + ref(outline + 1) + " /Last " + ref(outline + 1) +
                    " /Count 1 >>");
  objects.push_back("<< /Title (Deep) /Parent " + ref(outline) + " /Dest [" + ref(first_page + 1) +
                    " /Fit] >>");
  return objects;
}

base::Bytes build_pdf(const std::vector<TestPage>& pages) {
  try {
    QPDF pdf;
    pdf.emptyPDF();
    auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFPageDocumentHelper helper(pdf);
    std::vector<QPDFObjectHandle> made;
    for (const auto& page : pages) {
      auto dict = QPDFObjectHandle::newDictionary();
      dict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      dict.replaceKey("/MediaBox", rect(0, 0, page.width, page.height));
      if (page.rotate) dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(page.rotate));
      auto resources = QPDFObjectHandle::newDictionary();
      auto fonts = QPDFObjectHandle::newDictionary();
      fonts.replaceKey("/F1", font);
      resources.replaceKey("/Font", fonts);
      dict.replaceKey("/Resources", resources);
      dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content_for(page)));
      auto handle = pdf.makeIndirectObject(dict);
      helper.addPage(QPDFPageObjectHelper(handle), false);
      // Kept for the second pass, where annotations name their own page and links their target.
      made.push_back(pdf.getAllPages().back());
    }
    // Annotations wait until all the pages exist, since a link may lead to a later page than its
    // own.
    for (std::size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].annotations.empty()) continue;
      auto annots = QPDFObjectHandle::newArray();
      for (const auto& a : pages[i].annotations) {
        auto annot = QPDFObjectHandle::newDictionary();
        annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/" + a.subtype));
        annot.replaceKey("/Rect", rect(a.x0, a.y0, a.x1, a.y1));
        annot.replaceKey("/P", made[i]);
        if (!a.contents.empty())
          annot.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString(a.contents));
        // A target below 0 or past the last page leaves the link without an action.
        if (a.link_to_page >= 0 && static_cast<std::size_t>(a.link_to_page) < made.size()) {
          auto dest = QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
              made[a.link_to_page], QPDFObjectHandle::newName("/Fit")});
          auto action = QPDFObjectHandle::newDictionary();
          action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
          action.replaceKey("/D", dest);
          annot.replaceKey("/A", action);
        }
        annots.appendItem(pdf.makeIndirectObject(annot));
      }
      made[i].replaceKey("/Annots", annots);
    }
    // The deterministic ID comes from the content and not the time, so the same pages can be
    // expected to give the same bytes.
    auto written = qpdf::write_pdf(pdf, {.object_streams = false, .deterministic_id = true});
    if (!written) {
      ADD_FAILURE() << written.error();
      return {};
    }
    return std::move(written).value();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "building a test PDF: " << e.what();
    return {};
  }
}

base::SharedBytes build_shared_pdf(const std::vector<TestPage>& pages) {
  return base::share(build_pdf(pages));
}

FormField typed_value(const std::string& acro_name, const std::string& value) {
  FormField field;
  field.field.acro_name = acro_name;
  field.value = value;
  field.font_size = 11;
  return field;
}

std::vector<TestPage> numbered_pages(int count) {
  std::vector<TestPage> pages(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) pages[i].text = "Page " + std::to_string(i + 1);
  return pages;
}

TestPage crowded_page(int annotations) {
  const char* const kinds[] = {"Text", "Link", "Square"};
  TestPage page;
  page.text = "Crowded page";
  for (int i = 0; i < annotations; ++i) {
    TestAnnotation annotation;
    annotation.subtype = kinds[i % 3];
    // Boxes are 4 by 2 points with gaps of half a point. Annotation 130 is in column 2 of row 1:
    // x0 = 29, y0 = 22.5, and 130 % 3 = 1 makes it a link. The last column ends at 595.5, inside
    // the 612-point page.
    annotation.x0 = 20 + (i % 128) * 4.5;
    annotation.y0 = 20 + (i / 128) * 2.5;
    annotation.x1 = annotation.x0 + 4;
    annotation.y1 = annotation.y0 + 2;
    // The remainders here must match the order of `kinds`: 0 is a note, 1 a link.
    if (i % 3 == 0) annotation.contents = "Note " + std::to_string(i);
    if (i % 3 == 1) annotation.link_to_page = 0;
    page.annotations.push_back(annotation);
  }
  return page;
}

base::Bytes write_test_pdf(QPDF& pdf) {
  auto written = qpdf::write_pdf(pdf, {.object_streams = false, .deterministic_id = true});
  if (!written) {
    ADD_FAILURE() << written.error();
    return {};
  }
  return std::move(written).value();
}

std::shared_ptr<QPDF> parse_test_pdf(std::span<const std::uint8_t> bytes) {
  // The span is copied, so the document does not depend on the caller's bytes staying alive.
  auto parsed = qpdf::parse_pdf(base::share(base::Bytes(bytes.begin(), bytes.end())), "test");
  if (!parsed) {
    ADD_FAILURE() << parsed.error();
    // A document of no pages: the test goes on to fail its own checks, not to crash the
    // program and every later test's verdict with it.
    auto empty = std::make_shared<QPDF>();
    empty->emptyPDF();
    return empty;
  }
  return std::move(parsed).value();
}

std::vector<PageEntry> pages_in_order(std::uint64_t count) {
  std::vector<PageEntry> pages;
  // File pages count from 0 and keys from 1, so the first entry is file page 0 with key 1.
  for (std::uint64_t i = 0; i < count; ++i) pages.push_back({FilePage{i}, i + 1, 0});
  return pages;
}

}  // namespace pdfedit::testing
