#pragma once

// The words a redaction removes, and their copies elsewhere in the file.
//
// A word is a run of letters and digits, compared as Find compares without Match case. A word
// is redacted when one of its glyph boxes meets a redaction box. Its copies in bookmark titles,
// the document information or a kept note would give it away again, so they become
// "[redacted]" unless the word can still be read on a page that was not redacted.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/rect.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::redact {

using WordSet = std::set<std::u32string>;

// The folded words of `text`.
WordSet words_of(std::string_view text);

// The folded words of `spans` with a glyph box meeting one of `boxes` (page space, y up).
WordSet words_under(const std::vector<text::TextSpan>& spans, const std::vector<Rect>& boxes);

// Adds the words of `spans` to `words`.
void add_words_of_spans(const std::vector<text::TextSpan>& spans, WordSet& words);

// `text` with each whole word of `redacted` replaced by "[redacted]".
std::string replace_redacted(std::string_view text, const WordSet& redacted);

bool holds_any(std::string_view text, const WordSet& redacted);

}  // namespace pdfedit::redact
