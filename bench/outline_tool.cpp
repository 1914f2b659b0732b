// outline_tool generate N OUT   writes a 20-page PDF whose outline holds N bookmarks: one top
//                               level, every tenth with nine children, titles and page
//                               destinations on every one
// outline_tool read IN          reads the outline as the side panel does and prints each title
// As opening the Bookmarks tab does: a parse of its own, the outline walked once.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <iostream>
#include <string>

#include "base/bytes.hpp"
#include "bench_pdfs.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "platform/memory.hpp"

namespace {

constexpr int kPages = 20;

QPDFObjectHandle item(QPDF& pdf, int n, const std::vector<QPDFObjectHandle>& pages) {
  auto dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Title", QPDFObjectHandle::newString("Bookmark " + std::to_string(n + 1)));
  dict.replaceKey("/Dest", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                               pages[static_cast<std::size_t>(n % kPages)],
                               QPDFObjectHandle::newName("/Fit")}));
  return pdf.makeIndirectObject(dict);
}

// Links a list of items to their parent and to one another.
void link(QPDFObjectHandle parent, const std::vector<QPDFObjectHandle>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    QPDFObjectHandle it = list[i];
    it.replaceKey("/Parent", parent);
    if (i > 0) it.replaceKey("/Prev", list[i - 1]);
    if (i + 1 < list.size()) it.replaceKey("/Next", list[i + 1]);
  }
  parent.replaceKey("/First", list.front());
  parent.replaceKey("/Last", list.back());
  parent.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(list.size())));
}

int generate(int count, const std::string& out) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper helper(pdf);
  std::vector<QPDFObjectHandle> pages;
  for (int i = 0; i < kPages; ++i) {
    auto page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>"));
    helper.addPage(QPDFPageObjectHelper(page), false);
    pages.push_back(page);
  }
  auto outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  std::vector<QPDFObjectHandle> top;
  for (int n = 0; n < count;) {
    QPDFObjectHandle parent = item(pdf, n++, pages);
    top.push_back(parent);
    std::vector<QPDFObjectHandle> children;
    for (int c = 0; c < 9 && n < count; ++c) children.push_back(item(pdf, n++, pages));
    if (!children.empty()) link(parent, children);
  }
  if (!top.empty()) link(outlines, top);
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
  pdf.getRoot().replaceKey("/Outlines", outlines);
  auto bytes = pdfedit::qpdf::write_pdf(pdf, {.object_streams = false, .deterministic_id = true});
  return bytes && bench::write_file(out, *bytes) ? 0 : 1;
}

void print(const std::vector<pdfedit::OutlineEntry>& entries, std::string& out) {
  for (const pdfedit::OutlineEntry& entry : entries) {
    out += entry.title;
    out += '\n';
    print(entry.children, out);
  }
}

int read(const std::string& path) {
  base::SharedBytes bytes = bench::read_file(path);
  if (!bytes || bytes->empty()) return 1;
  std::string out;
  print(pdfedit::read_outline_entries(bytes), out);
  std::cout << out;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "generate" && argc == 4) return generate(std::stoi(argv[2]), argv[3]);
  if (command == "read" && argc == 3) return read(argv[2]);
  std::cerr << "usage: outline_tool generate N OUT | outline_tool read IN\n";
  return 2;
}
