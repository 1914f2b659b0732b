#include "pdf/state/comment_files.hpp"

// [SECTION] Reading a comment file
// [SECTION] Answers to the document's comments
// [SECTION] Names and places of the document's comments
// [SECTION] The import's plan
// [SECTION] Export and import from the window

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/comments/fdf.hpp"
#include "pdfedit/comments/note_names.hpp"
#include "pdfedit/model/finite.hpp"
#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/note_threads.hpp"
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
constexpr const char* kAlreadyThere = "Those comments are in this PDF already.";
constexpr const char* kAnswersElsewhere =
    "The replies in that file answer comments that are not in this PDF.";
constexpr const char* kBringingIn = "Bringing in the comments\u2026";
constexpr const char* kChangedMeanwhile =
    "The comments were not brought in: the PDF changed while they were read. Please try again.";

// [SECTION] Reading a comment file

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

// Comment files carry dates as time stamps; a PDF holds them as PDF dates, or other readers
// read no date at all.
std::optional<std::string> as_pdf_date(std::optional<std::string> date) {
  if (!date) return std::nullopt;
  if (auto converted = pdfedit::comments::to_pdf_date(*date)) return converted;
  return date;
}

void dates_as_pdf_dates(pdfedit::Comment& comment) {
  comment.at = as_pdf_date(std::move(comment.at));
  for (pdfedit::Reply& reply : comment.thread.replies) reply.at = as_pdf_date(std::move(reply.at));
}

using pdfedit::comments::comment_name;

// [SECTION] Answers to the document's comments

// The replies and review states of a comment file that answer a comment of the document (by the
// name the export gave it, "kq-{mark id}" or another program's, or by a reply's id) rather than
// one of the file,
// by the index of that comment's mark. They are taken out of `notes`.
struct DocumentAnswers {
  std::map<std::size_t, std::vector<pdfedit::own_items::NoteRecord>> by_mark;
};

DocumentAnswers take_document_answers(std::vector<pdfedit::own_items::NoteRecord>& notes,
                                      const ImportBase& document) {
  std::map<std::string, std::size_t> known;  // a name in the document, to its mark
  for (std::size_t i = 0; i < document.marks.size(); ++i) {
    const auto* comment = std::get_if<pdfedit::Comment>(&document.marks[i].kind);
    if (!comment) continue;
    const std::string name = comment_name(document.marks[i]);
    known.emplace(name, i);
    known.emplace(name + "-status", i);
    if (comment->thread.status_name) known.emplace(*comment->thread.status_name, i);
    for (const pdfedit::ReviewNote& state : comment->thread.earlier_states)
      known.emplace(state.id, i);
    for (const pdfedit::Reply& reply : comment->thread.replies) known.emplace(reply.id, i);
  }
  std::set<std::string> file_keys;
  for (const auto& note : notes) file_keys.insert(note.key);
  DocumentAnswers answers;
  std::vector<pdfedit::own_items::NoteRecord> rest;
  for (auto& note : notes) {
    if (note.in_reply_to) {
      auto answered = known.find(*note.in_reply_to);
      // A name the file holds itself is the file's own note, even if the document has one too.
      const bool in_file = file_keys.count(*note.in_reply_to) > 0 && answered == known.end();
      if (!in_file && answered != known.end()) {
        known.emplace(note.key, answered->second);
        answers.by_mark[answered->second].push_back(std::move(note));
        continue;
      }
    }
    rest.push_back(std::move(note));
  }
  notes = std::move(rest);
  return answers;
}

// What a comment file brings to the document's names: every name a note of the document has,
// and the keys the readers gave notes the file sent without a name.
struct ImportNames {
  pdfedit::comments::NoteNames names;
  std::unordered_set<std::string> unnamed;
};

// A reply is the reply the comment has already by its name; one sent without a name (or a
// second under a name the file gave twice) by its words, author and date.
using Saying = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>>;
Saying saying_of(const pdfedit::Reply& reply) { return {reply.text, reply.author, reply.at}; }

