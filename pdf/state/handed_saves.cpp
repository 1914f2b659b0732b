/*
 * Runs each save on its own worker and brings the outcome back to the frame through a channel.
 * start_handed_save records the job and starts the worker. take_handed_saves updates the status
 * text while a job runs, then removes the job and runs the step it answered with.
 */
#include "pdf/state/handed_saves.hpp"

#include <system_error>
#include <thread>
#include <vector>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"

namespace pdf::state {
namespace {

void run_work(base::Sender<FrameStep> answer, HandedWork work,
              std::shared_ptr<SaveProgress> progress, shell::Repainter repainter,
              std::function<void()> gate) {
  if (gate) gate();
  pdfedit::redact::RedactionHooks hooks;
  // Captures this call's locals by reference, so `hooks` must not be used after the work returns.
  hooks.progress = [&](std::size_t done, std::size_t total) {
    progress->pages_total = total;
    progress->pages_done = done;
    repainter.request_repaint();
  };
  answer.send(work(hooks));
  repainter.request_repaint();
}

void show_progress(App& app, HandedSave& job) {
  std::string status = save_status(job.status, *job.progress);
  if (status == job.shown) return;
  // Another message may have taken the status line since; it is left alone.
  if (app.ribbon.status_text == job.shown) app.ribbon.status_text = status;
  job.shown = std::move(status);
}

}  // namespace

void start_handed_save(App& app, HandedSaveKind kind, std::string status, HandedWork work) {
  auto [answer, received] = base::channel<FrameStep>();
  HandedSave& job = app.jobs.handed_saves.emplace_back();
  job.kind = kind;
  job.status = std::move(status);
  // `shown` remembers this job's own text, so later code can tell whether the status line still
  // holds it.
  job.shown = job.status;
  job.progress = std::make_shared<SaveProgress>();
  job.answer.emplace(std::move(received));
  app.ribbon.status_text = job.shown;
  shell::Repainter repainter =
      app.desktop.shell ? app.desktop.shell->repainter() : shell::Repainter();
  try {
    job.worker = std::jthread(run_work, answer, std::move(work), job.progress, repainter,
                              app.jobs.save_worker_gate);
  } catch (const std::system_error&) {
    run_work(std::move(answer), std::move(work), job.progress, repainter, {});  // in the frame
  }
}

bool handed_save_running(const App& app, HandedSaveKind kind) {
  for (const HandedSave& job : app.jobs.handed_saves)
    if (job.kind == kind) return true;
  return false;
}

bool take_handed_saves(App& app, bool wait) {
  std::vector<FrameStep> steps;
  for (auto it = app.jobs.handed_saves.begin(); it != app.jobs.handed_saves.end();) {
    std::optional<FrameStep> step = wait ? it->answer->recv() : it->answer->try_recv();
    if (!step && !it->answer->disconnected()) {
      show_progress(app, *it);
      ++it;
      continue;
    }
    if (app.ribbon.status_text == it->shown) app.ribbon.status_text.clear();
    // An empty step counts as no answer.
    if (!step || !*step) {
      step.emplace(
          [](App& a) { a.frame.notice = "Not saved. The save stopped without an answer."; });
    }
    steps.push_back(std::move(*step));
    it = app.jobs.handed_saves.erase(it);  // joins the worker, which has sent its last word
  }
  // Run after the loop, because a step gets the whole App and may start another save, which would
  // change the list being walked.
  for (FrameStep& step : steps) step(app);
  return !steps.empty();
}

}  // namespace pdf::state
