#pragma once

// The mark window's contents: for a comment its text, author, review status, replies and a
// field for a new reply; for a stamp its lines; for any other mark its title and buttons. A
// comment is drawn as it stands; what the user changed comes back as a `CommentEdit`, which
// `comment_window` applies to the document after the undo step is in place.
//
// Undo: the window's own edits are one undo step. The first change to a comment that existed
// before the window opened pushes a snapshot, and a window that ends with the comment as it began
// takes that snapshot back. A comment placed just before keeps the snapshot its placing pushed.

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::panels {

// The comment window's width; its contents have 340 units inside the dialog padding.
inline constexpr float kCommentWindowWidth = 388;

// One line of plain text (never a format string) at a size and colour, reserved as an item;
// wrapped at `wrap_width` when above 0. A size of 0 is the window's font size.
void comment_label(std::string_view text, float size, ImU32 colour, float wrap_width = 0);

// "Comment", "Stamp", or "Text box" for every other kind.
std::string mark_window_title(const pdfedit::MarkKind& kind);
// The `name` setting trimmed; none when that leaves nothing.
std::optional<std::string> comment_user_name(std::string_view name_setting);

// The entries of the status drop-down; returns the entry picked this frame, if it differs from
// `current` (the outer optional: whether one was picked; the inner: none for "None").
std::optional<std::optional<pdfedit::ReviewState>> comment_status_options(
    std::optional<pdfedit::ReviewState> current);
// The "Status" row; returns the entry picked this frame, as `comment_status_options` does.
std::optional<std::optional<pdfedit::ReviewState>> comment_status_picker(
    std::optional<pdfedit::ReviewState> current);

// What the user changed in a comment in one frame. The window draws from the comment as it
// stands and changes it only through this, so a frame costs nothing per reply off screen.
struct CommentEdit {
  std::optional<std::string> text;
  std::optional<std::optional<pdfedit::ReviewState>> status;  // the inner: none for "None"
  std::optional<std::size_t> deleted_reply;
  std::optional<pdfedit::Reply> added_reply;
  bool changes() const { return text || status || deleted_reply || added_reply; }
};
// A new state records `user` as its setter; "None" clears both.
void apply_comment_edit(pdfedit::Comment& comment, CommentEdit edit,
                        const std::optional<std::string>& user);

// The reply's small, frameless "Delete"; true when clicked.
bool comment_reply_delete();
// The reply's author (or "Reply") and its delete button; true when delete was clicked.
bool comment_reply_header(const pdfedit::Reply& reply);
// The reply field and its "Reply" button; the reply added this frame, if any.
std::optional<pdfedit::Reply> comment_reply_box(const pdfedit::Comment& comment,
                                                std::string& pending_reply,
                                                const std::optional<std::string>& user);

struct MarkWindowPass {
  std::optional<std::size_t> pressed;  // 0 "Done", 1 "Delete"
  CommentEdit edit;                    // for a comment, to apply
};
// Draws the contents for `mark`: a stamp's lines are edited in place, a comment's edit is
// returned. Only the replies that show are drawn.
MarkWindowPass comment_thread_window(std::string_view title, pdfedit::Mark& mark,
                                     std::string& pending_reply,
                                     const std::optional<std::string>& user);

// The window for the comment `App::editing_mark` names, with the write-back, "Done", "Delete"
// and the undo step; draws nothing for other marks.
void comment_window(state::App& app);

}  // namespace pdf::panels