// A state the comment has already: by its name, or by what it says for one without a name.
bool has_state(const pdfedit::Thread& thread, const std::string& own_status,
               const pdfedit::ReviewNote& state) {
  const auto same = [&](const std::string& name, const std::optional<pdfedit::ReviewState>& is,
                        const std::optional<std::string>& by,
                        const std::optional<std::string>& at) {
    if (!state.id.empty()) return name == state.id;
    return is == state.state && by == state.author && (!at || !state.at || at == state.at);
  };
  if ((thread.status || thread.status_name) &&
      same(thread.status_name && !thread.status_name->empty() ? *thread.status_name : own_status,
           thread.status, thread.status_by, thread.status_at))
    return true;
  return std::any_of(
      thread.earlier_states.begin(), thread.earlier_states.end(),
      [&](const pdfedit::ReviewNote& had) { return same(had.id, had.state, had.author, had.at); });
}

// The replies and review states of `thread`, read from a comment file, added to the comment's,
// leaving out those it holds already. A state that differs from the comment's keeps the one it
// had as an earlier state; `in_file` says the comment's status is a note of the file already
// (another program's thread), which then stays where it is. How many were added. The replies
// held are looked up in indexes, not walked for each answer, so a thread of many thousands
// takes its answers without a wait.
std::size_t merge_thread(pdfedit::Comment& comment, const std::string& comment_name,
                         pdfedit::Thread thread, ImportNames& names, std::size_t& held) {
  std::unordered_set<std::string> ids;
  std::set<Saying> said;
  for (const pdfedit::Reply& had : comment.thread.replies) {
    ids.insert(had.id);
    said.insert(saying_of(had));
  }
  std::unordered_set<std::string> sent;  // names this file gave, to tell a name given twice
  std::size_t added = 0;
  for (pdfedit::Reply& reply : thread.replies) {
    if (pdfedit::text::is_blank(reply.text)) continue;
    reply.at = as_pdf_date(std::move(reply.at));
    const bool named = !names.unnamed.count(reply.id);
    const bool twice = named && !sent.insert(reply.id).second;
    if (named && !twice ? ids.count(reply.id) > 0 : said.count(saying_of(reply)) > 0) {
      ++held;
      continue;
    }
    reply.id = names.names.claim(reply.id);
    ids.insert(reply.id);
    said.insert(saying_of(reply));
    comment.thread.replies.push_back(std::move(reply));
    ++added;
  }
  // The file's states in the order it set them, the last the one it shows.
  std::vector<pdfedit::ReviewNote> states = std::move(thread.earlier_states);
  if (thread.status_name)
    states.push_back({std::move(*thread.status_name), thread.status, std::move(thread.status_by),
                      std::move(thread.status_at)});
  const std::string own_status = comment_name + "-status";
  bool in_file = comment.foreign.has_value();
  for (pdfedit::ReviewNote& state : states) {
    state.at = as_pdf_date(std::move(state.at));
    if (has_state(comment.thread, own_status, state)) {
      ++held;
      continue;
    }
    pdfedit::Thread& now = comment.thread;
    if ((now.status || now.status_name) && !in_file)
      now.earlier_states.push_back(
          {now.status_name && !now.status_name->empty() ? *now.status_name : own_status, now.status,
           now.status_by, now.status_at});
    in_file = false;
    now.status = state.state;
    now.status_by = state.author;
    now.status_at = std::move(state.at);
    now.status_name = state.id.empty() ? std::string() : names.names.claim(state.id);
    ++added;
  }
  return added;
}

// The answers read as a thread of the comment, as the file's own threads are read.
pdfedit::Thread thread_of_answers(const pdfedit::Comment& comment,
                                  std::vector<pdfedit::own_items::NoteRecord> answers) {
  const std::string top = "\x01comment";
  pdfedit::own_items::NoteRecord head;
  head.key = top;
  head.contents = comment.text;
  for (auto& answer : answers) answer.in_reply_to = top;
  answers.insert(answers.begin(), std::move(head));
  auto assembled = pdfedit::own_items::assemble_comment_threads(std::move(answers), true);
  if (assembled.threads.empty()) return {};
  return std::move(assembled.threads.front().second);
}

