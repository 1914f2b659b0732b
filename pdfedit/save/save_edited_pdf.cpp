#include "pdfedit/save/save_edited_pdf.hpp"

// [SECTION] Pages: lost ones mended, a page used twice and its annotations copied
// [SECTION] The new page tree
// [SECTION] Marks: as annotations of their own or in the page's content
// [SECTION] Crop and other programs' threads
// [SECTION] The save: edits written, then redaction, into bytes or a sink
// [SECTION] Entry points

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string_view>

#include "base/stop.hpp"
#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/comments/comment_dates.hpp"
#include "pdfedit/comments/note_names.hpp"
#include "pdfedit/content/saved_page.hpp"
#include "pdfedit/draw/mark_content.hpp"
#include "pdfedit/embedding/embedded_font.hpp"
#include "pdfedit/forms/form_values.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/model/mark_kinds.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/redact/kept_structure.hpp"
#include "pdfedit/redact/redact_saved.hpp"
#include "pdfedit/save/content_placement.hpp"
#include "pdfedit/save/document_properties.hpp"
#include "pdfedit/save/page_attributes.hpp"
#include "pdfedit/save/prune.hpp"
#include "pdfedit/save/read_back.hpp"
#include "pdfedit/save/replaced_words.hpp"
#include "pdfedit/save/save_sink.hpp"
#include "pdfedit/stamping/page_list.hpp"
#include "pdfedit/stamping/page_stamps.hpp"
#include "pdfedit/structure/link_annotation.hpp"
#include "pdfedit/structure/outline_writer.hpp"
#include "pdfedit/structure/page_labels_writer.hpp"

namespace pdfedit {

namespace {

using content::SavedPage;

constexpr const char* kInheritable[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

constexpr const char* kDamagedPages = "The list of pages in this PDF is damaged.";

// [SECTION] Pages: lost ones mended, a page used twice and its annotations copied

QPDFObjectHandle page_dictionary(QPDF& pdf, QPDFObjGen ref) {
  QPDFObjectHandle page = pdf.getObject(ref);
  if (!page.isDictionary()) throw std::runtime_error(kDamagedPages);
  return page;
}

QPDFObjectHandle blank_page_dictionary(QPDF& pdf, float width, float height, int rotate) {
  auto page = QPDFObjectHandle::newDictionary();
  page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
  page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                   QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                   QPDFObjectHandle::newReal(width, 2, true),
                                   QPDFObjectHandle::newReal(height, 2, true)}));
  page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
  page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, ""));
  page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotate));
  return page;
}

QPDFObjectHandle blank_page(QPDF& pdf, const Blank& blank, std::uint8_t turns) {
  return pdf.makeIndirectObject(
      blank_page_dictionary(pdf, blank.width, blank.height, (turns % 4) * 90));
}

// A page entry whose object the file lost (or holds as something else) is shown as a blank A4
// page, as other readers show it; it is saved as one, so that every later page keeps its place
// and the marks on it stay on it. The 0-based indices of the pages so mended.
std::vector<std::size_t> mend_lost_pages(QPDF& pdf, std::vector<QPDFObjectHandle>& source) {
  std::vector<std::size_t> mended;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i].isDictionary() || !source[i].isIndirect()) continue;
    pdf.replaceObject(source[i].getObjGen(), blank_page_dictionary(pdf, 595.2756f, 841.8898f, 0));
    mended.push_back(i);
  }
  return mended;
}

// What the notice says of the mended pages, numbered as the source shows them.
std::string mended_sentence(const std::vector<std::size_t>& mended) {
  if (mended.size() == 1)
    return "Page " + std::to_string(mended.front() + 1) +
           " of this PDF was damaged beyond reading, so it was saved as a blank page.";
  std::string list;
  for (std::size_t i = 0; i < mended.size(); ++i) {
    if (i > 0) list += i + 1 == mended.size() ? " and " : ", ";
    list += std::to_string(mended[i] + 1);
  }
  return "Pages " + list +
         " of this PDF were damaged beyond reading, so they were saved as blank pages.";
}

