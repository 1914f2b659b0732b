#include "pdfedit/comments/comment_annotations.hpp"

// [SECTION] Numbers and names
// [SECTION] Replies written as annotations
// [SECTION] Notes already in the file
// [SECTION] Names and review states
// [SECTION] Notes of removed pages

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pdfedit/comments/note_names.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::comments {

namespace {

// [SECTION] Numbers and names

// The shortest digits that read back as the same float, so a reopened comment sits exactly
// where it was saved.
QPDFObjectHandle real(float value) {
  if (!std::isfinite(value)) value = 0;
  char digits[64];
  auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  std::string text(digits, written.ptr);
  if (text.find('.') == std::string::npos) text += ".0";
  return QPDFObjectHandle::newReal(text);
}

QPDFObjectHandle reals(std::vector<float> values) {
  auto array = QPDFObjectHandle::newArray();
  for (float value : values) array.appendItem(real(value));
  return array;
}

bool is_four_numbers(QPDFObjectHandle array) {
  if (!array.isArray() || array.getArrayNItems() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!array.getArrayItem(i).isNumber()) return false;
  return true;
}

// The pop-up's place is kept from its note's corner (x, y).
QPDFObjectHandle popup_annotation(QPDFObjectHandle parent, const NotePopup& popup, float x,
                                  float y) {
  auto dictionary = QPDFObjectHandle::newDictionary();
  dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Popup"));
  dictionary.replaceKey("/Rect", reals({x + popup.x0, y + popup.y0, x + popup.x1, y + popup.y1}));
  dictionary.replaceKey("/Open", QPDFObjectHandle::newBool(popup.open));
  dictionary.replaceKey("/Parent", parent);
  return dictionary;
}

// The name wanted, or with `names`, the one like it that no other annotation of the file has.
std::string claimed(NoteNames* names, const std::string& wanted) {
  return names ? names->claim(wanted) : wanted;
}

// Adds the note, and after it the pop-up it came with.
void add_note(QPDF& pdf, QPDFObjectHandle note, const std::optional<NotePopup>& popup,
              const Mark& mark, std::vector<QPDFObjectHandle>& added) {
  QPDFObjectHandle object = pdf.makeIndirectObject(note);
  added.push_back(object);
  if (!popup) return;
  QPDFObjectHandle window =
      pdf.makeIndirectObject(popup_annotation(object, *popup, mark.x, mark.y));
  object.replaceKey("/Popup", window);
  added.push_back(window);
}

// [SECTION] Replies written as annotations

// Replies made in the program, in the comment writer's form, answering `top`. What every reply
// of a comment has alike (kind, place, colour, page, flags, the note answered) is made once and
// shared by them, values that nothing changes in place: a comment of fifty thousand replies
// then makes only each one's words, name, author and date.
class ReplyWriter {
 public:
  ReplyWriter(QPDF& pdf, QPDFObjGen page, const Mark& mark, QPDFObjectHandle top, NoteNames* names)
      : pdf_(pdf), mark_(mark), names_(names) {
    QPDFObjectHandle form =
        write_note_annotation(pdf, page, mark.x, mark.y, {}, {}, std::nullopt, std::nullopt);
    form.replaceKey("/IRT", top);
    form.replaceKey("/F", QPDFObjectHandle::newInteger(28));  // Print, NoZoom, NoRotate
    shared_ = form.getDictAsMap();
  }

  void add(const Reply& reply, std::vector<QPDFObjectHandle>& added) {
    QPDFObjectHandle note = QPDFObjectHandle::newDictionary(shared_);
    note.replaceKey("/Contents", encoding::utf16_text_string(reply.text));
    note.replaceKey("/NM", encoding::utf16_text_string(claimed(names_, reply.id)));
    if (reply.color)
      note.replaceKey("/C", reals({(*reply.color)[0], (*reply.color)[1], (*reply.color)[2]}));
    if (reply.author) note.replaceKey("/T", shared_value(author_, *reply.author, true));
    if (reply.at) note.replaceKey("/M", shared_value(date_, *reply.at, false));
    add_note(pdf_, note, reply.popup, mark_, added);
  }

 private:
  // One reviewer writes many replies, often within one second: the last value made is shared
  // while the next reply has the same.
  using Made = std::optional<std::pair<std::string, QPDFObjectHandle>>;
  static QPDFObjectHandle shared_value(Made& last, const std::string& text, bool text_string) {
    if (!last || last->first != text)
      last.emplace(text, text_string ? encoding::utf16_text_string(text)
                                     : QPDFObjectHandle::newString(text));
    return last->second;
  }

  QPDF& pdf_;
  const Mark& mark_;
  NoteNames* names_;
  std::map<std::string, QPDFObjectHandle> shared_;
  Made author_;
  Made date_;
};

// A review state as a hidden state reply answering `top`; a cleared state is "None".
QPDFObjectHandle state_annotation(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                  QPDFObjectHandle top, const std::optional<ReviewState>& state,
                                  const std::optional<std::string>& by, const std::string& name,
                                  const std::optional<std::string>& date) {
  const std::string state_text = state ? review_state_name(*state) : "None";
  QPDFObjectHandle note = write_note_annotation(pdf, page, mark.x, mark.y,
                                                state ? review_status_text(*state, by) : state_text,
                                                name, state ? by : std::nullopt, date);
  note.replaceKey("/IRT", top);
  note.replaceKey("/F", QPDFObjectHandle::newInteger(30));  // and Hidden
  note.replaceKey("/State", encoding::utf16_text_string(state_text));
  note.replaceKey("/StateModel", encoding::utf16_text_string("Review"));
  return pdf.makeIndirectObject(note);
}

// The states set before the thread's status, each under its own name (or one made from the
// comment's), in the order they were set.
void add_earlier_states(QPDF& pdf, QPDFObjGen page, const Mark& mark, QPDFObjectHandle top,
                        const Thread& thread, NoteNames* names,
                        std::vector<QPDFObjectHandle>& added) {
  for (const ReviewNote& earlier : thread.earlier_states)
    added.push_back(state_annotation(
        pdf, page, mark, top, earlier.state, earlier.author,
        claimed(names, earlier.id.empty() ? comment_name(mark) + "-status" : earlier.id),
        earlier.at));
}

// The name the thread's status is written under: the one it came with, else the comment's.
std::string status_name(const Mark& mark, const Thread& thread) {
  if (thread.status_name && !thread.status_name->empty()) return *thread.status_name;
  return comment_name(mark) + "-status";
}

// [SECTION] Notes already in the file

QPDFObjectHandle page_dictionary(QPDF& pdf, QPDFObjGen page) {
  QPDFObjectHandle page_object = pdf.getObject(page);
  if (!page_object.isDictionary())
    throw std::runtime_error("The list of pages in this PDF is damaged.");
  return page_object;
}

void append_annotations(QPDF& pdf, QPDFObjGen page, const std::vector<QPDFObjectHandle>& added) {
  QPDFObjectHandle page_object = page_dictionary(pdf, page);
  auto annots = QPDFObjectHandle::newArray();
  QPDFObjectHandle old = page_object.getKey("/Annots");
  if (old.isArray())
    for (auto& item : old.aitems()) annots.appendItem(item);
  for (auto& object : added) annots.appendItem(object);
  page_object.replaceKey("/Annots", annots);
}

// A note of another program's with new words: /Contents and /M. Its /AP stays: a note's
// appearance is its icon, which other readers draw whatever the words, and without it they
// would draw an icon of their own. Its /RC goes: readers show rich text before /Contents, so
// it would show the words as they were.
void set_note_text(QPDFObjectHandle note, const std::string& text, const std::string& date) {
  note.replaceKey("/Contents", encoding::utf16_text_string(text));
  note.replaceKey("/M", QPDFObjectHandle::newString(date));
  note.removeKey("/RC");
}

QPDFObjectHandle file_object(QPDF& pdf, ObjectRef ref) {
  return pdf.getObjectByID(ref.number, ref.generation);
}

bool is_note(QPDFObjectHandle object) {
  return object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Text");
}

// A review state set on another program's thread: a state reply of its own, after the others,
// so that the record of who set the earlier states stays. It is dated when it was set where a
// comment file said so, else now. A cleared status is the state "None".
QPDFObjectHandle state_reply(QPDF& pdf, QPDFObjGen page, const Mark& mark, QPDFObjectHandle top,
                             const Thread& thread, const std::string& date, NoteNames* names) {
  return state_annotation(pdf, page, mark, top, thread.status, thread.status_by,
                          claimed(names, status_name(mark, thread)),
                          thread.status_at.value_or(date));
}

// The corners of `rect` moved so that its lower-left corner is at (x, y); nothing for a /Rect
// that is not four numbers.
std::optional<QPDFObjectHandle> rect_at(QPDFObjectHandle rect, float x, float y) {
  if (!rect.isArray() || rect.getArrayNItems() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    if (!rect.getArrayItem(i).isNumber()) return std::nullopt;
    v[i] = rect.getArrayItem(i).getNumericValue();
  }
  const double left = std::min(v[0], v[2]);
  const double bottom = std::min(v[1], v[3]);
  // The corner the note is placed by is written as the mark holds it, so it reads back the same.
  auto moved = [](double value, double low, float to) {
    return value == low ? to : static_cast<float>(to + (value - low));
  };
  return reals(
      {moved(v[0], left, x), moved(v[1], bottom, y), moved(v[2], left, x), moved(v[3], bottom, y)});
}

// Another program's note moved by the user: its /Rect, and its pop-up's by as much.
void move_note(QPDFObjectHandle note, float x, float y, float from_x, float from_y) {
  if (auto rect = rect_at(note.getKey("/Rect"), x, y)) {
    note.replaceKey("/Rect", *rect);
  } else {
    note.replaceKey("/Rect", reals({x, y, x + 20.0f, y + 20.0f}));
  }
  QPDFObjectHandle popup = note.getKey("/Popup");
  if (!popup.isDictionary()) return;
  QPDFObjectHandle window = popup.getKey("/Rect");
  if (!is_four_numbers(window)) return;
  std::vector<float> shifted;
  for (int i = 0; i < 4; ++i)
    shifted.push_back(static_cast<float>(window.getArrayItem(i).getNumericValue() +
                                         (i % 2 == 0 ? x - from_x : y - from_y)));
  popup.replaceKey("/Rect", reals(shifted));
}

// The replies of a thread that were read from another program's notes, by the note.
std::map<ObjectRef, const Reply*> replies_by_origin(const Thread& thread) {
  std::map<ObjectRef, const Reply*> by_origin;
  for (const Reply& reply : thread.replies)
    if (reply.origin) by_origin.emplace(*reply.origin, &reply);
  return by_origin;
}

}  // namespace

// [SECTION] Names and review states

std::string comment_name(const Mark& mark) {
  if (const auto* comment = std::get_if<Comment>(&mark.kind)) {
    if (comment->foreign && comment->foreign->name && !comment->foreign->name->empty())
      return *comment->foreign->name;
    if (comment->name && !comment->name->empty()) return *comment->name;
  }
  return "kq-" + std::to_string(mark.id);
}

NoteNames names_of_comments(const std::vector<Mark>& marks) {
  NoteNames names;
  for (const Mark& mark : marks) {
    const auto* comment = std::get_if<Comment>(&mark.kind);
    if (!comment) continue;
    const std::string name = comment_name(mark);
    names.hold(name);
    names.hold(name + "-status");
    const Thread& thread = comment->thread;
    if (thread.status_name) names.hold(*thread.status_name);
    for (const ReviewNote& state : thread.earlier_states) names.hold(state.id);
    for (const Reply& reply : thread.replies) names.hold(reply.id);
  }
  return names;
}

const char* review_state_name(ReviewState state) {
  switch (state) {
    case ReviewState::Accepted:
      return "Accepted";
    case ReviewState::Rejected:
      return "Rejected";
    case ReviewState::Cancelled:
      return "Cancelled";
    case ReviewState::Completed:
      return "Completed";
  }
  return "Accepted";
}

std::string review_status_text(ReviewState state, const std::optional<std::string>& by) {
  std::string text = review_state_name(state);
  if (by && !by->empty()) text += " set by " + *by;
  return text;
}

QPDFObjectHandle write_note_annotation(QPDF& pdf, QPDFObjGen page, float x, float y,
                                       const std::string& text, const std::string& name,
                                       const std::optional<std::string>& author,
                                       const std::optional<std::string>& date,
                                       const std::optional<Color>& color) {
  const Color& rgb = color ? *color : note_color;
  auto note = QPDFObjectHandle::newDictionary();
  note.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  note.replaceKey("/Subtype", QPDFObjectHandle::newName("/Text"));
  note.replaceKey("/Rect", reals({x, y, x + 20.0f, y + 20.0f}));
  note.replaceKey("/Contents", encoding::utf16_text_string(text));
  note.replaceKey("/NM", encoding::utf16_text_string(name));
  note.replaceKey("/Name", QPDFObjectHandle::newName("/Comment"));
  note.replaceKey("/Open", QPDFObjectHandle::newBool(false));
  note.replaceKey("/C", reals({rgb[0], rgb[1], rgb[2]}));
  note.replaceKey("/P", pdf.getObject(page));
  if (author) note.replaceKey("/T", encoding::utf16_text_string(*author));
  if (date) note.replaceKey("/M", QPDFObjectHandle::newString(*date));
  return note;
}

base::Status write_comment_annotations(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                       NoteNames* names) {
  const auto* comment = std::get_if<Comment>(&mark.kind);
  if (!comment || text::is_blank(comment->text)) return {};
  try {
    const std::string name = claimed(names, comment_name(mark));
    std::vector<QPDFObjectHandle> added;
    add_note(pdf,
             write_note_annotation(pdf, page, mark.x, mark.y, comment->text, name, comment->author,
                                   comment->at, comment->color),
             comment->popup, mark, added);
    QPDFObjectHandle top = added.front();
    ReplyWriter replies(pdf, page, mark, top, names);
    const Thread& thread = comment->thread;
    for (const Reply& reply : thread.replies)
      if (!text::is_blank(reply.text)) replies.add(reply, added);
    add_earlier_states(pdf, page, mark, top, thread, names, added);
    if (thread.status) {
      // The status is named after the comment as it is written now.
      const std::string own = thread.status_name && !thread.status_name->empty()
                                  ? *thread.status_name
                                  : name + "-status";
      added.push_back(state_annotation(pdf, page, mark, top, thread.status, thread.status_by,
                                       claimed(names, own), thread.status_at));
    }
    append_annotations(pdf, page, added);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit::comments

namespace pdfedit::comments {

base::Status write_foreign_comment(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                   const std::string& now, ForeignPutBack& back, NoteNames* names) {
  const auto* comment = std::get_if<Comment>(&mark.kind);
  if (!comment || text::is_blank(comment->text)) return {};
  if (!comment->foreign) return write_comment_annotations(pdf, page, mark, names);
  const ForeignNote& kept = *comment->foreign;
  try {
    QPDFObjectHandle top = file_object(pdf, kept.note);
    // The file no longer holds the note: the comment is written as one of the program's.
    if (!is_note(top)) return write_comment_annotations(pdf, page, mark, names);

    const std::map<ObjectRef, const Reply*> now_held = replies_by_origin(comment->thread);
    const std::map<ObjectRef, const Reply*> read = replies_by_origin(kept.thread);
    std::set<ObjectRef> dropped;
    for (const auto& [origin, reply] : read)
      if (!now_held.count(origin)) dropped.insert(origin);
    if (comment->text != kept.text) set_note_text(top, comment->text, now);
    if (mark.x != kept.x || mark.y != kept.y) move_note(top, mark.x, mark.y, kept.x, kept.y);
    for (const auto& [origin, reply] : now_held) {
      const auto before = read.find(origin);
      if (before == read.end() || before->second->text == reply->text) continue;
      QPDFObjectHandle note = file_object(pdf, origin);
      if (is_note(note)) set_note_text(note, reply->text, now);
    }

    const Thread& thread = comment->thread;
    std::optional<ReplyWriter> replies;
    for (const Reply& reply : thread.replies) {
      if (reply.origin || text::is_blank(reply.text)) continue;
      if (!replies) replies.emplace(pdf, page, mark, top, names);
      replies->add(reply, back.added);
    }
    // States that came in from comment files, before the one shown; the file's own stay
    // where they are.
    add_earlier_states(pdf, page, mark, top, thread, names, back.added);
    if (thread.status != kept.thread.status || thread.status_by != kept.thread.status_by)
      back.added.push_back(state_reply(pdf, page, mark, top, thread, now, names));

    // The thread's annotations go back where they were in /Annots, but for deleted replies and
    // their pop-ups. A thread put on another use of its page than the one it came from belongs
    // to that page.
    QPDFObjectHandle page_object = page_dictionary(pdf, page);
    for (const TakenAnnotation& taken : kept.taken) {
      if (dropped.count(taken.object)) continue;
      QPDFObjectHandle object = file_object(pdf, taken.object);
      if (!object.isDictionary()) continue;
      QPDFObjectHandle parent = object.getKey("/Parent");
      if (parent.isIndirect() && dropped.count({parent.getObjectID(), parent.getGeneration()}))
        continue;
      QPDFObjectHandle on = object.getKey("/P");
      if (on.isIndirect() && on.getObjGen() != page) object.replaceKey("/P", page_object);
      back.kept.push_back({taken.position, object});
    }
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

// [SECTION] Notes of removed pages

void mend_answers_to_removed(QPDF& pdf, const std::vector<QPDFObjGen>& pages) {
  constexpr int kMaxChain = 64;
  std::vector<QPDFObjectHandle> annotations;
  std::set<QPDFObjGen> on_pages;
  const std::string annots_key = "/Annots";
  for (QPDFObjGen page : pages) {
    QPDFObjectHandle page_object = pdf.getObject(page);
    // Asked first: qpdf makes up a described null for a key the page lacks, and most lack it.
    if (!page_object.hasKey(annots_key)) continue;
    QPDFObjectHandle annots = page_object.getKey(annots_key);
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annotation : annots.aitems()) {
      if (!annotation.isDictionary()) continue;
      if (annotation.isIndirect()) on_pages.insert(annotation.getObjGen());
      annotations.push_back(annotation);
    }
  }
  for (QPDFObjectHandle annotation : annotations) {
    QPDFObjectHandle answered = annotation.getKey("/IRT");
    if (!answered.isIndirect() || on_pages.count(answered.getObjGen())) continue;
    std::set<QPDFObjGen> seen;
    std::optional<QPDFObjectHandle> above;
    for (int step = 0;
         step < kMaxChain && answered.isDictionary() && seen.insert(answered.getObjGen()).second;
         ++step) {
      answered = answered.getKey("/IRT");
      if (!answered.isIndirect()) break;
      if (on_pages.count(answered.getObjGen())) {
        above = answered;
        break;
      }
    }
    if (above) {
      annotation.replaceKey("/IRT", *above);
    } else {
      annotation.removeKey("/IRT");
      annotation.removeKey("/RT");
    }
  }
}

ForgottenAnnotations forget_removed_notes(QPDF& pdf, const std::vector<QPDFObjGen>& pages) {
  ForgottenAnnotations forgotten;
  QPDFObjectHandle tree = pdf.getRoot().getKey("/StructTreeRoot");
  if (!tree.isDictionary()) return forgotten;
  std::set<QPDFObjGen> on_pages;
  for (QPDFObjGen page : pages) {
    QPDFObjectHandle annots = pdf.getObject(page).getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annotation : annots.aitems())
      if (annotation.isIndirect()) on_pages.insert(annotation.getObjGen());
  }
  const auto removed_note = [&](QPDFObjectHandle object) {
    if (!object.isIndirect() || !object.isDictionary() || on_pages.count(object.getObjGen()))
      return false;
    QPDFObjectHandle subtype = object.getKey("/Subtype");
    return subtype.isNameAndEquals("/Text") || subtype.isNameAndEquals("/Popup");
  };
  std::vector<QPDFObjectHandle> emptied;
  const auto forget = [&](QPDFObjectHandle object) {
    if (!forgotten.objects.insert(object.getObjGen()).second) return;
    if (QPDFObjectHandle key = object.getKey("/StructParent"); key.isInteger())
      forgotten.structure_keys.insert(key.getIntValue());
    emptied.push_back(object);
  };
  // The tree is walked without recursion: a damaged one may nest deeply or run in circles.
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> todo{tree};
  while (!todo.empty()) {
    QPDFObjectHandle at = todo.back();
    todo.pop_back();
    if (at.isIndirect() && !seen.insert(at.getObjGen()).second) continue;
    if (at.isArray()) {
      for (QPDFObjectHandle item : at.aitems()) todo.push_back(item);
      continue;
    }
    if (!at.isDictionary()) continue;
    if (at.getKey("/Type").isNameAndEquals("/OBJR")) {
      QPDFObjectHandle object = at.getKey("/Obj");
      if (removed_note(object)) {
        forget(object);
        if (QPDFObjectHandle popup = object.getKey("/Popup"); removed_note(popup)) forget(popup);
      } else if (object.isIndirect() && object.isNull()) {
        forgotten.objects.insert(object.getObjGen());  // taken from the file when it was opened
      }
      continue;
    }
    for (const char* key : {"/K", "/Kids"})
      if (at.hasKey(key)) todo.push_back(at.getKey(key));
  }
  for (QPDFObjectHandle object : emptied)
    pdf.replaceObject(object.getObjGen(), QPDFObjectHandle::newNull());
  return forgotten;
}

base::Status put_back_on_page(QPDF& pdf, QPDFObjGen page, ForeignPutBack back) {
  try {
    QPDFObjectHandle page_object = page_dictionary(pdf, page);
    std::vector<QPDFObjectHandle> annots;
    if (QPDFObjectHandle old = page_object.getKey("/Annots"); old.isArray())
      annots = old.getArrayAsVector();
    // In the order of their places, every thread of the page together: each is where it was
    // among the others as well as among the annotations that stayed. One merge, as if each
    // were inserted at its place in turn.
    std::stable_sort(back.kept.begin(), back.kept.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QPDFObjectHandle> merged;
    merged.reserve(annots.size() + back.kept.size());
    std::size_t stayed = 0;
    for (auto& [position, object] : back.kept) {
      while (merged.size() < position && stayed < annots.size()) merged.push_back(annots[stayed++]);
      merged.push_back(object);
    }
    merged.insert(merged.end(), annots.begin() + static_cast<std::ptrdiff_t>(stayed), annots.end());
    page_object.replaceKey("/Annots", QPDFObjectHandle::newArray(merged));
    append_annotations(pdf, page, back.added);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit::comments
