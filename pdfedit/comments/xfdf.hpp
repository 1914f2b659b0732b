#pragma once

// XFDF, the XML comment file other PDF readers exchange. A comment, one reply and its review
// status are written as three note elements that share the comment's 20-point square:
//
//   <text page="0" rect="100,700.5,120,720.5" name="kq-7" title="Ann" icon="Comment">
//     <contents>Please check</contents></text>            (all on one line)
//   <text ... name="kq-r1" inreplyto="kq-7" ...>           a reply names its comment
//   <text ... name="kq-7-status" inreplyto="kq-7" state="Accepted" statemodel="Review" ...>
//
// Dates go out in PDF form ("D:20240301143005Z") and come back from files as UTC time stamps
// ("2024-03-01T14:30:05Z"), the form the readers of both comment files hand on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdfedit::comments {

// One comment with its thread, as exported and imported. `page` counts the page order from 0.
struct CommentRecord {
  std::string text;
  Thread thread;
  std::optional<std::string> name;  // "kq-{mark id}" when exported; absent when imported
  std::optional<std::string> author;
  std::optional<std::string> date;
  std::uint64_t page = 0;
  float x = 0;
  float y = 0;
  bool operator==(const CommentRecord&) const = default;
};

// The four XML specials as entities; characters XML may not hold at all (C0 controls but tab,
// line feed and carriage return, U+FFFE and U+FFFF) are dropped, or a reader refuses the file.
std::string xml_escape(std::string_view text);

// A "D:" date unchanged, a UTC time stamp as "D:{digits}Z", anything else nothing.
std::optional<std::string> to_pdf_date(std::string_view date);

// A PDF date, zone applied, as "YYYY-MM-DDTHH:MM:SSZ"; nothing when it is not one.
std::optional<std::string> pdf_date_to_iso(std::string_view text);

// ` title="..."` for a non-empty author, then ` date="..."` for a date that converts.
std::string xfdf_author_date_attrs(const std::optional<std::string>& author,
                                   const std::optional<std::string>& date);

std::string build_xfdf_comments(const std::vector<CommentRecord>& records,
                                std::string_view document_name);

// A number of a comment file: an optional sign, then a decimal number ("inf" and "nan" read
// too, and a number too large for a float reads as infinity); nothing for anything else.
std::optional<float> read_file_number(std::string_view text);

}  // namespace pdfedit::comments
