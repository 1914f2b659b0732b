// comments_tool generate REPLIES OWN|OTHER OUT   writes a one-page PDF whose one note has
//                                                REPLIES replies, in this program's form or in
//                                                another program's (appearances, pop-ups)
// comments_tool crowded ANNOTATIONS OUT           writes one page under ANNOTATIONS annotations, a
//                                                third each another program's notes, links to
//                                                the page and squares, as the crowded-page test
//                                                builds it
// comments_tool open-save IN OUT                 opens IN as the program does (its notes taken
//                                                off as comments) and saves it with no edits as
//                                                the program does
// comments_tool xfdf REPLIES OUT                 writes an XFDF of REPLIES replies to one note
// comments_tool read-xfdf IN                     reads IN as the import does, up to the comments
//                                                and replies it brings
// comments_tool import IN                        brings IN into a one-page document whose one
//                                                comment is "kq-1", as the import's worker does
// comments_tool reimport COMMENTS                exports a document of COMMENTS comments as XFDF
//                                                and brings the export back into it
// comments_tool window-save IN OUT               opens a copy of IN at OUT as the program does,
//                                                then saves it over itself as the window's Save
//                                                does, the file read back and shown
// On standard output, CPU seconds of every thread: open-save those of the open and of the save;
// window-save those of the save until it ended (the file in place) and until the file was read
// back too.

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>

#include "bench_pdfs.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/comment_files.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open_document.hpp"
#include "pdf/state/saving.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"

namespace {

// Makes test documents, or runs the program's own open, import and save steps on them and reports
// what they cost. main picks the mode by its name and exact argument count, and turns an exception
// into exit code 1. The generators return their bytes in memory for main to write, while the other
// modes do their own reading and reporting. Wall-clock times and counts go to standard error and
// CPU seconds to standard output, so a caller can read the CPU figures alone.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Puts the top note first in /Annots, then each reply, tied to it by /IRT. In the other program's
// form a pop-up follows each reply, so 1,000 replies give 1,001 annotations in the own form and
// 2,001 in the other. With zero replies only the note is written.
base::Bytes generate(int replies, bool own) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = pdf.makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] /Resources << >> >>"));
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  // The handle is taken again from the page list, so that the /P and /Annots keys set below
  // concern the page as the document holds it.
  page = pdf.getAllPages().at(0);
  auto annots = QPDFObjectHandle::newArray();
  // One stream serves as the appearance of all notes in the other form: each gets its own /AP
  // dictionary, but its /N refers to this same object.
  QPDFObjectHandle look = QPDFObjectHandle::newStream(&pdf, "");
  look.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  look.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
  look.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 20 20]"));
  const std::string common = own ? "/Type /Annot /Subtype /Text /Rect [100.0 600.0 120.0 620.0] "
                                   "/Name /Comment /Open false /C [1.0 0.85 0.2] "
                                 : "/Type /Annot /Subtype /Text /Rect [100 600 124 624] /F 4 "
                                   "/Name /Note ";
  // Makes an indirect object, so that other annotations can refer to it, and appends it in call
  // order. The returned handle shares that object, so keys the caller sets afterwards still reach
  // the file.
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
    // References are added through handles after the parse, because the text is parsed without a
    // document in which an object number could be looked up.
    reply.replaceKey("/IRT", top);
    if (own) continue;
    QPDFObjectHandle popup = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Popup /Rect [130 500 330 620] /Open false >>"));
    // Reply and pop-up point at each other. This works because both are indirect: each holds a
    // reference, not a copy of the other.
    popup.replaceKey("/Parent", reply);
    reply.replaceKey("/Popup", popup);
    annots.appendItem(popup);
  }
  page.replaceKey("/Annots", annots);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // Object streams pack the many small annotation dictionaries together, so opening the file
  // includes unpacking them.
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  std::shared_ptr<Buffer> buffer(writer.getBufferSharedPointer());
  return base::Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// Builds the page in memory and gives each annotation a kind by its number modulo 3. Unlike