// Every page-tree node that is not the root: once the root lists the pages directly, nothing
// should lead back to them.
void collect_inner_nodes(QPDFObjectHandle page, QPDFObjGen root, std::set<QPDFObjGen>& out) {
  QPDFObjectHandle node = page.getKey("/Parent");
  for (int depth = 0; depth < 64 && node.isIndirect() && node.getObjGen() != root; ++depth) {
    if (!out.insert(node.getObjGen()).second) return;
    node = node.getKey("/Parent");
  }
}

bool is_widget(QPDFObjectHandle annotation) {
  return annotation.getKey("/Subtype").isNameAndEquals("/Widget");
}

// The /NM of every annotation on the file's pages, gathered when a page is first copied.
using AnnotationNames = std::optional<std::set<std::string>>;

void gather_names(const std::vector<QPDFObjectHandle>& source, std::set<std::string>& names) {
  for (QPDFObjectHandle page : source) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annotation : annots.aitems()) {
      if (!annotation.isDictionary()) continue;
      QPDFObjectHandle name = annotation.getKey("/NM");
      if (name.isString()) names.insert(name.getUTF8Value());
    }
  }
}

// "{name}-2", or the first of "-3", "-4"... that no annotation of the file has.
std::string name_of_copy(const std::string& name, std::set<std::string>& names) {
  for (std::uint64_t k = 2;; ++k) {
    std::string candidate = name + "-" + std::to_string(k);
    if (names.insert(candidate).second) return candidate;
  }
}

// The annotations of a page's first use, made again for a later use whose object is `copy`:
// each a new object whose /P is the copy, the pop-ups, parents and replies among them pointing
// at each other's copies, and named anew, since counterparts tell annotations apart by /NM. A
// widget is one form field's place and cannot stand twice: it is left off the copy. Gives how
// many were left off.
std::size_t copy_annotations(QPDF& pdf, QPDFObjectHandle original, QPDFObjectHandle copy,
                             const std::vector<QPDFObjectHandle>& source, AnnotationNames& names) {
  QPDFObjectHandle annots = original.getKey("/Annots");
  if (!annots.isArray()) return 0;
  std::map<QPDFObjGen, QPDFObjectHandle> copies;
  std::vector<QPDFObjectHandle> made;
  std::size_t widgets = 0;
  for (QPDFObjectHandle annotation : annots.aitems()) {
    if (!annotation.isDictionary()) continue;
    if (is_widget(annotation)) {
      ++widgets;
      continue;
    }
    QPDFObjectHandle fresh = annotation.shallowCopy();
    fresh.replaceKey("/P", copy);
    // The structure tree names the first use's annotation; a copy claiming its place would not be
    // found there.
    fresh.removeKey("/StructParent");
    if (QPDFObjectHandle name = fresh.getKey("/NM"); name.isString()) {
      if (!names) gather_names(source, names.emplace());
      const std::string renamed = name_of_copy(name.getUTF8Value(), *names);
      fresh.replaceKey("/NM", QPDFObjectHandle::newUnicodeString(renamed));
    }
    fresh = pdf.makeIndirectObject(fresh);
    if (annotation.isIndirect()) copies.emplace(annotation.getObjGen(), fresh);
    made.push_back(fresh);
  }
  // A copy answering an annotation that was not copied with it (a note that the page's marks
  // write) would answer one on the other page: it answers nothing.
  for (QPDFObjectHandle& fresh : made) {
    for (const char* key : {"/Popup", "/Parent", "/IRT"}) {
      QPDFObjectHandle target = fresh.getKey(key);
      if (!target.isIndirect()) continue;
      if (auto found = copies.find(target.getObjGen()); found != copies.end()) {
        fresh.replaceKey(key, found->second);
      } else if (std::string_view(key) == "/IRT") {
        fresh.removeKey("/IRT");
        fresh.removeKey("/RT");
      }
    }
  }
  if (!made.empty()) copy.replaceKey("/Annots", QPDFObjectHandle::newArray(made));
  return widgets;
}

// [SECTION] The new page tree

struct PageTree {
  std::vector<content::SavedPage> saved;
  std::set<QPDFObjGen> removed;      // old pages and page nodes that are not in the new tree
  std::vector<std::size_t> mended;   // source pages saved blank, their objects lost
  std::size_t widgets_left_off = 0;  // by the later uses of pages used more than once
};

