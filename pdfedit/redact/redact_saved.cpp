#include "pdfedit/redact/redact_saved.hpp"

// [SECTION] Failure sentences and small writers
// [SECTION] Labels on the boxes
// [SECTION] Replacing one page
// [SECTION] Drawing the pages on workers
// [SECTION] Reading the result back
// [SECTION] redact_saved_pdf

#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "base/stop.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/fonts/win_ansi.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_pool.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/redact/attachments.hpp"
#include "pdfedit/redact/content_properties.hpp"
#include "pdfedit/redact/kept_structure.hpp"
#include "pdfedit/redact/left_behind.hpp"
#include "pdfedit/redact/page_picture.hpp"
#include "pdfedit/redact/redacted_words.hpp"
#include "pdfedit/redact/shown_text.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/white_space.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::redact {

namespace {

// [SECTION] Failure sentences and small writers

constexpr const char* kUnreadable = "The saved PDF could not be read back to redact it.";

base::Failure page_failure(std::uint64_t index) {
  return base::fail("Page " + std::to_string(index + 1) + " could not be redacted.");
}

// The shortest decimal that reads back as the same 32-bit float.
std::string shortest(float value) {
  if (!std::isfinite(value)) return "0";
  char buffer[32];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

std::string two_decimals(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", std::isfinite(value) ? value : 0.0f);
  return buffer;
}

std::optional<std::string> deflate(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(data.size());
  std::string out;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, data.data(), data.size(), 6) != Z_OK)
    return std::nullopt;
  out.resize(size);
  // The bound is about the page's whole size; every page's data is kept until all are drawn.
  out.shrink_to_fit();
  return out;
}

// [SECTION] Labels on the boxes

std::string escaped_label(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c <= 126) {
      out += static_cast<char>(c);
    } else {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
  }
  return out;
}

// The label centred in each box large enough to read it; `drawn` counts the labels written.
std::string label_operators(const std::string& label, const std::vector<Rect>& boxes,
                            float page_height, std::uint8_t fill, int& drawn) {
  drawn = 0;
  if (label.empty()) return {};
  const float unit = fonts::text_width(fonts::standard_font(0, false, false), 0, label, 1.0f);
  if (!(unit > 0)) return {};
  const std::string text = escaped_label(fonts::encode_win_ansi(label));
  const char* colour = fill == 0 ? "1 1 1 rg" : "0 0 0 rg";
  std::string out;
  for (const Rect& box : boxes) {
    const float size = std::min({0.6f * box.height, 10.0f, (box.width - 4) / unit});
    if (!(size >= 4)) continue;
    const float x = box.x + (box.width - unit * size) / 2;
    const float y = page_height - (box.y + box.height) + (box.height - 0.7f * size) / 2;
    out += std::string(" q ") + colour + " BT /KqLbl " + two_decimals(size) + " Tf " +
           two_decimals(x) + " " + two_decimals(y) + " Td (" + text + ") Tj ET Q";
    ++drawn;
  }
  return out;
}

// [SECTION] Replacing one page

struct ReplacedPage {
  QPDFObjGen object;
  std::string content;
  int labels = 0;
};

QPDFObjectHandle real(float value) { return QPDFObjectHandle::newReal(shortest(value)); }

QPDFObjectHandle label_font() {
  auto font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
  font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  return font;
}

QPDFObjectHandle image_stream(QPDF& pdf, const PagePicture& picture, std::string data) {
  auto dict = QPDFObjectHandle::newDictionary();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.pixel_width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.pixel_height));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(picture.components == 1 ? "/DeviceGray"
                                                                                   : "/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
  auto stream = QPDFObjectHandle::newStream(&pdf);
  stream.replaceDict(dict);
  stream.replaceStreamData(std::move(data), dict.getKey("/Filter"), QPDFObjectHandle::newNull());
  return stream;
}

