#include "pdf/frame/update.hpp"
#include "pdf/dialogs/save_to_window.hpp"

#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/background.hpp"
#include "pdf/frame/panels.hpp"
#include "pdf/frame/shortcuts.hpp"
#include "pdf/frame/window_title.hpp"
#include "pdf/frame/worker_results.hpp"
#include "pdf/shell/window_registry.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/document_view.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/system_text.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/toolkit.hpp"
#include "ui/widget_paint.hpp"

namespace fs = std::filesystem;

namespace pdf::frame {
namespace {

std::optional<fs::path> first_openable(const std::vector<fs::path>& dropped) {
  for (const fs::path& path : dropped) {
    if (platform::has_extension_in(platform::OPENABLE_KINDS, path.string())) return path;
  }
  return std::nullopt;
}

void draw_drop_overlay() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImVec2 min = viewport->Pos;
  const ImVec2 max{min.x + viewport->Size.x, min.y + viewport->Size.y};
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  painter.AddRectFilled(min, max, ui::hex_colour(ui::palette::indigo_50, 240));
  // The border is drawn inside the inset rectangle.
  constexpr float inset = 8.0f;
  constexpr float thickness = 3.0f;
  const float half = thickness / 2;
  painter.AddRect({min.x + inset + half, min.y + inset + half},
                  {max.x - inset - half, max.y - inset - half},
                  ui::hex_colour(ui::palette::indigo_500), 16.0f, 0, thickness);
  constexpr std::string_view text = "Drop a PDF, a Word or Excel file or a picture to open it";
  const ImVec2 size = ui::paint::text_size(text, 16.0f);
  ui::paint::draw_text(painter, {(min.x + max.x - size.x) / 2, (min.y + max.y - size.y) / 2}, text,
                       16.0f, ui::hex_colour(ui::palette::indigo_700));
}

void start_update_check(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  state::UpdateState& update = app.jobs.update.emplace();
  const std::optional<fs::path> location =
      hooks.install_location ? hooks.install_location() : std::nullopt;
  if (!location || !hooks.update_worker) return;
  auto [sender, receiver] = base::channel<std::string>();
  UpdateWorkerStart start{std::move(sender), *location, update.program,
                          std::string(kRunningVersion), shell.repainter()};
  try {
    base::run_in_background(hooks.update_worker, std::move(start));
  } catch (const std::system_error&) {
    return;  // no worker: the notice simply never comes
  }
  update.update_rx = std::move(receiver);
  update.update_program = location;
}

// The new version is started and the window closes, once the unsaved changes are dealt with.
void start_new_version(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  app.frame.close_confirmed = true;
  const std::optional<fs::path>& program = app.jobs.update->update_program;
  if (program && hooks.spawner) {
    std::vector<std::string> argv;
    if (program->extension() == ".app" && !program->stem().empty()) {
      argv = {"open", "-n", "-a", program->string()};
    } else {
      argv = {program->string()};
    }
    if (auto child = hooks.spawner->spawn(argv))
      state::child_window_waiter(std::move(child).value());
  }
  shell.close();
}

void restart_now(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  if (app.frame.close_confirmed) return;
  const state::UnsavedChoice choice = ask_unsaved_changes(app, hooks);
  if (choice == state::UnsavedChoice::go_ahead) start_new_version(app, shell, hooks);
  if (choice == state::UnsavedChoice::unanswered)
    app.frame.unsaved_question = state::UnsavedQuestion::restart;
}

void guard_close(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  // A close asked for while copies were being saved is taken up again once they are done.
  const bool resumed = app.jobs.close_after_saves && app.jobs.handed_saves.empty();
  if (!shell.close_requested() && !resumed) return;
  app.jobs.close_after_saves = false;
  // A file being written is waited for: the window closes once the save went through.
  if (app.jobs.saving) {
    shell.cancel_close();
    app.jobs.saving->close_when_done = true;
    return;
  }
  if (!app.jobs.handed_saves.empty()) {
    shell.cancel_close();
    app.jobs.close_after_saves = true;
    return;
  }
  if (app.frame.close_confirmed) return;
  const state::UnsavedChoice choice = ask_unsaved_changes(app, hooks);
  if (choice == state::UnsavedChoice::go_ahead) {
    app.frame.close_confirmed = true;
    if (resumed) shell.close();
    return;
  }
  shell.cancel_close();
  if (app.jobs.saving) app.jobs.saving->close_when_done = true;  // "Save" started it
  if (choice == state::UnsavedChoice::unanswered)
    app.frame.unsaved_question = state::UnsavedQuestion::close;
}

// Enter answers a question with its primary button, as a system's question box does, unless a
// text field has the keyboard.
bool enter_answers() {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput) return false;
  for (ImGuiKey named : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
    const int key = io.KeyMap[named];
    if (key >= 0 && key < IM_ARRAYSIZE(io.KeysDown) && ImGui::IsKeyPressed(key, false)) return true;
  }
  return false;
}

