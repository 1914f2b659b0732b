#include "pdfedit/own_items/own_annotations.hpp"

// [SECTION] Reading notes, pop-ups and their values
// [SECTION] What this program writes, and nothing else
// [SECTION] Links and their targets
// [SECTION] Annotations on the pages
// [SECTION] Other programs' threads
// [SECTION] read_own_annotations

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "base/utf8.hpp"
#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/own_items/note_threads.hpp"
#include "pdfedit/own_items/shown_objects.hpp"
#include "pdfedit/structure/link_target.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::own_items {
namespace {

// The rules read either parse: `Obj` is qpdf's object handle, or a `ShownObject` of MuPDF's.
using PageMap = std::map<QPDFObjGen, std::uint64_t>;

// [SECTION] Reading notes, pop-ups and their values

std::string reference_key(QPDFObjGen id) {
  return std::to_string(id.getObj()) + " " + std::to_string(id.getGen());
}

template <typename Obj>
std::optional<std::string> text_of(Obj object) {
  if (!object.isString()) return std::nullopt;
  return encoding::decode_text_bytes(object.getStringValue());
}

// A name as UTF-8 (invalid sequences become U+FFFD), anything else as a PDF text string;
// nothing for an absent key.
template <typename Obj>
std::optional<std::string> text_value(Obj dictionary, const std::string& key) {
  if (!dictionary.isDictionary() || !dictionary.hasKey(key)) return std::nullopt;
  Obj value = dictionary.getKey(key);
  if (value.isName()) {
    std::string out;
    for (char32_t c : base::utf8_code_points(value.getName().substr(1))) base::append_utf8(out, c);
    return out;
  }
  return text_of(value);
}

// The elements of /Rect that are numbers, in order; `others_as_zero` keeps a place for the rest.
template <typename Obj>
std::vector<double> rect_numbers(Obj annotation, bool others_as_zero) {
  std::vector<double> values;
  Obj rect = annotation.getKey("/Rect");
  if (!rect.isArray()) return values;
  for (int i = 0; i < rect.getArrayNItems(); ++i) {
    Obj item = rect.getArrayItem(i);
    if (item.isNumber())
      values.push_back(item.getNumericValue());
    else if (others_as_zero)
      values.push_back(0);
  }
  return values;
}

// An RGB colour other than the program's own; other colour forms are not kept.
template <typename Obj>
std::optional<Color> color_of(Obj note) {
  Obj c = note.getKey("/C");
  if (!c.isArray() || c.getArrayNItems() != 3) return std::nullopt;
  Color color{};
  for (int i = 0; i < 3; ++i) {
    Obj item = c.getArrayItem(i);
    if (!item.isNumber()) return std::nullopt;
    color[i] = static_cast<float>(item.getNumericValue());
  }
  if (color == comments::note_color) return std::nullopt;
  return color;
}

// A note's /Rect as read once: each reply is checked against its comment's, and a thread of
// fifty thousand replies would otherwise read the comment's that many times.
struct NoteRect {
  // Present when /Rect holds four elements, each not a number read as 0.
  std::optional<std::array<double, 4>> corners;
  bool numbers_only = false;
};

template <typename Obj>
NoteRect note_rect(Obj note) {
  NoteRect rect;
  Obj array = note.getKey("/Rect");
  if (!array.isArray() || array.getArrayNItems() != 4) return rect;
  std::array<double, 4>& corners = rect.corners.emplace();
  rect.numbers_only = true;
  for (int i = 0; i < 4; ++i) {
    Obj item = array.getArrayItem(i);
    rect.numbers_only = rect.numbers_only && item.isNumber();
    corners[i] = item.isNumber() ? item.getNumericValue() : 0;
  }
  return rect;
}

template <typename Obj>
NoteRecord read_note(Obj note, const NoteRect& rect, std::string key, std::uint64_t page) {
  NoteRecord record;
  record.key = std::move(key);
  record.contents = text_of(note.getKey("/Contents")).value_or("");
  Obj irt = note.getKey("/IRT");
  if (irt.isIndirect()) record.in_reply_to = reference_key(irt.getObjGen());
  record.state = text_value(note, "/State");
  record.state_model = text_value(note, "/StateModel");
  record.author = text_of(note.getKey("/T"));
  record.date = text_of(note.getKey("/M"));
  record.name = text_of(note.getKey("/NM"));
  record.page = page;
  if (const auto& c = rect.corners) {
    record.x = static_cast<float>(std::min((*c)[0], (*c)[2]));
    record.y = static_cast<float>(std::min((*c)[1], (*c)[3]));
  }
  record.color = color_of(note);
  return record;
}

// A pop-up window that is written back as it was: four numbers in /Rect.
template <typename Obj>
std::optional<NotePopup> read_popup(Obj popup) {
  std::vector<double> rect = rect_numbers(popup, false);
  if (rect.size() != 4) return std::nullopt;
  Obj open = popup.getKey("/Open");
  return NotePopup{static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                   static_cast<float>(rect[2]), static_cast<float>(rect[3]),
                   open.isBool() && open.getBoolValue()};
}

// [SECTION] What this program writes, and nothing else

template <typename Obj>
bool has_only_keys(Obj dictionary, std::initializer_list<std::string_view> allowed) {
  for (const std::string& key : dictionary.getKeys())
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) return false;
  return true;
}