// What stays of the old page's /Annots: its notes, as they stood in the array.
struct AnnotationSplit {
  std::vector<QPDFObjectHandle> kept;
  ObjectSet dropped;
};

AnnotationSplit split_annotations(QPDFObjectHandle page) {
  AnnotationSplit split;
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return split;
  for (auto& entry : annots.aitems()) {
    if (entry.isDictionary() && entry.getKey("/Subtype").isNameAndEquals("/Text")) {
      split.kept.push_back(entry);
    } else if (entry.isIndirect()) {
      split.dropped.insert(entry.getObjGen());
    }
  }
  return split;
}

// The note stays over the same spot of the picture.
void move_note(QPDFObjectHandle note, const PagePicture& picture) {
  QPDFObjectHandle rect = note.getKey("/Rect");
  if (!rect.isArray() || rect.getArrayNItems() < 4) return;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    QPDFObjectHandle item = rect.getArrayItem(i);
    if (!item.isNumber()) return;
    v[i] = item.getNumericValue();
  }
  const Point a = picture.transform.apply({static_cast<float>(v[0]), static_cast<float>(v[1])});
  const Point b = picture.transform.apply({static_cast<float>(v[2]), static_cast<float>(v[3])});
  const float ay = picture.height - a.y;
  const float by = picture.height - b.y;
  note.replaceKey("/Rect", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                               real(std::min(a.x, b.x)), real(std::min(ay, by)),
                               real(std::max(a.x, b.x)), real(std::max(ay, by))}));
}

ReplacedPage replace_page(QPDF& pdf, QPDFObjectHandle old_page, const PagePicture& picture,
                          std::string data, const std::string& label, std::uint8_t fill,
                          AnnotationSplit& annotations) {
  ReplacedPage replaced;
  replaced.object = old_page.getObjGen();
  // Each pixel keeps its size: stretched over the page's own width, a picture whose last pixel
  // passes the edge moved what it shows by up to that part of a pixel.
  const bool sized = picture.scale > 0;
  const float across =
      sized ? static_cast<float>(picture.pixel_width / static_cast<double>(picture.scale))
            : picture.width;
  const float down =
      sized ? static_cast<float>(picture.pixel_height / static_cast<double>(picture.scale))
            : picture.height;
  replaced.content = "q " + shortest(across) + " 0 0 " + shortest(down) + " 0 " +
                     shortest(picture.height - down) + " cm /KqRed Do Q" +
                     label_operators(label, picture.boxes, picture.height, fill, replaced.labels);

  auto xobjects = QPDFObjectHandle::newDictionary();
  xobjects.replaceKey("/KqRed", image_stream(pdf, picture, std::move(data)));
  auto fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/KqLbl", label_font());
  auto resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/XObject", xobjects);
  resources.replaceKey("/Font", fonts);

  auto page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/Parent", old_page.getKey("/Parent"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                   QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                   real(picture.width), real(picture.height)}));
  page.replaceKey("/Resources", resources);
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, replaced.content));
  if (!annotations.kept.empty())
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(annotations.kept));
  for (auto& note : annotations.kept) {
    move_note(note, picture);
    unlink_dropped(note, annotations.dropped);
  }
  pdf.replaceObject(replaced.object, page);
  return replaced;
}

// [SECTION] Drawing the pages on workers

// One redacted page's share of the work: it is drawn with its boxes and compressed, and the
// phrases under its boxes are read.
struct PageWork {
  std::uint64_t index = 0;
  const std::vector<Rect>* boxes = nullptr;
  PagePicture picture;  // its pixels let go once compressed
  std::string compressed;
  PhraseSet phrases;
  base::Status drawn;
};

