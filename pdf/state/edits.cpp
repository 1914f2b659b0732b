/*
 * Creates, copies, edits and deletes marks, and moves the document between undo states. New ids
 * follow last_mark_id, which add_mark raises for each mark it accepts and ids_past_comment_names
 * pushes past numbers found in comment names. An edit under way is kept in app.per_document with
 * the id of its undo snapshot, so that ending it can compare the mark with how it began and take
 * back an edit that changed nothing. begin_field_edit and delete_selected_marks push a snapshot
 * before changing marks; add_mark pushes none and leaves that to its caller.
 */
#include "pdf/state/edits.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "pdf/state/undo.hpp"
#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/model/finite.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdf::state {
namespace {

// The pointer goes into document.marks, so adding or erasing a mark can leave it dangling; callers
// finish reading through it before they call remove_mark.
pdfedit::Mark* find_mark(Document& document, std::uint64_t id) {
  auto found = std::find_if(document.marks.begin(), document.marks.end(),
                            [&](const pdfedit::Mark& m) { return m.id == id; });
  return found == document.marks.end() ? nullptr : &*found;
}

void remove_mark(Document& document, std::uint64_t id) {
  auto found = std::find_if(document.marks.begin(), document.marks.end(),
                            [&](const pdfedit::Mark& m) { return m.id == id; });
  if (found != document.marks.end()) document.marks.erase(found);
}

// Runs are joined before the test, so a text box counts as empty only when all its runs together
// are blank. Other kinds, TextEdit among them, are never empty here, so page words edited down to
// nothing keep their mark.
bool has_empty_text(const pdfedit::MarkKind& kind) {
  if (const auto* box = std::get_if<pdfedit::TextBox>(&kind)) {
    std::string text;
    for (const pdfedit::TextRun& run : box->runs) text += run.text;
    return pdfedit::text::is_blank(text);
  }
  if (const auto* comment = std::get_if<pdfedit::Comment>(&kind)) {
    return pdfedit::text::is_blank(comment->text);
  }
  return false;
}

// The number of a "kq-{number}" name.
std::optional<std::uint64_t> own_name_number(const std::optional<std::string>& name) {
  // At most 18 digits are accepted, so the sum below stays under 10^18 and cannot overflow 64
  // bits. "kq-12" gives 12, while "kq-" and "kq-12-r1" give none.
  if (!name || name->size() <= 3 || name->size() > 3 + 18 || !name->starts_with("kq-"))
    return std::nullopt;
  std::uint64_t number = 0;
  for (char c : std::string_view(*name).substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

}  // namespace

void take_as_copy(pdfedit::Mark& mark, std::uint64_t id) {
  mark.id = id;
  auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
  if (!comment) return;
  comment->name.reset();
  comment->foreign.reset();
  for (std::size_t i = 0; i < comment->thread.replies.size(); ++i) {
    pdfedit::Reply& reply = comment->thread.replies[i];
    // Replies are numbered from 1: the second reply of a comment copied with id 7 becomes
    // "kq-7-r2".
    reply.id = "kq-" + std::to_string(id) + "-r" + std::to_string(i + 1);
    reply.origin.reset();
  }
}

void take_as_added(pdfedit::Mark& mark, std::uint64_t& next_id,
                   pdfedit::comments::NoteNames& names) {
  // The id is set first because the fallback name below is built from it. `next_id` and `names`
  // carry over from mark to mark, so one pair has to serve a whole batch.
  mark.id = next_id++;
  auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
  if (!comment) return;
  comment->foreign.reset();
  if (comment->name && !names.held(*comment->name)) {
    comment->name = names.claim(*comment->name);
    // With next_id at 12, a kept name "kq-40" moves it to 41; without this, a later comment given
    // id 40 would have the same name.
    if (auto number = own_name_number(comment->name)) next_id = std::max(next_id, *number + 1);
  } else {
    comment->name.reset();
    // The comment is left unnamed, but the name that follows from its id is claimed so that a
    // later note in the batch does not take it.
    names.claim("kq-" + std::to_string(mark.id));
  }
  names.hold(pdfedit::comments::comment_name(mark) + "-status");
  for (pdfedit::Reply& reply : comment->thread.replies) {
    reply.id = names.claim(reply.id);
    reply.origin.reset();
  }
}

void ids_past_comment_names(Document& document, const std::vector<pdfedit::EditableItem>& items) {
  for (const pdfedit::EditableItem& item : items) {
    const auto* comment = std::get_if<pdfedit::Comment>(&item.kind);
    if (!comment) continue;
    // Both the comment's own name and that of the foreign note it stands for count. With
    // last_mark_id at 5 and a name "kq-9", the next mark gets id 10.
    for (const auto& name :
         {comment->name, comment->foreign ? comment->foreign->name : std::nullopt})
      if (auto number = own_name_number(name))
        document.last_mark_id = std::max(document.last_mark_id, *number);
  }
}

std::optional<std::uint64_t> add_mark(Document& document, std::uint64_t page, float x, float y,
                                      pdfedit::MarkKind kind) {
  pdfedit::Mark mark{document.last_mark_id + 1, page, x, y, std::move(kind)};
  // Checked before last_mark_id moves, so a refused mark leaves the document as it was.
  if (!pdfedit::has_finite_geometry(mark)) return std::nullopt;
  document.last_mark_id = mark.id;
  document.marks.push_back(std::move(mark));
  return document.last_mark_id;
}

void begin_field_edit(App& app, std::uint64_t page, const pdfedit::Field& field) {
  // Has to come before the search below: ending the previous edit may erase a mark, which would
  // invalidate `existing`, and may erase the very mark being looked for.
  end_field_edit(app);
  if (!app.document) return;
  Document& document = *app.document;

  auto existing = std::find_if(document.marks.begin(), document.marks.end(), [&](const auto& m) {
    const auto* form = std::get_if<pdfedit::FormField>(&m.kind);
    return m.page == page && form && form->field.id == field.id;
  });
  pdfedit::FormField fresh{field, field.value, field.font_size, pdfedit::Helvetica{},
                           false, false,       false,           {0, 0, 0}};
  pdfedit::Mark candidate{document.last_mark_id + 1, page, field.x, field.baseline, fresh};
  // A field found at no real place would make a mark that never compares equal to itself.
  if (existing == document.marks.end() && !pdfedit::has_finite_geometry(candidate)) return;

  // Pushed before add_mark so that the undo step goes back to the document without the new mark.
  std::uint64_t snapshot = push_undo(document);
  FieldEdit edit;
  edit.snapshot = snapshot;
  if (existing != document.marks.end()) {
    edit.mark = existing->id;
    edit.kind = pdfedit::mark_kind_clone(existing->kind);
    edit.created = false;
  } else {
    // Dereferencing is sound because a candidate with the same place and kind passed the finite
    // check above.
    edit.mark = *add_mark(document, page, field.x, field.baseline, std::move(fresh));
    edit.kind = pdfedit::mark_kind_clone(document.marks.back().kind);
    edit.created = true;
  }
  app.per_document.selected_mark.reset();
  app.per_document.field_edit = std::move(edit);
  app.per_document.field_edit_focus = true;
}

void end_field_edit(App& app) {
  std::optional<FieldEdit> edit = std::exchange(app.per_document.field_edit, std::nullopt);
  if (!edit || !app.document) return;
  Document& document = *app.document;
  pdfedit::Mark* mark = find_mark(document, edit->mark);
  // A mark that is gone or differs from its starting kind keeps its undo step. Past this line
  // nothing was changed: a mark made for this edit is removed, while one that existed before
  // stays.
  if (!mark || !pdfedit::mark_kind_eq(mark->kind, edit->kind)) return;
  if (edit->created) remove_mark(document, edit->mark);
  // Only the snapshot this edit pushed: another edit may have pushed one since.
  drop_undo_snapshot(document, edit->snapshot);
}

void finish_text_edit(App& app) {
  std::optional<std::uint64_t> editing = std::exchange(app.per_document.editing_mark, std::nullopt);
  if (!editing) return;
  app.per_document.typing_style.reset();
  app.per_document.reply_draft.clear();
  std::optional<TextEditOriginal> original =
      std::exchange(app.per_document.text_edit_original, std::nullopt);
  if (!app.document) return;
  Document& document = *app.document;
  pdfedit::Mark* mark = find_mark(document, *editing);
  if (!mark) return;

  if (has_empty_text(mark->kind)) {
    remove_mark(document, *editing);
    app.per_document.selected_mark.reset();
    return;
  }
  const auto* text_edit = std::get_if<pdfedit::TextEdit>(&mark->kind);
  // The original must belong to this mark and its text must match exactly; then the edit replaced
  // nothing, and both the mark and its undo step go.
  if (text_edit && original && original->mark == *editing && text_edit->text == original->text) {
    remove_mark(document, *editing);
    app.per_document.selected_mark.reset();
    drop_undo_snapshot(document, original->snapshot);
  }
}

void delete_selected_marks(App& app) {
  if (!app.document || !app.per_document.selected_mark) return;
  Document& document = *app.document;
  // Comes before the erase, so one undo brings back all the marks deleted here together.
  push_undo(document);
  std::vector<std::uint64_t> also = std::exchange(app.per_document.also_selected, {});
  std::uint64_t selected = *app.per_document.selected_mark;
  std::erase_if(document.marks, [&](const pdfedit::Mark& m) {
    return m.id == selected || std::find(also.begin(), also.end(), m.id) != also.end();
  });
  app.per_document.selected_mark.reset();
  app.per_document.editing_mark.reset();
}

void undo_or_redo(App& app, bool redo) {
  if (!app.document) return;
  Document& document = *app.document;
  std::deque<UndoSnapshot>& from = redo ? document.redo : document.undo;
  std::deque<UndoSnapshot>& to = redo ? document.undo : document.redo;
  if (from.empty()) return;
  UndoSnapshot target = std::move(from.back());
  from.pop_back();
  // The current state goes onto the other stack before it is overwritten. With undo [A, B] and the
  // document at C, an undo leaves undo [A], redo [C] and the document at B; a redo then reverses
  // exactly that.
  to.push_back(take_snapshot(document));
  restore_snapshot(document, std::move(target));
  app.per_document.selected_mark.reset();
  app.per_document.editing_mark.reset();
  // Dropped rather than passed to end_field_edit, which could remove a mark or a snapshot from the
  // state just restored.
  app.per_document.field_edit.reset();
  // The textures are released through the shell while the map still holds them; clearing first
  // would lose the handles.
  if (app.desktop.shell) render::release_textures(app.render.image_textures, *app.desktop.shell);
  app.render.image_textures.clear();
}

}  // namespace pdf::state