bool is_quarter_turn(QPDFObjectHandle rotate) {
  if (!rotate.isInteger()) return false;
  const long long degrees = rotate.getIntValue();
  return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// The file's own tree, when it already is what the rebuild would make of it: every page in its
// place, unturned, listed by the root itself with the right count, nothing for them to inherit
// and each turn a plain quarter. Rebuilding such a tree changed nothing a reader shows, and was
// a fifth of a save.
std::optional<PageTree> tree_as_it_is(QPDF& pdf, const std::vector<PageEntry>& pages,
                                      const std::map<std::uint64_t, std::uint64_t>& own_content,
                                      const std::vector<QPDFObjectHandle>& source) {
  if (!own_content.empty() || pages.size() != source.size()) return std::nullopt;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto* page = std::get_if<FilePage>(&pages[i].origin);
    if (!page || page->index != i || pages[i].quarter_turns != 0) return std::nullopt;
  }
  QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
  if (!root.isIndirect() || !root.isDictionary()) return std::nullopt;
  for (const char* key : kInheritable)
    if (root.hasKey(key)) return std::nullopt;
  QPDFObjectHandle count = root.getKey("/Count");
  QPDFObjectHandle kids = root.getKey("/Kids");
  if (!count.isInteger() || count.getIntValue() != static_cast<long long>(source.size()) ||
      !kids.isArray() || kids.getArrayNItems() != static_cast<int>(source.size()))
    return std::nullopt;
  const QPDFObjGen root_ref = root.getObjGen();
  const std::string parent_key = "/Parent", rotate_key = "/Rotate";
  const std::vector<QPDFObjectHandle> listed = kids.getArrayAsVector();
  PageTree tree;
  tree.saved.reserve(source.size());
  for (std::size_t i = 0; i < source.size(); ++i) {
    QPDFObjectHandle page = source[i];
    const QPDFObjectHandle& kid = listed[i];
    if (!page.isDictionary() || !kid.isIndirect() || kid.getObjGen() != page.getObjGen())
      return std::nullopt;
    QPDFObjectHandle parent = page.getKey(parent_key);
    if (!parent.isIndirect() || parent.getObjGen() != root_ref) return std::nullopt;
    // Asked first: a key the page lacks is made up as a described null, at a cost.
    if (page.hasKey(rotate_key) && !is_quarter_turn(page.getKey(rotate_key))) return std::nullopt;
    tree.saved.push_back({pages[i].page_key, page.getObjGen()});
  }
  return tree;
}

