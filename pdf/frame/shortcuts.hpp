#pragma once

// The window-wide keyboard shortcuts, read once per frame from the toolkit's key state.

#include "pdf/frame/update.hpp"
#include "pdf/state/app.hpp"

namespace pdf::frame {

// The frame's keys as the shortcuts see them. "Command" is Cmd on a Mac, Ctrl elsewhere.
struct ShortcutKeys {
  bool focus_elsewhere = false;  // a text field holds the keyboard focus
  bool save = false;
  bool open = false;
  bool new_window = false;
  bool copy = false;
  bool undo = false;
  bool redo = false;
  bool collapse_ribbon = false;  // Ctrl+F1, the Control key itself
  bool find = false;
  bool hand = false;
  bool bookmark = false;
  bool delete_marks = false;
  int escapes = 0;
  bool operator==(const ShortcutKeys&) const = default;
};

// Reads the current frame's input; call once, after the toolkit's new frame began.
ShortcutKeys read_shortcut_keys();

// Runs the shortcuts in their fixed order, each at most once per frame.
void run_shortcuts(state::App& app, FrameHooks& hooks, const ShortcutKeys& keys);

}  // namespace pdf::frame
