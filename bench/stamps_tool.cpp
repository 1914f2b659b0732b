// stamps_tool save IN OUT       saves IN with page numbers, Bates numbers and a watermark
// stamps_tool stamp-page OUT    writes one blank Letter page carrying the same stamps, for a
//                               peer to lay over every page

#include <iostream>
#include <memory>
#include <string>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "bench_pdfs.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/memory.hpp"

namespace {

pdfedit::DocumentEdits stamps() {
  pdfedit::DocumentEdits edits;
  edits.stamps.page_numbers = pdfedit::PageNumbers{};
  edits.stamps.bates = pdfedit::BatesNumbers{};
  edits.stamps.bates->prefix = "ABC-";
  edits.stamps.watermark = pdfedit::Watermark{};
  return edits;
}

base::SharedBytes blank_page() {
  QPDF pdf;
  pdf.emptyPDF();
  auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
  page.replaceKey("/Contents", pdf.newStream(std::string()));
  pdf.addPage(pdf.makeIndirectObject(page), false);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::unique_ptr<Buffer> buffer(writer.getBuffer());
  const auto* data = buffer->getBuffer();
  return base::share(base::Bytes(data, data + buffer->getSize()));
}

int save(const base::SharedBytes& source, const std::string& out_path) {
  const std::uint64_t pages = bench::page_count_of(source);
  return bench::save_to_file(source, bench::same_order(pages), {}, stamps(), out_path);
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "save" && argc == 4) return save(bench::read_file(argv[2]), argv[3]);
    if (command == "stamp-page" && argc == 3) return save(blank_page(), argv[2]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: stamps_tool save IN OUT | stamp-page OUT\n";
  return 2;
}
