#pragma once

// A comment mark and its thread, written as note (/Text) annotations of its page at save, in
// the form that opening the file takes back off as the same comment:
//
//   the comment   /Subtype /Text /NM comment_name /Contents /T /M /C /Rect (a 20-point square)
//   each reply    the same, named by the reply's id, with /IRT to the comment and /F 28
//   the status    "{comment_name}-status", /IRT, /F 30 (hidden), /State and /StateModel "Review"
//
// A note or reply that came with a pop-up window from another program gets it back (/Popup).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.hpp"
#include "pdfedit/comments/note_names.hpp"
#include "pdfedit/model/mark.hpp"

class QPDF;

namespace pdfedit::comments {

// The note colour of comments made in this program.
inline constexpr Color note_color{1.0f, 0.85f, 0.2f};

// "Accepted set by Ann", or the state's name alone when nobody (or a blank name) set it.
std::string review_status_text(ReviewState state, const std::optional<std::string>& by);

// The name a comment is saved, exported and answered by: another program's note keeps its own,
// a comment of ours the name it was saved with, and a new one "kq-{mark id}". Gives nothing
// useful for a mark that is not a comment.
std::string comment_name(const Mark& mark);

// Every name the comments among `marks` go by in memory: each comment's, its status's, its
// earlier states' and its replies'.
NoteNames names_of_comments(const std::vector<Mark>& marks);

// The state's name as files write it: "Accepted", "Rejected", "Cancelled" or "Completed".
const char* review_state_name(ReviewState state);

// One note annotation, not yet added to the document. An author or date that is present is
// written even when empty.
QPDFObjectHandle write_note_annotation(QPDF& pdf, QPDFObjGen page, float x, float y,
                                       const std::string& text, const std::string& name,
                                       const std::optional<std::string>& author,
                                       const std::optional<std::string>& date,
                                       const std::optional<Color>& color = std::nullopt);

// Adds the comment, its non-blank replies, its earlier review states and its review status to
// the page's /Annots. A mark that is not a comment, or a comment of blank text, writes nothing.
// With `names`, each note takes the name it has where no other annotation of the file has it,
// else one like it that is free. Failure: the page cannot be found or is no dictionary.
base::Status write_comment_annotations(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                       NoteNames* names = nullptr);

// What other programs' threads bring back to one page: their annotations with the places in
// /Annots they were taken from, and the notes edits added, which follow the page's others.
struct ForeignPutBack {
  std::vector<std::pair<std::uint32_t, QPDFObjectHandle>> kept;
  std::vector<QPDFObjectHandle> added;
};

// A comment that stands for another program's thread (`Comment::foreign`), whose annotations
// the open took off its page: they are gathered in `back` for `page`, each as the file has it
// but for what the user changed. New words set /Contents and /M, to `now`, a PDF date (and drop
// /RC); a move sets the note's /Rect and its pop-up's; a changed status is a new state reply of
// the user's, the earlier ones staying as they are; a deleted reply stays off the page with its
// pop-up; a new reply is a note of the program's form whose /IRT is the thread's own top note.
// A comment without `foreign`, or whose note the file no longer holds, is written at once as
// write_comment_annotations writes it.
base::Status write_foreign_comment(QPDF& pdf, QPDFObjGen page, const Mark& mark,
                                   const std::string& now, ForeignPutBack& back,
                                   NoteNames* names = nullptr);

// Once every annotation is where the save puts it: an /IRT that leads to an annotation on none
// of `pages` (a note the user deleted) is led to the nearest annotation up its chain that is on
// a page, the one the deleted note answered, or goes with its /RT when there is none, so that no
// answer keeps a deleted note's words in the file.
void mend_answers_to_removed(QPDF& pdf, const std::vector<QPDFObjGen>& pages);

// What the structure tree pointed at that the file no longer holds.
struct ForgottenAnnotations {
  std::set<QPDFObjGen> objects;
  std::set<long long> structure_keys;  // their /StructParent
};

// Once every annotation is where the save puts it: a note or pop-up on none of `pages` (one the
// user deleted) that the structure tree still reaches is emptied, so that its words leave the
// file with it. Gives those and the annotations the tree names that are no longer in the file,
// for the tree to lose its references to them.
ForgottenAnnotations forget_removed_notes(QPDF& pdf, const std::vector<QPDFObjGen>& pages);

// The page's threads gathered in `back`, put on it: each annotation at its old place among
// those the page kept, then the added ones at the end.
base::Status put_back_on_page(QPDF& pdf, QPDFObjGen page, ForeignPutBack back);

}  // namespace pdfedit::comments
