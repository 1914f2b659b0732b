/*
 * Writes places of the working page list out as new PDF files, either one file or one for each
 * range. Both runs work out names and ask for a place first, then copy bytes, marks, bookmarks and
 * page entries into a job for `start_handed_save`. The job returns a step that gets the App back
 * and reports the result there. For a split, data flows from options to start positions, ranges,
 * names and file names, matched by index on the way, so order has to be kept at each stage.
 */
#include "pdf/panels/manage_pages_files.hpp"

#include <algorithm>
#include <cctype>
#include <set>

#include "pdf/panels/manage_pages_edits.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/search_text.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "pdfedit/structure/outline_writer.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"

namespace pdf::panels {
namespace {

namespace fs = std::filesystem;

// Ids of the clones made for a save only; they never reach the document.
constexpr std::uint64_t kSaveOnlyIds = std::uint64_t{1} << 63;

// Used for comparing names only; the files keep the case they were given. The cast to unsigned
// char matters because `std::tolower` is undefined for the negative values a plain char can hold
// in UTF-8 text.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Tells whether it took the ending off, so a caller can loop until none is left. The length is
// tested first, or the subtraction would wrap round for a text shorter than the ending.
bool strip_suffix(std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size() ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  text.resize(text.size() - suffix.size());
  return true;
}

// What the parts of one save are made from: the document and its Manage pages copies as they
// stood when the command was given.
struct PartSource {
  base::SharedBytes bytes;
  std::vector<pdfedit::Mark> marks;
  std::optional<std::vector<pdfedit::Bookmark>> bookmarks;    // edited in this window
  std::optional<std::vector<pdfedit::OutlineEntry>> outline;  // the file's, as read
};

// Reads both the document and the window's state without a test, so callers check them first.
// Copied pages have keys the document's marks do not know yet, hence the clones; their ids count
// up from 2^63, and the counter is dropped on return.
PartSource part_source(const state::App& app) {
  const state::Document& document = *app.document;
  std::uint64_t next_id = kSaveOnlyIds;
  return {document.bytes,
          marks_with_copies(document.marks, app.dialogs.manage_pages->copies, next_id),
          document.edits.bookmarks, document.outline};
}

// The pages to save, the marks they carry and the edits of a fresh document: no stamps, crop,
// properties or labels of this one (the file's labels would name the wrong pages). On the save
// worker: the file's outline is read there when it was not read before.
base::Result<base::Bytes> save_part(PartSource& source,
                                    const std::vector<pdfedit::PageEntry>& pages,
                                    const pdfedit::redact::RedactionHooks& hooks) {
  pdfedit::DocumentEdits edits;
  // Set but empty, which is not the same as leaving the optional unset.
  edits.page_labels.emplace();
  // Only the bookmarks that lead into the part: the titles of the rest of the document stay
  // out of it.
  std::set<std::uint64_t> keys;
  for (const pdfedit::PageEntry& page : pages) keys.insert(page.page_key);
  // Edited bookmarks win over the file's outline. The outline is stored back in `source`, so a
  // split into ten parts reads it at most once; this is why `source` is not const.
  if (!source.bookmarks && !source.outline)
    source.outline = pdfedit::read_outline_entries(source.bytes);
  // The outline is turned into bookmarks against this part's pages, so this step is repeated for
  // each part although the reading is not.
  const std::vector<pdfedit::Bookmark> bookmarks =
      source.bookmarks ? *source.bookmarks : pdfedit::outline_to_bookmarks(*source.outline, pages);
  edits.bookmarks = pdfedit::bookmarks_leading_into(bookmarks, keys);
  return pdfedit::save_edited_pdf(source.bytes, pages, source.marks, edits, hooks);
}

// One part saved and written to `target`; the failure's sentence otherwise.
base::Status write_part(PartSource& source, const std::vector<pdfedit::PageEntry>& pages,
                        const fs::path& target, const pdfedit::redact::RedactionHooks& hooks) {
  auto bytes = save_part(source, pages, hooks);
  if (!bytes) return base::fail("Not saved. " + bytes.error());
  // An error_code is true when it holds an error, so this branch is the failure.
  if (std::error_code error = platform::write_file_atomically(target, *bytes))
    return base::fail(state::not_saved_sentence(target, error, false));
  return {};
}

// Says in the window how the save of the parts ended.
state::FrameStep saved_step(base::Status written, std::string saved) {
  // Both values are moved into the step because it runs after the job that made them has gone. A
  // failure leaves the status text alone; a success also clears a notice left from before.
  return [written = std::move(written), saved = std::move(saved)](state::App& app) {
    if (!written) {
      app.frame.notice = written.error();
      return;
    }
    app.ribbon.status_text = saved;
    app.frame.notice.reset();
  };
}

constexpr const char* kSaving = "Saving…";

// Empty for a document without a path; the dialogs then get no folder to start in.
std::optional<fs::path> document_folder(const state::App& app) {
  if (!app.document->path) return std::nullopt;
  return app.document->path->parent_path();
}

}  // namespace

// Looks each bookmark's page key up in the working list, so moved pages count at their new place
// and bookmarks to removed pages drop out. The map sorts by position: bookmarks leading to places
// 4, 0 and 4 give positions 0 and 4, with the first title for 4.
BookmarkSplits bookmark_split_points(const state::ManagePages& state) {
  BookmarkSplits splits;
  for (const state::OutlineEntry& entry : state.outline) {
    if (!entry.target) continue;
    std::optional<std::uint64_t> position;
    for (std::uint64_t i = 0; i < state.pages.size() && !position; ++i) {
      if (state.pages[i].page_key == *entry.target) position = i;
    }
    if (!position) continue;
    std::string title = state::trimmed(entry.title);
    // A blank title does not claim its page, so a later bookmark to the same page can still name
    // it.
    if (title.empty() || splits.titles.count(*position)) continue;
    splits.titles.emplace(*position, std::move(title));
  }
  for (const auto& [position, title] : splits.titles) splits.positions.push_back(position);
  return splits;
}

void keep_split_options_valid(state::ManagePages& state) {
  if (!state.split) return;
  state::SplitOptions& split = *state.split;
  const std::uint64_t count = std::max<std::uint64_t>(state.pages.size(), 1);
  // Kept within 1 and the page count: with 5 pages, 0 becomes 1 and 9 becomes 5. `count` is at
  // least 1, so an empty list cannot bring this down to 0.
  split.every = split.every == 0 ? 1 : std::min(split.every, count);
  const std::vector<std::uint64_t> selected = selected_page_positions(state);
  // With only the first page selected there is nothing before it to split off, so the choice is
  // dropped.
  if (selected.empty() || selected.back() == 0) split.before_selected = false;
  if (!bookmark_split_points(state).any()) split.at_bookmarks = false;
}

// The flags are tested in a fixed order: `each_selected`, `at_bookmarks`, `before_selected`, and
// otherwise a fixed number of pages. Except for `each_selected`, the ranges cover the whole list
// without gaps: 10 pages with `every` 4 start at 0, 4 and 8 and give 0-3, 4-7 and 8-9.
std::vector<PageRange> split_ranges(const state::ManagePages& state) {
  std::vector<PageRange> ranges;
  if (!state.split) return ranges;
  const state::SplitOptions& split = *state.split;
  const std::vector<std::uint64_t> selected = selected_page_positions(state);
  if (split.each_selected) {
    for (std::uint64_t p : selected) ranges.push_back({p, p});
    return ranges;
  }
  const std::uint64_t n = state.pages.size();
  if (n == 0) return ranges;
  // Place 0 is put in from the start, or pages before the first bookmark or selected page would
  // land in no file.
  std::set<std::uint64_t> starts{0};
  if (split.at_bookmarks) {
    for (std::uint64_t p : bookmark_split_points(state).positions) starts.insert(p);
  } else if (split.before_selected) {
    starts.insert(selected.begin(), selected.end());
  } else {
    // A step of 0 would keep the loop below from ending.
    const std::uint64_t every = std::max<std::uint64_t>(split.every, 1);
    for (std::uint64_t p = every; p < n; p += every) starts.insert(p);
  }
  // `end` is one past the range and greater than its start, so taking 1 off cannot wrap. The set
  // has already merged equal starts.
  for (auto it = starts.begin(); it != starts.end() && *it < n; ++it) {
    auto next = std::next(it);
    const std::uint64_t end = next == starts.end() || *next >= n ? n : *next;
    ranges.push_back({*it, end - 1});
  }
  return ranges;
}

std::string base_name(const std::string& document_name) {
  std::string name = document_name;
  // Loops, so "report.pdf.pdf" becomes "report" and not "report.pdf".
  while (strip_suffix(name, ".pdf")) {
  }
  while (strip_suffix(name, ".PDF")) {
  }
  return safe_title(name);
}

std::string safe_title(const std::string& title) {
  std::string spaced;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(title[i]);
    // U+007F, and U+0080 to U+009F as UTF-8 (C2 80 .. C2 9F).
    const bool c1 = c == 0xC2 && i + 1 < title.size() &&
                    static_cast<unsigned char>(title[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(title[i + 1]) <= 0x9F;
    // The pair becomes one space, and its second byte is skipped; left behind, it would be a stray
    // byte that is not valid UTF-8.
    if (c1) {
      spaced += ' ';
      ++i;
    } else if (c < 0x20 || c == 0x7F ||
               std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
      spaced += ' ';
    } else {
      spaced += static_cast<char>(c);
    }
  }
  std::string joined;
  for (char c : spaced) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // White space at the front is dropped because `joined` is still empty; at the end at most
      // one space remains, which is taken off after the loop.
      if (!joined.empty() && joined.back() != ' ') joined += ' ';
    } else {
      joined += c;
    }
  }
  if (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

std::string pages_name(std::uint64_t first, std::uint64_t last) {
  if (first == last) return "page " + std::to_string(first + 1);
  return "pages " + std::to_string(first + 1) + " to " + std::to_string(last + 1);
}

std::vector<std::string> split_file_names(const state::ManagePages& state,
                                          const std::vector<PageRange>& ranges,
                                          const std::string& base) {
  // Has to follow the order of choices in `split_ranges`, where `each_selected` wins over the
  // bookmarks.
  const bool by_bookmark = state.split && state.split->at_bookmarks && !state.split->each_selected;
  const BookmarkSplits splits = by_bookmark ? bookmark_split_points(state) : BookmarkSplits{};
  std::vector<std::string> names;
  std::set<std::string> used;  // compared in lower case, as the folder may be
  for (const PageRange& range : ranges) {
    std::string name = pages_name(range.first, range.second);
    // Found by the range's first page. When the first bookmark is further in, the opening range
    // has no title and keeps its page name.
    auto title = splits.titles.find(range.first);
    // A title that cleans to nothing would leave the file only the document's own name.
    const std::string clean = title == splits.titles.end() ? "" : safe_title(title->second);
    // A title equal to the document's name would only repeat it in the file name, so the page name
    // stays.
    if (!clean.empty() && lower(clean) != lower(state::trimmed(base))) name = clean;
    std::string unique = name;
    // `insert` reports false in `.second` for a name already taken, so the number grows until one
    // is free: "Notes" and then "notes" give "Notes" and "notes (2)".
    for (int n = 2; !used.insert(lower(unique)).second; ++n)
      unique = name + " (" + std::to_string(n) + ")";
    names.push_back(std::move(unique));
  }
  return names;
}

std::vector<std::string> split_part_files(const std::string& base,
                                          const std::vector<std::string>& names,
                                          const std::string& own_file) {
  // The document's own file counts as taken before the first part is named. `files[i]` belongs to
  // `names[i]`, which `split_pages` relies on.
  std::set<std::string> used{lower(own_file)};
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const std::string stem = base + " " + name;
    std::string file = stem + ".pdf";
    for (int n = 2; !used.insert(lower(file)).second; ++n)
      file = stem + " (" + std::to_string(n) + ").pdf";
    files.push_back(std::move(file));
  }
  return files;
}

void export_pages(state::App& app, platform::Dialogs& dialogs,
                  const std::vector<std::uint64_t>& positions) {
  if (!app.document || !app.dialogs.manage_pages || positions.empty()) return;
  const state::ManagePages& state = *app.dialogs.manage_pages;
  std::vector<pdfedit::PageEntry> pages;
  for (std::uint64_t p : positions) {
    // Places beyond the list are skipped, and when none is left no dialog opens.
    if (p < state.pages.size()) pages.push_back(state.pages[p]);
  }
  if (pages.empty()) return;
  const std::string name = pages_name(positions.front(), positions.back());
  const std::optional<fs::path> target =
      dialogs.save_file({"",
                         document_folder(app),
                         base_name(app.document->name) + " " + name + ".pdf",
                         {{"PDF document", {"pdf"}}}});
  if (!target) return;
  // All the job needs is captured by value, so it does not read the App. It is `mutable` because
  // `write_part` may fill in the outline of its `source`.
  state::start_handed_save(app, state::HandedSaveKind::pages, kSaving,
                           [source = part_source(app), pages = std::move(pages), target = *target,
                            name](const pdfedit::redact::RedactionHooks& hooks) mutable {
                             base::Status written = write_part(source, pages, target, hooks);
                             return saved_step(
                                 std::move(written),
                                 "Saved " + name + " as " + platform::file_name_of(target));
                           });
}

void split_pages(state::App& app, platform::Dialogs& dialogs,
                 const std::vector<PageRange>& ranges) {
  if (!app.document || !app.dialogs.manage_pages || ranges.empty()) return;
  const std::string base = base_name(app.document->name);
  const std::vector<std::string> names = split_file_names(*app.dialogs.manage_pages, ranges, base);
  const std::string own_file =
      app.document->path ? platform::file_name_of(*app.document->path) : app.document->name;
  const std::vector<std::string> files = split_part_files(base, names, own_file);
  const std::optional<fs::path> folder =
      dialogs.choose_folder({"Choose a folder for the files", document_folder(app)});
  if (!folder) return;
  // The parts as they stand now; the pages are cut out on the worker.
  std::vector<std::vector<pdfedit::PageEntry>> parts;
  std::vector<fs::path> targets;
  const std::vector<pdfedit::PageEntry>& working = app.dialogs.manage_pages->pages;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const auto [first, last] = ranges[i];
    // A range that does not fit the list is skipped. Its part and target are left out together, so
    // `parts[i]` and `targets[i]` stay a pair while `files[i]` still goes by the range's index.
    if (first > last || last >= working.size()) continue;
    // The range includes its last page while the iterator pair does not, hence the 1 added: 4-7
    // copies four entries.
    parts.emplace_back(working.begin() + static_cast<std::ptrdiff_t>(first),
                       working.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    targets.push_back(platform::file_in_folder(*folder, files[i], ""));
  }
  std::string saved =
      "Saved " + std::to_string(ranges.size()) + " files in " + platform::file_name_of(*folder);
  state::start_handed_save(
      app, state::HandedSaveKind::pages, kSaving,
      [source = part_source(app), parts = std::move(parts), targets = std::move(targets),
       saved = std::move(saved)](const pdfedit::redact::RedactionHooks& hooks) mutable {
        for (std::size_t i = 0; i < parts.size(); ++i) {
          base::Status written = write_part(source, parts[i], targets[i], hooks);
          // Stops at the first failure; the parts written before it stay in the folder.
          if (!written) return saved_step(std::move(written), "");
        }
        return saved_step({}, saved);
      });
}

}  // namespace pdf::panels
