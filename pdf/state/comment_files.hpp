#pragma once

// The document's comments out to, and in from, the comment files other PDF readers exchange
// (XFDF and FDF). Export reads the document only; import adds its comments in one undo step.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfedit/comments/xfdf.hpp"

namespace pdf::state {

struct App;
struct Document;

// A file over this size is refused rather than read into memory.
inline constexpr std::uint64_t kCommentFileLimit = 64ull << 20;

// The document's comments of non-blank text, in mark order, with their pages counted in the
// current page order; a comment on a removed page is left out.
std::vector<pdfedit::comments::CommentRecord> exported_comments(const Document& document);

// "Lease comments.xfdf" for Lease.pdf: trailing ".pdf", then ".PDF", removed.
std::string proposed_comment_file_name(const std::string& document_name, bool fdf);

// Asks where, writes the file whole or not at all, and says how it went.
void export_comments(App& app, bool fdf);

// Asks for a file, reads it as FDF when it begins "%FDF-" and as XFDF otherwise, and adds its
// sticky notes to the pages they name; the summary goes to the status text.
void import_comments(App& app);

}  // namespace pdf::state
