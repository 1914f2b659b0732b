/*
 * Finds fonts for text the window's font cannot draw, and shows right-to-left text in the order it
 * is read. `reading_order` turns typed characters into displayed ones and keeps a map between the
 * two; `shown_text` pairs the result with a font, while `reading_order_field` lets the input
 * widget edit the typed text unseen and paints the reordered text and a caret over it. `TextFont`
 * switches fonts for a scope, so it must live as long as the drawing.
 */
#include "pdf/panels/field_text.hpp"

#include <fribidi.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"

namespace pdf::panels {

// A null result means the current font stays in use. One missing glyph is enough to pick another
// font for the whole text.
ImFont* font_for_text(std::string_view text, float size) {
  ImFont* own = ImGui::GetFont();
  if (!own) return nullptr;
  bool lacks = false;
  for (char32_t c : base::utf8_code_points(text)) {
    // The toolkit's characters are 16 bits wide: nothing draws those above.
    if (c < 0x20 || c > 0xFFFF) continue;
    if (!own->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
      lacks = true;
      break;
    }
  }
  if (!lacks) return nullptr;
  const pdfedit::FontChoice choice =
      pdfedit::fonts::resolve_run_font(pdfedit::Helvetica{}, false, false, text);
  ImFont* found = shell::screen_font(shell::screen_font_family(choice, false, false), text);
  return found == own ? nullptr : shell::screen_font_at(found, size);
}

TextFont::TextFont(std::string_view text) : font_(font_for_text(text, ImGui::GetFontSize())) {
  if (!font_) return;
  // The mark fonts are baked at their own sizes: drawn at the window's for as long as pushed.
  scale_ = font_->Scale;
  font_->Scale = ImGui::GetFontSize() / font_->FontSize;
  ImGui::PushFont(font_);
}

TextFont::~TextFont() {
  if (!font_) return;
  ImGui::PopFont();
  font_->Scale = scale_;
}

// Only letters with a strong right-to-left direction count; digits and punctuation alone do not.
bool has_right_to_left(std::string_view text) {
  for (char32_t c : base::utf8_code_points(text)) {
    const FriBidiCharType type = fribidi_get_bidi_type(c);
    if (type == FRIBIDI_TYPE_RTL || type == FRIBIDI_TYPE_AL) return true;
  }
  return false;
}

std::string utf8_of(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) base::append_utf8(out, c);
  return out;
}

ReadingOrder reading_order(std::string_view text) {
  const std::u32string typed = base::utf8_code_points(text);
  ReadingOrder order;
  const auto n = static_cast<FriBidiStrIndex>(typed.size());
  if (n == 0) return order;
  std::vector<FriBidiChar> logical(typed.begin(), typed.end());
  std::vector<FriBidiChar> visual(typed.size());
  std::vector<FriBidiStrIndex> to_visual(typed.size());
  std::vector<FriBidiLevel> levels(typed.size());
  // Imposes no direction: the library takes the paragraph's from its first strong letter.
  FriBidiParType direction = FRIBIDI_PAR_ON;
  // Joins Arabic letters into their presentation forms and turns the right-to-left runs.
  if (fribidi_log2vis(logical.data(), n, &direction, visual.data(), to_visual.data(), nullptr,
                      levels.data()) == 0) {
    // On failure the text is shown as typed, each character at its own place, so callers need no
    // special case.
    order.shown = typed;
    for (std::size_t i = 0; i < typed.size(); ++i) order.place.push_back(i);
    order.right_to_left.assign(typed.size(), false);
    return order;
  }
  // A joined pair (lam with alef) leaves a filler behind, which is dropped; both its
  // characters are then at the pair's place.
  std::vector<std::size_t> kept(visual.size());
  for (std::size_t v = 0; v < visual.size(); ++v) {
    kept[v] = order.shown.size();
    if (visual[v] != FRIBIDI_CHAR_FILL) order.shown.push_back(static_cast<char32_t>(visual[v]));
  }
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto v = static_cast<std::size_t>(to_visual[i]);
    // A filler at the very end has an index one past the last kept character, hence the limit:
    // with two characters shown, 2 becomes 1.
    order.place.push_back(std::min(kept[v], order.shown.empty() ? 0 : order.shown.size() - 1));
    // Odd embedding levels read right to left; a number at level 2 inside Hebrew text reads left
    // to right.
    order.right_to_left.push_back(levels[i] % 2 == 1);
  }
  return order;
}

