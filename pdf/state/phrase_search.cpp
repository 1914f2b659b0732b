/*
 * Finds text in the open document, both for the matches the user steps through and for a list of
 * phrases. Each path runs page_matches on one page at a time and files the rectangles under the
 * page's key, not its position. refresh_matches keeps the find state in step with its query,
 * options, pattern and bytes, and may need several calls, since pages whose words are still being
 * read wait in unread_pages. step_match and go_to_match turn a match into a scroll request.
 */
#include "pdf/state/phrase_search.hpp"

#include <set>
#include <variant>

#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/state/search_text.hpp"
#include "pdfedit/text/patterns.hpp"
#include "pdfedit/text/search.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdf::state {

std::vector<std::string> redaction_phrases(std::string_view list_text, bool match_case) {
  std::vector<std::string> phrases;
  std::set<std::string> seen;
  std::size_t start = 0;
  // The test is <= so that text after the last newline is handled too; on the last line end is the
  // size, and end + 1 stops the loop. With case ignored, "Ann\r\nann\n" gives the lines "Ann",
  // "ann" and an empty one, and only "Ann" is kept.
  while (start <= list_text.size()) {
    std::size_t end = list_text.find('\n', start);
    if (end == std::string_view::npos) end = list_text.size();
    std::string_view line = list_text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string phrase(pdfedit::text::trim_white_space(line));
    if (!phrase.empty() && seen.insert(match_case ? phrase : lower_cased(phrase)).second)
      phrases.push_back(phrase);
    start = end + 1;
  }
  return phrases;
}

std::vector<pdfedit::text::TextMatch> page_matches(Document& document, std::uint64_t page_index,
                                                   const std::string& query,
                                                   const FindOptions& options,
                                                   std::optional<PatternKind> pattern) {
  const auto& lines = page_text(document, page_index);
  // A pattern takes over completely: query and options are not looked at when one is given.
  return pattern ? pdfedit::text::find_pattern_matches(lines, *pattern)
                 : pdfedit::text::find_text_matches(lines, query, options.match_case,
                                                    options.whole_words);
}

std::vector<PageMatch> find_phrases_on_pages(App& app, const std::vector<std::string>& phrases) {
  std::vector<PageMatch> found;
  if (!app.document) return found;
  Document& document = *app.document;
  const auto options = app.per_document.find.options;
  for (const pdfedit::PageEntry& entry : document.pages) {
    const auto* file_page = std::get_if<pdfedit::FilePage>(&entry.origin);
    // Only pages that come from the file have an index into its text. The match is stored under
    // the entry's key, while the text is looked up by that index.
    if (!file_page) continue;
    // Matches of different phrases are not merged, so words covered by two phrases appear twice in
    // the result.
    for (const std::string& phrase : phrases)
      for (auto& match : page_matches(document, file_page->index, phrase, options))
        found.push_back({entry.page_key, std::move(match.rects)});
  }
  return found;
}

void go_to_match(App& app, std::size_t index) {
  if (!app.document || index >= app.per_document.find.matches.size()) return;
  const PageMatch& match = app.per_document.find.matches[index];
  // The key is looked up again at each call because the page may have moved or gone since the
  // search.
  const auto position = page_position_of_key(app.document->pages, match.page);
  if (!position || match.rects.empty()) return;
  app.per_document.scroll_request = ScrollRequest{*position, match.rects.front()};
}

void step_match(App& app, bool forward) {
  const std::size_t n = app.per_document.find.matches.size();
  if (n == 0) return;
  // Adding n before taking 1 keeps the unsigned value from passing below zero: with 5 matches,
  // stepping back from 0 gives (0 + 5 - 1) % 5 = 4.
  app.per_document.find.current = forward ? (app.per_document.find.current + 1) % n
                                          : (app.per_document.find.current + n - 1) % n;
  go_to_match(app, app.per_document.find.current);
}

void refresh_matches(App& app) {
  FindState& find = app.per_document.find;
  const base::SharedBytes bytes = app.document ? app.document->bytes : nullptr;
  const bool same = find.query == find.searched_query && find.options == find.searched_options &&
                    find.pattern == find.searched_pattern && find.searched_bytes == bytes;
  if (same && find.unread_pages.empty()) return;
  if (!same) {
    find.searched_query = find.query;
    find.searched_options = find.options;
    find.searched_pattern = find.pattern;
    find.searched_bytes = bytes;
    find.matches.clear();
    find.snippets.clear();
    find.current = 0;
    find.unread_pages.clear();
    if (!app.document) return;
    // A blank query leaves unread_pages empty, so the next call with the same inputs returns at
    // once.
    if (pdfedit::text::trim_white_space(find.query).empty() && !find.pattern) return;
    for (const pdfedit::PageEntry& entry : app.document->pages) {
      if (std::holds_alternative<pdfedit::FilePage>(entry.origin))
        find.unread_pages.insert(entry.page_key);
    }
    start_reading_words(app);
  }
  if (!app.document) {
    find.unread_pages.clear();
    return;
  }
  // Pages are searched once their words are in; their matches go in page order among those
  // of the pages searched before.
  Document& document = *app.document;
  // Once reading has stopped, the remaining pages are searched whether or not their words are
  // ready, so unread_pages always empties in the end.
  const bool reading = reading_words(app);
  const bool had_matches = !find.matches.empty();
  std::set<std::uint64_t> still_unread;
  // The index in matches where the current page's matches belong. It moves past those of pages
  // searched earlier, which relies on matches being in page order.
  std::size_t at = 0;
  for (const pdfedit::PageEntry& entry : document.pages) {
    const auto* file_page = std::get_if<pdfedit::FilePage>(&entry.origin);
    if (!file_page || !find.unread_pages.contains(entry.page_key)) {
      while (at < find.matches.size() && find.matches[at].page == entry.page_key) ++at;
      continue;
    }
    if (reading && !words_ready(document, file_page->index)) {
      still_unread.insert(entry.page_key);
      continue;
    }
    std::vector<pdfedit::text::TextMatch> found =
        page_matches(document, file_page->index, find.query, find.options, find.pattern);
    // Keeps current on the same match when others go in at or before it. If current is 2 and a
    // page adds 3 matches at index 2, current becomes 5.
    if (had_matches && at <= find.current) find.current += found.size();
    for (pdfedit::text::TextMatch& match : found) {
      const auto offset = static_cast<std::ptrdiff_t>(at++);
      find.matches.insert(find.matches.begin() + offset,
                          PageMatch{entry.page_key, std::move(match.rects)});
      // snippets runs parallel to matches, so both insertions must use the same offset.
      find.snippets.insert(find.snippets.begin() + offset, std::move(match.snippet));
    }
  }
  find.unread_pages = std::move(still_unread);
  // The view jumps only when the first matches appear; pages that come in later do not move it.
  if (!had_matches && !find.matches.empty()) go_to_match(app, 0);
}

}  // namespace pdf::state