// [SECTION] Names and places of the document's comments

// The document's comments by page, text and place, to find the one a record is (a thread
// exported and brought back: on the same page, within a hundredth of a point of the same place,
// with the same text) without walking every mark for each record. Places are kept in cells of
// 0.02 points, so a match lies in the record's cell or one beside it.
class SameComments {
 public:
  explicit SameComments(const ImportBase& document) {
    for (std::size_t i = 0; i < document.marks.size(); ++i) {
      const pdfedit::Mark& mark = document.marks[i];
      if (const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind))
        if (auto key = key_of(mark.page, comment->text, mark.x, mark.y, 0, 0))
          marks_.emplace(std::move(*key), i);
    }
  }

  std::optional<std::size_t> find(const ImportBase& document, std::uint64_t page_key,
                                  const CommentRecord& record) const {
    std::optional<std::size_t> first;
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy) {
        auto key = key_of(page_key, record.text, record.x, record.y, dx, dy);
        if (!key) return std::nullopt;
        auto [from, to] = marks_.equal_range(*key);
        for (auto at = from; at != to; ++at) {
          const pdfedit::Mark& mark = document.marks[at->second];
          if (std::abs(mark.x - record.x) < 0.01f && std::abs(mark.y - record.y) < 0.01f &&
              (!first || at->second < *first))
            first = at->second;
        }
      }
    return first;
  }

 private:
  static std::optional<std::string> key_of(std::uint64_t page, const std::string& text, float x,
                                           float y, int dx, int dy) {
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e12f || std::abs(y) > 1e12f)
      return std::nullopt;
    const long long cx = std::llround(x * 50.0) + dx;
    const long long cy = std::llround(y * 50.0) + dy;
    return std::to_string(page) + ' ' + std::to_string(cx) + ' ' + std::to_string(cy) + ' ' + text;
  }
  std::unordered_multimap<std::string, std::size_t> marks_;
};

template <typename Notes>
void note_unnamed(const Notes& notes, ImportNames& names) {
  for (const auto& note : notes)
    if (!note.name) names.unnamed.insert(note.key);
}

// A comment new to the document keeps the name it was sent with, and its replies and states
// theirs, wherever no note of the document has them; another is named as the program names it.
void name_as_sent(pdfedit::Comment& comment, const std::optional<std::string>& sent,
                  ImportNames& names) {
  if (sent && !sent->empty() && !names.names.held(*sent)) comment.name = names.names.claim(*sent);
  for (pdfedit::Reply& reply : comment.thread.replies) reply.id = names.names.claim(reply.id);
  for (pdfedit::ReviewNote& state : comment.thread.earlier_states) {
    if (!state.id.empty()) state.id = names.names.claim(state.id);
    state.at = as_pdf_date(std::move(state.at));
  }
  pdfedit::Thread& thread = comment.thread;
  if (thread.status_name && !thread.status_name->empty())
    thread.status_name = names.names.claim(*thread.status_name);
  thread.status_at = as_pdf_date(std::move(thread.status_at));
}

}  // namespace

// [SECTION] The import's plan

