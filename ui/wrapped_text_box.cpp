#include "ui/wrapped_text_box.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace ui {

namespace {

// The code point starting at `at` and its length in bytes; a broken sequence counts as one
// byte, as Dear ImGui draws it.
std::pair<unsigned int, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  unsigned int c = 0;
  const int length = ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size());
  return {c, static_cast<std::size_t>(std::max(length, 1))};
}

}  // namespace

WrappedLines wrap_lines(std::string_view value, float width, const CharAdvance& advance) {
  WrappedLines out;
  if (width > 0) {
    float x = 0;
    std::size_t line_start = 0;
    std::optional<std::size_t> word_start;  // of the last word after a space on this line
    float x_at_word = 0;
    bool after_space = false;
    for (std::size_t i = 0; i < value.size();) {
      const auto [c, length] = code_point_at(value, i);
      if (c == '\n') {
        x = 0;
        line_start = i + length;
        word_start.reset();
        after_space = false;
      } else if (c == ' ') {
        x += advance(c);  // hangs past the edge rather than opening a line
        after_space = true;
      } else {
        const float w = advance(c);
        if (after_space) word_start = i, x_at_word = x, after_space = false;
        if (x + w > width && i > line_start && word_start && *word_start > line_start) {
          out.breaks.push_back(*word_start);
          line_start = *word_start;
          x -= x_at_word;
          word_start.reset();
        }
        if (x + w > width && i > line_start) {
          out.breaks.push_back(i);
          line_start = i;
          x = 0;
          word_start.reset();
        }
        x += w;
      }
      i += length;
    }
  }
  out.shown.reserve(value.size() + out.breaks.size());
  std::size_t from = 0;
  for (std::size_t at : out.breaks) {
    out.shown.append(value.substr(from, at - from));
    out.shown.push_back('\n');
    from = at;
  }
  out.shown.append(value.substr(from));
  return out;
}

std::size_t shown_offset(const std::vector<std::size_t>& breaks, std::size_t value_offset) {
  return value_offset +
         static_cast<std::size_t>(std::upper_bound(breaks.begin(), breaks.end(), value_offset) -
                                  breaks.begin());
}

std::string value_between(const WrappedLines& lines, std::size_t shown_from, std::size_t shown_to) {
  shown_to = std::min(shown_to, lines.shown.size());
  std::string out;
  std::size_t from = std::min(shown_from, shown_to);
  for (std::size_t i = 0; i < lines.breaks.size(); ++i) {
    const std::size_t at = lines.breaks[i] + i;
    if (at < from) continue;
    if (at >= shown_to) break;
    out.append(lines.shown, from, at - from);
    from = at + 1;
  }
  out.append(lines.shown, from, shown_to - from);
  return out;
}

EditedValue value_after_edit(const WrappedLines& before, std::string_view edited,
                             std::size_t edited_caret, bool backward) {
  const std::string_view old = before.shown;
  // The edit changed one stretch: what lies before and after it is as it was.
  std::size_t prefix = 0;
  while (prefix < old.size() && prefix < edited.size() && old[prefix] == edited[prefix]) ++prefix;
  std::size_t suffix = 0;
  const std::size_t most = std::min(old.size(), edited.size()) - prefix;
  while (suffix < most && old[old.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
    ++suffix;

  std::vector<std::size_t> soft;  // offsets in `edited` of the soft breaks that are still there
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < before.breaks.size(); ++i) {
    const std::size_t at = before.breaks[i] + i;
    if (at < prefix)
      soft.push_back(at);
    else if (at >= old.size() - suffix)
      soft.push_back(at - old.size() + edited.size());
    else
      ++dropped;
  }

  EditedValue out;
  out.value.reserve(edited.size());
  std::size_t from = 0;
  for (std::size_t at : soft) {
    out.value.append(edited.substr(from, at - from));
    from = at + 1;
  }
  out.value.append(edited.substr(from));
  edited_caret = std::min(edited_caret, edited.size());
  out.caret =
      edited_caret - static_cast<std::size_t>(
                         std::lower_bound(soft.begin(), soft.end(), edited_caret) - soft.begin());

  // A soft break deleted alone: the user meant the character beside it.
  const bool only_a_soft_break =
      dropped == 1 && old.size() == edited.size() + 1 && prefix + suffix == edited.size();
  if (only_a_soft_break) {
    std::size_t at = out.caret;
    if (backward) {
      if (at == 0) return out;
      do --at;
      while (at > 0 && (static_cast<unsigned char>(out.value[at]) & 0xC0) == 0x80);
      out.value.erase(at, code_point_at(out.value, at).second);
      out.caret = at;
    } else if (at < out.value.size()) {
      out.value.erase(at, code_point_at(out.value, at).second);
    }
  }
  return out;
}

namespace {

struct BoxState {
  WrappedLines lines;
  float width = 0;
  // The selection at the end of the last frame, in the shown text: what a cut takes.
  std::size_t selection_from = 0;
  std::size_t selection_to = 0;
};

struct Edit {
  ImGuiID widget;
  BoxState* state;
  std::string* value;
  CharAdvance advance;
  bool changed = false;
  // Soft breaks of the text the callback left, for once the field has copied that text out:
  // the string the field writes into cannot change under it.
  std::optional<std::vector<std::size_t>> breaks;
  std::optional<std::string> copied;  // for the clipboard, once the field has put its own there
};

// Dear ImGui's copy and cut keys; without a selection they take the whole text.
bool copy_or_cut_pressed() {
  const ImGuiIO& io = ImGui::GetIO();
  const bool shortcut = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
  auto pressed = [](ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key)); };
  return (shortcut && (pressed(ImGuiKey_C) || pressed(ImGuiKey_X))) ||
         (io.KeyCtrl && !io.KeyShift && pressed(ImGuiKey_Insert)) ||
         (io.KeyShift && !io.KeyCtrl && pressed(ImGuiKey_Delete));
}