void do_page(const mupdf::Document& doc, std::uint8_t fill, PageWork& work) {
  const int index = static_cast<int>(work.index);
  // A page past the budget is not read for its words: only a box over all of it redacts it.
  if (!page_over_budget(doc, index))
    work.phrases = phrases_under(text::extract_page_text(doc, work.index).spans, *work.boxes);
  auto picture = draw_redacted_page(doc, index, *work.boxes, fill);
  if (!picture) {
    work.drawn = picture.error().empty() ? page_failure(work.index) : picture.failure();
    return;
  }
  keep_grey(*picture);
  auto data = deflate(picture->rgb);
  if (!data) {
    work.drawn = page_failure(work.index);
    return;
  }
  work.picture = std::move(*picture);
  // A swap frees the pixels: `= {}` kept the buffer, and every redacted page held it to the end.
  std::vector<std::uint8_t>().swap(work.picture.rgb);
  work.compressed = std::move(*data);
}

// Each page's work on the pool of page workers; progress is told on the calling thread.
void run_page_work(const base::SharedBytes& bytes, std::uint8_t fill, std::vector<PageWork>& work,
                   int page_count, const RedactionHooks& hooks) {
  std::vector<PageWork*> by_page(static_cast<std::size_t>(page_count), nullptr);
  mupdf::PagesInOrder<bool> run;
  run.bytes = bytes;
  for (PageWork& page : work) {
    by_page[page.index] = &page;
    page.drawn = page_failure(page.index);  // until a worker has drawn it
    run.pages.push_back(page.index);
  }
  // Each worker fills in its own pages' entries; the pool's end orders them before the caller.
  run.make_worker = [&] {
    return [&](const mupdf::Document& doc, std::uint64_t index) {
      PageWork& page = *by_page[index];
      try {
        page.drawn = {};
        do_page(doc, fill, page);
      } catch (const std::exception&) {
        page.drawn = page_failure(index);
      }
      return page.drawn.ok();
    };
  };
  run.progress = hooks.progress;
  // The save's stop reaches the workers: pages not drawn then fail the redaction.
  run.stop = base::stop_of_this_thread();
  mupdf::run_pages_in_order(run);
}

// Whether the document opens with some layer off: only then can a page hide words in one.
bool some_layer_off(QPDF& pdf) {
  QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
  if (!properties.isDictionary()) return false;
  QPDFObjectHandle shown = properties.getKey("/D");
  if (!shown.isDictionary()) return false;
  if (shown.getKey("/BaseState").isNameAndEquals("/OFF")) return true;
  QPDFObjectHandle off = shown.getKey("/OFF");
  return off.isArray() && off.getArrayNItems() > 0;
}

// The pages left as they were whose hidden layers show a redacted phrase their visible content
// does not: each becomes its picture, which shows what a reader shows and nothing hidden.
std::vector<std::uint64_t> pages_hiding(const base::SharedBytes& bytes, int page_count,
                                        const std::set<std::uint64_t>& redacted_pages,
                                        const PhraseSet& phrases) {
  mupdf::PagesInOrder<bool> run;
  run.bytes = bytes;
  for (int i = 0; i < page_count; ++i)
    if (!redacted_pages.count(static_cast<std::uint64_t>(i)))
      run.pages.push_back(static_cast<std::uint64_t>(i));
  std::vector<std::uint64_t> hiding;
  if (run.pages.empty() || phrases.empty()) return hiding;
  run.make_worker = [&] {
    return [&](const mupdf::Document& doc, std::uint64_t index) {
      const int page = static_cast<int>(index);
      const PhraseSet every = phrases_in(content_text(doc, page, true), phrases);
      if (every.empty()) return false;
      return every != phrases_in(content_text(doc, page, false), phrases);
    };
  };
  run.deliver = [&](std::uint64_t index, bool&& hides) {
    if (hides) hiding.push_back(index);
    return true;
  };
  run.stop = base::stop_of_this_thread();
  mupdf::run_pages_in_order(run);
  return hiding;
}