// Every step is linear in the file and the document, looking names and places up in indexes.
ImportAnswer plan_import(const base::Bytes& bytes, const ImportBase& document) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  pdfedit::own_items::FileComments read;
  DocumentAnswers answers;
  ImportNames names{pdfedit::comments::names_of_comments(document.marks), {}};
  if (is_fdf(bytes)) {
    pdfedit::own_items::FdfNotes notes = pdfedit::own_items::read_fdf_notes(text);
    note_unnamed(notes.notes, names);
    answers = take_document_answers(notes.notes, document);
    read = pdfedit::own_items::comments_of_notes(std::move(notes.notes), notes.left_out, true);
    read.text_capped = notes.capped;
  } else {
    pdfedit::own_items::XfdfNotes notes = pdfedit::own_items::read_xfdf_notes(text);
    note_unnamed(notes.notes, names);
    answers = take_document_answers(notes.notes, document);
    read = pdfedit::own_items::comments_of_notes(std::move(notes.notes), notes.skipped, true);
    read.text_capped = notes.capped;
  }
  std::vector<pdfedit::Mark> to_add;
  const std::size_t unanswered = read.unattached;
  std::size_t left_out = read.left_out - read.unattached;
  std::size_t other_pages = 0;
  std::size_t imported = 0;
  // Comments of the document the file adds to, changed on copies until the undo step is taken.
  std::map<std::size_t, pdfedit::Comment> changed;
  auto changed_comment = [&](std::size_t index) -> pdfedit::Comment& {
    auto found = changed.find(index);
    if (found == changed.end())
      found = changed.emplace(index, std::get<pdfedit::Comment>(document.marks[index].kind)).first;
    return found->second;
  };
  std::size_t answers_added = 0;
  std::size_t answers_held = 0;  // replies and states the document has already
  std::size_t already_there = 0;
  for (auto& [index, notes] : answers.by_mark) {
    pdfedit::Comment& comment = changed_comment(index);
    answers_added +=
        merge_thread(comment, comment_name(document.marks[index]),
                     thread_of_answers(comment, std::move(notes)), names, answers_held);
  }
  const SameComments same_comments(document);
  for (CommentRecord& record : read.comments) {
    const bool on_a_page = record.page < document.pages.size();
    if (on_a_page) {
      if (auto there = same_comments.find(document, document.pages[record.page].page_key, record)) {
        ++already_there;
        answers_added += merge_thread(changed_comment(*there), comment_name(document.marks[*there]),
                                      std::move(record.thread), names, answers_held);
        continue;
      }
    }
    pdfedit::Comment comment{std::move(record.text), std::move(record.author),
                             std::move(record.date), std::move(record.thread)};
    dates_as_pdf_dates(comment);
    name_as_sent(comment, record.name, names);
    pdfedit::Mark mark{0, on_a_page ? document.pages[record.page].page_key : 0, record.x, record.y,
                       std::move(comment)};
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
  ImportAnswer answer;
  if (imported == 0 && answers_added == 0) {
    // A file brought in before says so first, even one past the cap: what it holds is here.
    answer.notice = already_there > 0 || answers_held > 0 ? kAlreadyThere
                    : read.text_capped                    ? kTooMuchText
                    : unanswered > 0 && left_out == 0     ? kAnswersElsewhere
                                                          : kNothingToBring;
    return answer;
  }
  if (to_add.empty() && answers_added == 0) {
    answer.notice = kNoSuchPages;
    return answer;
  }
  std::string summary;
  if (!to_add.empty()) summary = "Added " + counted(to_add.size(), "1 comment.", " comments.");
  if (answers_added > 0) {
    if (!summary.empty()) summary += " ";
    summary += counted(answers_added, "1 reply joined a comment of this PDF.",
                       " replies joined comments of this PDF.");
  }
  if (already_there > 0) {
    if (!summary.empty()) summary += " ";
    summary += counted(already_there, "1 comment was in this PDF already.",
                       " comments were in this PDF already.");
  }
  if (left_out > 0) {
    summary += " " + counted(left_out, "1 other comment was left out: only sticky notes come in.",
                             " other comments were left out: only sticky notes come in.");
  }
  if (unanswered > 0) {
    summary += " " + counted(unanswered,
                             "1 reply was left out: the comment it answers is not in this PDF.",
                             " replies were left out: the comments they answer are not in this "
                             "PDF.");
  }
  if (other_pages > 0) {
    summary += " " + counted(other_pages, "1 was for a page this PDF does not have.",
                             " were for pages this PDF does not have.");
  }
  if (read.text_capped) summary += std::string(" ") + kTooMuchText;
  answer.summary = std::move(summary);
  answer.changed = std::move(changed);
  answer.to_add = std::move(to_add);
  return answer;
}

// [SECTION] Export and import from the window

