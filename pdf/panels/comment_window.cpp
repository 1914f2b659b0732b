#include "pdf/panels/comment_window.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstddef>
#include <utility>

#include "pdf/panels/comment_rows.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/comments/comment_dates.hpp"
#include "pdfedit/text/white_space.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::panels {
namespace {

using pdfedit::ReviewState;

constexpr ImU32 kTitle = ui::hex_colour(ui::palette::slate_900);
constexpr ImU32 kAuthor = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kStatusLabel = ui::hex_colour(ui::palette::slate_600);
constexpr ImU32 kFaint = ui::hex_colour(ui::palette::slate_400);
constexpr ImU32 kDelete = ui::hex_colour(ui::palette::destructive);

constexpr std::array<std::optional<ReviewState>, 5> kStatusEntries = {
    std::nullopt, ReviewState::Accepted, ReviewState::Rejected, ReviewState::Cancelled,
    ReviewState::Completed};

std::string status_name(std::optional<ReviewState> state) {
  return state ? pdfedit::comments::review_state_name(*state) : "None";
}

void space(float height) { ImGui::GetCurrentWindow()->DC.CursorPos.y += height; }

// A multi-line field `rows` rows high across the window; true when the text changed.
bool text_area(const char* id, std::string& text, int rows, bool focus_while_empty,
               std::string_view name) {
  const float height =
      ImGui::GetTextLineHeight() * static_cast<float>(rows) + ImGui::GetStyle().FramePadding.y * 2;
  const ImGuiID field = ImGui::GetID(id);
  // Asked only while the field does not have it, so typing is not interrupted.
  if (focus_while_empty && text.empty() && ImGui::GetActiveID() != field)
    ImGui::SetKeyboardFocusHere();
  const bool changed = ImGui::InputTextMultiline(id, &text, {-FLT_MIN, height});
  ui::record_widget({std::string(name), ui::WidgetRole::text_field, true, ImGui::IsItemActive(),
                     ui::last_item_rect()});
  return changed;
}

void stamp_lines(pdfedit::Stamp& stamp) {
  std::string joined;
  for (std::size_t i = 0; i < stamp.lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += stamp.lines[i];
  }
  if (!text_area("##stamp-lines", joined, 2, false, "Stamp lines")) return;
  stamp.lines.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = joined.find('\n', start);
    stamp.lines.push_back(joined.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// One reply's row: its header and its text, wrapped at the window's width.
float reply_row_height(WrappedHeights& texts, const pdfedit::Reply& reply, float width) {
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  return ui::paint::text_size("Delete", 10).y + spacing + texts.height(reply.text, 11, width) +
         spacing;
}

// The replies' rows as last laid out. One window shows one comment at a time, so one layout
// serves; it is laid out again when the replies or the width change, and a reply keeps its
// measured height through that, so adding one measures one.
struct ReplyRows {
  std::uint64_t mark = 0;
  const pdfedit::Reply* replies = nullptr;
  std::size_t count = 0;
  float width = -1;
  RowStack rows;
  WrappedHeights texts;
};

ReplyRows& reply_rows(std::uint64_t mark, const std::vector<pdfedit::Reply>& replies, float width) {
  static ReplyRows kept;
  if (kept.mark == mark && kept.replies == replies.data() && kept.count == replies.size() &&
      kept.width == width)
    return kept;
  std::vector<float> heights;
  heights.reserve(replies.size());
  for (const pdfedit::Reply& reply : replies)
    heights.push_back(reply_row_height(kept.texts, reply, width));
  kept.rows.assign(std::move(heights));
  kept.mark = mark;
  kept.replies = replies.data();
  kept.count = replies.size();
  kept.width = width;
  return kept;
}

CommentEdit comment_contents(std::uint64_t mark, const pdfedit::Comment& comment,
                             std::string& pending_reply, const std::optional<std::string>& user) {
  CommentEdit edit;
  std::string text = comment.text;
  if (text_area("##comment-text", text, 4, true, "Comment")) edit.text = std::move(text);
  if (comment.author) comment_label(*comment.author, 0, kAuthor);
  space(4);
  edit.status = comment_status_picker(comment.thread.status);
  const pdfedit::Thread& thread = comment.thread;
  if (thread.status && thread.status_by) comment_label("Set by " + *thread.status_by, 10, kFaint);

  if (!thread.replies.empty()) {
    space(2);
    ImGui::Separator();
    ui::record_widget({"Replies", ui::WidgetRole::divider, true, false, ui::last_item_rect()});
    const float width = ImGui::GetContentRegionAvail().x;
    ReplyRows& laid_out = reply_rows(mark, thread.replies, width);
    draw_visible_rows(laid_out.rows, [&](std::size_t i) {
      const pdfedit::Reply& reply = thread.replies[i];
      ImGui::PushID(static_cast<int>(i));
      if (comment_reply_header(reply)) edit.deleted_reply = i;
      comment_label(reply.text, 11, ImGui::GetColorU32(ImGuiCol_Text), width);
      ImGui::PopID();
    });
  }
  space(4);
  edit.added_reply = comment_reply_box(comment, pending_reply, user);
  return edit;
}

bool mark_in_snapshot(const state::UndoSnapshot& snapshot, std::uint64_t id) {
  return std::any_of(snapshot.marks.begin(), snapshot.marks.end(),
                     [&](const pdfedit::Mark& m) { return m.id == id; });
}

pdfedit::Mark* find_mark(state::Document& document, std::uint64_t id) {
  auto found = std::find_if(document.marks.begin(), document.marks.end(),
                            [&](const pdfedit::Mark& m) { return m.id == id; });
  return found == document.marks.end() ? nullptr : &*found;
}

// The window has ended: a comment left as it began takes back the snapshot its first change
// pushed. The snapshot is checked to hold that comment, so a serial of another document that
// happens to match is never dropped.
void end_session(state::App& app) {
  std::optional<state::CommentWindowSession> session =
      std::exchange(app.dialogs.comment_window, {});
  if (!session || session->snapshot == 0 || !app.document) return;
  state::Document& document = *app.document;
  const pdfedit::Mark* now = find_mark(document, session->mark);
  if (!now || *now != session->original) return;
  auto pushed =
      std::find_if(document.undo.begin(), document.undo.end(),
                   [&](const state::UndoSnapshot& s) { return s.serial == session->snapshot; });
  if (pushed == document.undo.end()) return;
  if (std::find(pushed->marks.begin(), pushed->marks.end(), session->original) ==
      pushed->marks.end())
    return;
  state::drop_undo_snapshot(document, session->snapshot);
}

state::CommentWindowSession start_session(const state::Document& document,
                                          const pdfedit::Mark& mark) {
  const auto& comment = std::get<pdfedit::Comment>(mark.kind);
  // Placing a comment pushes a snapshot without it and leaves its text empty.
  const bool placed = pdfedit::text::is_blank(comment.text) && !document.undo.empty() &&
                      !mark_in_snapshot(document.undo.back(), mark.id);
  return {mark.id, mark, placed, 0};
}

}  // namespace

void comment_label(std::string_view text, float size, ImU32 colour, float wrap_width) {
  if (size <= 0) size = ImGui::GetFontSize();
  const ImVec2 extent = ui::paint::text_size(text, size, nullptr, wrap_width);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  ImGui::ItemSize(extent);
  if (window->SkipItems) return;
  if (ImGui::ItemAdd({at, {at.x + extent.x, at.y + extent.y}}, 0))
    ui::paint::draw_text(*window->DrawList, at, text, size, colour, nullptr, wrap_width);
}

std::string mark_window_title(const pdfedit::MarkKind& kind) {
  if (std::holds_alternative<pdfedit::Comment>(kind)) return "Comment";
  if (std::holds_alternative<pdfedit::Stamp>(kind)) return "Stamp";
  return "Text box";
}

std::optional<std::string> comment_user_name(std::string_view name_setting) {
  const std::string_view name = pdfedit::text::trim_white_space(name_setting);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

std::optional<std::optional<ReviewState>> comment_status_options(
    std::optional<ReviewState> current) {
  std::optional<std::optional<ReviewState>> picked;
  for (std::size_t k = 0; k < kStatusEntries.size(); ++k) {
    const std::optional<ReviewState> entry = kStatusEntries[k];
    const bool shown = entry == current;
    const std::string name = status_name(entry);
    ImGui::PushID(static_cast<int>(k));
    if (ImGui::Selectable(name.c_str(), shown) && !shown) picked = entry;
    ImGui::PopID();
    ui::record_widget({name, ui::WidgetRole::option, true, shown, ui::last_item_rect()});
  }
  return picked;
}

std::optional<std::optional<ReviewState>> comment_status_picker(
    std::optional<ReviewState> current) {
  ImGui::AlignTextToFramePadding();
  comment_label("Status", 0, kStatusLabel);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string shown = status_name(current);
  const bool open = ImGui::BeginCombo("##comment-status", shown.c_str());
  ui::record_widget(
      {"comment-status", ui::WidgetRole::combo_box, true, false, ui::last_item_rect()});
  if (!open) return std::nullopt;
  const auto picked = comment_status_options(current);
  ImGui::EndCombo();
  return picked;
}

bool comment_reply_delete() {
  constexpr std::string_view caption = "Delete";
  const ImVec2 size = ui::paint::text_size(caption, 10);
  const ui::paint::Reserved r =
      ui::paint::reserve(ui::paint::widget_id("Delete##reply"), size, true);
  if (r.visible) ui::paint::draw_text(*ImGui::GetWindowDrawList(), r.min, caption, 10, kDelete);
  ui::paint::tooltip(r.interaction, "Delete this reply");
  ui::record_widget({"Delete this reply", ui::WidgetRole::button, true, false, r.interaction.rect});
  return r.interaction.clicked;
}

bool comment_reply_header(const pdfedit::Reply& reply) {
  const float row_start = ImGui::GetCursorPosX();
  const float row_width = ImGui::GetContentRegionAvail().x;
  comment_label(reply.author ? *reply.author : "Reply", 10, kFaint);
  ImGui::SameLine();
  const float delete_width = ui::paint::text_size("Delete", 10).x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), row_start + row_width - delete_width));
  return comment_reply_delete();
}

