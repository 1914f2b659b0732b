#include "pdf/state/server_reads.hpp"

#include <system_error>

#include "base/background.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"

namespace pdf::state {
namespace {

template <class T, class Work>
base::Receiver<T> run_read(App& app, Work work) {
  auto [answer, received] = base::channel<T>();
  shell::Repainter repainter = app.shell ? app.shell->repainter() : shell::Repainter();
  auto read = [work = std::move(work)](base::Sender<T> answer, shell::Repainter repainter) {
    answer.send(work());
    repainter.request_repaint();
  };
  try {
    base::run_in_background(read, answer, repainter);
  } catch (const std::system_error&) {
    // No worker: in the frame.
    read(std::move(answer), std::move(repainter));
  }
  return std::move(received);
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
  app.server_file_read.emplace(ServerFileRead{kind, std::move(name), std::move(shown_name),
                                              std::move(workspace_id), std::move(origin),
                                              std::move(loaded)});
}

void start_server_words_read(App& app, JobOrigin origin, base::Bytes bytes) {
  auto parsed = run_read<base::Result<WordsParse>>(
      app, [bytes = base::share(std::move(bytes))]() -> base::Result<WordsParse> {
        auto parse = parse_server_copy(bytes);
        if (!parse) return parse.failure();
        return WordsParse{bytes, std::move(parse).value()};
      });
  app.server_words_read.emplace(ServerWordsRead{std::move(origin), std::move(parsed)});
}

}  // namespace pdf::state
