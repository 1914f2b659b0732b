// forms_tool generate OUT   writes one Letter page painted with 100,000 small rectangles and a
//                           few lines of text with printed blanks, as a drawing-heavy form
// forms_tool detect IN      finds the places to type on the first page, as the Fill form tool

#include <iostream>
#include <memory>
#include <string>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "bench_pdfs.hpp"
#include "pdfedit/forms/field_detection.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/text/page_text.hpp"
#include "platform/memory.hpp"

namespace {

int generate(const std::string& out_path) {
  std::string content = "0.8 g\n";
  // A 400 x 250 grid of 1 x 1 squares 1.5 points apart: hatching, as scanned-and-traced forms have.
  for (int row = 0; row < 250; ++row)
    for (int column = 0; column < 400; ++column)
      content +=
          std::to_string(6 + column * 1.5) + " " + std::to_string(20 + row * 1.5) + " 1 1 re f\n";
  content += "0 g BT /F1 12 Tf\n";
  for (int line = 0; line < 20; ++line)
    content += "1 0 0 1 72 " + std::to_string(760 - line * 18) + " Tm (Name of party " +
               std::to_string(line + 1) + ": ______________________) Tj\n";
  content += "ET\n";

  QPDF pdf;
  pdf.emptyPDF();
  auto page = QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
      "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
  page.replaceKey("/Contents", pdf.newStream(content));
  pdf.addPage(pdf.makeIndirectObject(page), false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setCompressStreams(true);
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  const auto* data = buffer->getBuffer();
  return bench::write_file(out_path, base::Bytes(data, data + buffer->getSize())) ? 0 : 1;
}

int detect(const std::string& in_path) {
  const base::SharedBytes bytes = bench::read_file(in_path);
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return 1;
  auto document = pdfedit::mupdf::Document::open(*context, bytes);
  if (!document) {
    std::cerr << document.error() << "\n";
    return 1;
  }
  std::vector<pdfedit::Field> real;
  for (auto& [page, field] : pdfedit::forms::read_acro_fields(bytes))
    if (page == 0) real.push_back(std::move(field));
  const pdfedit::text::PageTextLayer layer = pdfedit::text::extract_page_text(*document, 0);
  const auto fields = pdfedit::forms::find_page_fields(real, layer, 0);
  std::cout << fields.size() << " places to type\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "generate" && argc == 3) return generate(argv[2]);
    if (command == "detect" && argc == 3) return detect(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: forms_tool generate OUT | detect IN\n";
  return 2;
}