std::optional<pdfedit::Reply> comment_reply_box(const pdfedit::Comment& comment,
                                                std::string& pending_reply,
                                                const std::optional<std::string>& user) {
  // The field takes what the Reply button beside it leaves of the row.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float button = ImGui::CalcTextSize("Reply").x + style.FramePadding.x * 2;
  ImGui::SetNextItemWidth(
      std::max(1.0f, ImGui::GetContentRegionAvail().x - button - style.ItemSpacing.x));
  ImGui::InputTextWithHint("##comment-reply", "Write a reply", &pending_reply);
  const bool entered = ImGui::IsItemDeactivated() &&
                       (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
  const bool can_reply =
      !pdfedit::text::is_blank(comment.text) && !pdfedit::text::is_blank(pending_reply);
  // The field let go of the keyboard on Enter; it takes it back for the next reply. Asked now,
  // while the field is the last item: asked after the button, the button would take it, and
  // what is typed next would go nowhere.
  if (entered && can_reply) ImGui::SetKeyboardFocusHere(-1);
  ui::record_widget({"Write a reply", ui::WidgetRole::text_field, true, ImGui::IsItemActive(),
                     ui::last_item_rect()});
  ImGui::SameLine();
  ImGui::BeginDisabled(!can_reply);
  const bool clicked = ImGui::Button("Reply");
  ImGui::EndDisabled();
  ui::record_widget({"Reply", ui::WidgetRole::button, can_reply, false, ui::last_item_rect()});
  if (!can_reply || !(clicked || entered)) return std::nullopt;

  pdfedit::Reply reply{pdfedit::comments::new_reply_id(),
                       std::string(pdfedit::text::trim_white_space(pending_reply)), user,
                       pdfedit::comments::date_text_now()};
  pending_reply.clear();
  return reply;
}

void apply_comment_edit(pdfedit::Comment& comment, CommentEdit edit,
                        const std::optional<std::string>& user) {
  if (edit.text) comment.text = std::move(*edit.text);
  pdfedit::Thread& thread = comment.thread;
  if (edit.status) {
    // Another reviewer's state stays on record as theirs; the file holds another program's
    // already.
    const bool in_file = comment.foreign && thread.status == comment.foreign->thread.status &&
                         thread.status_by == comment.foreign->thread.status_by;
    if ((thread.status || thread.status_name) && thread.status_by != user && !in_file)
      thread.earlier_states.push_back(
          {thread.status_name.value_or(""), thread.status, thread.status_by, thread.status_at});
    thread.status = *edit.status;
    thread.status_by = *edit.status ? user : std::nullopt;
    thread.status_at.reset();
    thread.status_name.reset();
  }
  // Removed after the whole list is drawn, so no row moves under the pointer mid-frame.
  if (edit.deleted_reply && *edit.deleted_reply < thread.replies.size())
    thread.replies.erase(thread.replies.begin() + static_cast<std::ptrdiff_t>(*edit.deleted_reply));
  if (edit.added_reply) thread.replies.push_back(std::move(*edit.added_reply));
}

MarkWindowPass comment_thread_window(std::string_view title, pdfedit::Mark& mark,
                                     std::string& pending_reply,
                                     const std::optional<std::string>& user) {
  comment_label(title, 18, kTitle);
  ui::record_widget(
      {std::string(title), ui::WidgetRole::heading, true, false, ui::last_item_rect()});
  space(12);
  MarkWindowPass pass;
  if (auto* stamp = std::get_if<pdfedit::Stamp>(&mark.kind)) {
    stamp_lines(*stamp);
  } else if (const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind)) {
    pass.edit = comment_contents(mark.id, *comment, pending_reply, user);
  }
  pass.pressed = ui::dialog_buttons({"Done"}, {"Delete"});
  return pass;
}