// Takes out of `phrases` those a page left as it was still shows in its content, reading the
// pages in order on the page workers and stopping once every phrase has been seen.
void drop_still_shown(const base::SharedBytes& bytes, int page_count,
                      const std::set<std::uint64_t>& redacted_pages, PhraseSet& phrases) {
  mupdf::PagesInOrder<PhraseSet> run;
  run.bytes = bytes;
  for (int i = 0; i < page_count; ++i)
    if (!redacted_pages.count(static_cast<std::uint64_t>(i)))
      run.pages.push_back(static_cast<std::uint64_t>(i));
  if (run.pages.empty()) return;
  const PhraseSet asked = phrases;
  run.make_worker = [&] {
    return [&](const mupdf::Document& doc, std::uint64_t index) {
      return phrases_in(content_text(doc, static_cast<int>(index), false), asked);
    };
  };
  run.deliver = [&](std::uint64_t, PhraseSet&& shown) {
    for (const Phrase& phrase : shown) phrases.erase(phrase);
    return !phrases.empty();
  };
  run.stop = base::stop_of_this_thread();
  mupdf::run_pages_in_order(run);
}

// [SECTION] Reading the result back

bool only_label_text(const std::vector<text::TextSpan>& spans, const std::string& label,
                     int labels) {
  std::string shown;
  for (const auto& line : text::group_spans_into_lines(spans)) shown += text::line_text(line) + " ";
  if (text::is_blank(shown)) return true;
  if (labels == 0) return false;
  const Phrase allowed = phrase_of(label);
  const Phrase found = phrase_of(shown);
  return std::all_of(found.begin(), found.end(), [&](const std::u32string& w) {
    return std::find(allowed.begin(), allowed.end(), w) != allowed.end();
  });
}

// Read by MuPDF alone: a second qpdf parse of a long document cost as much memory as the save.
bool page_as_written(const mupdf::Document& written, std::uint64_t index,
                     const ReplacedPage& replaced) {
  fz_context* ctx = written.context().get();
  pdf_document* doc = pdf_specifics(ctx, written.get());
  if (!doc) return false;
  bool same = false;
  fz_buffer* content = nullptr;
  fz_var(content);
  fz_try(ctx) {
    // The writer numbers the objects afresh: the page is found by its place.
    pdf_obj* page = pdf_lookup_page_obj(ctx, doc, static_cast<int>(index));
    pdf_obj* xobjects =
        pdf_dict_get(ctx, pdf_dict_get(ctx, page, PDF_NAME(Resources)), PDF_NAME(XObject));
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    if (pdf_dict_len(ctx, xobjects) == 1 &&
        pdf_is_stream(ctx, pdf_dict_gets(ctx, xobjects, "KqRed")) && pdf_is_stream(ctx, contents)) {
      content = pdf_load_stream(ctx, contents);
      unsigned char* data = nullptr;
      const std::size_t size = fz_buffer_storage(ctx, content, &data);
      same = std::string_view(reinterpret_cast<const char*>(data), size) == replaced.content;
    }
  }
  fz_always(ctx) { fz_drop_buffer(ctx, content); }
  fz_catch(ctx) { same = false; }
  return same;
}

// Each redacted page must show no text but its labels and hold only what was written for it.
base::Status check_written(const base::SharedBytes& shared,
                           const std::map<std::uint64_t, ReplacedPage>& pages,
                           const std::string& label) {
  auto context = mupdf::Context::create();
  if (!context) return page_failure(pages.begin()->first);
  auto rendered = mupdf::Document::open(*context, shared);
  if (!rendered) return page_failure(pages.begin()->first);
  for (const auto& [index, replaced] : pages) {
    const auto layer = text::extract_page_text(*rendered, index);
    if (!only_label_text(layer.spans, label, replaced.labels) ||
        !page_as_written(*rendered, index, replaced))
      return page_failure(index);
  }
  return {};
}

// [SECTION] redact_saved_pdf

