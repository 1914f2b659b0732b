/*
 * Builds text PDFs with qpdf, makes page orders for them, and wraps the program's own reading and
 * saving for command-line tools. An order pairs each output page with its source index and a key
 * of its own, and goes to `save_to_file` with the source bytes. Failed results turn into plain
 * values here: empty bytes, a count of 0, false or exit code 1, so a caller has to check for
 * those.
 */
#include "bench_pdfs.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>

#include "pdf/state/save_file.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/unrepaired.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "platform/file_bytes.hpp"
#include "platform/files.hpp"

namespace bench {

base::Bytes generate_text_pdf(int pages) {
  QPDF pdf;
  pdf.emptyPDF();
  // Made indirect so that all pages refer to one font object instead of each carrying a copy.
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  QPDFPageDocumentHelper helper(pdf);
  for (int i = 0; i < pages; ++i) {
    // The first baseline is at 740 and each T* steps down 13, so the fortieth line sits at 740 -
    // 39 * 13 = 233, still on the page.
    std::string content = "BT /F1 11 Tf 13 TL 56 740 Td\n";
    for (int line = 0; line < 40; ++line)
      content += "(Page " + std::to_string(i + 1) + ", line " + std::to_string(line + 1) +
                 ": the quick brown fox jumps over the lazy dog.) Tj T*\n";
    content += "ET\n";
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    auto resources = QPDFObjectHandle::newDictionary();
    auto fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F1", font);
    resources.replaceKey("/Font", fonts);
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    // False appends the page at the end, which keeps the page numbers in the text in file order.
    helper.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  auto bytes = pdfedit::qpdf::write_pdf(pdf, {.object_streams = false, .deterministic_id = true});
  return bytes ? std::move(bytes).value() : base::Bytes{};
}

std::vector<pdfedit::PageEntry> same_order(std::uint64_t pages) {
  std::vector<pdfedit::PageEntry> out;
  for (std::uint64_t i = 0; i < pages; ++i) out.push_back({pdfedit::FilePage{i}, i + 1, 0});
  return out;
}

std::vector<pdfedit::PageEntry> reversed_with_copies(std::uint64_t pages) {
  std::vector<pdfedit::PageEntry> out;
  std::uint64_t key = 1;
  for (std::uint64_t k = 0; k < pages; ++k) {
    // For 4 pages the indices come out as 3, 3, 2, 1, 0, 0: k = 0 and k = 3 are doubled. The keys
    // run from 1 to 6, so a copy never shares its original's key.
    const std::uint64_t index = pages - 1 - k;
    out.push_back({pdfedit::FilePage{index}, key++, 0});
    if (k % 3 == 0) out.push_back({pdfedit::FilePage{index}, key++, 0});
  }
  return out;
}

base::SharedBytes read_file(const std::string& path) {
  auto bytes = platform::read_document_file(path);
  // An empty buffer, not a null pointer, since `page_count_of` dereferences what it is given.
  return bytes ? std::move(bytes).value() : base::share(base::Bytes{});
}

bool write_file(const std::string& path, const base::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::uint64_t page_count_of(const base::SharedBytes& pdf) {
  // Walking every page with qpdf took a tenth of the time the save rows measure, and MuPDF's
  // walk a fifteenth; the program knows the count before it saves. The tree's own count serves
  // for a file that reads unmended, and a damaged one is walked.
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return 0;
  // Clamped before the cast, as a negative count would turn into a huge unsigned one.
  if (auto listed = pdfedit::mupdf::unrepaired_page_count(*context, {pdf->data(), pdf->size()}))
    return static_cast<std::uint64_t>(std::max(*listed, 0));
  auto document = pdfedit::mupdf::Document::open(*context, pdf);
  if (!document) return 0;
  return static_cast<std::uint64_t>(std::max(document->page_count(), 0));
}

int save_to_file(const base::SharedBytes& source, const std::vector<pdfedit::PageEntry>& order,
                 const std::vector<pdfedit::Mark>& marks, const pdfedit::DocumentEdits& edits,
                 const std::string& out_path) {
  // As the program saves: written into the file as produced, read back there, then renamed.
  auto saved = pdf::state::save_into_file(out_path, source, order, marks, edits);
  if (!saved) {
    std::cerr << saved.error() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace bench
