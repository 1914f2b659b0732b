#pragma once

// The sticky notes of an XFDF file: the "text" elements of its first "annots" element, each
// with its page and the first two numbers of its rect as its place. Every other element there
// is counted as skipped. For
//
//   <annots><text page="0" rect="10,20,30,40" name="a"><contents>Hi</contents></text>
//           <highlight page="0" .../></annots>
//
// the notes are one, "Hi" at (10, 20) on the first page, and one element is skipped. The file is
// read by an XML parser, so comments and CDATA sections are what XML says they are; no DOCTYPE
// is processed. A damaged file gives the notes of the elements that ended before the damage.
// What a file can make the parser hold is bounded: past kXfdfMaxMarkup tags and attributes
// (counted as "<" and "=") the text is read as if it ended there, and the notes say so.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/note_threads.hpp"

namespace pdfedit::own_items {

inline constexpr std::size_t kXfdfMaxMarkup = 2'000'000;

struct XfdfNotes {
  std::vector<NoteRecord> notes;
  std::size_t skipped = 0;
  bool capped = false;  // the text was cut at kXfdfMaxMarkup
  bool operator==(const XfdfNotes&) const = default;
};

// The five named entities and character references; a reference to no Unicode scalar value is
// removed. One pass: "&amp;lt;" gives "&lt;".
std::string decode_xml_entities(std::string_view text);

// `bytes` as UTF-8 (invalid sequences become U+FFFD), or UTF-16 when they begin as UTF-16 does.
XfdfNotes read_xfdf_notes(std::string_view bytes);

// The notes gathered into comments, as the comment import takes them.
FileComments read_xfdf_comments(std::string_view bytes);

}  // namespace pdfedit::own_items