base::Result<std::vector<std::string>> redact(QPDF& pdf, const base::SharedBytes& bytes,
                                              int page_count,
                                              const std::vector<content::RedactionJob>& jobs,
                                              const DocumentEdits& edits,
                                              const RedactionHooks& hooks,
                                              const WriteRedacted& write) {
  // Attributes held in the page tree would be inherited by the new pages (a /Rotate would turn
  // the picture) and shared by the others; each page takes its own.
  QPDFPageDocumentHelper page_helper(pdf);
  page_helper.pushInheritedAttributesToPage();
  const std::vector<QPDFPageObjectHelper> pages = page_helper.getAllPages();
  const std::string label(text::trim_white_space(edits.redaction_label));
  const std::uint8_t fill = edits.redaction_fill == 0 ? 0 : 255;

  // Each page at most once, the first job for it counting.
  std::vector<PageWork> work;
  std::set<std::uint64_t> boxed;
  for (const auto& job : jobs) {
    const std::uint64_t index = job.page_index;
    if (index >= static_cast<std::uint64_t>(page_count) || index >= pages.size())
      return page_failure(index);
    if (!boxed.insert(index).second) continue;
    PageWork page;
    page.index = index;
    page.boxes = &job.rects;
    work.push_back(std::move(page));
  }
  if (work.empty()) {
    TRY(write(pdf));
    return std::vector<std::string>{};
  }
  run_page_work(bytes, fill, work, page_count, hooks);
  for (const PageWork& page : work) TRY(page.drawn);
  std::vector<std::string> removed;
  if (some_layer_off(pdf)) {
    PhraseSet asked;
    for (const PageWork& page : work) asked.insert(page.phrases.begin(), page.phrases.end());
    static const std::vector<Rect> kNoBoxes;
    std::vector<PageWork> hiding;
    for (std::uint64_t index : pages_hiding(bytes, page_count, boxed, asked)) {
      PageWork page;
      page.index = index;
      page.boxes = &kNoBoxes;
      hiding.push_back(std::move(page));
      removed.push_back("Page " + std::to_string(index + 1) +
                        " held redacted words in a hidden layer, so it was replaced by its "
                        "picture.");
    }
    run_page_work(bytes, fill, hiding, page_count, {});
    for (PageWork& page : hiding) {
      TRY(page.drawn);
      boxed.insert(page.index);
      work.push_back(std::move(page));
    }
  }

  std::map<std::uint64_t, ReplacedPage> replaced;
  ObjectSet redacted_pages;
  ObjectSet dropped;
  std::vector<QPDFObjectHandle> kept_notes;
  PhraseSet phrases;
  std::set<long long> structure_keys;
  ObjectSet shared_resources;
  for (PageWork& page_work : work) {
    const std::uint64_t index = page_work.index;
    phrases.insert(page_work.phrases.begin(), page_work.phrases.end());
    QPDFObjectHandle old_page = pages[index].getObjectHandle();
    note_structure_keys(old_page, structure_keys);
    note_shared_resources(old_page, shared_resources);
    AnnotationSplit annotations = split_annotations(old_page);
    ReplacedPage page = replace_page(pdf, old_page, page_work.picture,
                                     std::move(page_work.compressed), label, fill, annotations);
    redacted_pages.insert(page.object);
    dropped.insert(annotations.dropped.begin(), annotations.dropped.end());
    kept_notes.insert(kept_notes.end(), annotations.kept.begin(), annotations.kept.end());
    replaced.emplace(index, std::move(page));
  }

  const bool fields_dropped = drop_fields_of_widgets(pdf, dropped);
  prune_structure(pdf, redacted_pages, structure_keys, dropped, kept_notes);
  trim_resources_of_other_pages(pdf, redacted_pages, shared_resources);

  // A phrase still readable on a page left as it was gives nothing away; the other pages are
  // read only once some copy of a phrase is met.
  Redacted redacted(std::move(phrases),
                    [&](PhraseSet& asked) { drop_still_shown(bytes, page_count, boxed, asked); });
  // The faces are read from the file as it came: the objects of the pages kept are the same.
  std::optional<mupdf::Context> face_context;
  std::optional<mupdf::Document> face_reader;
  const FaceHolds face_holds = [&](QPDFObjectHandle annotation) {
    if (!annotation.isIndirect()) return false;
    if (!face_context) {
      auto context = mupdf::Context::create();
      if (!context) return false;
      face_context.emplace(std::move(*context));
      auto opened = mupdf::Document::open(*face_context, bytes);
      if (opened) face_reader.emplace(std::move(*opened));
    }
    if (!face_reader) return false;
    return redacted.holds(appearance_text(*face_reader, annotation.getObjectID()));
  };
  drop_xfa(pdf, fields_dropped, redacted, removed);
  drop_scripts(pdf, redacted, removed);
  drop_attachments(pdf, redacted, removed);
  replace_copies(pdf, redacted, face_holds);
  TRY(clean_inline_properties(pdf, redacted_pages, redacted));
  face_reader.reset();
  face_context.reset();

  TRY_ASSIGN(const base::SharedBytes written, write(pdf));
  TRY(check_written(written, replaced, label));
  return removed;
}

}  // namespace

