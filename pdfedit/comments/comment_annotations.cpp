#include "pdfedit/comments/comment_annotations.hpp"

#include <qpdf/QPDF.hh>

#include <charconv>
#include <cmath>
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

    for (const Reply& reply : comment->thread.replies) {
      if (text::is_blank(reply.text)) continue;
      QPDFObjectHandle note = write_note_annotation(pdf, page, mark.x, mark.y, reply.text, reply.id,
                                                    reply.author, reply.at, reply.color);
      note.replaceKey("/IRT", top);
      note.replaceKey("/F", QPDFObjectHandle::newInteger(28));  // Print, NoZoom, NoRotate
      add_note(pdf, note, reply.popup, added);
    }

    if (const auto& status = comment->thread.status) {
      const auto& by = comment->thread.status_by;
      QPDFObjectHandle note = write_note_annotation(
          pdf, page, mark.x, mark.y, review_status_text(*status, by), name + "-status", by, {});
      note.replaceKey("/IRT", top);
      note.replaceKey("/F", QPDFObjectHandle::newInteger(30));  // and Hidden
      note.replaceKey("/State", encoding::utf16_text_string(review_state_name(*status)));
      note.replaceKey("/StateModel", encoding::utf16_text_string("Review"));
      added.push_back(pdf.makeIndirectObject(note));
    }

    QPDFObjectHandle page_object = pdf.getObject(page);
    if (!page_object.isDictionary())
      throw std::runtime_error("Page object " + page.unparse(' ') + " is not a dictionary.");
    auto annots = QPDFObjectHandle::newArray();
    QPDFObjectHandle old = page_object.getKey("/Annots");
    if (old.isArray())
      for (auto& item : old.aitems()) annots.appendItem(item);
    for (auto& object : added) annots.appendItem(object);
    page_object.replaceKey("/Annots", annots);
    return {};
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit::comments
