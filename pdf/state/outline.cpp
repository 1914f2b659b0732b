/*
 * Carries the file's outline from a worker into the document through a channel. start_outline_read
 * records the bytes and the receiving end in app.jobs, and a later take_outline_read empties that
 * slot and fills document.outline, from which known_bookmarks derives its list on each call. The
 * recorded bytes are what tie an answer to the document it was read for.
 */
#include "pdf/state/outline.hpp"

#include <system_error>
#include <utility>

#include "base/background.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"

namespace pdf::state {

std::optional<std::vector<pdfedit::Bookmark>> known_bookmarks(const Document& document) {
  if (document.edits.bookmarks) return *document.edits.bookmarks;
  if (!document.outline) return std::nullopt;
  return pdfedit::outline_to_bookmarks(*document.outline, document.pages);
}

void start_outline_read(App& app) {
  if (!app.document || app.document->outline || app.document->edits.bookmarks) return;
  // A reading of other bytes does not count as running; the emplace below replaces it.
  if (app.jobs.outline_reading && app.jobs.outline_reading->bytes == app.document->bytes) return;
  const base::SharedBytes bytes = app.document->bytes;
  auto [answer, received] = base::channel<std::vector<pdfedit::OutlineEntry>>();
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  app.jobs.outline_reading.emplace(OutlineReading{bytes, std::move(received)});
  auto read = [](base::SharedBytes bytes, base::Sender<std::vector<pdfedit::OutlineEntry>> answer,
                 shell::Repainter repainter) {
    answer.send(pdfedit::read_outline_entries(bytes));
    repainter.request_repaint();
  };
  try {
    // Passed as copies, because the fallback below still needs all three when the thread cannot
    // start. It sends into the same channel, so the answer is taken the same way.
    base::run_in_background(read, bytes, answer, repainter);
  } catch (const std::system_error&) {
    read(bytes, std::move(answer), std::move(repainter));  // no worker: here
  }
}

bool take_outline_read(App& app, bool wait) {
  if (!app.jobs.outline_reading) return false;
  auto& answer = app.jobs.outline_reading->answer;
  std::optional<std::vector<pdfedit::OutlineEntry>> read = wait ? answer.recv() : answer.try_recv();
  // Nothing has arrived but the sender still exists: the reading goes on and its slot stays.
  if (!read && !answer.disconnected()) return false;
  // The slot is emptied first, so that start_outline_read below can fill it with a new reading.
  const OutlineReading done = std::exchange(app.jobs.outline_reading, std::nullopt).value();
  // A worker that went away without answering leaves the outline unread, to be asked again.
  if (!read || !app.document) return true;
  if (app.document->bytes != done.bytes) {
    // The bytes changed under the reading: a Manage pages window still waiting gets theirs.
    if (app.dialogs.manage_pages && app.dialogs.manage_pages->outline_reading)
      start_outline_read(app);
    return true;
  }
  Document& document = *app.document;
  if (!document.outline) document.outline = std::move(*read);
  if (app.dialogs.manage_pages && app.dialogs.manage_pages->outline_reading) {
    app.dialogs.manage_pages->outline_reading = false;
    // Goes through known_bookmarks so that bookmarks edited during the reading win over the file's
    // outline.
    if (auto bookmarks = known_bookmarks(document)) {
      for (const pdfedit::Bookmark& bookmark : *bookmarks)
        app.dialogs.manage_pages->outline.push_back({bookmark.title, bookmark.target});
    }
  }
  return true;
}

}  // namespace pdf::state