template <typename Obj>
bool is_numbers(Obj array, int count) {
  if (!array.isArray() || array.getArrayNItems() != count) return false;
  for (int i = 0; i < count; ++i)
    if (!array.getArrayItem(i).isNumber()) return false;
  return true;
}

template <typename Obj, typename Test>
bool absent_or(Obj dictionary, const char* key, Test test) {
  return !dictionary.hasKey(key) || (dictionary.getKey(key).*test)();
}

// "kq-" and the mark's number: the name the comment writer gives a comment.
bool is_own_comment_name(const std::optional<std::string>& name) {
  if (!name || name->size() <= 3 || !name->starts_with("kq-")) return false;
  return std::all_of(name->begin() + 3, name->end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The keys and values the comment writer gives a note, a reply or a status, and nothing else.
// Another program's note (with its appearance, flags, subject, rich text...) never matches.
template <typename Obj>
bool written_as_own_note(Obj note, const NoteRect& rect) {
  if (!note.isIndirect() || !has_only_keys(note, {"/Type", "/Subtype", "/Rect", "/Contents", "/NM",
                                                  "/Name", "/Open", "/C", "/P", "/T", "/M", "/IRT",
                                                  "/F", "/State", "/StateModel", "/Popup"}))
    return false;
  if (!note.getKey("/Type").isNameAndEquals("/Annot") ||
      !note.getKey("/Name").isNameAndEquals("/Comment") || !note.getKey("/Contents").isString() ||
      !note.getKey("/NM").isString() || !note.getKey("/P").isIndirect() ||
      !is_numbers(note.getKey("/C"), 3))
    return false;
  Obj open = note.getKey("/Open");
  if (!open.isBool() || open.getBoolValue()) return false;
  if (!absent_or(note, "/T", &Obj::isString) || !absent_or(note, "/M", &Obj::isString) ||
      !absent_or(note, "/IRT", &Obj::isIndirect) || !absent_or(note, "/Popup", &Obj::isIndirect) ||
      !absent_or(note, "/State", &Obj::isString) || !absent_or(note, "/StateModel", &Obj::isString))
    return false;
  // A reply is written with flags 28, a review status with 30, a comment with none.
  Obj flags = note.getKey("/F");
  if (note.hasKey("/IRT") != note.hasKey("/F")) return false;
  if (note.hasKey("/F") &&
      !(flags.isInteger() && (flags.getIntValue() == 28 || flags.getIntValue() == 30)))
    return false;
  if (!rect.numbers_only || !rect.corners) return false;
  auto side = [&](int from, int to) { return (*rect.corners)[to] - (*rect.corners)[from]; };
  return std::fabs(side(0, 2) - 20.0) < 0.01 && std::fabs(side(1, 3) - 20.0) < 0.01;
}

// What the writer adds to a comment besides its form: a reply shown (flags 28) and a review
// status hidden (30) in the review model with no pop-up, named after the comment, both at the
// comment's place. A hidden reply or a shown state, rewritten, would show otherwise than it did.
template <typename Obj>
bool written_as_own_answer(Obj answer, const NoteRecord& record, const NoteRect& at,
                           const NoteRecord& top_record, const NoteRect& comment_at) {
  const bool status = answer.hasKey("/State");
  Obj flags = answer.getKey("/F");
  if (!flags.isInteger() || flags.getIntValue() != (status ? 30 : 28)) return false;
  if (status && (record.state_model != "Review" || answer.hasKey("/Popup") || !top_record.name ||
                 record.name != *top_record.name + "-status"))
    return false;
  if (!status && answer.hasKey("/StateModel")) return false;
  if (!at.corners || !comment_at.corners) return false;
  for (int i = 0; i < 4; ++i)
    if (std::fabs((*at.corners)[i] - (*comment_at.corners)[i]) >= 0.01) return false;
  return true;
}

template <typename Obj>
bool written_as_own_popup(Obj popup) {
  return popup.isIndirect() &&
         has_only_keys(popup, {"/Type", "/Subtype", "/Rect", "/Open", "/Parent"}) &&
         popup.getKey("/Type").isNameAndEquals("/Annot") && is_numbers(popup.getKey("/Rect"), 4) &&
         popup.getKey("/Open").isBool() && popup.getKey("/Parent").isIndirect();
}

// The link writer's form: /Type /Annot, a rectangle of four numbers, no visible border (/Border
// [0 0 0]), /P its page, and either a web action of /S and /URI or a destination [page /XYZ null
// top null]. A link of any other form (a colour, a border style, highlighting, a named or fitted
// destination...) is another program's and stays as it is.
template <typename Obj>
bool written_as_own_link(Obj link) {
  if (!link.isIndirect() ||
      !has_only_keys(link, {"/Type", "/Subtype", "/Rect", "/Border", "/P", "/A", "/Dest"}))
    return false;
  if (!link.getKey("/Type").isNameAndEquals("/Annot") || !link.getKey("/P").isIndirect() ||
      !is_numbers(link.getKey("/Rect"), 4) || link.hasKey("/A") == link.hasKey("/Dest"))
    return false;
  Obj border = link.getKey("/Border");
  if (!is_numbers(border, 3)) return false;
  for (int i = 0; i < 3; ++i)
    if (border.getArrayItem(i).getNumericValue() != 0) return false;
  if (link.hasKey("/A")) {
    Obj action = link.getKey("/A");
    return !action.isIndirect() && action.isDictionary() && has_only_keys(action, {"/S", "/URI"}) &&
           action.getKey("/S").isNameAndEquals("/URI") && action.getKey("/URI").isString();
  }
  Obj dest = link.getKey("/Dest");
  if (dest.isIndirect() || !dest.isArray() || dest.getArrayNItems() != 5) return false;
  Obj top = dest.getArrayItem(3);
  return dest.getArrayItem(0).isIndirect() && dest.getArrayItem(1).isNameAndEquals("/XYZ") &&
         dest.getArrayItem(2).isNull() && (top.isNull() || top.isNumber()) &&
         dest.getArrayItem(4).isNull();
}

// [SECTION] Links and their targets

template <typename Obj>
std::optional<PageTarget> read_destination(Obj dest, const PageMap& pages) {
  if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
  Obj page = dest.getArrayItem(0);
  if (!page.isIndirect()) return std::nullopt;
  auto found = pages.find(page.getObjGen());
  if (found == pages.end()) return std::nullopt;
  PageTarget target{found->second, std::nullopt};
  const int count = dest.getArrayNItems();
  Obj fit = count > 1 ? dest.getArrayItem(1) : Obj::newNull();
  int position = -1;
  if ((fit.isNameAndEquals("/FitH") || fit.isNameAndEquals("/FitBH")) && count > 2) position = 2;
  if (fit.isNameAndEquals("/XYZ") && count > 3) position = 3;
  if (position > 0) {
    Obj top = dest.getArrayItem(position);
    if (top.isNumber()) target.top = static_cast<float>(top.getNumericValue());
  }
  return target;
}

template <typename Obj>
std::optional<LinkTarget> read_link_target(Obj link, const PageMap& pages) {
  Obj dest = link.getKey("/Dest");
  Obj action = link.getKey("/A");
  if (action.isDictionary()) {
    if (link.hasKey("/Dest")) return std::nullopt;
    Obj kind = action.getKey("/S");
    if (!kind.isName()) return std::nullopt;
    if (kind.getName() == "/URI") {
      auto url = text_of(action.getKey("/URI"));
      if (!url) return std::nullopt;
      auto checked = check_link_target(*url);
      // A link the check would rewrite is not one this program wrote.
      if (!checked.ok() || *checked != *url) return std::nullopt;
      return UrlTarget{*url};
    }
    if (kind.getName() != "/GoTo") return std::nullopt;
    dest = action.getKey("/D");
  }
  auto page = read_destination(dest, pages);
  if (!page) return std::nullopt;
  return *page;
}

template <typename Obj>
std::optional<ReopenedLink> read_link(Obj link, std::uint64_t page, const PageMap& pages) {
  if (!written_as_own_link(link)) return std::nullopt;
  std::vector<double> rect = rect_numbers(link, false);
  if (rect.size() != 4) return std::nullopt;
  auto target = read_link_target(link, pages);
  if (!target) return std::nullopt;
  return ReopenedLink{std::move(*target),
                      page,
                      static_cast<float>(std::min(rect[0], rect[2])),
                      static_cast<float>(std::min(rect[1], rect[3])),
                      static_cast<float>(std::fabs(rect[2] - rect[0])),
                      static_cast<float>(std::fabs(rect[3] - rect[1]))};
}

// [SECTION] Annotations on the pages

template <typename Obj>
struct Located {
  std::size_t page = 0;  // index into the page list
  int position = 0;      // in the page's /Annots
  Obj object;
};

template <typename Obj>
Obj annotations_of(Obj page) {
  if (!page.isDictionary()) return Obj::newNull();
  return page.getKey("/Annots");
}

// For each pop-up, the note it belongs to (an index into `notes`): the note naming it in
// /Popup, else the note its /Parent names.
template <typename Obj>
std::vector<std::optional<std::size_t>> owners_of(const std::vector<Located<Obj>>& popups,
                                                  const std::vector<Located<Obj>>& notes) {
  std::map<QPDFObjGen, std::size_t> by_note;
  std::map<QPDFObjGen, std::size_t> by_popup;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    Obj note = notes[i].object;
    if (note.isIndirect()) by_note.emplace(note.getObjGen(), i);
    Obj popup = note.getKey("/Popup");
    if (popup.isIndirect()) by_popup.emplace(popup.getObjGen(), i);
  }
  std::vector<std::optional<std::size_t>> owners;
  for (const Located<Obj>& popup : popups) {
    std::optional<std::size_t> owner;
    if (popup.object.isIndirect())
      if (auto found = by_popup.find(popup.object.getObjGen()); found != by_popup.end())
        owner = found->second;
    Obj object = popup.object;
    Obj parent = object.getKey("/Parent");
    if (!owner && parent.isIndirect())
      if (auto found = by_note.find(parent.getObjGen()); found != by_note.end())
        owner = found->second;
    owners.push_back(owner);
  }
  return owners;
}

// How many annotations saving the comment writes: the note, its replies, the status entry and
// the pop-ups it keeps; none for a blank comment.
std::size_t annotations_written(const NoteRecord& top, const Thread& thread) {
  if (text::is_blank(top.contents)) return 0;
  std::size_t count = 1 + (top.popup ? 1 : 0) + (thread.status ? 1 : 0);
  for (const Reply& reply : thread.replies) count += 1 + (reply.popup ? 1 : 0);
  return count;
}

template <typename Obj>
ObjectRef object_ref(Obj object) {
  return {object.getObjectID(), object.getGeneration()};
}

// [SECTION] Other programs' threads

// Another program's thread as found on the pages: its notes and pop-ups (indices into the
// located lists, in /Annots order), the notes its replies come from, in the order the thread
// lists them, and the note whose state it shows.
struct ForeignParts {
  std::size_t page = 0;
  std::size_t top = 0;
  std::vector<std::size_t> notes;
  std::vector<std::size_t> popups;
  std::vector<std::size_t> reply_notes;
  std::optional<std::size_t> status_note;
  bool editable = true;
};

// Whether the thread assembly takes this state for the thread's review status.
bool review_state_applies(const NoteRecord& record) {
  if (record.state_model) return *record.state_model == "Review";
  for (const char* name : {"Accepted", "Rejected", "Cancelled", "Completed", "None"})
    if (*record.state == name) return true;
  return false;
}

template <typename Obj>
std::map<std::string, ForeignParts> foreign_threads(
    const std::vector<NoteRecord>& records, const std::vector<std::optional<std::string>>& roots,
    const std::vector<Located<Obj>>& notes, const std::vector<Located<Obj>>& popups,
    const std::vector<std::optional<std::size_t>>& owners) {
  std::map<std::string, ForeignParts> threads;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!roots[i]) continue;
    ForeignParts& parts = threads[*roots[i]];
    parts.notes.push_back(i);
    const NoteRecord& record = records[i];
    if (!record.in_reply_to) {
      parts.top = i;
      parts.page = notes[i].page;
      if (text::is_blank(record.contents)) parts.editable = false;
    } else if (record.state) {
      if (review_state_applies(record)) parts.status_note = i;
    } else if (!text::is_blank(record.contents)) {
      parts.reply_notes.push_back(i);
    }
  }
  for (std::size_t k = 0; k < popups.size(); ++k)
    if (owners[k] && roots[*owners[k]]) threads[*roots[*owners[k]]].popups.push_back(k);
  for (auto& [root, parts] : threads) {
    std::set<QPDFObjGen> seen;
    auto fits = [&](const Located<Obj>& located) {
      return located.object.isIndirect() && located.page == parts.page &&
             seen.insert(located.object.getObjGen()).second;
    };
    for (std::size_t i : parts.notes) parts.editable = parts.editable && fits(notes[i]);
    for (std::size_t k : parts.popups) parts.editable = parts.editable && fits(popups[k]);
    parts.editable = parts.editable && records[parts.top].key == root;
  }
  return threads;
}

