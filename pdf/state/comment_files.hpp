#pragma once

// The document's comments out to, and in from, the comment files other PDF readers exchange
// (XFDF and FDF). Export reads the document only; import adds its comments in one undo step.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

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

// The document's pages and marks as an import found them when it began.
struct ImportBase {
  std::vector<pdfedit::PageEntry> pages;
  std::vector<pdfedit::Mark> marks;
};

// What a comment file brings: the comments of the document it adds to (by their place in the
// marks it was given) and the marks to add (ids still to give), with the summary; or, when it
// brings nothing, the sentence saying why.
struct ImportAnswer {
  std::string notice;
  std::string summary;
  std::map<std::size_t, pdfedit::Comment> changed;
  std::vector<pdfedit::Mark> to_add;
};

// What the comment file's bytes bring to the document as it was when the import began. Runs on
// the import's worker.
ImportAnswer plan_import(const base::Bytes& bytes, const ImportBase& document);

// An import under way: its worker reads, parses and merges the file while the window goes on.
struct CommentImport {
  std::shared_ptr<const ImportBase> base;
  std::optional<base::Receiver<ImportAnswer>> answer;
  std::jthread worker;  // last: joined first when the job goes
};

// Asks for a file and starts reading it on a worker, the status line saying so: as FDF when it
// begins "%FDF-" and as XFDF otherwise. Its sticky notes go to the pages they name, its replies
// to the comments they answer.
void import_comments(App& app);

// Takes the answer of the import under way when it came (with `wait`, once it comes) and adds
// what it brings in one undo step, the summary going to the status text; true when it ended.
// An answer about a document that changed meanwhile is not applied: it says so instead.
bool take_import_answer(App& app, bool wait = false);

}  // namespace pdf::state
