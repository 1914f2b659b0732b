#include "pdf/state/open.hpp"

#include <imgui.h>

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "base/background.hpp"
#include "base/gate.hpp"
#include "base/stop.hpp"
#include "pdf/cloud/conversions.hpp"
#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open_gate.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "pdf/state/undo.hpp"
#include "platform/file_bytes.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"

namespace pdf::state {
namespace {

// Set only by tests, on the window's thread; each worker takes its own copy when started.
std::function<void()>& open_worker_gate() {
  static std::function<void()> gate;
  return gate;
}

// How long the reading of the own items waits for page 1's picture before it starts anyway.
constexpr std::chrono::milliseconds kFirstPicturePatience{1000};

std::string could_not_open(const std::string& name, const std::string& why) {
  return name + " could not be opened. " + why;
}

// The new document's first picture, asked for while the rest of the file is read, at the scale
// the view will ask for it; the old document's pictures go first, as they would after the open.
// False without a window to show it in.
bool ask_for_first_page(App& app, FirstPicture first) {
  if (!app.desktop.shell) return false;
  drop_page_pictures(app);
  if (!app.render.render_queue) {
    shell::Repainter repainter = app.desktop.shell->repainter();
    app.render.render_queue =
        render::start_mupdf_paint_workers([repainter] { repainter.request_repaint(); });
  }
  float pixels = ImGui::GetCurrentContext() ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  if (!(pixels > 0)) pixels = 1;
  const PageGeometry& page = first.geometry;
  render::request_page_render(*app.render.render_queue, render::RenderOwner::Page,
                              std::move(first.bytes), 0, first.page_key, 0,
                              picture_scale(app.view.zoom, pixels, page.width, page.height),
                              std::move(first.drawn));
  return true;
}

// The open worker: reads the file and builds its document, saying first when the first page can
// be drawn. Every sentence it sends is the one the user is shown.
void read_into_document(base::Sender<OpenMessage> answers, std::filesystem::path path,
                        std::string name, shell::Repainter repainter,
                        std::shared_ptr<std::atomic<bool>> stop, std::function<void()> gate) {
  if (gate) gate();
  // A save of ours killed midway may have left a partial copy of a document in this folder.
  platform::remove_left_over_saves(path.has_parent_path() ? path.parent_path()
                                                          : std::filesystem::path("."));
  // Once the open is cancelled, qpdf and MuPDF run out of input at their next read.
  const base::StopScope stopping([stop] { return stop->load(); });
  const auto send = [&](OpenMessage message) {
    answers.send(std::move(message));
    repainter.request_repaint();
  };
  // Read in place where that is safe, so a large file takes memory only for what is shown.
  auto bytes = platform::read_document_file(path);
  if (!bytes) return send(base::fail(could_not_open(name, bytes.error())));
  std::shared_ptr<base::Gate> first_drawn;
  auto loaded = load_document_shown_first(
      std::move(bytes).value(), path, name,
      [&](const base::SharedBytes& shown, std::uint64_t page_key, const PageGeometry& page) {
        auto [gate, token] = base::Gate::with_token();
        first_drawn = std::move(gate);
        send(FirstPicture{shown, page_key, page, std::move(token)});
      });
  if (!loaded) return send(base::fail(could_not_open(name, loaded.error())));
  if (!loaded->items_later) return send(std::move(loaded->document));
  // The document is on screen while its own items are read, under a stop of its own: the
  // open's ends once the document is taken.
  auto [told, answer] = base::channel<base::Result<LaterReading>>();
  auto later_stop = std::make_shared<std::atomic<bool>>(false);
  const base::SharedBytes shown = loaded->document.bytes;
  loaded->document.items_reading = std::make_shared<ItemsBeingRead>(
      ItemsBeingRead{std::move(answer), StopWhenDropped(later_stop)});
  send(std::move(loaded->document));
  const base::StopScope later_stopping([later_stop] { return later_stop->load(); });
  // Page 1's picture goes first: drawn beside this reading it took up to twice as long on a busy
  // machine. Past the patience, a slow page no longer holds the rest back.
  platform::yield_to_other_threads();
  if (first_drawn) (void)first_drawn->wait_for(kFirstPicturePatience);
  told.send(read_later_items(shown));
  repainter.request_repaint();
}

// The document that was read takes the open one's place, unless that one holds changes made
// while the file was being read.
void put_opened_document(App& app, const OpenJob& done, base::Result<Document> loaded) {
  const auto refuse = [&](std::string sentence) {
    if (done.first_picture_asked) drop_page_pictures(app);  // it belongs to no document
    app.frame.notice = std::move(sentence);
  };
  if (!loaded) return refuse(loaded.error());
  if (app.document && is_modified(*app.document)) {
    return refuse(done.name +
                  " was not opened, so that your changes are kept. Open it again when they are "
                  "saved.");
  }
  replace_document(app, std::move(loaded).value(), done.first_picture_asked);
  start_at_first_page(app);
  app.frame.notice.reset();
  record_opened_recent_now(app);  // an earlier open's, still waiting
  app.jobs.recent_to_record = done.path;
  app.jobs.recent_frame_drawn = false;
  app.home.recents.reset();
}

}  // namespace

void open_file(App& app, const std::filesystem::path& path) {
  std::string name = platform::file_name_of(path);
  cancel_open(app);
  if (cloud::conversion_tool_for(name)) {
    open_by_conversion(app, path);
    return;
  }
  auto [answers, received] = base::channel<OpenMessage>();
  // Before the first frame (the file named at start) the window's loop is told all the same.
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::startup_repainter();
  const std::string status = "Opening " + name + "…";
  auto stop = std::make_shared<std::atomic<bool>>(false);
  app.jobs.opening.emplace(
      OpenJob{path, name, status, std::move(received), false, StopWhenDropped(stop)});
  app.ribbon.status_text = status;
  try {
    base::run_in_background(read_into_document, answers, path, name, repainter, stop,
                            open_worker_gate());
  } catch (const std::system_error&) {
    // No worker: in the frame.
    read_into_document(std::move(answers), path, name, repainter, std::move(stop), {});
  }
}

void record_opened_recent(App& app, shell::Shell& shell) {
  if (!app.jobs.recent_to_record) return;
  if (!std::exchange(app.jobs.recent_frame_drawn, true)) return shell.request_repaint();
  record_opened_recent_now(app);
}

void record_opened_recent_now(App& app) {
  if (!app.jobs.recent_to_record) return;
  shell::record_recent(*app.jobs.recent_to_record);
  app.jobs.recent_to_record.reset();
  app.home.recents.reset();  // read again with it
}

void set_open_worker_gate(std::function<void()> gate) { open_worker_gate() = std::move(gate); }

void cancel_open(App& app) {
  if (!app.jobs.opening) return;
  if (app.jobs.opening->first_picture_asked) drop_page_pictures(app);
  if (app.ribbon.status_text == app.jobs.opening->status) app.ribbon.status_text.clear();
  app.jobs.opening.reset();
}

namespace {

bool take_open_answers(App& app, bool wait) {
  bool took = false;
  while (app.jobs.opening) {
    OpenJob& job = *app.jobs.opening;
    std::optional<OpenMessage> message = wait ? job.answers.recv() : job.answers.try_recv();
    if (!message) {
      if (!job.answers.disconnected()) return took;
      message.emplace(
          base::fail(could_not_open(job.name, "The reading stopped without an answer.")));
    }
    took = true;
    if (auto* first = std::get_if<FirstPicture>(&*message)) {
      if (ask_for_first_page(app, std::move(*first))) job.first_picture_asked = true;
      continue;
    }
    OpenJob done = std::move(job);
    app.jobs.opening.reset();
    if (app.ribbon.status_text == done.status) app.ribbon.status_text.clear();
    put_opened_document(app, done, std::get<base::Result<Document>>(std::move(*message)));
  }
  return took;
}

}  // namespace

bool take_later_items(App& app, bool wait) {
  if (!app.document || !app.document->items_reading) return false;
  ItemsBeingRead& reading = *app.document->items_reading;
  std::optional<base::Result<LaterReading>> answer =
      wait ? reading.answer.recv() : reading.answer.try_recv();
  if (!answer) {
    if (!reading.answer.disconnected()) return false;
    answer.emplace(base::fail("The reading stopped without an answer."));
  }
  if (!*answer) {
    // What could not be read is not shown half read.
    const std::string why = could_not_open(app.document->name, answer->error());
    replace_document(app, std::nullopt);
    app.frame.notice = why;
    return true;
  }
  if (!take_later_reading(*app.document, std::move(*answer).value())) drop_page_pictures(app);
  return true;
}

bool take_opened_file(App& app, bool wait) {
  const bool took = take_open_answers(app, wait);
  return take_later_items(app, wait) || took;
}

bool edits_held(const App& app) {
  return app.document && (app.document->items_reading || app.jobs.discard_read);
}

void drop_page_pictures(App& app) {
  if (app.desktop.shell) {
    render::release_textures(app.render.page_textures, *app.desktop.shell);
    render::release_textures(app.render.thumbnail_textures, *app.desktop.shell);
    render::release_textures(app.render.image_textures, *app.desktop.shell);
  }
  app.render.page_textures.clear();
  app.render.thumbnail_textures.clear();
  app.render.image_textures.clear();
  if (app.render.render_queue) {
    render::clear_render_queue(*app.render.render_queue);
    render::forget_document(*app.render.render_queue);
  }
}

void replace_document(App& app, std::optional<Document> next, bool pictures_of_next) {
  app.document.reset();
  if (next) app.document.emplace(std::move(*next));
  app.per_document = PerDocument{};
  app.ribbon.status_text.clear();
  if (!pictures_of_next) drop_page_pictures(app);
}

void start_at_first_page(App& app) {
  app.view.pending_scroll_offset = render::Point{0, 0};
  app.view.jump_back.reset();
  app.view.jump_forward.reset();
  app.view.jump_from_history = false;
  app.view.pinch_anchor.reset();
  app.view.visible_pages.clear();
}

void let_go_of_document(App& app) {
  replace_document(app, std::nullopt);
  // Nothing takes its place: what it took is worth more to the rest of the system now.
  if (app.render.render_queue)
    render::forget_document(*app.render.render_queue, render::FreedMemory::give_back);
}

}  // namespace pdf::state