// generate, it leaves the writer's object stream mode at its default.
base::Bytes crowded(int annotations) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Page /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font "
      "/Subtype /Type1 /BaseFont /Helvetica >> >> >> >>"));
  page.replaceKey("/Contents",
                  QPDFObjectHandle::newStream(&pdf, "BT /F1 12 Tf 72 720 Td (Crowded page) Tj ET"));
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  page = pdf.getAllPages().at(0);
  auto annots = QPDFObjectHandle::newArray();
  const char* const kinds[] = {"/Text", "/Link", "/Square"};
  for (int i = 0; i < annotations; ++i) {
    // The grid has 128 columns, and i / 128 is a whole-number division giving the row. Annotation
    // 130 is in column 2 of row 1, so x = 20 + 9 = 29 and y = 22.5. Each box is 4 by 2 points,
    // less than the steps of 4.5 and 2.5, so neighbours do not overlap, and the last column ends
    // at 595.5, inside the page width of 612.
    const double x = 20 + (i % 128) * 4.5, y = 20 + (i / 128) * 2.5;
    QPDFObjectHandle made = QPDFObjectHandle::newDictionary();
    made.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    made.replaceKey("/Subtype", QPDFObjectHandle::newName(kinds[i % 3]));
    made.replaceKey("/Rect",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newReal(x, 2), QPDFObjectHandle::newReal(y, 2),
                        QPDFObjectHandle::newReal(x + 4, 2), QPDFObjectHandle::newReal(y + 2, 2)}));
    made.replaceKey("/P", page);
    // The tests on i % 3 must keep the order of kinds: 0 is a note and gets text, 1 is a link and
    // gets an action, 2 is a square and needs nothing more.
    if (i % 3 == 0)
      made.replaceKey("/Contents", QPDFObjectHandle::newUnicodeString("Note " + std::to_string(i)));
    if (i % 3 == 1) {
      // The null holds the place of the page, which the parsed text cannot name. The next line
      // puts the page's handle there, so the link leads back to its own page.
      QPDFObjectHandle action = QPDFObjectHandle::parse("<< /S /GoTo /D [null /Fit] >>");
      action.getKey("/D").setArrayItem(0, page);
      made.replaceKey("/A", action);
    }
    annots.appendItem(pdf.makeIndirectObject(made));
  }
  page.replaceKey("/Annots", annots);
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.write();
  std::shared_ptr<Buffer> buffer(writer.getBufferSharedPointer());
  // The bytes are copied out because the buffer is released when this function returns.
  return base::Bytes(buffer->getBuffer(), buffer->getBuffer() + buffer->getSize());
}

// Adds user and system time of the whole process, so work done on other threads counts too. The
// result is a running total: callers take two readings and subtract. Microseconds are added before
// the division, so parts of 0.7 s and 0.6 s correctly give 1.3 s.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Prints two CPU figures on one line, the open's and then the save's. If the document does not
// load, it returns before printing either.
int open_save(const std::string& in_path, const std::string& out_path) {
  auto start = std::chrono::steady_clock::now();
  const double open_cpu = cpu_seconds();
  // Both clocks are already running, so reading the file from disk is part of the open's figure.
  auto loaded = pdf::state::load_document(bench::read_file(in_path), in_path, in_path);
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 1;
  }
  const pdf::state::Document& document = *loaded;
  std::size_t comments = 0, replies = 0;
  for (const pdfedit::Mark& mark : document.marks)
    if (const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind)) {
      ++comments;
      replies += comment->thread.replies.size();
    }
  std::cerr << "open: " << seconds_since(start) << " s, " << comments << " comments, " << replies
            << " replies\n";
  start = std::chrono::steady_clock::now();
  // This one reading ends the open's span and begins the save's, so no CPU time falls between the
  // two.
  const double cpu = cpu_seconds();
  std::cout << cpu - open_cpu << " ";
  // The result is kept until the save's time is printed, so a failed save still reports its
  // figure.
  const int failed =
      bench::save_to_file(document.bytes, document.pages, document.marks, document.edits, out_path);
  std::cerr << "save: " << seconds_since(start) << " s\n";
  std::cout << cpu_seconds() - cpu << "\n";
  return failed;
}

// The first element is the note kq-1 and each later one names it in inreplyto, which makes the
// replies one flat thread. The names theirs-0, theirs-1 and so on are all different, so no reply
// repeats another's name. The result suits import_file, whose document already has a comment of
// that name.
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
  // This is a view into bytes, not a copy, so bytes must stay alive while the notes are read.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  pdfedit::own_items::XfdfNotes notes = pdfedit::own_items::read_xfdf_notes(text);
  // The second step turns the flat list of notes into comments holding their replies, which is why
  // the replies are counted per comment below.
  auto read = pdfedit::own_items::comments_of_notes(std::move(notes.notes), notes.skipped);
  std::size_t replies = 0;
  for (const auto& comment : read.comments) replies += comment.thread.replies.size();
  std::cerr << read.comments.size() << " comments, " << replies << " replies\n";
  // A file that yields no comments counts as a failure, so an empty result does not pass for a
  // quick one.
  return read.comments.empty() ? 1 : 0;
}

// The marks that callers add give 1 as their page key, matching the 1 in this page entry. Changing
// one without the other would leave the marks on no page.
pdf::state::ImportBase one_page_document() {
  pdf::state::ImportBase document;
  document.pages.push_back({pdfedit::FilePage{0}, 1, 0});
  return document;
}

// Only plans the import: the document is const and stays as it was. A notice takes the place of
// the summary and makes the result 1; without one the result is 0. reimport relies on this.
int bring_in(const base::Bytes& bytes, const pdf::state::ImportBase& document) {
  const auto start = std::chrono::steady_clock::now();
  pdf::state::ImportAnswer answer = pdf::state::plan_import(bytes, document);
  std::cerr << "import: " << seconds_since(start) << " s\n"
            << (answer.notice.empty() ? answer.summary : answer.notice) << "\n";
  return answer.notice.empty() ? 0 : 1;
}

