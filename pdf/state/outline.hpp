#pragma once

// The document's bookmarks as the side panel and the manage-pages window show them. The file's
// outline is read on a worker the first time it is asked for: 100,000 bookmarks take a second to
// read, and the window keeps drawing meanwhile.

#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "pdf/state/open_document.hpp"

namespace pdf::state {

struct App;

// A reading of the file's outline under way, and the bytes it reads.
struct OutlineReading {
  base::SharedBytes bytes;
  base::Receiver<std::vector<pdfedit::OutlineEntry>> answer;
};

// The edited bookmarks when the user edited them, else the file's outline against the current
// page order; none while the outline has not been read.
std::optional<std::vector<pdfedit::Bookmark>> known_bookmarks(const Document& document);

// Starts reading the open document's outline, in `app.jobs.outline_reading`, unless it is read,
// being read, or the user's bookmarks stand in its place.
void start_outline_read(App& app);

// Puts the outline in once read; true when an answer arrived. An answer for bytes the document
// no longer has is dropped, and an outline already in place is never replaced. A Manage pages
// window opened meanwhile gets the bookmarks to split at. With `wait`, blocks for the answer.
bool take_outline_read(App& app, bool wait = false);

}  // namespace pdf::state
