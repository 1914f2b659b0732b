/*
 * Lays out the styled text of a box in wrapped rows, lets stb_textedit edit it and paints it with
 * its selection and caret. run_text_box_field does one frame: it takes over the caller's text,
 * applies the pointer and then the keys, lays the result out, draws it and returns the new text
 * with its selection and extent. The library works on plain characters and asks for widths and
 * rows through macros, which answer from the same layout that is drawn, so a click lands on the
 * glyph seen. That layout is cached in the field's text and has to be dropped whenever the
 * characters or the layout inputs change.
 */
#include "pdf/view/text_box_editing_field.hpp"

// [SECTION] the layouter
// [SECTION] stb_textedit over the laid-out text
// [SECTION] the field's frame: keys, characters, pointer, drawing

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/utf8.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/textbox/run_editing.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

// [SECTION] the layouter

namespace {

constexpr float kLineSpacing = 1.15f;
constexpr float kAscent = 0.905f;  // the first baseline below the box's top, in sizes

// The text takes part in the choice because a family may lack some of its characters. The result
// falls back to ImGui's current font, so callers use it without a null check.
ImFont* font_of(const pdfedit::FontChoice& family, bool bold, bool italic, std::string_view text) {
  const pdfedit::FontChoice choice = pdfedit::fonts::resolve_run_font(family, bold, italic, text);
  ImFont* font = shell::screen_font(shell::screen_font_family(choice, bold, italic), text);
  return font ? font : ImGui::GetFont();
}

// A line break is not counted as a space here; the row building and select_word_at test for it
// themselves.
bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\u00A0' || c == U'\u3000'; }

}  // namespace

