/*
 * Turns one frame's key state into flags and then acts on them. Because reading is apart from
 * acting, other steps of the frame, such as leaving read mode or closing the ribbon menu, can
 * judge the same flags. Shortcuts that would disturb typing wait until no text field wants input,
 * while saving, opening and finding work from within a field too.
 */
#include "pdf/frame/shortcuts.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "pdf/state/edits.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/tool.hpp"
#include "platform/files.hpp"
#include "ui/dialog_window.hpp"

namespace pdf::frame {
namespace {

// A held key counts again at the toolkit's repeat rate, so holding undo goes back several steps.
bool pressed(int glfw_key) { return ImGui::IsKeyPressed(glfw_key, true); }

}  // namespace

ShortcutKeys read_shortcut_keys() {
  const ImGuiIO& io = ImGui::GetIO();
  ShortcutKeys keys;
  keys.focus_elsewhere = io.WantTextInput;
  const bool command = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
  if (command) {
    keys.save = pressed(GLFW_KEY_S);
    keys.open = pressed(GLFW_KEY_O);
    keys.new_window = pressed(GLFW_KEY_N);
    keys.copy = pressed(GLFW_KEY_C);
    keys.find = pressed(GLFW_KEY_F);
    keys.bookmark = pressed(GLFW_KEY_B) && !io.KeyShift;
    // Read once and split by Shift, so one press of Z is either undo or redo and not both.
    const bool z = pressed(GLFW_KEY_Z);
    keys.undo = z && !io.KeyShift;
    keys.redo = (z && io.KeyShift) || pressed(GLFW_KEY_Y);
  }
  // The other copy keys of Windows and Linux; a Mac has no Insert key.
  if (!io.ConfigMacOSXBehaviors && io.KeyCtrl && !io.KeyShift && pressed(GLFW_KEY_INSERT))
    keys.copy = true;
  keys.collapse_ribbon = io.KeyCtrl && pressed(GLFW_KEY_F1);
  keys.hand = pressed(GLFW_KEY_H) && !command && !io.KeyAlt;
  keys.delete_marks = pressed(GLFW_KEY_DELETE) || pressed(GLFW_KEY_BACKSPACE);
  // While a dialog is open, Escape is the dialog's alone.
  keys.escapes = pressed(GLFW_KEY_ESCAPE) && !ui::dialog_window_open() ? 1 : 0;
  return keys;
}

void run_shortcuts(state::App& app, FrameHooks& hooks, const ShortcutKeys& keys) {
  const bool open = app.document.has_value();
  const bool here = !keys.focus_elsewhere;
  if (keys.save && open && hooks.save) (void)hooks.save(app);
  if (keys.open && hooks.dialogs) {
    // A dialog that gives no path opens nothing.
    if (auto path = hooks.dialogs->open_file(state::open_files_request()); path && hooks.window) {
      hooks.window->conversion_under_way = app.jobs.conversion_rx.has_value();
      state::open_path(app, *hooks.window, *path);
    }
  }
  if (keys.new_window && hooks.window) state::open_in_new_window(app, *hooks.window);
  if (keys.copy && here && app.per_document.text_selection) {
    ImGui::SetClipboardText(app.per_document.text_selection->text.c_str());
    app.ribbon.status_text = "Copied";
  }
  if (keys.collapse_ribbon) app.ribbon.ribbon_collapsed = !app.ribbon.ribbon_collapsed;
  if (keys.find && app.document) {
    app.per_document.find.open = true;
    app.per_document.find.focus_requested = true;
  }
  if (keys.hand && app.document && here) state::set_tool(app, state::Tool::Hand);
  // Unlike the general Escape step further down, this one also runs while a ribbon menu is open.
  if (keys.escapes > 0 && app.document && here && !keys.hand &&
      app.editing.tool == state::Tool::Hand) {
    state::set_tool(app, state::Tool::Select);
  }
  if (keys.bookmark && app.document && here) {
    // The panel is opened along with the request, since its contents are not run while it is shut.
    app.panels.side_panel_open = true;
    app.panels.side_tab = 1;
    app.panels.add_bookmark_request = true;
  }
  if (keys.undo && here) state::undo_or_redo(app, false);
  if (keys.redo && here) state::undo_or_redo(app, true);
  // While a mark is being edited, these keys must not delete the selected marks.
  if (keys.delete_marks && here && !app.per_document.editing_mark)
    state::delete_selected_marks(app);
  // With a ribbon drop-down open, Escape is the menu's.
  if (keys.escapes > 0 && !app.ribbon.open_menu) {
    // The pending placement and the selection are dropped even when a text field has the focus;
    // only the change of tool depends on it.
    app.per_document.pending_placement.reset();
    app.per_document.selected_mark.reset();
    if (here && !app.per_document.editing_mark && app.editing.tool != state::Tool::Select)
      state::set_tool(app, state::Tool::Select);
  }
}

}  // namespace pdf::frame
