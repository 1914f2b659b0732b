#pragma once

// The sticky notes of comment files from other PDF readers, gathered into comments with their
// threads. FDF is read with the object reader of comments/fdf_objects; XFDF in xfdf_notes.

#include <cstddef>
#include <string_view>
#include <vector>

#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/own_items/note_threads.hpp"

namespace pdfedit::own_items {

struct FileComments {
  std::vector<comments::CommentRecord> comments;
  std::size_t left_out = 0;  // annotations that did not become comments
  bool operator==(const FileComments&) const = default;
};

// The threads of the notes as comments. Replies that lead nowhere, and threads whose top note
// has no text (a state alone), are added to `left_out`.
FileComments comments_of_notes(std::vector<NoteRecord> notes, std::size_t left_out);

// Never fails: a file that is not FDF, or is damaged past reading, gives nothing.
FileComments parse_fdf_comments(std::string_view bytes);

}  // namespace pdfedit::own_items