base::Result<std::vector<std::string>> redact_saved_pdf_with(
    SavedDraft saved, const std::vector<content::RedactionJob>& jobs, const DocumentEdits& edits,
    const RedactionHooks& hooks, const WriteRedacted& write) {
  const base::SharedBytes shared = std::move(saved.bytes);
  if (!shared) return base::fail(kUnreadable);
  int page_count = 0;
  {
    auto context = mupdf::Context::create();
    if (!context) return base::fail(kUnreadable);
    auto rendered = mupdf::Document::open(*context, shared);
    if (!rendered) return base::fail(kUnreadable);
    page_count = rendered->page_count();
  }
  // qpdf's writer takes a stream it fails to read for one with nothing in it and writes on, so
  // a failed read is remembered here and fails the redaction.
  auto read_failed = std::make_shared<bool>(false);
  std::shared_ptr<QPDF> pdf;
  if (saved.read_at) {
    qpdf::ReadAt read_at = [read_failed, read = std::move(saved.read_at)](
                               std::uint64_t offset, std::span<std::uint8_t> into) {
      try {
        return read(offset, into);
      } catch (...) {
        *read_failed = true;
        throw;
      }
    };
    auto parsed =
        qpdf::parse_pdf_read(std::move(read_at), shared->size(), shared, "saved document");
    if (*read_failed) return base::fail(kUnreadable);
    TRY_ASSIGN(pdf, std::move(parsed));
  } else {
    TRY_ASSIGN(pdf, qpdf::parse_pdf(shared, "saved document"));
  }
  base::Result<std::vector<std::string>> redacted = base::fail(kUnreadable);
  try {
    redacted = redact(*pdf, shared, page_count, jobs, edits, hooks, write);
  } catch (const std::exception& error) {
    redacted = base::fail(qpdf::describe_failure(error));
  }
  if (*read_failed) return base::fail(kUnreadable);
  return redacted;
}

base::Result<RedactedPdf> redact_saved_pdf(base::Bytes saved,
                                           const std::vector<content::RedactionJob>& jobs,
                                           const DocumentEdits& edits,
                                           const RedactionHooks& hooks) {
  // Shared with the readers of the check, and taken back whole once they have gone, so the
  // written file is never copied.
  std::shared_ptr<base::ByteBuffer> out;
  TRY_ASSIGN(std::vector<std::string> removed,
             redact_saved_pdf_with({base::share(std::move(saved)), {}}, jobs, edits, hooks,
                                   [&](QPDF& pdf) -> base::Result<base::SharedBytes> {
                                     TRY_ASSIGN(base::Bytes written, qpdf::write_pdf(pdf));
                                     out = std::make_shared<base::ByteBuffer>(std::move(written));
                                     return base::SharedBytes(out);
                                   }));
  return RedactedPdf{out->release(), std::move(removed)};
}

}  // namespace pdfedit::redact