template <typename Obj>
ForeignNote foreign_note(const ForeignParts& parts, const NoteRecord& top, const Thread& thread,
                         const std::vector<Located<Obj>>& notes,
                         const std::vector<Located<Obj>>& popups) {
  ForeignNote kept;
  kept.note = object_ref(notes[parts.top].object);
  kept.name = top.name;
  for (std::size_t i : parts.notes)
    kept.taken.push_back(
        {object_ref(notes[i].object), static_cast<std::uint32_t>(notes[i].position)});
  for (std::size_t k : parts.popups)
    kept.taken.push_back(
        {object_ref(popups[k].object), static_cast<std::uint32_t>(popups[k].position)});
  std::sort(
      kept.taken.begin(), kept.taken.end(),
      [](const TakenAnnotation& a, const TakenAnnotation& b) { return a.position < b.position; });
  if (parts.status_note) kept.status_note = object_ref(notes[*parts.status_note].object);
  kept.text = top.contents;
  kept.thread = thread;
  kept.x = top.x;
  kept.y = top.y;
  return kept;
}

// [SECTION] read_own_annotations

// What the reading found, before anything is taken off: the positions in each page's /Annots
// of what is taken, and the objects of the notes, pop-ups and links taken as the program's own.
struct Found {
  OwnAnnotations annotations;  // without `taken_objects`
  std::vector<std::set<int>> positions;
  std::set<QPDFObjGen> taken;
};

