#include "pdfedit/testing/pdf_builder.hpp"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <sstream>

#include "pdfedit/qpdf/io.hpp"

namespace pdfedit::testing {

namespace {

std::string escape_literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string content_for(const TestPage& page) {
  if (page.text.empty()) return "";
  std::ostringstream out;
  out << "BT /F1 12 Tf 14 TL 36 " << (page.height - 48) << " Td\n";
  std::istringstream lines(page.text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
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
      made.push_back(pdf.getAllPages().back());
    }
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

base::Bytes write_test_pdf(QPDF& pdf) {
  auto written = qpdf::write_pdf(pdf, {.object_streams = false, .deterministic_id = true});
  if (!written) {
    ADD_FAILURE() << written.error();
    return {};
  }
  return std::move(written).value();
}

std::shared_ptr<QPDF> parse_test_pdf(std::span<const std::uint8_t> bytes) {
  auto parsed = qpdf::parse_pdf(base::share(base::Bytes(bytes.begin(), bytes.end())), "test");
  if (!parsed) {
    ADD_FAILURE() << parsed.error();
    return nullptr;
  }
  return std::move(parsed).value();
}

std::vector<PageEntry> pages_in_order(std::uint64_t count) {
  std::vector<PageEntry> pages;
  for (std::uint64_t i = 0; i < count; ++i) pages.push_back({FilePage{i}, i + 1, 0});
  return pages;
}

}  // namespace pdfedit::testing