std::vector<CommentRecord> exported_comments(const Document& document) {
  std::unordered_map<std::uint64_t, std::uint64_t> position_of;  // a page key, to its place
  for (std::size_t i = 0; i < document.pages.size(); ++i)
    position_of.emplace(document.pages[i].page_key, i);
  std::vector<CommentRecord> records;
  for (const pdfedit::Mark& mark : document.marks) {
    const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
    if (!comment || pdfedit::text::is_blank(comment->text)) continue;
    const auto page = position_of.find(mark.page);
    if (page == position_of.end()) continue;
    records.push_back({comment->text, comment->thread, comment_name(mark), comment->author,
                       comment->at, page->second, mark.x, mark.y});
  }
  return records;
}

std::string proposed_comment_file_name(const std::string& document_name, bool fdf) {
  return stamp_file_name(document_name) + " comments." + (fdf ? "fdf" : "xfdf");
}

void export_comments(App& app, bool fdf) {
  if (!app.document || !app.desktop.dialogs) return;
  const std::vector<CommentRecord> records = exported_comments(*app.document);
  if (records.empty()) return;
  platform::SaveFileRequest request;
  request.file_name = proposed_comment_file_name(app.document->name, fdf);
  request.filters = {fdf ? platform::FileFilter{"FDF", {"fdf"}}
                         : platform::FileFilter{"XFDF", {"xfdf"}}};
  const auto path = app.desktop.dialogs->save_file(request);
  if (!path) return;
  const std::string text =
      fdf ? pdfedit::comments::build_fdf_comments(records, app.document->name)
          : pdfedit::comments::build_xfdf_comments(records, app.document->name);
  // Whole or not at all: a full disk must not destroy the export that was there before.
  if (platform::write_file_atomically(*path, text)) {
    app.frame.notice = kCannotSave;
    return;
  }
  app.ribbon.status_text = "Exported " + counted(records.size(), "1 comment.", " comments.");
}

void import_comments(App& app) {
  if (!app.desktop.dialogs || app.jobs.comment_import) return;
  platform::OpenFileRequest request;
  request.filters = {{"XFDF or FDF", {"xfdf", "fdf", "xml"}}};
  const auto path = app.desktop.dialogs->open_file(request);
  if (!path || !app.document) return;
  auto base =
      std::make_shared<const ImportBase>(ImportBase{app.document->pages, app.document->marks});
  auto [send, received] = base::channel<ImportAnswer>();
  CommentImport& job = app.jobs.comment_import.emplace();
  job.base = base;
  job.answer.emplace(std::move(received));
  app.ribbon.status_text = kBringingIn;
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  auto work = [path = *path, base, send = std::move(send), repainter]() mutable {
    ImportAnswer answer;
    if (const auto bytes = read_comment_file(path))
      answer = plan_import(*bytes, *base);
    else
      answer.notice = kCannotRead;
    send.send(std::move(answer));
    repainter.request_repaint();
  };
  try {
    job.worker = std::jthread(std::move(work));
  } catch (const std::system_error&) {
    work();  // in the frame
  }
}

bool take_import_answer(App& app, bool wait) {
  if (!app.jobs.comment_import) return false;
  CommentImport& job = *app.jobs.comment_import;
  std::optional<ImportAnswer> answer = wait ? job.answer->recv() : job.answer->try_recv();
  if (!answer && !job.answer->disconnected()) return false;
  // The worker has sent its last word; it is joined when `done` goes.
  CommentImport done = std::move(job);
  app.jobs.comment_import.reset();
  if (app.ribbon.status_text == kBringingIn) app.ribbon.status_text.clear();
  if (!answer) {
    app.frame.notice = kCannotRead;
    return true;
  }
  if (!answer->notice.empty()) {
    app.frame.notice = std::move(answer->notice);
    return true;
  }
  if (!app.document) return true;
  Document& document = *app.document;
  // The answer names marks by their place in the list it was given.
  if (document.marks != done.base->marks || document.pages != done.base->pages) {
    app.frame.notice = kChangedMeanwhile;
    return true;
  }
  push_undo(document);
  for (auto& [index, comment] : answer->changed) document.marks[index].kind = std::move(comment);
  for (pdfedit::Mark& mark : answer->to_add) {
    mark.id = ++document.last_mark_id;
    document.marks.push_back(std::move(mark));
  }
  app.ribbon.status_text = std::move(answer->summary);
  return true;
}

}  // namespace pdf::state
