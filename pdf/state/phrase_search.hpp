#pragma once

// The one search of the open document's words: the Find bar's matches, which Redact all boxes,
// and the phrases of the Redact a list window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/state/find_state.hpp"

namespace pdf::state {

struct App;
struct Document;

// Every place of `query` (by `options`), or of `pattern` when given, on the page of
// `page_index` in the document's bytes.
std::vector<pdfedit::text::TextMatch> page_matches(Document& document, std::uint64_t page_index,
                                                   const std::string& query,
                                                   const FindOptions& options,
                                                   std::optional<PatternKind> pattern = {});

// Searches again when what the Find bar's matches were found for has changed, and searches the
// pages whose words came in since.
void refresh_matches(App& app);
// Sends the view to match `index` when its page is still in the page order.
void go_to_match(App& app, std::size_t index);
void step_match(App& app, bool forward);

// One phrase a line, trimmed, blank lines skipped; a line equal to an earlier one (ignoring
// case unless `match_case`) is left out, the first spelling kept.
std::vector<std::string> redaction_phrases(std::string_view list_text, bool match_case);

// Every place of every phrase, by page of the page order, then phrase, then position; blank
// pages and a closed document give nothing. Uses the Find bar's options.
std::vector<PageMatch> find_phrases_on_pages(App& app, const std::vector<std::string>& phrases);

}  // namespace pdf::state