// The unsaved-changes question in a window of its own, for when no native question can be
// shown: without it a changed document could never be closed.
void draw_unsaved_question(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  if (!app.frame.unsaved_question) return;
  if (!app.document || !state::is_modified(*app.document)) {
    app.frame.unsaved_question.reset();
    return;
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::Begin(ui::dialog_window_name("", "unsaved-changes").c_str(), nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  ImGui::TextUnformatted(("Save the changes to " + app.document->name + "?").c_str());
  std::optional<std::size_t> pressed = ui::dialog_buttons({"Save"}, {"Don't save", "Cancel"});
  if (!pressed && enter_answers()) pressed = 0;
  ImGui::End();
  if (!pressed) return;
  const state::UnsavedQuestion waiting = *std::exchange(app.frame.unsaved_question, std::nullopt);
  bool go_ahead = *pressed == 1;
  if (*pressed == 0 && hooks.save) go_ahead = hooks.save(app) == state::SaveOutcome::saved;
  if (!go_ahead) {
    if (app.jobs.saving && waiting == state::UnsavedQuestion::close)
      app.jobs.saving->close_when_done = true;
    return;
  }
  if (waiting == state::UnsavedQuestion::restart) {
    start_new_version(app, shell, hooks);
  } else {
    app.frame.close_confirmed = true;
    shell.close();
  }
}

// A question the desktop could not show, asked here instead; Escape cancels it.
void draw_window_question(state::App& app) {
  if (!app.frame.window_question) return;
  const state::WindowQuestion& question = *app.frame.window_question;
  std::optional<std::size_t> pressed;
  const ui::DialogPass pass = ui::host_dialog({"question", question.title, 420}, [&] {
    ui::dialog_heading(question.title);
    ui::dialog_note(question.text);
    const std::vector<std::string_view> others(question.buttons.begin() + 1,
                                               question.buttons.end());
    pressed = ui::dialog_buttons({question.buttons.front()}, others);
    if (!pressed && enter_answers()) pressed = 0;
  });
  if (pass == ui::DialogPass::escaped) pressed = question.buttons.size() - 1;
  if (!pressed) return;
  state::WindowQuestion answered = *std::exchange(app.frame.window_question, std::nullopt);
  if (answered.answered) answered.answered(app, *pressed);
}

// Until the open document's own items are read, and after a Discard until the older bytes are
// back, nothing in it may be edited: the frame takes no clicks, keys or typing, only the wheel,
// so the pages scroll but no edit starts.
void hold_input_while_read(const state::App& app) {
  if (!state::edits_held(app)) return;
  ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < IM_ARRAYSIZE(io.MouseDown); ++i) {
    io.MouseDown[i] = io.MouseClicked[i] = io.MouseDoubleClicked[i] = io.MouseReleased[i] = false;
    io.MouseClickedCount[i] = 0;
    io.MouseDownDuration[i] = -1.0f;
  }
  for (int i = 0; i < IM_ARRAYSIZE(io.KeysDown); ++i) {
    io.KeysDown[i] = false;
    io.KeysDownDuration[i] = -1.0f;
  }
  io.InputQueueCharacters.resize(0);
}

}  // namespace

state::UnsavedChoice ask_unsaved_changes(state::App& app, FrameHooks& hooks) {
  if (hooks.dialogs) return state::confirm_unsaved_changes(app, *hooks.dialogs, hooks.save);
  if (!app.document || !state::is_modified(*app.document)) return state::UnsavedChoice::go_ahead;
  return state::UnsavedChoice::stay;
}

std::optional<fs::path> install_location(const std::optional<fs::path>& local_app_data,
                                         const std::optional<fs::path>& program) {
  if (!local_app_data || !program) return std::nullopt;
  const fs::path expected =
      *local_app_data / "Programs" / std::string(shell::PDF_APP.title) / shell::PDF_APP.program;
  // File names here are case-sensitive: another case is another program.
  if (program->lexically_normal() != expected.lexically_normal()) return std::nullopt;
  return expected;
}

std::optional<fs::path> this_install_location() {
  return install_location(platform::local_app_data_dir(), platform::program_path());
}

void update(state::App& app, shell::Shell& shell, FrameHooks& hooks) {
  app.desktop.shell = &shell;
  app.desktop.dialogs = hooks.dialogs;
  if (hooks.window) hooks.window->conversion_under_way = app.jobs.conversion_rx.has_value();

  view::collect_rendered_pages(app, shell);
  state::record_opened_recent(app, shell);
  const std::optional<fs::path> dropped = first_openable(shell.take_dropped_files());
  if (hooks.files_hovering && hooks.files_hovering()) draw_drop_overlay();
  if (dropped && hooks.window) state::open_path(app, *hooks.window, *dropped);
  if (hooks.window) {
    std::optional<fs::path> shown;
    if (app.document) shown = app.document->path;
    shell::publish_shown_path(hooks.window->links, shown, &shell);
  }
  PanelLayout layout = PanelLayout::of_window();
  if (hooks.default_app_offer) hooks.default_app_offer(app, layout);
  if (!app.jobs.update) start_update_check(app, shell, hooks);

  take_update_report(app);
  if (draw_update_notice(app, layout)) restart_now(app, shell, hooks);
  take_worker_results(app, shell, hooks);
  hold_input_while_read(app);

  const ShortcutKeys keys = read_shortcut_keys();
  run_shortcuts(app, hooks, keys);
  guard_close(app, shell, hooks);
  keep_window_title(app, shell);
  follow_read_mode(app, hooks, keys);
  draw_panels(app, shell, hooks, layout, keys);
  dialogs::save_to_window(app, shell);
  draw_unsaved_question(app, shell, hooks);
  draw_window_question(app);
  // Whichever action asked for a file dialog, one that could not be shown says why.
  if (hooks.dialogs) {
    if (std::optional<std::string> why = hooks.dialogs->take_failure()) {
      app.frame.notice = std::move(why);
      shell.request_repaint();
    }
  }
  // A notice or window that arrived while nothing moved shows in the frame after this one.
  if (ui::window_shows_next_frame()) shell.request_repaint();
}

}  // namespace pdf::frame
