/*
 * Builds a one-page PDF from the bottom up: font descriptor, font, resources, then a page whose
 * content shows the text. The document lives only in memory until write_test_pdf turns it into
 * bytes.
 */
#include "pdfedit/testing/font_pages.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <fstream>
#include <iterator>

#include "pdfedit/testing/pdf_builder.hpp"

namespace pdfedit::testing {

base::Bytes page_in_truetype_font(const std::string& base_name,
                                  const std::optional<std::string>& program,
                                  const std::string& text) {
  QPDF pdf;
  pdf.emptyPDF();
  auto descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /FontDescriptor /Flags 32 /FontBBox [0 -240 1000 930] /ItalicAngle 0 "
      "/Ascent 930 /Descent -240 /CapHeight 730 /StemV 80 >>"));
  descriptor.replaceKey("/FontName", QPDFObjectHandle::newName("/" + base_name));
  // Without a program the descriptor has no /FontFile2, which leaves a reader to find a font by
  // its name. A file that cannot be opened gives an empty stream here, not an error.
  if (program) {
    std::ifstream in(*program, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    descriptor.replaceKey("/FontFile2", pdf.newStream(bytes));
  }
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /TrueType /FirstChar 32 /LastChar 126 /Encoding "
      "/WinAnsiEncoding >>"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + base_name));
  font.replaceKey("/FontDescriptor", descriptor);
  auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
  auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  // getKey gives a handle to the same inner dictionary, so this changes `resources` itself.
  resources.getKey("/Font").replaceKey("/F1", font);
  page.replaceKey("/Resources", resources);
  // unparse adds the string's delimiters and escapes, so brackets or backslashes in `text` cannot
  // end the operand early.
  page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 72 700 Td " +
                                             QPDFObjectHandle::newString(text).unparse() +
                                             " Tj ET"));
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  return write_test_pdf(pdf);
}

}  // namespace pdfedit::testing
