/*
 * Parses bytes that came from the server on a background worker and keeps the receiver in
 * `app.jobs` until the answer is collected. Whole files become new documents, while word results
 * and the copy a discard goes back to are parsed together with their bytes for the document
 * already open. A discard runs from `start_discard_read` to `take_discard_read`, which swaps the
 * parse in through `put_server_copy` if the document still holds the bytes it started from.
 */
#include "pdf/state/server_reads.hpp"

#include <system_error>

#include "base/background.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/open.hpp"

namespace pdf::state {
namespace {

constexpr const char* kDiscarding = "Putting the file back as it was saved…";

template <class T, class Work>
base::Receiver<T> run_read(App& app, Work work) {
  auto [answer, received] = base::channel<T>();
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  // The answer is sent before the repaint is requested, so the frame that follows can find it
  // waiting.
  auto read = [work = std::move(work), gate = app.jobs.server_read_gate](
                  base::Sender<T> answer, shell::Repainter repainter) {
    if (gate) gate();
    answer.send(work());
    repainter.request_repaint();
  };
  try {
    // The worker gets copies because the originals are needed again if no thread can be started.
    // The work then blocks the caller, and the returned receiver already holds the answer.
    base::run_in_background(read, answer, repainter);
  } catch (const std::system_error&) {
    // No worker: in the frame.
    read(std::move(answer), std::move(repainter));
  }
  return std::move(received);
}

base::Receiver<base::Result<WordsParse>> run_copy_parse(App& app, base::SharedBytes bytes) {
  return run_read<base::Result<WordsParse>>(
      app, [bytes = std::move(bytes)]() -> base::Result<WordsParse> {
        auto parse = parse_server_copy(bytes);
        if (!parse) return parse.failure();
        return WordsParse{bytes, std::move(parse).value()};
      });
}

}  // namespace

void start_server_file_read(App& app, ServerFileKind kind, std::string name, base::Bytes bytes,
                            std::optional<std::string> workspace_id,
                            std::optional<JobOrigin> origin) {
  auto loaded =
      run_read<base::Result<Document>>(app, [bytes = base::share(std::move(bytes)), name] {
        return load_document(bytes, std::nullopt, name);
      });
  std::string shown_name = name;
  app.jobs.server_file_read.emplace(ServerFileRead{kind, std::move(name), std::move(shown_name),
                                                   std::move(workspace_id), std::move(origin),
                                                   std::move(loaded)});
}

void start_server_words_read(App& app, JobOrigin origin, base::Bytes bytes) {
  auto parsed = run_copy_parse(app, base::share(std::move(bytes)));
  app.jobs.server_words_read.emplace(ServerWordsRead{std::move(origin), std::move(parsed)});
}

base::Status put_server_copy(App& app, WordsParse parsed) {
  // The swap comes first and a failure returns here, so the pictures, matches and selection still
  // belong to the bytes that stay.
  TRY(replace_document_bytes(*app.document, std::move(parsed.bytes), std::move(parsed.parse)));
  drop_page_pictures(app);
  // Matches and selections were places in the old bytes.
  forget_matches(app.per_document.find);
  app.per_document.text_selection.reset();
  app.dialogs.read_words_page.reset();
  return {};
}

void start_discard_read(App& app, base::SharedBytes older) {
  if (!app.document) return;
  JobOrigin origin = job_origin(*app.document);
  auto parsed = run_copy_parse(app, std::move(older));
  app.jobs.discard_read.emplace(ServerWordsRead{std::move(origin), std::move(parsed)});
  app.ribbon.status_text = kDiscarding;
}

bool take_discard_read(App& app, bool wait) {
  if (!app.jobs.discard_read) return false;
  auto& answer = app.jobs.discard_read->parsed;
  std::optional<base::Result<WordsParse>> parsed = wait ? answer.recv() : answer.try_recv();
  // A channel closed without an answer also ends the read; otherwise the job would stay pending
  // for good.
  if (!parsed && !answer.disconnected()) return false;
  const ServerWordsRead done = std::exchange(app.jobs.discard_read, std::nullopt).value();
  // A status that something else has set since then is left alone.
  if (app.ribbon.status_text == kDiscarding) app.ribbon.status_text.clear();
  if (!parsed || !*parsed || !app.document || app.document->bytes != done.origin.bytes) return true;
  if (put_server_copy(app, std::move(*parsed).value())) app.document->replaced_bytes.reset();
  return true;
}

}  // namespace pdf::state
