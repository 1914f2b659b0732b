#pragma once

// FDF, the comment file for readers that do not take XFDF: a catalog listing the annotations,
// one object per note, a trailer and no cross-reference table. A comment with one reply:
//
//   %FDF-1.2
//   1 0 obj
//   << /FDF << /Annots [2 0 R 3 0 R] /F (Lease.pdf) >> >>
//   endobj
//   2 0 obj
//   << /Type /Annot /Subtype /Text /Page 0 /Rect [100 700 120 720] /Contents (Hi) /NM (kq-7)
//      /Name /Comment >>                                   (one line)
//   endobj
//   3 0 obj ... /NM (kq-r1) /IRT 2 0 R ...
//   trailer
//   << /Root 1 0 R >>
//   %%EOF

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/comments/xfdf.hpp"

namespace pdfedit::comments {

// A literal string for printable ASCII and line feeds, else "<FEFF...>" in UTF-16BE.
std::string fdf_string(std::string_view text);

// " /T (...)" for a non-empty author, then " /M (...)" for a date that converts.
std::string fdf_author_date_entries(const std::optional<std::string>& author,
                                    const std::optional<std::string>& date);

std::string build_fdf_comments(const std::vector<CommentRecord>& records,
                               std::string_view document_name);

}  // namespace pdfedit::comments