// `own_content` names the uses of a shared page that take their content from a page of their own
// (the words they replaced are gone from it); that page then leaves the file.
base::Result<PageTree> rebuild_page_tree(
    QPDF& pdf, const std::vector<PageEntry>& pages,
    const std::map<std::uint64_t, std::uint64_t>& own_content) {
  std::vector<QPDFObjectHandle> source = pdf.getAllPages();
  if (auto kept = tree_as_it_is(pdf, pages, own_content, source)) {
    if (kept->saved.empty()) return base::fail("A document has to keep at least one page.");
    return std::move(*kept);
  }
  PageTree tree;
  tree.mended = mend_lost_pages(pdf, source);
  std::vector<std::uint16_t> rotations;
  rotations.reserve(source.size());
  for (auto& page : source) rotations.push_back(save::page_rotation(pdf, page.getObjGen()));

  QPDFObjectHandle catalog = pdf.getRoot();
  QPDFObjectHandle root = catalog.getKey("/Pages");
  if (!root.isIndirect() || !root.isDictionary()) throw std::runtime_error(kDamagedPages);
  const QPDFObjGen root_ref = root.getObjGen();

  std::set<QPDFObjGen> first_use;
  AnnotationNames names;
  for (const auto& entry : pages) {
    if (base::stop_asked()) return base::fail(base::kStopped);
    QPDFObjectHandle page;
    if (const auto* blank = std::get_if<Blank>(&entry.origin)) {
      page = blank_page(pdf, *blank, entry.quarter_turns);
      tree.saved.push_back({entry.page_key, page.getObjGen()});
      continue;
    }
    const auto index = std::get<FilePage>(entry.origin).index;
    if (index >= source.size()) continue;
    QPDFObjectHandle original = source[index];
    if (first_use.insert(original.getObjGen()).second) {
      page = page_dictionary(pdf, original.getObjGen());
    } else {
      QPDFObjectHandle copy = page_dictionary(pdf, original.getObjGen()).shallowCopy();
      copy.removeKey("/Annots");
      page = pdf.makeIndirectObject(copy);
      tree.widgets_left_off +=
          copy_annotations(pdf, page_dictionary(pdf, original.getObjGen()), page, source, names);
    }
    for (const char* key : kInheritable) {
      if (page.hasKey(key)) continue;
      if (auto value = save::inherited_page_attribute(pdf, page.getObjGen(), key))
        page.replaceKey(key, *value);
    }
    page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(
                                   (entry.quarter_turns * 90 + rotations[index]) % 360));
    tree.saved.push_back({entry.page_key, page.getObjGen()});
  }

  // Only once every later use has copied the page it shares.
  for (const auto& saved : tree.saved) {
    auto own = own_content.find(saved.key);
    if (own == own_content.end() || own->second >= source.size()) continue;
    QPDFObjectHandle content = page_dictionary(pdf, source[own->second].getObjGen());
    QPDFObjectHandle page = page_dictionary(pdf, saved.object);
    page.replaceKey("/Contents", content.getKey("/Contents"));
    page.replaceKey("/Resources", content.getKey("/Resources"));
  }
  for (auto& page : source) {
    collect_inner_nodes(page, root_ref, tree.removed);
    if (!first_use.count(page.getObjGen())) tree.removed.insert(page.getObjGen());
  }
  for (const auto& saved : tree.saved)
    page_dictionary(pdf, saved.object).replaceKey("/Parent", root);
  if (tree.saved.empty()) return base::fail("A document has to keep at least one page.");

  auto kids = QPDFObjectHandle::newArray();
  for (const auto& saved : tree.saved) kids.appendItem(pdf.getObject(saved.object));
  root.replaceKey("/Kids", kids);
  root.replaceKey("/Count",
                  QPDFObjectHandle::newInteger(static_cast<long long>(tree.saved.size())));
  for (const char* key : kInheritable) root.removeKey(key);
  pdf.updateAllPagesCache();
  return tree;
}

// [SECTION] Marks: as annotations of their own or in the page's content

// Where the page's annotations draw, in page space: what the reader paints over the content.
// Hidden ones, pop-ups and links (which draw no face of their own) are left out.
std::vector<Bounds> annotation_areas(QPDF& pdf, QPDFObjGen page_ref) {
  std::vector<Bounds> areas;
  QPDFObjectHandle annots = pdf.getObject(page_ref).getKey("/Annots");
  if (!annots.isArray()) return areas;
  for (QPDFObjectHandle annotation : annots.aitems()) {
    if (!annotation.isDictionary()) continue;
    QPDFObjectHandle subtype = annotation.getKey("/Subtype");
    if (subtype.isNameAndEquals("/Popup") || subtype.isNameAndEquals("/Link")) continue;
    QPDFObjectHandle flags = annotation.getKey("/F");
    if (flags.isInteger() && (flags.getIntValue() & (2 | 32))) continue;  // hidden, no view
    QPDFObjectHandle rect = annotation.getKey("/Rect");
    if (!rect.isArray() || rect.getArrayNItems() < 4) continue;
    double v[4];
    bool numbers = true;
    for (int i = 0; i < 4; ++i) {
      QPDFObjectHandle item = rect.getArrayItem(i);
      numbers = numbers && item.isNumber();
      v[i] = numbers ? item.getNumericValue() : 0;
    }
    if (!numbers) continue;
    areas.push_back(
        {static_cast<float>(std::min(v[0], v[2])), static_cast<float>(std::min(v[1], v[3])),
         static_cast<float>(std::max(v[0], v[2])), static_cast<float>(std::max(v[1], v[3]))});
  }
  return areas;
}

bool overlaps(const Bounds& a, const Bounds& b) {
  return a.min_x < b.max_x && b.min_x < a.max_x && a.min_y < b.max_y && b.min_y < a.max_y;
}

// Room round a mark's bounds for its line widths and a tick box's white cover.
constexpr float kDrawingMargin = 4;

