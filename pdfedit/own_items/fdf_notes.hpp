#pragma once

// The sticky notes of comment files from other PDF readers, gathered into comments with their
// threads. FDF is read with the object reader of comments/fdf_objects; XFDF in xfdf_notes.

#include <cstddef>
#include <string_view>
#include <vector>

#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/own_items/note_threads.hpp"

namespace pdfedit::own_items {

// What the FDF reader decodes from a file's strings, all notes together: past it the reading
// stops, and the notes read so far are kept.
inline constexpr std::size_t kFdfMaxText = 64u << 20;

struct FileComments {
  std::vector<comments::CommentRecord> comments;
  std::size_t left_out = 0;    // annotations that did not become comments
  std::size_t unattached = 0;  // of those, replies whose comment the file does not hold
  bool text_capped = false;    // the file passed a reader's cap: what came after was not read
  bool operator==(const FileComments&) const = default;
};

// The threads of the notes as comments. Replies that lead nowhere, and threads whose top note
// has no text (a state alone), are added to `left_out`. With `as_sent`, each comment keeps the
// name it was sent with and each thread every review state, as assemble_comment_threads keeps
// them.
FileComments comments_of_notes(std::vector<NoteRecord> notes, std::size_t left_out,
                               bool as_sent = false);

struct FdfNotes {
  std::vector<NoteRecord> notes;
  std::size_t left_out = 0;  // annotations that are no notes, or notes without a place
  bool capped = false;       // the text passed kFdfMaxText
  bool operator==(const FdfNotes&) const = default;
};

// The notes of an FDF file, each known by its /NM where it has one (else by its object), and
// each reply by the name of the note its /IRT leads to (or names, as a string). Never fails: a
// file that is not FDF, or is damaged past reading, gives nothing. Each annotation is read once
// however often /Annots names it.
FdfNotes read_fdf_notes(std::string_view bytes);

// The notes of read_fdf_notes gathered into comments.
FileComments parse_fdf_comments(std::string_view bytes);

}  // namespace pdfedit::own_items