int import_file(const std::string& in_path) {
  auto bytes = platform::read_file(in_path);  // as the import reads the file
  if (!bytes.ok()) {
    std::cerr << bytes.error() << "\n";
    return 1;
  }
  pdf::state::ImportBase document = one_page_document();
  pdfedit::Comment comment;
  comment.text = "The note";
  // The mark's id is 1, which corresponds to the name kq-1 that replies in the file must give to
  // join this comment.
  document.marks.push_back({1, 1, 100, 600, comment});
  return bring_in(*bytes, document);
}

// Describes each comment twice, as a mark in the document and as a record for the export. The two
// must agree: the comment with id 3 is exported as kq-3, so the import meets comments that are
// already there.
int reimport(int comments) {
  pdf::state::ImportBase document = one_page_document();
  std::vector<pdfedit::comments::CommentRecord> records;
  for (int i = 0; i < comments; ++i) {
    // Spreads the comments 500 to a row, with rows half a point apart. Comment 1,250 lands at x =
    // 250 and y = 2 * 0.5 = 1.
    const float x = static_cast<float>(i % 500), y = static_cast<float>(i / 500) * 0.5f;
    pdfedit::Comment comment;
    comment.text = "Comment number " + std::to_string(i);
    comment.author = "Counsel";
    comment.at = "D:20240301100000Z";
    comment.thread.replies.push_back({"kq-r" + std::to_string(i), "An answer", "Counsel", {}});
    document.marks.push_back({static_cast<std::uint64_t>(i + 1), 1, x, y, comment});
    records.push_back({comment.text, comment.thread, "kq-" + std::to_string(i + 1), comment.author,
                       comment.at, 0, x, y});
  }
  auto start = std::chrono::steady_clock::now();
  const std::string text = pdfedit::comments::build_xfdf_comments(records, "bench.pdf");
  std::cerr << "export: " << seconds_since(start) << " s, " << text.size() << " bytes\n";
  // The codes are turned round on purpose: bring_in gives 1 for a notice, and here a notice is the
  // expected answer, since the export holds nothing the document lacks.
  return bring_in(base::Bytes(text.begin(), text.end()), document) == 1 ? 0 : 1;
}

// Prints two CPU figures counted from the same start, so the second includes the first. The work
// on reading back is their difference.
int window_save(const std::string& in_path, const std::string& out_path) {
  // The save writes over the file it opened, so it works on a copy and IN stays unchanged. An OUT
  // left by an earlier run is replaced.
  std::filesystem::copy_file(in_path, out_path, std::filesystem::copy_options::overwrite_existing);
  auto loaded = pdf::state::load_document(bench::read_file(out_path), out_path, out_path);
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 1;
  }
  pdf::state::App app;
  app.document.emplace(std::move(loaded).value());
  // The reading back waits until the save's end is timed, so that its work is not counted in.
  std::promise<void> timed;
  // The read-back blocks on this future until timed is set. share() makes a future that can be
  // copied along with the lambda.
  app.jobs.read_back_gate = [ended = timed.get_future().share()] { ended.wait(); };
  const double start = cpu_seconds();
  // With any other outcome no save is under way, so there would be no answer for the loop below to
  // collect.
  if (pdf::state::save_document(app, false) != pdf::state::SaveOutcome::saving) return 1;
  std::optional<pdf::state::SaveEnd> end;
  // As the window's frames take the answer, though more often.
  while (!(end = pdf::state::take_save_answer(app)))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::cout << cpu_seconds() - start << " ";
  // Opens the gate. This has to come before the read-back is collected, since that work is held
  // until now.
  timed.set_value();
  pdf::state::take_save_read_back(app, true);
  std::cout << cpu_seconds() - start << "\n";
  if (app.frame.notice) std::cerr << *app.frame.notice << "\n";
  return end->outcome == pdf::state::SaveOutcome::saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  // A count that is not a number makes std::stoi throw, which ends in the handler with exit code
  // 1. An unknown command or a wrong number of arguments falls through to the usage text and 2.
  try {
    // Any word other than OWN, in exactly that case, selects the other program's form.
    if (command == "generate" && argc == 5)
      return bench::write_file(argv[4], generate(std::stoi(argv[2]), std::string(argv[3]) == "OWN"))
                 ? 0
                 : 1;
    if (command == "crowded" && argc == 4)
      return bench::write_file(argv[3], crowded(std::stoi(argv[2]))) ? 0 : 1;
    if (command == "open-save" && argc == 4) return open_save(argv[2], argv[3]);
    if (command == "xfdf" && argc == 4) {
      const std::string text = xfdf(std::stoi(argv[2]));
      return bench::write_file(argv[3], base::Bytes(text.begin(), text.end())) ? 0 : 1;
    }
    if (command == "read-xfdf" && argc == 3) return read_xfdf(argv[2]);
    if (command == "import" && argc == 3) return import_file(argv[2]);
    if (command == "reimport" && argc == 3) return reimport(std::stoi(argv[2]));
    if (command == "window-save" && argc == 4) return window_save(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr
      << "usage: comments_tool generate REPLIES OWN|OTHER OUT | crowded ANNOTATIONS OUT | "
         "open-save IN OUT | "
         "xfdf REPLIES OUT | read-xfdf IN | import IN | reimport COMMENTS | window-save IN OUT\n";
  return 2;
}