base::Status dispatch_mark(QPDF& pdf, const content::SavedPage& page, const Mark& mark,
                           const std::vector<content::SavedPage>& saved,
                           content::PageContent& content, std::uint64_t& mark_counter,
                           std::vector<Rect>& redacts,
                           std::optional<forms::FormWidgets>& form_widgets,
                           const std::set<const Mark*>& put_back, comments::NoteNames& names) {
  return std::visit(
      [&](const auto& kind) -> base::Status {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, FormField>) {
          if (kind.field.acro_name) {
            if (!form_widgets) form_widgets = forms::index_form_widgets(pdf);
            if (forms::write_form_field_values(pdf, *form_widgets, *kind.field.acro_name,
                                               kind.value, kind.font_size))
              return {};
          }
          draw::write_mark_content(content, mark, mark_counter);
        } else if constexpr (std::is_same_v<Kind, Comment>) {
          // A thread of another program's went back before the marks were written; a second mark
          // for the same thread is a comment of ours.
          if (put_back.count(&mark)) return {};
          return comments::write_comment_annotations(pdf, page.object, mark, &names);
        } else if constexpr (std::is_same_v<Kind, Redact>) {
          redacts.push_back({mark.x, mark.y, kind.width, kind.height});
        } else if constexpr (std::is_same_v<Kind, Link>) {
          return write_link_annotation(pdf, page.object, mark, saved);
        } else if constexpr (is_kind_of<Kind, TextEdit, TextBox, Highlight, Strikethrough, Ink,
                                        Checkbox, Shape, Stamp, Image>) {
          draw::write_mark_content(content, mark, mark_counter);
        } else {
          static_assert(unhandled_kind<Kind>, "how this kind is saved");
        }
        return {};
      },
      mark.kind);
}

// [SECTION] Crop and other programs' threads

void crop_page(QPDF& pdf, QPDFObjGen page, std::uint64_t index, std::uint16_t rotation,
               const CropSettings& crop, const std::vector<std::uint64_t>& listed) {
  if (!save::page_in_scope(index, crop.scope, crop.skip_first, listed)) return;
  auto rect = save::crop_rectangle(save::page_box(pdf, page), rotation, crop);
  if (!rect) return;
  auto real = [](float v) { return QPDFObjectHandle::newReal(v, 4, true); };
  page_dictionary(pdf, page).replaceKey(
      "/CropBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                      real(rect->x), real(rect->y), real(rect->x + rect->width),
                      real(rect->y + rect->height)}));
}

// Other programs' threads go back on the page of their mark, each once, before the marks are
// written. The threads of one page go back together, so that each is where it was among them.
// A copy of a page does not carry them: the copy's marks are comments of ours. Gives the marks
// put back.
base::Result<std::set<const Mark*>> put_back_foreign_threads(QPDF& pdf,
                                                             const std::vector<PageEntry>& pages,
                                                             const std::vector<SavedPage>& saved,
                                                             const std::vector<Mark>& marks,
                                                             comments::NoteNames& names) {
  std::set<const Mark*> put_back;
  if (std::none_of(marks.begin(), marks.end(), [](const Mark& mark) {
        const auto* comment = std::get_if<Comment>(&mark.kind);
        return comment && comment->foreign;
      }))
    return put_back;
  std::set<std::uint64_t> file_pages;  // page keys of pages from the file
  for (const auto& entry : pages)
    if (std::holds_alternative<FilePage>(entry.origin)) file_pages.insert(entry.page_key);
  std::map<std::uint64_t, QPDFObjGen> object_of;
  for (const SavedPage& page : saved) object_of.emplace(page.key, page.object);
  std::set<ObjectRef> threads;
  std::map<QPDFObjGen, comments::ForeignPutBack> back;
  const std::string now = comments::date_text_now();
  for (const Mark& mark : marks) {
    const auto* comment = std::get_if<Comment>(&mark.kind);
    if (!comment || !comment->foreign || !file_pages.count(mark.page)) continue;
    if (base::stop_asked()) return base::fail(base::kStopped);
    const auto found = object_of.find(mark.page);
    if (found == object_of.end()) continue;
    if (!threads.insert(comment->foreign->note).second) continue;
    TRY(comments::write_foreign_comment(pdf, found->second, mark, now, back[found->second],
                                        &names));
    put_back.insert(&mark);
  }
  for (auto& [page, threads_of_page] : back)
    TRY(comments::put_back_on_page(pdf, page, std::move(threads_of_page)));
  return put_back;
}