template <typename Obj>
Found find_own_annotations(const std::vector<Obj>& pages, const std::vector<bool>& look,
                           bool read_links, bool take_foreign) {
  PageMap page_map;
  for (std::size_t i = 0; i < pages.size(); ++i) page_map.emplace(pages[i].getObjGen(), i);

  std::vector<NoteRecord> records;
  std::vector<NoteRect> note_rects;  // beside `records`
  std::vector<Located<Obj>> notes;
  std::vector<Located<Obj>> popups;
  std::vector<Located<Obj>> link_places;
  // Notes that an annotation of another kind answers (a text box's callout, say): rewritten as
  // new objects, they would leave that answer pointing at the old one.
  std::set<QPDFObjGen> answered_by_others;
  Found found;
  OwnAnnotations& result = found.annotations;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!look[p]) continue;
    Obj annots = annotations_of(pages[p]);
    if (!annots.isArray()) continue;
    const int count = annots.getArrayNItems();
    for (int j = 0; j < count; ++j) {
      Obj entry = annots.getArrayItem(j);
      if (!entry.isDictionary()) continue;
      Obj subtype = entry.getKey("/Subtype");
      if (!subtype.isName()) continue;
      const bool note = subtype.isNameAndEquals("/Text");
      if (!note)
        if (Obj irt = entry.getKey("/IRT"); irt.isIndirect())
          answered_by_others.insert(irt.getObjGen());
      if (note) {
        std::string key = entry.isIndirect() ? reference_key(entry.getObjGen())
                                             : "p" + std::to_string(p) + "-" + std::to_string(j);
        note_rects.push_back(note_rect(entry));
        records.push_back(read_note(entry, note_rects.back(), std::move(key), p));
        notes.push_back({p, j, entry});
      } else if (subtype.isNameAndEquals("/Popup")) {
        popups.push_back({p, j, entry});
      } else if (subtype.isNameAndEquals("/Link") && read_links) {
        if (auto link = read_link(entry, p, page_map)) {
          result.links.push_back(std::move(*link));
          link_places.push_back({p, j, entry});
        }
      }
    }
  }

  const std::vector<std::optional<std::size_t>> owners = owners_of(popups, notes);
  std::vector<std::size_t> popup_count(notes.size(), 0);
  for (std::size_t k = 0; k < popups.size(); ++k)
    if (owners[k]) ++popup_count[*owners[k]];
  for (std::size_t k = 0; k < popups.size(); ++k)
    if (owners[k] && popup_count[*owners[k]] == 1)
      if (auto popup = read_popup(popups[k].object)) {
        // Kept from the note's corner, so that the window moves with its note.
        NoteRecord& owner = records[*owners[k]];
        popup->x0 -= owner.x;
        popup->x1 -= owner.x;
        popup->y0 -= owner.y;
        popup->y1 -= owner.y;
        owner.popup = popup;
      }

  // What each thread holds in the file, to compare with what saving it would write, and
  // whether the comment writer wrote all of it: a thread with one note of another program's
  // (a reply a counterpart added to our comment, say) stays on the page whole, so that its
  // replies keep pointing at the note they answer.
  const std::vector<std::optional<std::string>> roots = thread_roots(records);
  std::map<std::string, std::size_t> top_of;  // a thread's root key, to its comment
  for (std::size_t i = 0; i < records.size(); ++i)
    if (roots[i] && *roots[i] == records[i].key) top_of.emplace(records[i].key, i);
  std::map<std::string, std::size_t> held;
  std::set<std::string> foreign;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!roots[i]) continue;
    held[*roots[i]] += 1 + popup_count[i];
    const bool top = *roots[i] == records[i].key;
    const auto comment = top_of.find(*roots[i]);
    const bool answer_form =
        top || (comment != top_of.end() &&
                written_as_own_answer(notes[i].object, records[i], note_rects[i],
                                      records[comment->second], note_rects[comment->second]));
    // A /Popup to no pop-up of the page (or to one another note owns) the writer never makes.
    const bool lost_popup = notes[i].object.getKey("/Popup").isIndirect() && popup_count[i] == 0;
    if (!written_as_own_note(notes[i].object, note_rects[i]) || !answer_form ||
        (top && !is_own_comment_name(records[i].name)) || lost_popup ||
        (notes[i].object.isIndirect() && answered_by_others.count(notes[i].object.getObjGen())))
      foreign.insert(*roots[i]);
  }
  // The writer gives a note its pop-up both ways: /Popup on the note, /Parent on the pop-up.
  for (std::size_t k = 0; k < popups.size(); ++k) {
    if (!owners[k] || !roots[*owners[k]]) continue;
    Obj owner = notes[*owners[k]].object;
    Obj named = owner.getKey("/Popup");
    Obj parent = popups[k].object.getKey("/Parent");
    const bool both_ways = named.isIndirect() && popups[k].object.isIndirect() &&
                           named.getObjGen() == popups[k].object.getObjGen() &&
                           parent.isIndirect() && owner.isIndirect() &&
                           parent.getObjGen() == owner.getObjGen();
    if (!both_ways || !written_as_own_popup(popups[k].object)) foreign.insert(*roots[*owners[k]]);
  }

  std::map<std::string, ForeignParts> foreign_parts;
  if (take_foreign) foreign_parts = foreign_threads(records, roots, notes, popups, owners);

  AssembledThreads assembled = assemble_comment_threads(std::move(records));
  std::set<std::string> taken;
  std::vector<std::set<int>>& positions = found.positions;
  positions.resize(pages.size());
  for (auto& [record, thread] : assembled.threads) {
    if (foreign.count(record.key) || annotations_written(record, thread) != held[record.key]) {
      auto parts = foreign_parts.find(record.key);
      if (parts == foreign_parts.end() || !parts->second.editable ||
          parts->second.reply_notes.size() != thread.replies.size())
        continue;
      ForeignNote kept = foreign_note(parts->second, record, thread, notes, popups);
      for (const TakenAnnotation& annotation : kept.taken)
        positions[parts->second.page].insert(static_cast<int>(annotation.position));
      for (std::size_t r = 0; r < thread.replies.size(); ++r)
        thread.replies[r].origin = object_ref(notes[parts->second.reply_notes[r]].object);
      kept.thread = thread;
      result.comments.push_back({record.page, record.x, record.y, std::move(record.contents),
                                 std::move(record.author), std::move(record.date),
                                 std::move(thread), record.color, record.popup, std::move(kept)});
      continue;
    }
    taken.insert(record.key);
    result.comments.push_back({record.page, record.x, record.y, std::move(record.contents),
                               std::move(record.author), std::move(record.date), std::move(thread),
                               record.color, record.popup, std::nullopt, std::move(record.name)});
  }
  if (result.comments.empty() && result.links.empty()) return {};

  std::vector<bool> removed(notes.size(), false);
  const auto take = [&](const Located<Obj>& located) {
    positions[located.page].insert(located.position);
    if (located.object.isIndirect()) found.taken.insert(located.object.getObjGen());
  };
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (!roots[i] || !taken.count(*roots[i])) continue;
    removed[i] = true;
    take(notes[i]);
  }
  for (std::size_t k = 0; k < popups.size(); ++k)
    if (owners[k] && removed[*owners[k]]) take(popups[k]);
  for (const Located<Obj>& link : link_places) take(link);
  return found;
}

