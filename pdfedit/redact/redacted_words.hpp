#pragma once

// The phrases a redaction removes, and their copies elsewhere in the file.
//
// A word is a run of letters and digits, compared as Find compares without Match case. The
// words one box touches, in reading order, make one phrase: a box over "Exhibit 1" redacts the
// phrase "exhibit 1", so a note saying "see item 1" keeps its "1". A copy of a phrase is the
// same run of whole words in other text; its copies in bookmark titles, the document
// information or a kept note would give it away again, so they become "[redacted]" unless the
// phrase can still be read on a page that was not redacted.
//
// In web addresses, e-mail addresses and file names the words run together with other letters:
// "mailto:smith7731@example.com" holds "Smith 7731" once the separators are dropped.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/rect.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::redact {

// The folded words of one phrase, in order; never empty.
using Phrase = std::vector<std::u32string>;
using PhraseSet = std::set<Phrase>;

// The folded words of `text`, as one phrase (empty when it has no word).
Phrase phrase_of(std::string_view text);

// The phrases of `boxes` (page space, y up) over the glyphs of `spans`: for each box, the
// words it touches, line by line in reading order, and the words it touches on each line (a
// heading under a box over the whole page is copied into a bookmark alone).
PhraseSet phrases_under(const std::vector<text::TextSpan>& spans, const std::vector<Rect>& boxes);

// The phrases of `among` that `text` holds.
PhraseSet phrases_in(std::string_view text, const PhraseSet& among);

// `text` with each copy of a phrase of `redacted` replaced by "[redacted]".
std::string replace_phrases(std::string_view text, const PhraseSet& redacted);

bool holds_phrase(std::string_view text, const PhraseSet& redacted);

// Whether an address or a file name holds a phrase with its separators dropped, starting and
// ending where a letter meets a digit or a separator.
bool address_holds(std::string_view text, const PhraseSet& redacted);

// The redacted phrases as the clean-up of the rest of the file asks about them. Whether a
// phrase can still be read on a page left as it was is asked once, when the first copy of any
// phrase is met, so that a file with no copies never reads its other pages.
class Redacted {
 public:
  // `still_shown` takes out of the set it is given the phrases some page left as it was shows.
  Redacted(PhraseSet phrases, std::function<void(PhraseSet&)> still_shown);

  bool empty() const { return phrases_.empty(); }
  bool holds(std::string_view text);
  bool address_holds(std::string_view text);
  // `text` with its copies replaced; the same text when it holds none.
  std::string replace(std::string_view text);
  // The phrases as they stand now, after the pages were read if they have been.
  const PhraseSet& phrases();

 private:
  void resolve();

  PhraseSet phrases_;
  std::function<void(PhraseSet&)> still_shown_;
  bool resolved_ = false;
};

}  // namespace pdfedit::redact