// Works in three passes: one glyph per code point with its font and advance, then the x positions
// and row breaks, then the vertical place of each row. Glyph indexes therefore equal character
// indexes in the text, which the caret, the selection and the stb_textedit callbacks rely on.
LaidText text_box_layouter(const LayouterInputs& inputs, std::u32string_view text,
                           float wrap_width) {
  namespace tb = pdfedit::textbox;
  std::vector<pdfedit::TextRun> runs = inputs.runs;
  const std::u32string joined = base::utf8_code_points(tb::joined_text(runs));
  // Runs that do not spell the text cannot be matched to its characters, as happens right after a
  // key changes them within a frame. The text is then laid out as a single run with default
  // styling, so the glyph count still equals the character count.
  if (joined != text) {
    pdfedit::TextRun plain;
    plain.text = base::utf8_of(text);
    runs = tb::merge_equal_runs({std::move(plain)});
  }
  const float b = inputs.screen_size;
  // Run sizes are scaled by the same factor as the box's own size: with a screen size of 24 for a
  // font size of 12 the factor is 2, and a run of size 18 is laid out at 36. The floor of 1 keeps
  // a zero font size from dividing.
  const float per_point = b / std::max(inputs.font_size, 1.0f);

  LaidText laid;
  laid.glyphs.reserve(text.size());
  for (const pdfedit::TextRun& run : runs) {
    const float size = run.size ? *run.size * per_point : b;
    ImFont* font = font_of(run.family.value_or(inputs.family), run.bold, run.italic, run.text);
    // GetCharAdvance answers for the size the font was built at, so advances are scaled from that
    // to the size that gives the wanted em.
    const float scale = shell::toolkit_size_for_em(font, size) / std::max(font->FontSize, 1.0f);
    for (char32_t c : base::utf8_code_points(run.text)) {
      LaidGlyph glyph;
      glyph.c = c;
      glyph.font = font;
      glyph.size = size;
      glyph.underline = run.underline;
      if (c != U'\n') {
        // With ImGui's 16-bit ImWchar a character above U+FFFF would be cut to another one, so the
        // replacement character is measured instead. The drawing makes the same swap.
        const ImWchar w = c <= 0xFFFF ? static_cast<ImWchar>(c) : IM_UNICODE_CODEPOINT_INVALID;
        glyph.advance = font->GetCharAdvance(w) * scale;
      }
      laid.glyphs.push_back(glyph);
    }
  }

  // Rows: a line break closes its row; a row too wide breaks after its last space.
  std::vector<LaidRow> rows;
  LaidRow row;
  float x = 0;
  auto close_row = [&](std::size_t end) {
    row.count = end - row.first;
    rows.push_back(row);
    row = LaidRow{};
    row.first = end;
    x = 0;
  };
  // The test i > row.first leaves at least one glyph on a row, so even a width narrower than a
  // glyph makes progress. With advances of 10 and a width of 50, "ab cdef" overflows at e (50 +
  // 10): the cut falls after the space at index 3, c and d move to x 0 and 10 on the new row, and
  // e follows at 20. A word with no space before it on its row is cut at the overflowing glyph.
  for (std::size_t i = 0; i < laid.glyphs.size(); ++i) {
    LaidGlyph& g = laid.glyphs[i];
    if (g.c != U'\n' && x + g.advance > wrap_width && i > row.first) {
      std::size_t cut = i;
      for (std::size_t k = i; k > row.first; --k)
        if (is_space(laid.glyphs[k - 1].c)) {
          cut = k;
          break;
        }
      if (is_space(g.c)) cut = i + 1;  // a space at the edge stays on its row
      close_row(cut);
      for (std::size_t k = cut; k < i; ++k) {
        laid.glyphs[k].x = x;
        x += laid.glyphs[k].advance;
      }
      if (cut == i + 1) continue;
    }
    g.x = x;
    x += g.advance;
    if (g.c == U'\n') close_row(i + 1);
  }
  // The last row is added even when it holds nothing, so empty text and text ending in a line
  // break have a row for the caret, and the list of rows is never empty.
  row.count = laid.glyphs.size() - row.first;
  rows.push_back(row);

  float top = 0;
  for (LaidRow& r : rows) {
    float size = 0;
    float width = 0;
    for (std::size_t k = r.first; k < r.first + r.count; ++k) {
      size = std::max(size, laid.glyphs[k].size);
      width = std::max(width, laid.glyphs[k].x + laid.glyphs[k].advance);
    }
    // A row without characters takes the size of the character before it, else the box's.
    if (size == 0) size = r.first > 0 ? laid.glyphs[r.first - 1].size : b;
    r.top = top;
    // The largest glyph sets the height and the baseline for its whole row: a largest size of 20
    // gives a height of 23 and a baseline 18.1 below the row's top.
    r.height = kLineSpacing * size;
    r.baseline = top + kAscent * size;
    r.width = width;
    top += r.height;
  }
  laid.rows = std::move(rows);
  laid.height = top;
  return laid;
}

// [SECTION] stb_textedit over the laid-out text

namespace stb {

// The string stb_textedit edits: the characters, and their layout worked out again after
// every change.
struct Text {
  std::u32string chars;
  // Borrowed from the caller for the length of one run_text_box_field call and null between calls,
  // so laid() must not be asked for a new layout outside it.
  const LayouterInputs* inputs = nullptr;
  float wrap = 0;
  // Empty means out of date. Every change to the characters resets it, which also ends the life of
  // any reference laid() has handed out.
  std::optional<LaidText> layout;

  const LaidText& laid() {
    if (!layout) layout = text_box_layouter(*inputs, chars, wrap);
    return *layout;
  }
};

}  // namespace stb

}  // namespace pdf::view

namespace pdf::view::stb {

// Declared ahead of the library's include because the library's code calls it, and defined after
// it because StbTexteditRow comes from there. That is also why the row is passed as void*.
void layout_row(void* row, Text* text, int n);

}  // namespace pdf::view::stb