// The names of the annotations the saved pages hold before the marks are written, and of
// other programs' threads taken off them, which go back as they are: no note written now may
// take one of them.
comments::NoteNames names_in_file(QPDF& pdf, const std::vector<SavedPage>& saved,
                                  const std::vector<Mark>& marks) {
  comments::NoteNames names;
  const auto hold = [&](QPDFObjectHandle annotation) {
    if (!annotation.isDictionary()) return;
    QPDFObjectHandle name = annotation.getKey("/NM");
    if (name.isString()) names.hold(name.getUTF8Value());
  };
  for (const SavedPage& page : saved) {
    QPDFObjectHandle annots = pdf.getObject(page.object).getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annotation : annots.aitems()) hold(annotation);
  }
  for (const Mark& mark : marks) {
    const auto* comment = std::get_if<Comment>(&mark.kind);
    if (!comment || !comment->foreign) continue;
    for (const TakenAnnotation& taken : comment->foreign->taken)
      hold(pdf.getObjectByID(taken.object.number, taken.object.generation));
  }
  return names;
}

// [SECTION] The save: edits written, then redaction, into bytes or a sink

// Writes the edited document; the redaction jobs are still to be done on what it writes. Gives
// the sentences of what the redaction took out beside the pages.
using WriteEdited = std::function<base::Result<std::vector<std::string>>(
    QPDF&, const std::vector<content::RedactionJob>&)>;

