// comments_tool generate REPLIES OWN|OTHER OUT   writes a one-page PDF whose one note has
//                                                REPLIES replies, in this program's form or in
//                                                another program's (appearances, pop-ups)
// comments_tool open-save IN OUT                 opens IN as the program does (its notes taken
//                                                off as comments) and saves it with no edits
// comments_tool xfdf REPLIES OUT                 writes an XFDF of REPLIES replies to one note
// comments_tool read-xfdf IN                     reads IN as the import does, up to the comments
//                                                and replies it brings

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <iostream>
#include <string>

#include "bench_pdfs.hpp"
#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/memory.hpp"

namespace {

base::Bytes generate(int replies, bool own) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  page = pdf.getAllPages().at(0);
  auto annots = QPDFObjectHandle::newArray();
  QPDFObjectHandle look = QPDFObjectHandle::newStream(&pdf, "");
  look.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  look.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  look.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 20 20]"));
  const std::string common = own ? "/Type /Annot /Subtype /Text /Rect [100.0 600.0 120.0 620.0] "
                                   "/Name /Comment /Open false /C [1.0 0.85 0.2] "
                                 : "/Type /Annot /Subtype /Text /Rect [100 600 124 624] /F 4 "
                                   "/Name /Note ";
  auto note = [&](const std::string& keys) {
    QPDFObjectHandle made = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< " + keys + " >>"));
    made.replaceKey("/P", page);
    if (!own) made.replaceKey("/AP", QPDFObjectHandle::parse("<< >>"));
    if (!own) made.getKey("/AP").replaceKey("/N", look);
    annots.appendItem(made);
    return made;
  };
  QPDFObjectHandle top =
      note(common + "/Contents (The note) /NM (" + (own ? "kq-1" : "note-1") + ")");
  for (int i = 0; i < replies; ++i) {
    const std::string n = std::to_string(i);
    QPDFObjectHandle reply =
        note(common + "/Contents (Reply number " + n + ") /NM (" + (own ? "kq-r" : "reply-") + n +
             ") /T (Counsel) /M (D:20240301100000Z)" + (own ? " /F 28" : " /RT /R"));
    reply.replaceKey("/IRT", top);
    if (own) continue;
    QPDFObjectHandle popup = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Popup /Rect [130 500 330 620] /Open false >>"));
    popup.replaceKey("/Parent", reply);
    reply.replaceKey("/Popup", popup);
    annots.appendItem(popup);
  }
  page.replaceKey("/Annots", annots);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  std::shared_ptr<Buffer> buffer(writer.getBufferSharedPointer());
  return base::Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

int open_save(const std::string& in_path, const std::string& out_path) {
  const auto source = bench::read_file(in_path);
  pdfedit::EditableItems read = pdfedit::read_editable_items(source, true);
  const base::SharedBytes working = read.stripped ? *read.stripped : source;
  std::vector<pdfedit::Mark> marks;
  std::uint64_t id = 1;
  std::size_t replies = 0;
  for (pdfedit::EditableItem& item : read.items)
    std::visit(
        [&](auto& kind) {
          if constexpr (std::is_same_v<std::decay_t<decltype(kind)>, pdfedit::Comment>)
            replies += kind.thread.replies.size();
          marks.push_back({id++, item.page_index + 1, item.x, item.y, std::move(kind)});
        },
        item.kind);
  std::cerr << marks.size() << " comments, " << replies << " replies\n";
  return bench::save_to_file(working, bench::same_order(bench::page_count_of(working)), marks, {},
                             out_path);
}

std::string xfdf(int replies) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">"
      "<annots>\n<text page=\"0\" rect=\"100,600,120,620\" name=\"kq-1\"><contents>The note"
      "</contents></text>\n";
  for (int i = 0; i < replies; ++i) {
    const std::string n = std::to_string(i);
    text += "<text page=\"0\" rect=\"100,600,120,620\" name=\"theirs-" + n +
            "\" inreplyto=\"kq-1\" title=\"Counsel\" date=\"D:20240301100000Z\"><contents>Reply "
            "number " +
            n + "</contents></text>\n";
  }
  return text + "</annots>\n</xfdf>\n";
}

int read_xfdf(const std::string& in_path) {
  const auto bytes = bench::read_file(in_path);
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  pdfedit::own_items::XfdfNotes notes = pdfedit::own_items::read_xfdf_notes(text);
  auto read = pdfedit::own_items::comments_of_notes(std::move(notes.notes), notes.skipped);
  std::size_t replies = 0;
  for (const auto& comment : read.comments) replies += comment.thread.replies.size();
  std::cerr << read.comments.size() << " comments, " << replies << " replies\n";
  return read.comments.empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "generate" && argc == 5)
      return bench::write_file(argv[4], generate(std::stoi(argv[2]), std::string(argv[3]) == "OWN"))
                 ? 0
                 : 1;
    if (command == "open-save" && argc == 4) return open_save(argv[2], argv[3]);
    if (command == "xfdf" && argc == 4) {
      const std::string text = xfdf(std::stoi(argv[2]));
      return bench::write_file(argv[3], base::Bytes(text.begin(), text.end())) ? 0 : 1;
    }
    if (command == "read-xfdf" && argc == 3) return read_xfdf(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: comments_tool generate REPLIES OWN|OTHER OUT | open-save IN OUT | "
               "xfdf REPLIES OUT | read-xfdf IN\n";
  return 2;
}