void remove_from_pages(std::vector<QPDFObjectHandle>& pages,
                       const std::vector<std::set<int>>& positions) {
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (positions[p].empty()) continue;
    QPDFObjectHandle annots = annotations_of(pages[p]);
    if (!annots.isArray()) continue;
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (int j = 0; j < annots.getArrayNItems(); ++j) {
      if (!positions[p].count(j)) kept.appendItem(annots.getArrayItem(j));
    }
    pages[p].replaceKey("/Annots", kept);
  }
}

// Takes what was found off `given`'s /Annots. The objects taken that no page looked at still
// lists are let go: one listed twice and kept elsewhere stays.
OwnAnnotations take_off(const std::vector<QPDFObjectHandle>& given, const std::vector<bool>& look,
                        Found found) {
  OwnAnnotations result = std::move(found.annotations);
  if (result.comments.empty() && result.links.empty()) return {};
  std::vector<QPDFObjectHandle> pages = given;
  remove_from_pages(pages, found.positions);
  std::set<QPDFObjGen>& taken = found.taken;
  if (taken.empty()) return result;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!look[p]) continue;
    QPDFObjectHandle annots = annotations_of(pages[p]);
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle entry : annots.aitems())
      if (entry.isIndirect()) taken.erase(entry.getObjGen());
  }
  result.taken_objects.reserve(taken.size());
  for (const QPDFObjGen& id : taken) result.taken_objects.push_back({id.getObj(), id.getGen()});
  return result;
}