base::Result<SaveReport> save_parsed(QPDF& pdf, const std::vector<PageEntry>& pages,
                                     const std::vector<Mark>& marks, const DocumentEdits& edits,
                                     const std::map<std::uint64_t, std::uint64_t>& own_content,
                                     const WriteEdited& write) {
  QPDFObjectHandle encrypt = pdf.getTrailer().getKey("/Encrypt");
  if (encrypt.isDictionary())
    return base::fail("This PDF is password protected, so it cannot be changed.");

  TRY_ASSIGN(PageTree tree, rebuild_page_tree(pdf, pages, own_content));
  // The names are only for notes written now; a save without marks writes none.
  comments::NoteNames names =
      marks.empty() ? comments::NoteNames{} : names_in_file(pdf, tree.saved, marks);
  TRY_ASSIGN(const std::set<const Mark*> put_back,
             put_back_foreign_threads(pdf, pages, tree.saved, marks, names));
  std::vector<QPDFObjGen> saved_refs;
  for (const auto& saved : tree.saved) saved_refs.push_back(saved.object);
  TRY(save::prune_fields_of_removed_pages(pdf, saved_refs));
  save::cut_references_to_removed_pages(pdf, saved_refs, tree.removed);

  save::SaveResources resources;
  std::uint64_t mark_counter = 0;
  std::vector<content::RedactionJob> redactions;
  std::vector<std::uint64_t> crop_list;
  std::optional<forms::FormWidgets> form_widgets;  // read once, when the first value is written
  if (edits.crop && edits.crop->scope == PageScope::ThesePages) {
    auto parsed = parse_page_list(edits.crop->pages, tree.saved.size());
    if (parsed) crop_list = std::move(parsed).value();
  }
  const bool stamped = edits.stamps != PageStampOptions{};
  // Nothing is placed on a page of a save without marks, crop or stamps.
  const std::size_t placed = marks.empty() && !edits.crop && !stamped ? 0 : tree.saved.size();
  // A stop is asked per page and per mark: a page of thousands of notes takes seconds alone.
  for (std::uint64_t i = 0; i < placed; ++i) {
    if (base::stop_asked()) return base::fail(base::kStopped);
    const content::SavedPage& page = tree.saved[i];
    content::PageContent content;
    content.font_use = resources.font_use;
    std::vector<Rect> redacts;
    // The screen draws every mark over the page's annotations; in the file the annotations lie
    // over the content, so a mark that meets one is written as an annotation after it.
    std::optional<std::vector<Bounds>> covered;
    for (const auto& mark : marks) {
      if (mark.page != page.key) continue;
      if (base::stop_asked()) return base::fail(base::kStopped);
      // Marks that draw only themselves can stand as annotations of their own; text edits cover
      // the page's words, text boxes are read back from the content, and typed values belong to
      // fields.
      if (traits(mark.kind).draws_only_itself) {
        if (!covered) covered = annotation_areas(pdf, page.object);
        const Bounds b = geometry::mark_bounds(mark);
        const Bounds box{b.min_x - kDrawingMargin, b.min_y - kDrawingMargin,
                         b.max_x + kDrawingMargin, b.max_y + kDrawingMargin};
        if (std::any_of(covered->begin(), covered->end(),
                        [&](const Bounds& area) { return overlaps(area, b); })) {
          content::PageContent drawing;
          drawing.font_use = resources.font_use;
          draw::write_mark_content(drawing, mark, mark_counter);
          TRY(save::place_drawing_annotation(pdf, page.object, std::move(drawing), box, resources));
          covered->push_back(b);
          continue;
        }
      }
      TRY(dispatch_mark(pdf, page, mark, tree.saved, content, mark_counter, redacts, form_widgets,
                        put_back, names));
      // Comments and links add annotations of their own.
      if (traits(mark.kind).own_annotation) covered.reset();
    }
    // The page's box and turn are read only for what is placed by them: on a long file, reading
    // them for every page was a tenth of a save that changes nothing.
    if (edits.crop || stamped) {
      const auto rotation = save::page_rotation(pdf, page.object);
      if (edits.crop) crop_page(pdf, page.object, i, rotation, *edits.crop, crop_list);
      const auto box = save::page_box(pdf, page.object);
      stamp_pages(edits, content, {box.min_x, box.min_y, box.width(), box.height(), rotation}, i,
                  tree.saved.size());
    }
    TRY(save::place_page_content(pdf, page.object, std::move(content), resources));
    if (!redacts.empty()) redactions.push_back({i, std::move(redacts)});
  }

  for (const auto& reserved : resources.reserved_fonts) {
    const auto use = embedding::font_use_for_face(*resources.font_use, reserved.face);
    TRY_ASSIGN(auto font, embedding::write_embedded_font(pdf, reserved.face, use));
    pdf.replaceObject(reserved.object, font);
  }
  comments::mend_answers_to_removed(pdf, saved_refs);
  // The tree's references to what the file no longer holds are cut, not left leading nowhere.
  if (const comments::ForgottenAnnotations forgotten =
          comments::forget_removed_notes(pdf, saved_refs);
      !forgotten.objects.empty())
    redact::prune_structure(pdf, {}, forgotten.structure_keys, forgotten.objects, {});
  if (edits.info) write_document_properties(pdf, *edits.info);
  if (edits.bookmarks) write_outline(pdf, *edits.bookmarks, tree.saved);
  if (edits.page_labels) write_page_labels(pdf, *edits.page_labels);

  SaveReport report;
  TRY_ASSIGN(report.removed, write(pdf, redactions));
  report.widgets_left_off = tree.widgets_left_off;
  std::vector<std::size_t> mended_kept;
  for (std::size_t index : tree.mended) {
    const bool kept = std::any_of(pages.begin(), pages.end(), [&](const PageEntry& entry) {
      const auto* page = std::get_if<FilePage>(&entry.origin);
      return page && page->index == index;
    });
    if (kept) mended_kept.push_back(index);
  }
  if (!mended_kept.empty()) report.saved_blank = mended_sentence(mended_kept);
  return report;
}

base::Result<SaveReport> parse_and_save(const base::SharedBytes& source,
                                        const std::vector<PageEntry>& pages,
                                        const std::vector<Mark>& marks, const DocumentEdits& edits,
                                        const WriteEdited& write) {
  bool needs_password = false;
  const save::WordsRemoved words_removed = save::remove_replaced_words(source, pages, marks);
  auto parsed = qpdf::parse_pdf(words_removed.bytes, "document", &needs_password);
  if (!parsed) {
    if (needs_password)
      return base::fail("This PDF is password protected, so it cannot be changed.");
    return base::fail("This PDF could not be read to save it.");
  }
  try {
    return save_parsed(**parsed, pages, marks, edits, words_removed.own_content, write);
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  } catch (...) {
    return base::fail("This PDF could not be read to save it.");
  }
}

