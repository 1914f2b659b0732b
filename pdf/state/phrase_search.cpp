#include "pdf/state/phrase_search.hpp"

#include <set>
#include <variant>

#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/search_text.hpp"
#include "pdfedit/text/search.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdf::state {

std::vector<std::string> redaction_phrases(std::string_view list_text, bool match_case) {
  std::vector<std::string> phrases;
  std::set<std::string> seen;
  std::size_t start = 0;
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

std::vector<PageMatch> find_phrases_on_pages(App& app, const std::vector<std::string>& phrases) {
  std::vector<PageMatch> found;
  if (!app.document) return found;
  Document& document = *app.document;
  const auto options = app.find.options;
  for (const pdfedit::PageEntry& entry : document.pages) {
    const auto* file_page = std::get_if<pdfedit::FilePage>(&entry.origin);
    if (!file_page) continue;
    const auto& lines = page_text(document, file_page->index);
    for (const std::string& phrase : phrases)
      for (auto& match : pdfedit::text::find_text_matches(lines, phrase, options.match_case,
                                                          options.whole_words))
        found.push_back({entry.page_key, std::move(match.rects)});
  }
  return found;
}

}  // namespace pdf::state
