#pragma once

// The user's own words and the document's in the panels: the toolkit draws characters one
// after another from the left, in the faces of its atlas. Words of a script the atlas holds
// no face for are drawn in an installed face that has them (the mark text's fonts, which bake
// only the characters used), and right-to-left words are drawn in their reading order with
// their letters joined, over the field that edits them in the order they were typed.

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf::panels {

// The font to draw `text` in at `size` when the window's own font lacks some of its
// characters; null when it has them all. A face not baked yet is there from a later frame.
ImFont* font_for_text(std::string_view text, float size);

// Draws what follows in `font_for_text(text)` at the current size while it lives.
class TextFont {
 public:
  explicit TextFont(std::string_view text);
  ~TextFont();
  TextFont(const TextFont&) = delete;
  TextFont& operator=(const TextFont&) = delete;
  ImFont* font() const { return font_; }

 private:
  ImFont* font_ = nullptr;
  float scale_ = 1;
};

// Text as it reads on screen: left to right as drawn, right-to-left runs turned and Arabic
// letters in their joined forms.
struct ReadingOrder {
  std::u32string shown;
  // For each character typed, its place in `shown`.
  std::vector<std::size_t> place;
  std::vector<bool> right_to_left;  // per character typed
  bool operator==(const ReadingOrder&) const = default;
};

bool has_right_to_left(std::string_view text);
ReadingOrder reading_order(std::string_view text);
std::string utf8_of(const std::u32string& text);

// A one-line text field over `text`: the toolkit's own when the words read left to right,
// else its glyphs hidden and the reading order drawn over its frame, with the caret where the
// next typed character goes. Returns what the toolkit's field returns.
bool reading_order_field(const char* id, const char* hint, std::string& text,
                         ImGuiInputTextFlags flags = 0);

// What to draw for `text` at `size`: right-to-left runs in their reading order with their
// letters joined, in a face that has those joined forms when the window's own font lacks them
// (asked for the typed letters, the face would bake none of the forms drawn).
struct ShownText {
  std::string text;
  ImFont* font = nullptr;
};
ShownText shown_text(std::string_view text, float size);

}  // namespace pdf::panels