void comment_window(state::App& app) {
  pdfedit::Mark* editing = nullptr;
  if (app.document && app.per_document.editing_mark)
    editing = find_mark(*app.document, *app.per_document.editing_mark);
  if (app.dialogs.comment_window && (!editing || editing->id != app.dialogs.comment_window->mark))
    end_session(app);
  if (app.document && app.per_document.editing_mark && !editing) {
    // The mark went from the document (undone, or deleted elsewhere): the edit ends with it.
    app.per_document.editing_mark.reset();
    app.per_document.reply_draft.clear();
    return;
  }
  if (!editing || !std::holds_alternative<pdfedit::Comment>(editing->kind)) return;
  state::Document& document = *app.document;
  if (!app.dialogs.comment_window) app.dialogs.comment_window = start_session(document, *editing);

  // Drawn from the document's own mark and changed only where the user changed it: a copy of
  // the mark, or a comparison with one, costs every frame as much as the replies weigh.
  pdfedit::Mark& mark = *editing;
  const std::optional<std::string> user = comment_user_name(app.settings.name);
  const std::string title = mark_window_title(mark.kind);
  MarkWindowPass drawn;
  const ui::DialogPass pass = ui::host_dialog({"mark", title, kCommentWindowWidth}, [&] {
    drawn = comment_thread_window(title, mark, app.per_document.reply_draft, user);
  });
  std::optional<std::size_t> pressed = drawn.pressed;
  // Escape closes the window as "Done" does: what was typed is kept.
  if (pass == ui::DialogPass::escaped) pressed = 0;

  state::CommentWindowSession& session = *app.dialogs.comment_window;
  if (drawn.edit.changes()) {
    if (!session.placed_just_now && session.snapshot == 0)
      session.snapshot = state::push_undo(document);
    // Replies made within one tick of the clock would share a name; the save makes every
    // name of the file unique, this one the thread's, so that the thread tells them apart.
    if (drawn.edit.added_reply) {
      pdfedit::comments::NoteNames names;
      for (const pdfedit::Reply& had : std::get<pdfedit::Comment>(mark.kind).thread.replies)
        names.hold(had.id);
      drawn.edit.added_reply->id = names.claim(drawn.edit.added_reply->id);
    }
    apply_comment_edit(std::get<pdfedit::Comment>(mark.kind), std::move(drawn.edit), user);
  }
  if (pressed == std::optional<std::size_t>(0)) {
    state::finish_text_edit(app);
    end_session(app);
  } else if (pressed == std::optional<std::size_t>(1)) {
    state::push_undo(document);
    std::erase_if(document.marks, [&](const pdfedit::Mark& m) { return m.id == session.mark; });
    app.dialogs.comment_window.reset();
    app.per_document.editing_mark.reset();
    app.per_document.selected_mark.reset();
    app.per_document.reply_draft.clear();
  }
}

}  // namespace pdf::panels