// Keys are passed to stb_textedit as codes above every character.
#define STB_TEXTEDIT_STRING pdf::view::stb::Text
// One element is one whole code point, so cursor and selection positions are code point indexes
// and a caret can never fall inside an encoded character.
#define STB_TEXTEDIT_CHARTYPE char32_t
#define STB_TEXTEDIT_POSITIONTYPE int
#define STB_TEXTEDIT_STRINGLEN(obj) static_cast<int>((obj)->chars.size())
#define STB_TEXTEDIT_LAYOUTROW(r, obj, n) layout_row((r), (obj), (n))
#define STB_TEXTEDIT_GETWIDTH(obj, n, i) glyph_width((obj), (n) + (i))
// Unicode ends at 0x10FFFF, so codes from 0x200000 up are free for keys. The -1 tells the library
// that such a code has no character to insert.
#define STB_TEXTEDIT_KEYTOTEXT(k) ((k) < 0x200000 ? static_cast<int>(k) : -1)
#define STB_TEXTEDIT_GETCHAR(obj, i) ((obj)->chars[static_cast<std::size_t>(i)])
#define STB_TEXTEDIT_NEWLINE U'\n'
#define STB_TEXTEDIT_IS_SPACE(c) is_space(c)
#define STB_TEXTEDIT_DELETECHARS(obj, i, n) delete_chars((obj), (i), (n))
#define STB_TEXTEDIT_INSERTCHARS(obj, i, c, n) insert_chars((obj), (i), (c), (n))
// A bit of its own that no key code below contains: Shift with Left is 0x600000, distinct from
// every unshifted key.
#define STB_TEXTEDIT_K_SHIFT 0x400000
#define STB_TEXTEDIT_K_LEFT 0x200000
#define STB_TEXTEDIT_K_RIGHT 0x200001
#define STB_TEXTEDIT_K_UP 0x200002
#define STB_TEXTEDIT_K_DOWN 0x200003
#define STB_TEXTEDIT_K_PGUP 0x200004
#define STB_TEXTEDIT_K_PGDOWN 0x200005
#define STB_TEXTEDIT_K_LINESTART 0x200006
#define STB_TEXTEDIT_K_LINEEND 0x200007
#define STB_TEXTEDIT_K_TEXTSTART 0x200008
#define STB_TEXTEDIT_K_TEXTEND 0x200009
#define STB_TEXTEDIT_K_DELETE 0x20000A
#define STB_TEXTEDIT_K_BACKSPACE 0x20000B
#define STB_TEXTEDIT_K_UNDO 0x20000C
#define STB_TEXTEDIT_K_REDO 0x20000D
#define STB_TEXTEDIT_K_WORDLEFT 0x20000E
#define STB_TEXTEDIT_K_WORDRIGHT 0x20000F
#define STB_TEXTEDIT_memmove std::memmove
#define STB_TEXTEDIT_IMPLEMENTATION