// The boxes' shown copies, by widget id. A box shows its value anew every frame it is not
// being typed in, so an entry is never stale when it matters.
std::unordered_map<ImGuiID, BoxState>& box_states() {
  static std::unordered_map<ImGuiID, BoxState> states;
  return states;
}

// Dear ImGui's own undo records the positions of what was typed; once the soft breaks move,
// they would undo at the wrong place.
void forget_undo(ImGuiID id) {
  if (ImGuiInputTextState* text = ImGui::GetInputTextState(id)) {
    text->Stb.undostate.undo_point = 0;
    text->Stb.undostate.undo_char_point = 0;
    text->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    text->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
  }
}

int rewrap(ImGuiInputTextCallbackData* data) {
  auto& edit = *static_cast<Edit*>(data->UserData);
  BoxState& state = *edit.state;
  if (copy_or_cut_pressed()) {
    // The field copied the shown text, soft breaks and all; pasted back, they would be typed.
    const bool all = state.selection_from == state.selection_to;
    edit.copied = value_between(
        state.lines, all ? 0 : std::min(state.selection_from, state.selection_to),
        all ? state.lines.shown.size() : std::max(state.selection_from, state.selection_to));
  }
  const std::string_view edited(data->Buf, static_cast<std::size_t>(data->BufTextLen));
  if (edited == state.lines.shown) {
    state.selection_from = static_cast<std::size_t>(data->SelectionStart);
    state.selection_to = static_cast<std::size_t>(data->SelectionEnd);
    return 0;
  }
  const bool backward = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace));
  EditedValue value =
      value_after_edit(state.lines, edited, static_cast<std::size_t>(data->CursorPos), backward);
  WrappedLines next = wrap_lines(value.value, state.width, edit.advance);
  if (next.shown != edited) {
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, next.shown.data(), next.shown.data() + next.shown.size());
    forget_undo(edit.widget);
  }
  const int caret = static_cast<int>(shown_offset(next.breaks, value.caret));
  data->CursorPos = data->SelectionStart = data->SelectionEnd = caret;
  state.selection_from = state.selection_to = static_cast<std::size_t>(caret);
  edit.breaks = std::move(next.breaks);
  edit.changed = edit.changed || value.value != *edit.value;
  *edit.value = std::move(value.value);
  return 0;
}

}  // namespace

bool wrapped_text_box(const char* id, std::string& value, ImVec2 size) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 box = ImGui::CalcItemSize(size, ImGui::CalcItemWidth(),
                                         ImGui::GetTextLineHeight() * 8 + style.FramePadding.y * 2);
  ImFont* font = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / font->FontSize;
  // Dear ImGui lays a field's text out by each character's advance, at this scale.
  CharAdvance advance = [font, scale](unsigned int c) {
    return font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
  };
  const ImGuiID widget = ImGui::GetID(id);
  BoxState& state = box_states()[widget];
  // Room for the scroll bar, which comes once the lines outgrow the box.
  state.width = box.x - style.FramePadding.x * 2 - style.ScrollbarSize;
  if (ImGui::GetActiveID() != widget || !ImGui::GetInputTextState(widget))
    state.lines = wrap_lines(value, state.width, advance);
  Edit edit{widget, &state, &value, advance, false, std::nullopt, std::nullopt};
  ImGui::InputTextMultiline(id, &state.lines.shown, box, ImGuiInputTextFlags_CallbackAlways, rewrap,
                            &edit);
  if (edit.breaks) state.lines.breaks = std::move(*edit.breaks);
  if (edit.copied) ImGui::SetClipboardText(edit.copied->c_str());
  return edit.changed;
}

}  // namespace ui