ShownText shown_text(std::string_view text, float size) {
  ShownText out{has_right_to_left(text) ? utf8_of(reading_order(text).shown) : std::string(text)};
  // Chosen for the reordered text, since joined letter forms are different characters from those
  // typed and need their own glyphs.
  out.font = font_for_text(out.text, size);
  return out;
}

bool reading_order_field(const char* id, const char* hint, std::string& text,
                         ImGuiInputTextFlags flags) {
  if (!has_right_to_left(text)) {
    const TextFont font(text);
    return ImGui::InputTextWithHint(id, hint, &text, flags);
  }
  const ReadingOrder order = reading_order(text);
  const std::string shown = utf8_of(order.shown);
  // The field still handles the editing, but its text in typed order must not show under the
  // painted one.
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  const bool changed = ImGui::InputTextWithHint(id, hint, &text, flags);
  ImGui::PopStyleColor();
  const ImGuiID item = ImGui::GetItemID();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  const ImGuiStyle& style = ImGui::GetStyle();
  // Right-to-left words stand against the field's right edge, as they are read.
  const TextFont font(shown);
  ImFont* face = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  auto width_of = [&](const std::u32string& part) {
    const std::string bytes = utf8_of(part);
    return face->CalcTextSizeA(size, FLT_MAX, 0, bytes.data(), bytes.data() + bytes.size()).x;
  };
  const float whole = width_of(order.shown);
  const bool paragraph_rtl = !order.right_to_left.empty() && order.right_to_left.front();
  const float room = max.x - min.x - 2 * style.FramePadding.x;
  // A text 60 wide in a room of 200 starts 140 in; one wider than the room starts at the left
  // padding.
  const float left = paragraph_rtl ? min.x + style.FramePadding.x + std::max(room - whole, 0.0f)
                                   : min.x + style.FramePadding.x;
  const float top = min.y + style.FramePadding.y;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec4 clip{min.x + style.FramePadding.x, min.y, max.x - style.FramePadding.x, max.y};
  painter.AddText(face, size, {left, top}, ImGui::GetColorU32(ImGuiCol_Text), shown.data(),
                  shown.data() + shown.size(), 0, &clip);
  // The caret stands where the next typed character goes: beside the character before it on
  // the side that character's direction reads on.
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(item)) {
    const auto cursor = static_cast<std::size_t>(std::max(state->Stb.cursor, 0));
    float x = paragraph_rtl ? left : left + whole;
    // The map was made before this frame's typing, so the cursor can lie beyond it; `x` then stays
    // at the text's end. With three Hebrew letters and the cursor at 1, the first letter is at
    // place 2 and the caret goes to its left edge, two letters in.
    if (cursor > 0 && cursor <= order.place.size()) {
      const std::size_t before = cursor - 1;
      const std::size_t at = order.place[before];
      const float start = width_of(order.shown.substr(0, at));
      x = left + (order.right_to_left[before] ? start : width_of(order.shown.substr(0, at + 1)));
    } else if (cursor == 0 && !order.place.empty()) {
      // Before the first character the caret takes the opposite edge: the right one for a
      // right-to-left letter.
      const std::size_t at = order.place[0];
      const float start = width_of(order.shown.substr(0, at));
      x = left + (order.right_to_left[0] ? width_of(order.shown.substr(0, at + 1)) : start);
    }
    painter.AddLine({x, top}, {x, top + size}, ImGui::GetColorU32(ImGuiCol_Text), 1);
  }
  return changed;
}

}  // namespace pdf::panels
