#pragma once

// The words and phrases of the Redact a list window, and where they stand on the pages.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/state/find_state.hpp"

namespace pdf::state {

struct App;

// One phrase a line, trimmed, blank lines skipped; a line equal to an earlier one (ignoring
// case unless `match_case`) is left out, the first spelling kept.
std::vector<std::string> redaction_phrases(std::string_view list_text, bool match_case);

// Every place of every phrase, by page of the page order, then phrase, then position; blank
// pages and a closed document give nothing. Uses the Find bar's options.
std::vector<PageMatch> find_phrases_on_pages(App& app, const std::vector<std::string>& phrases);

}  // namespace pdf::state
