#pragma once

// Every page's words read on a worker for Find, page by page in the page order, into the open
// document's page text cache; the frame takes each page as it comes, so that matches can be
// shown before the last page is read. The worker parses its own copy of the document's bytes
// and stops when the reading is dropped (new bytes, another document) or the window goes.

#include <cstdint>

namespace pdf::state {

struct App;
struct Document;

// Starts reading the words of every page of the page order that the cache lacks, unless a
// reading of the same bytes runs. Without a worker nothing starts, and the pages are read when
// they are first asked for.
void start_reading_words(App& app);

// Whether a worker is still reading pages of the open document's bytes.
bool reading_words(const App& app);

// Puts the pages that arrived into the document's cache; true when any did. A reading of other
// bytes than the document's is dropped. With `wait`, blocks until the reading has ended.
bool take_page_words(App& app, bool wait = false);

// Whether page `index` of the document's bytes has its words in the cache.
bool words_ready(const Document& document, std::uint64_t index);

}  // namespace pdf::state