// A save asked to stop ends with the stop, whichever step the stop failed (the reading, a form
// written, the writer's output), and also when none did: MuPDF takes a stopped stream for a file
// cut short, so a page drawn for the redaction then may lack what it showed.
base::Result<SaveReport> save_with(const base::SharedBytes& source,
                                   const std::vector<PageEntry>& pages,
                                   const std::vector<Mark>& marks, const DocumentEdits& edits,
                                   const WriteEdited& write) {
  auto saved = parse_and_save(source, pages, marks, edits, write);
  if (base::stop_asked()) return base::fail(base::kStopped);
  return saved;
}

// The edited document written in a form that reads back, redacted on the way; what the redaction
// took out is that of the form written, when more than one was tried.
base::Result<redact::RedactedPdf> redacted_readable(
    QPDF& pdf, const std::vector<content::RedactionJob>& redactions, const DocumentEdits& edits,
    const redact::RedactionHooks& hooks) {
  std::vector<std::string> removed;
  const auto finish = [&](base::Bytes bytes) -> base::Result<base::Bytes> {
    if (redactions.empty()) return bytes;
    TRY_ASSIGN(redact::RedactedPdf redacted,
               redact::redact_saved_pdf(std::move(bytes), redactions, edits, hooks));
    removed = std::move(redacted.removed);
    return std::move(redacted.bytes);
  };
  TRY_ASSIGN(base::Bytes bytes, save::write_readable(pdf, finish));
  return redact::RedactedPdf{std::move(bytes), std::move(removed)};
}

// The same, written into `sink`: the pages are drawn from the edited document, written first
// into the sink's draft file where it has one, and what the redaction writes goes into the sink
// as it is made.
base::Result<std::vector<std::string>> redacted_into(
    QPDF& pdf, save::SaveSink& sink, const std::vector<content::RedactionJob>& redactions,
    const DocumentEdits& edits, const redact::RedactionHooks& hooks) {
  if (redactions.empty()) {
    TRY(save::write_readable_into(pdf, sink));
    return std::vector<std::string>{};
  }
  std::vector<std::string> removed;
  const auto redact_into = [&](redact::SavedDraft written, save::SaveSink& into) -> base::Status {
    const auto write = [&](QPDF& redacted) { return save::write_and_lend(redacted, into); };
    TRY_ASSIGN(removed,
               redact::redact_saved_pdf_with(std::move(written), redactions, edits, hooks, write));
    return {};
  };
  TRY(save::write_readable_into(pdf, sink, redact_into));
  return removed;
}

}  // namespace

// [SECTION] Entry points

base::Result<SavedPdf> save_edited_pdf_reported(const base::SharedBytes& source,
                                                const std::vector<PageEntry>& pages,
                                                const std::vector<Mark>& marks,
                                                const DocumentEdits& edits,
                                                const redact::RedactionHooks& hooks) {
  base::Bytes saved;
  const auto write = [&](QPDF& pdf, const std::vector<content::RedactionJob>& redactions)
      -> base::Result<std::vector<std::string>> {
    TRY_ASSIGN(redact::RedactedPdf redacted, redacted_readable(pdf, redactions, edits, hooks));
    saved = std::move(redacted.bytes);
    return std::move(redacted.removed);
  };
  TRY_ASSIGN(SaveReport report, save_with(source, pages, marks, edits, write));
  return SavedPdf{std::move(saved), std::move(report)};
}

base::Result<base::Bytes> save_edited_pdf(const base::SharedBytes& source,
                                          const std::vector<PageEntry>& pages,
                                          const std::vector<Mark>& marks,
                                          const DocumentEdits& edits,
                                          const redact::RedactionHooks& hooks) {
  TRY_ASSIGN(SavedPdf saved, save_edited_pdf_reported(source, pages, marks, edits, hooks));
  return std::move(saved.bytes);
}

base::Result<SaveReport> save_edited_pdf_into(save::SaveSink& sink, const base::SharedBytes& source,
                                              const std::vector<PageEntry>& pages,
                                              const std::vector<Mark>& marks,
                                              const DocumentEdits& edits,
                                              const redact::RedactionHooks& hooks) {
  return save_with(source, pages, marks, edits,
                   [&](QPDF& pdf, const std::vector<content::RedactionJob>& redactions) {
                     return redacted_into(pdf, sink, redactions, edits, hooks);
                   });
}

}  // namespace pdfedit
