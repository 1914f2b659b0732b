#include "pdfedit/comments/comment_annotations.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <stdexcept>
#include <vector>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::comments {

namespace {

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

QPDFObjectHandle popup_annotation(QPDFObjectHandle parent, const NotePopup& popup) {
  auto dictionary = QPDFObjectHandle::newDictionary();
  dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
  dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Popup"));
  dictionary.replaceKey("/Rect", reals({popup.x0, popup.y0, popup.x1, popup.y1}));
  dictionary.replaceKey("/Open", QPDFObjectHandle::newBool(popup.open));
  dictionary.replaceKey("/Parent", parent);
  return dictionary;
}

// Adds the note, and after it the pop-up it came with.
void add_note(QPDF& pdf, QPDFObjectHandle note, const std::optional<NotePopup>& popup,
              std::vector<QPDFObjectHandle>& added) {
  QPDFObjectHandle object = pdf.makeIndirectObject(note);
  added.push_back(object);
  if (!popup) return;
  QPDFObjectHandle window = pdf.makeIndirectObject(popup_annotation(object, *popup));
  object.replaceKey("/Popup", window);
  added.push_back(window);
}

// A reply made in the program, in the comment writer's form, answering `top`.
void add_reply(QPDF& pdf, QPDFObjGen page, const Mark& mark, QPDFObjectHandle top,
               const Reply& reply, std::vector<QPDFObjectHandle>& added) {
  QPDFObjectHandle note = write_note_annotation(pdf, page, mark.x, mark.y, reply.text, reply.id,
                                                reply.author, reply.at, reply.color);
  note.replaceKey("/IRT", top);
  note.replaceKey("/F", QPDFObjectHandle::newInteger(28));  // Print, NoZoom, NoRotate
  add_note(pdf, note, reply.popup, added);
}

QPDFObjectHandle status_annotation(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                   QPDFObjectHandle top, ReviewState status,
                                   const std::optional<std::string>& by) {
  QPDFObjectHandle note =
      write_note_annotation(pdf, page, mark.x, mark.y, review_status_text(status, by),
                            "kq-" + std::to_string(mark.id) + "-status", by, {});
  note.replaceKey("/IRT", top);
  note.replaceKey("/F", QPDFObjectHandle::newInteger(30));  // and Hidden
  note.replaceKey("/State", encoding::utf16_text_string(review_state_name(status)));
  note.replaceKey("/StateModel", encoding::utf16_text_string("Review"));
  return pdf.makeIndirectObject(note);
}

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

// The review-state note of another program's thread set to the comment's status. The state is
// written as the note wrote it, a name or a string; a cleared status is the state "None".
void set_review_state(QPDFObjectHandle note, const Thread& thread, const std::string& date) {
  const std::string state = thread.status ? review_state_name(*thread.status) : "None";
  QPDFObjectHandle before = note.getKey("/State");
  note.replaceKey("/State", before.isName() ? QPDFObjectHandle::newName("/" + state)
                                            : encoding::utf16_text_string(state));
  note.replaceKey(
      "/Contents",
      encoding::utf16_text_string(
          thread.status ? review_status_text(*thread.status, thread.status_by) : state));
  if (thread.status_by) note.replaceKey("/T", encoding::utf16_text_string(*thread.status_by));
  note.replaceKey("/M", QPDFObjectHandle::newString(date));
  note.removeKey("/RC");
}

const Reply* reply_from(const Thread& thread, ObjectRef origin) {
  for (const Reply& reply : thread.replies)
    if (reply.origin == origin) return &reply;
  return nullptr;
}

}  // namespace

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

base::Status write_comment_annotations(QPDF& pdf, QPDFObjGen page, const Mark& mark) {
  const auto* comment = std::get_if<Comment>(&mark.kind);
  if (!comment || text::is_blank(comment->text)) return {};
  try {
    const std::string name = "kq-" + std::to_string(mark.id);
    std::vector<QPDFObjectHandle> added;
    add_note(pdf,
             write_note_annotation(pdf, page, mark.x, mark.y, comment->text, name, comment->author,
                                   comment->at, comment->color),
             comment->popup, added);
    QPDFObjectHandle top = added.front();
    for (const Reply& reply : comment->thread.replies)
      if (!text::is_blank(reply.text)) add_reply(pdf, page, mark, top, reply, added);
    if (const auto& status = comment->thread.status)
      added.push_back(status_annotation(pdf, page, mark, top, *status, comment->thread.status_by));
    append_annotations(pdf, page, added);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit::comments

namespace pdfedit::comments {

base::Status write_foreign_comment(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                   const std::string& now) {
  const auto* comment = std::get_if<Comment>(&mark.kind);
  if (!comment || text::is_blank(comment->text)) return {};
  if (!comment->foreign) return write_comment_annotations(pdf, page, mark);
  const ForeignNote& kept = *comment->foreign;
  try {
    QPDFObjectHandle top = file_object(pdf, kept.note);
    // The file no longer holds the note: the comment is written as one of the program's.
    if (!is_note(top)) return write_comment_annotations(pdf, page, mark);

    std::set<ObjectRef> dropped;
    for (const Reply& reply : kept.thread.replies)
      if (reply.origin && !reply_from(comment->thread, *reply.origin))
        dropped.insert(*reply.origin);
    if (comment->text != kept.text) set_note_text(top, comment->text, now);
    for (const Reply& reply : comment->thread.replies) {
      if (!reply.origin) continue;
      const Reply* before = reply_from(kept.thread, *reply.origin);
      QPDFObjectHandle note = file_object(pdf, *reply.origin);
      if (before && before->text != reply.text && is_note(note))
        set_note_text(note, reply.text, now);
    }

    std::vector<QPDFObjectHandle> added;
    const Thread& thread = comment->thread;
    if (thread.status != kept.thread.status || thread.status_by != kept.thread.status_by) {
      QPDFObjectHandle note =
          kept.status_note ? file_object(pdf, *kept.status_note) : QPDFObjectHandle::newNull();
      if (is_note(note))
        set_review_state(note, thread, now);
      else if (thread.status)
        added.push_back(status_annotation(pdf, page, mark, top, *thread.status, thread.status_by));
    }
    for (const Reply& reply : thread.replies)
      if (!reply.origin && !text::is_blank(reply.text))
        add_reply(pdf, page, mark, top, reply, added);

    // The thread's annotations go back where they were in /Annots, but for deleted replies and
    // their pop-ups; what the edit added follows the page's others.
    QPDFObjectHandle page_object = page_dictionary(pdf, page);
    std::vector<QPDFObjectHandle> annots;
    if (QPDFObjectHandle old = page_object.getKey("/Annots"); old.isArray())
      annots = old.getArrayAsVector();
    for (const TakenAnnotation& taken : kept.taken) {
      if (dropped.count(taken.object)) continue;
      QPDFObjectHandle object = file_object(pdf, taken.object);
      if (!object.isDictionary()) continue;
      QPDFObjectHandle parent = object.getKey("/Parent");
      if (parent.isIndirect() && dropped.count({parent.getObjectID(), parent.getGeneration()}))
        continue;
      const std::size_t at = std::min<std::size_t>(taken.position, annots.size());
      annots.insert(annots.begin() + static_cast<std::ptrdiff_t>(at), object);
    }
    page_object.replaceKey("/Annots", QPDFObjectHandle::newArray(annots));
    append_annotations(pdf, page, added);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit::comments
