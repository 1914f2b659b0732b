#include "pdf/state/comment_files.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pdf/state/app.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/comments/fdf.hpp"
#include "pdfedit/model/finite.hpp"
#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"
#include "pdfedit/text/white_space.hpp"
#include "platform/files.hpp"

namespace pdf::state {

namespace {

using pdfedit::comments::CommentRecord;

constexpr const char* kCannotSave = "Could not save the comments there. Choose another folder.";
constexpr const char* kCannotRead = "Could not read those comments, please try again.";
constexpr const char* kNothingToBring =
    "That file has no comments this editor can bring in. It brings in sticky notes.";
constexpr const char* kNoSuchPages = "Those comments are for pages this PDF does not have.";
constexpr const char* kTooMuchText =
    "That file holds more comments than can be brought in at once; the rest were left out.";

bool is_fdf(const base::Bytes& bytes) {
  auto first = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t byte) {
    return byte != ' ' && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r';
  });
  static constexpr std::string_view kFdf = "%FDF-";
  return static_cast<std::size_t>(bytes.end() - first) >= kFdf.size() &&
         std::equal(kFdf.begin(), kFdf.end(), first);
}

std::optional<base::Bytes> read_comment_file(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (!error && size > kCommentFileLimit) return std::nullopt;
  auto bytes = platform::read_file(path);
  if (!bytes.ok() || bytes->size() > kCommentFileLimit) return std::nullopt;
  return std::move(bytes).value();
}

std::string counted(std::size_t count, const char* one, const std::string& many) {
  return count == 1 ? one : std::to_string(count) + many;
}

}  // namespace

std::vector<CommentRecord> exported_comments(const Document& document) {
  std::vector<CommentRecord> records;
  for (const pdfedit::Mark& mark : document.marks) {
    const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
    if (!comment || pdfedit::text::is_blank(comment->text)) continue;
    const auto page =
        std::find_if(document.pages.begin(), document.pages.end(),
                     [&](const pdfedit::PageEntry& p) { return p.page_key == mark.page; });
    if (page == document.pages.end()) continue;
    records.push_back({comment->text, comment->thread, "kq-" + std::to_string(mark.id),
                       comment->author, comment->at,
                       static_cast<std::uint64_t>(page - document.pages.begin()), mark.x, mark.y});
  }
  return records;
}

std::string proposed_comment_file_name(const std::string& document_name, bool fdf) {
  return stamp_file_name(document_name) + " comments." + (fdf ? "fdf" : "xfdf");
}

void export_comments(App& app, bool fdf) {
  if (!app.document || !app.dialogs) return;
  const std::vector<CommentRecord> records = exported_comments(*app.document);
  if (records.empty()) return;
  platform::SaveFileRequest request;
  request.file_name = proposed_comment_file_name(app.document->name, fdf);
  request.filters = {fdf ? platform::FileFilter{"FDF", {"fdf"}}
                         : platform::FileFilter{"XFDF", {"xfdf"}}};
  const auto path = app.dialogs->save_file(request);
  if (!path) return;
  const std::string text =
      fdf ? pdfedit::comments::build_fdf_comments(records, app.document->name)
          : pdfedit::comments::build_xfdf_comments(records, app.document->name);
  // Whole or not at all: a full disk must not destroy the export that was there before.
  if (platform::write_file_atomically(*path, text)) {
    app.notice = kCannotSave;
    return;
  }
  app.status_text = "Exported " + counted(records.size(), "1 comment.", " comments.");
}

void import_comments(App& app) {
  if (!app.dialogs) return;
  platform::OpenFileRequest request;
  request.filters = {{"XFDF or FDF", {"xfdf", "fdf", "xml"}}};
  const auto path = app.dialogs->open_file(request);
  if (!path) return;
  const auto bytes = read_comment_file(*path);
  if (!bytes) {
    app.notice = kCannotRead;
    return;
  }
  if (!app.document) return;
  Document& document = *app.document;

  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  pdfedit::own_items::FileComments read = is_fdf(*bytes)
                                              ? pdfedit::own_items::parse_fdf_comments(text)
                                              : pdfedit::own_items::read_xfdf_comments(text);
  std::vector<pdfedit::Mark> to_add;
  std::size_t left_out = read.left_out;
  std::size_t other_pages = 0;
  std::size_t imported = 0;
  for (CommentRecord& record : read.comments) {
    const bool on_a_page = record.page < document.pages.size();
    pdfedit::Mark mark{0, on_a_page ? document.pages[record.page].page_key : 0, record.x, record.y,
                       pdfedit::Comment{std::move(record.text), std::move(record.author),
                                        std::move(record.date), std::move(record.thread)}};
    // A place that is no number would be saved as nonsense: such a note is left out.
    if (!pdfedit::has_finite_geometry(mark)) {
      ++left_out;
      continue;
    }
    ++imported;
    if (!on_a_page) {
      ++other_pages;
      continue;
    }
    to_add.push_back(std::move(mark));
  }
  if (imported == 0) {
    app.notice = read.text_capped ? kTooMuchText : kNothingToBring;
    return;
  }
  if (to_add.empty()) {
    app.notice = kNoSuchPages;
    return;
  }

  push_undo(document);
  for (pdfedit::Mark& mark : to_add) {
    mark.id = ++document.last_mark_id;
    document.marks.push_back(std::move(mark));
  }
  std::string summary = "Added " + counted(to_add.size(), "1 comment.", " comments.");
  if (left_out > 0) {
    summary += " " + counted(left_out, "1 other comment was left out: only sticky notes come in.",
                             " other comments were left out: only sticky notes come in.");
  }
  if (other_pages > 0) {
    summary += " " + counted(other_pages, "1 was for a page this PDF does not have.",
                             " were for pages this PDF does not have.");
  }
  if (read.text_capped) summary += std::string(" ") + kTooMuchText;
  app.status_text = summary;
}

}  // namespace pdf::state