// Whether both parses list the same annotations on the pages looked at: the same count, and
// each the same object (or a direct one in both). Only then do positions and object numbers
// found in one stand for the other.
bool same_annotations(const std::vector<QPDFObjectHandle>& pages,
                      const std::vector<ShownObject>& shown, const std::vector<bool>& look) {
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!look[p]) continue;
    QPDFObjectHandle ours = annotations_of(pages[p]);
    ShownObject theirs = annotations_of(shown[p]);
    if (ours.isArray() != theirs.isArray()) return false;
    if (!ours.isArray()) continue;
    const int count = ours.getArrayNItems();
    if (count != theirs.getArrayNItems()) return false;
    for (int j = 0; j < count; ++j) {
      QPDFObjectHandle a = ours.getArrayItem(j);
      ShownObject b = theirs.getArrayItem(j);
      if (a.isIndirect() != b.isIndirect() || (a.isIndirect() && a.getObjGen() != b.getObjGen()))
        return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> dictionary_text_value(QPDFObjectHandle dictionary,
                                                 const std::string& key) {
  return text_value(dictionary, key);
}

OwnAnnotations read_own_annotations(QPDF& pdf, bool read_links, bool take_foreign) {
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  return read_own_annotations(pages, std::vector<bool>(pages.size(), true), read_links,
                              take_foreign);
}

OwnAnnotations read_own_annotations(const std::vector<QPDFObjectHandle>& pages,
                                    const std::vector<bool>& look, bool read_links,
                                    bool take_foreign) {
  return take_off(pages, look, find_own_annotations(pages, look, read_links, take_foreign));
}

std::optional<OwnAnnotations> read_own_annotations(const mupdf::Document& shown,
                                                   const std::vector<QPDFObjectHandle>& pages,
                                                   const std::vector<bool>& look, bool read_links,
                                                   bool take_foreign) {
  std::vector<QPDFObjGen> numbers;
  numbers.reserve(pages.size());
  for (const QPDFObjectHandle& page : pages) {
    if (!page.isIndirect()) return std::nullopt;
    numbers.push_back(page.getObjGen());
  }
  std::optional<Found> found;
  try {
    const ShownPages held(shown, numbers);
    if (held.repaired() || !same_annotations(pages, held.objects(), look)) return std::nullopt;
    found = find_own_annotations(held.objects(), look, read_links, take_foreign);
    // A file MuPDF had to mend on the way may number its objects otherwise than qpdf does.
    if (held.repaired()) return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return take_off(pages, look, std::move(*found));
}

}  // namespace pdfedit::own_items