namespace pdf::view::stb {

using pdf::view::is_space;

// The -1 is the library's mark for a line break in a row, which keeps a click beyond the row's end
// from landing after the break. The position just past the text has no glyph and gets width 0.
float glyph_width(Text* text, int i) {
  const LaidText& laid = text->laid();
  const auto k = static_cast<std::size_t>(i);
  if (k >= laid.glyphs.size()) return 0;
  return laid.glyphs[k].c == U'\n' ? -1.0f : laid.glyphs[k].advance;
}

void delete_chars(Text* text, int i, int n) {
  text->chars.erase(static_cast<std::size_t>(i), static_cast<std::size_t>(n));
  text->layout.reset();
}

// Returning true tells the library that the characters went in, upon which it moves the cursor
// past them.
bool insert_chars(Text* text, int i, const char32_t* c, int n) {
  text->chars.insert(static_cast<std::size_t>(i), c, static_cast<std::size_t>(n));
  text->layout.reset();
  return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <imstb_textedit.h>
#pragma GCC diagnostic pop

// Answers with the rest of the row that holds character n: for a row starting at 3 with 4
// characters, n = 3 gives 4 and n = 5 gives 2. When n lies past the last character no row matches
// and the zeroed row stands, whose count of 0 the library takes as the end of the text.
void layout_row(void* out, Text* text, int n) {
  auto& r = *static_cast<StbTexteditRow*>(out);
  r = StbTexteditRow{};
  const LaidText& laid = text->laid();
  const auto at = static_cast<std::size_t>(n);
  for (const LaidRow& row : laid.rows) {
    if (at < row.first || at >= row.first + row.count) continue;
    r.x0 = 0;
    r.x1 = row.width;
    // The full row height is the step to the next row, so the library's running sum of these steps
    // meets the row tops that are drawn.
    r.baseline_y_delta = row.height;
    r.ymin = 0;
    r.ymax = row.height;
    r.num_chars = static_cast<int>(row.first + row.count - at);
    return;
  }
}

}  // namespace pdf::view::stb

namespace pdf::view {

struct TextBoxField {
  stb::Text text;
  stb::STB_TexteditState state{};
  bool selecting = false;  // the primary button went down over the field and is still down
};

std::shared_ptr<TextBoxField> make_text_box_field() {
  auto field = std::make_shared<TextBoxField>();
  // The 0 asks for a multi-line field; a single-line one would refuse line breaks and treat Up and
  // Down as Left and Right.
  stb::stb_textedit_initialize_state(&field->state, 0);
  return field;
}

void place_caret_at_end(TextBoxField& field) {
  const int end = static_cast<int>(field.text.chars.size());
  field.state.cursor = field.state.select_start = field.state.select_end = end;
}

// [SECTION] the field's frame: keys, characters, pointer, drawing

namespace {

constexpr ImU32 kSelectionFill = ui::hex_colour(ui::palette::indigo_600, 70);

// Named keys go through ImGui's key map, while letters are looked up by their uppercase code. Both
// repeat while held.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }
bool pressed_letter(char upper) { return ImGui::IsKeyPressed(upper, true); }

// The selection's start lies after its end when it was made backwards, hence the minimum and
// maximum.
std::u32string selected_text(const TextBoxField& field) {
  const auto a =
      static_cast<std::size_t>(std::min(field.state.select_start, field.state.select_end));
  const auto b =
      static_cast<std::size_t>(std::max(field.state.select_start, field.state.select_end));
  return field.text.chars.substr(a, b - a);
}

// Text from the clipboard as the field takes it: line breaks kept (CR LF and CR as one),
// other control characters dropped.
std::u32string pasted(const char* clipboard) {
  std::u32string out;
  if (!clipboard) return out;
  const std::u32string in = base::utf8_code_points(clipboard);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char32_t c = in[i];
    if (c == U'\r') {
      // The LF that follows is added on its own turn, so "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < in.size() && in[i + 1] == U'\n') continue;
      out.push_back(U'\n');
    } else if (c == U'\n' || c == U'\t' || (c >= 0x20 && c != 0x7F)) {
      out.push_back(c);
    }
  }
  return out;
}

// Grows both ways from the position until a space, a line break or an end of the text. In "one
// two" position 5 selects 4 to 7, with the caret at 7; a position with no word on either side
// gives an empty selection.
void select_word_at(TextBoxField& field, int at) {
  const std::u32string& s = field.text.chars;
  const int n = static_cast<int>(s.size());
  auto word = [&](int i) { return i >= 0 && i < n && !is_space(s[i]) && s[i] != U'\n'; };
  int a = std::clamp(at, 0, n);
  int b = a;
  while (word(a - 1)) --a;
  while (word(b)) ++b;
  field.state.select_start = a;
  field.state.select_end = field.state.cursor = b;
}

// Movement and deletion come first, then shortcuts, the line break and typed characters, each
// acting on the cursor the previous one left. Shortcuts use Cmd and word movement uses Alt when
// ImGui follows macOS behaviour; elsewhere Ctrl serves both.
void apply_keys(TextBoxField& field, const FieldFrame& frame) {
  const ImGuiIO& io = ImGui::GetIO();
  stb::Text* text = &field.text;
  stb::STB_TexteditState* state = &field.state;
  const bool command = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
  const bool word = io.ConfigMacOSXBehaviors ? io.KeyAlt : io.KeyCtrl;
  const int shift = io.KeyShift ? STB_TEXTEDIT_K_SHIFT : 0;
  auto key = [&](int code) { stb::stb_textedit_key(text, state, code | shift); };

  if (pressed(ImGuiKey_LeftArrow)) key(word ? STB_TEXTEDIT_K_WORDLEFT : STB_TEXTEDIT_K_LEFT);
  if (pressed(ImGuiKey_RightArrow)) key(word ? STB_TEXTEDIT_K_WORDRIGHT : STB_TEXTEDIT_K_RIGHT);
  if (pressed(ImGuiKey_UpArrow)) key(command ? STB_TEXTEDIT_K_TEXTSTART : STB_TEXTEDIT_K_UP);
  if (pressed(ImGuiKey_DownArrow)) key(command ? STB_TEXTEDIT_K_TEXTEND : STB_TEXTEDIT_K_DOWN);
  if (pressed(ImGuiKey_PageUp)) key(STB_TEXTEDIT_K_PGUP);
  if (pressed(ImGuiKey_PageDown)) key(STB_TEXTEDIT_K_PGDOWN);
  if (pressed(ImGuiKey_Home)) key(command ? STB_TEXTEDIT_K_TEXTSTART : STB_TEXTEDIT_K_LINESTART);
  if (pressed(ImGuiKey_End)) key(command ? STB_TEXTEDIT_K_TEXTEND : STB_TEXTEDIT_K_LINEEND);
  if (pressed(ImGuiKey_Delete)) key(STB_TEXTEDIT_K_DELETE);
  if (pressed(ImGuiKey_Backspace)) {
    // Ctrl+Backspace takes the word before the caret.
    if (word && state->select_start == state->select_end)
      stb::stb_textedit_key(text, state, STB_TEXTEDIT_K_WORDLEFT | STB_TEXTEDIT_K_SHIFT);
    // Backspace deletes a selection where there is one, so the word selected just above goes in a
    // single deletion.
    stb::stb_textedit_key(text, state, STB_TEXTEDIT_K_BACKSPACE);
  }
  // AltGr can arrive as Ctrl with Alt, and without the Alt test a character such as the Polish
  // AltGr+Z would also undo.
  if (command && !io.KeyAlt) {
    if (pressed_letter('A')) {
      state->select_start = 0;
      state->select_end = state->cursor = static_cast<int>(text->chars.size());
    }
    // Ctrl+Insert is the other copy key of Windows and Linux; a Mac has no Insert key.
    const bool copy = pressed_letter('C') ||
                      (!io.ConfigMacOSXBehaviors && !io.KeyShift && pressed(ImGuiKey_Insert));
    const bool cut = pressed_letter('X');
    // With nothing selected, copy and cut leave the clipboard as it was.
    if ((copy || cut) && state->select_start != state->select_end) {
      ImGui::SetClipboardText(base::utf8_of(selected_text(field)).c_str());
      if (cut) stb::stb_textedit_cut(text, state);
    }
    if (pressed_letter('V')) {
      const std::u32string paste = pasted(ImGui::GetClipboardText());
      if (!paste.empty())
        stb::stb_textedit_paste(text, state, paste.data(), static_cast<int>(paste.size()));
    }
    const bool z = pressed_letter('Z');
    if (z && !io.KeyShift) stb::stb_textedit_key(text, state, STB_TEXTEDIT_K_UNDO);
    if ((z && io.KeyShift) || pressed_letter('Y'))
      stb::stb_textedit_key(text, state, STB_TEXTEDIT_K_REDO);
  }
  if (frame.line_break) stb::stb_textedit_key(text, state, U'\n');
  // Characters typed with Ctrl are shortcuts; AltGr comes as Ctrl and Alt and types.
  if (!(io.KeyCtrl && !io.KeyAlt)) {
    for (ImWchar c : io.InputQueueCharacters) {
      // Control characters in the queue would repeat keys handled above as text; a line break
      // enters only through the frame's flag or a paste.
      if (c < 0x20 || c == 0x7F) continue;
      stb::stb_textedit_key(text, state, static_cast<int>(c));
    }
  }
}

// Pointer positions are made relative to the field's origin, the space in which the layout's x and
// row tops are measured.
void apply_pointer(TextBoxField& field, const FieldFrame& frame) {
  const float x = frame.pointer.x - frame.origin.x;
  const float y = frame.pointer.y - frame.origin.y;
  if (frame.pressed) {
    if (frame.double_click) {
      stb::stb_textedit_click(&field.text, &field.state, x, y);
      select_word_at(field, field.state.cursor);
      // The button is still down after a double click; if it counted as selecting, the next
      // frame's drag would replace the word's selection.
      field.selecting = false;
      return;
    }
    // A drag keeps the selection's fixed end, or starts one from the caret, and so extends it to
    // the pointer, where a plain click would collapse it.
    if (frame.shift) {
      stb::stb_textedit_drag(&field.text, &field.state, x, y);
    } else {
      stb::stb_textedit_click(&field.text, &field.state, x, y);
    }
    field.selecting = true;
  } else if (field.selecting && frame.mouse_down) {
    stb::stb_textedit_drag(&field.text, &field.state, x, y);
  }
  if (!frame.mouse_down) field.selecting = false;
}

// The caret's place: the start of the glyph at `at`, or the end of the last one.
ImVec2 caret_at(const LaidText& laid, std::size_t at, const LaidRow** row_out) {
  // A caret after the last character belongs to no glyph and takes the last row, which the
  // layouter guarantees to exist.
  const LaidRow* row = &laid.rows.back();
  for (const LaidRow& r : laid.rows)
    if (at >= r.first && at < r.first + r.count) {
      row = &r;
      break;
    }
  *row_out = row;
  if (at < laid.glyphs.size() && at >= row->first && at < row->first + row->count)
    return {laid.glyphs[at].x, row->top};
  if (row->count == 0) return {0, row->top};
  const LaidGlyph& last = laid.glyphs[row->first + row->count - 1];
  return {last.c == U'\n' ? last.x : last.x + last.advance, row->top};
}

void draw(ImDrawList& painter, const LaidText& laid, const FieldFrame& frame,
          const LayouterInputs& inputs, std::size_t lo, std::size_t hi) {
  const ImVec2 o = frame.origin;
  for (const LaidRow& row : laid.rows) {
    for (std::size_t k = row.first; k < row.first + row.count; ++k) {
      const LaidGlyph& g = laid.glyphs[k];
      if (k >= lo && k < hi) {
        // A line break has no ink, so when selected it shows as a block a quarter of its size
        // wide: 4 for a size of 16.
        const float w = g.c == U'\n' ? g.size * 0.25f : g.advance;
        painter.AddRectFilled({o.x + g.x, o.y + row.top},
                              {o.x + g.x + w, o.y + row.top + row.height}, kSelectionFill);
      }
      if (g.c == U'\n' || g.c == U' ') continue;
      // The glyph's em is its size, as on the page.
      const float drawn = shell::toolkit_size_for_em(g.font, g.size);
      ImFont* bake = shell::screen_font_at(g.font, drawn);
      const float scale = drawn / std::max(bake->FontSize, 1.0f);
      // RenderChar places a glyph by the top of its line, so the scaled ascent of the font
      // actually drawn is taken off the baseline. Glyphs of different sizes thus share one
      // baseline.
      const ImVec2 at{o.x + g.x, o.y + row.baseline - bake->Ascent * scale};
      const ImWchar w = g.c <= 0xFFFF ? static_cast<ImWchar>(g.c) : IM_UNICODE_CODEPOINT_INVALID;
      bake->RenderChar(&painter, drawn, at, inputs.colour, w);
    }
    // Underlines run unbroken across the row's underlined glyphs, spaces included.
    for (std::size_t k = row.first; k < row.first + row.count; ++k) {
      const LaidGlyph& g = laid.glyphs[k];
      if (!g.underline || g.c == U'\n') continue;
      const float y = o.y + row.baseline + 0.12f * g.size;
      painter.AddLine({o.x + g.x, y}, {o.x + g.x + g.advance, y}, inputs.colour,
                      std::max(1.0f, 0.05f * g.size));
    }
  }
  // Equal bounds mean no selection, and then lo is the caret's position.
  if (frame.keyboard && lo == hi) {
    const LaidRow* row = nullptr;
    const ImVec2 c = caret_at(laid, lo, &row);
    painter.AddLine({o.x + c.x, o.y + c.y}, {o.x + c.x, o.y + c.y + row->height}, inputs.colour,
                    1.0f);
  }
}

}  // namespace

FieldAnswer run_text_box_field(TextBoxField& field, std::string_view text,
                               const LayouterInputs& inputs, const FieldFrame& frame,
                               ImDrawList& painter) {
  const std::u32string chars = base::utf8_code_points(text);
  // The caller's text wins over the field's own. The text of each answer has to come back in the
  // next call, or the typing is replaced and its undo history lost.
  if (chars != field.text.chars) {
    // A field opened on a box starts with the caret at its end. Text changed from outside
    // (undo) no longer fits the field's own undo, which is dropped.
    const bool fresh = field.text.chars.empty() && field.state.undostate.undo_point == 0;
    field.text.chars = chars;
    if (fresh) {
      place_caret_at_end(field);
    } else {
      stb::StbUndoState& undo = field.state.undostate;
      undo.undo_point = 0;
      undo.undo_char_point = 0;
      // Redo records fill their buffer from the top down, so a redo point at the full count means
      // there are none.
      undo.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
      undo.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
      // The new text may be shorter: a caret at 10 in a text that now has 4 characters moves to 4.
      stb::stb_textedit_clamp(&field.text, &field.state);
    }
  }
  // Set before any pointer or key handling, since the library's callbacks may lay the text out at
  // once. The old layout is dropped each frame because styles, scale or width can change while the
  // characters stay the same.
  field.text.inputs = &inputs;
  field.text.wrap = frame.width;
  field.text.layout.reset();

  // The pointer goes first, so characters typed in the same frame land where the click put the
  // caret.
  apply_pointer(field, frame);
  if (frame.keyboard) apply_keys(field, frame);

  const LaidText& laid = field.text.laid();
  const auto a =
      static_cast<std::size_t>(std::min(field.state.select_start, field.state.select_end));
  const auto b =
      static_cast<std::size_t>(std::max(field.state.select_start, field.state.select_end));
  FieldAnswer answer;
  // Without a selection the library may move the cursor alone and leave both selection ends at an
  // older place, so the cursor is what counts. Both bounds are in code points, not bytes of the
  // returned UTF-8: after the first letter of "éa" lo is 1, though that letter takes two bytes.
  answer.lo = a == b ? static_cast<std::size_t>(field.state.cursor) : a;
  answer.hi = a == b ? answer.lo : b;
  draw(painter, laid, frame, inputs, answer.lo, answer.hi);
  answer.text = base::utf8_of(field.text.chars);
  answer.height = laid.height;
  for (const LaidRow& row : laid.rows) answer.width = std::max(answer.width, row.width);
  field.text.inputs = nullptr;
  return answer;
}

}  // namespace pdf::view
