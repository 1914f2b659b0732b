#include "pdf/view/text_box_editing.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>

#include "base/utf8.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/text_box_editing_field.hpp"
#include "pdf/view/text_edit_editing.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/textbox/layout.hpp"
#include "pdfedit/textbox/run_editing.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

namespace tb = pdfedit::textbox;

constexpr float kLineSpacing = 1.15f;
constexpr float kAscent = 0.905f;
constexpr float kFirstBaselineDrop = 4;  // points below the click
constexpr float kNewBoxSize = 12;
constexpr ImU32 kOutline = ui::hex_colour(ui::palette::indigo_600);

// A key taken here reads as held, not pressed, for the rest of the frame and while it stays
// down, so no later widget acts on it too.
bool take_key(int index) {
  if (index < 0 || !ImGui::IsKeyPressed(index, false)) return false;
  ImGui::GetIO().KeysDownDuration[index] = FLT_MAX;
  return true;
}

pdfedit::Mark* find_mark(state::Document& document, std::uint64_t id) {
  for (pdfedit::Mark& mark : document.marks)
    if (mark.id == id) return &mark;
  return nullptr;
}

tb::RunStyle run_style_of(const state::TypingStyle& t) {
  return tb::RunStyle{t.size, t.family, t.bold, t.italic, t.underline};
}

state::TypingStyle typing_style_of(const tb::RunStyle& s) {
  return state::TypingStyle{s.bold, s.italic, s.underline, s.family, s.size};
}

// The style the bar shows: the selection's, the style picked for the next text, or that of the
// character before the caret (of the whole text at its start).
tb::RunStyle shown_style(const state::App& app, const std::vector<pdfedit::TextRun>& runs,
                         std::size_t lo, std::size_t hi) {
  if (lo < hi) return tb::common_run_style(runs, tb::CharRange{lo, hi}, {});
  if (app.per_document.typing_style) return run_style_of(*app.per_document.typing_style);
  const std::vector<pdfedit::TextRun> before = tb::runs_in_range(runs, 0, lo);
  if (!before.empty()) return tb::style_of(before.back());
  return tb::common_run_style(runs, std::nullopt, {});
}

// How many characters the field typed in (not counting those it replaced).
std::size_t inserted_length(std::string_view old_text, std::string_view new_text) {
  const std::u32string a = base::utf8_code_points(old_text);
  const std::u32string b = base::utf8_code_points(new_text);
  std::size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  std::size_t q = 0;
  const std::size_t limit = std::min(a.size(), b.size()) - p;
  while (q < limit && a[a.size() - 1 - q] == b[b.size() - 1 - q]) ++q;
  return b.size() - q - p;
}

// The session of this edit: kept while the same box is edited frame after frame, else new.
state::TextBoxSession& session_for(state::App& app, std::uint64_t mark) {
  const int now = ImGui::GetFrameCount();
  auto& session = app.per_document.text_box_session;
  if (!session || session->mark != mark ||
      (session->last_frame != now && session->last_frame + 1 != now)) {
    session = state::TextBoxSession{mark, now, false, 0, make_text_box_field()};
    place_caret_at_end(*session->field);
  }
  session->last_frame = now;
  return *session;
}

// A box made by a click and ended without a character leaves no undo step either.
void drop_unused_box_step(state::App& app) {
  if (!app.per_document.text_box_session || !app.document) return;
  const auto& session = *app.per_document.text_box_session;
  if (session.made_snapshot != 0 && !find_mark(*app.document, session.mark))
    state::drop_undo_snapshot(*app.document, session.made_snapshot);
  app.per_document.text_box_session.reset();
}

// Where the field was last drawn, for the page's pointer steps that run before it. GUI thread
// only; one field is edited at a time.
struct DrawnField {
  std::uint64_t mark = 0;
  pdfedit::Rect rect;
};
DrawnField last_field;

struct FieldKeyboard {
  ImGuiID id = 0;
  bool keyboard = false;
};

// The field holds the keyboard while no other widget is active and no menu is open, so a
// click on the bar's buttons gives it straight back and the size field and the font search
// keep what is typed into them.
FieldKeyboard claim_keyboard(std::uint64_t mark, const ImRect& rect, bool pressed) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const std::string name = "text-box" + std::to_string(mark);
  FieldKeyboard out;
  out.id = window->GetID(name.c_str());
  ImGui::KeepAliveID(out.id);
  ImGui::ItemAdd(rect, out.id);
  const bool menu_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  if (pressed || (!menu_open && (g.ActiveId == 0 || g.ActiveId == out.id))) {
    if (g.ActiveId != out.id) ImGui::SetActiveID(out.id, window);
  }
  out.keyboard = g.ActiveId == out.id && !menu_open;
  if (out.keyboard) {
    // The bar's widgets, drawn later in the frame, may still be hovered and take a click.
    g.ActiveIdAllowOverlap = true;
    g.WantTextInputNextFrame = 1;
    g.ActiveIdUsingNavDirMask |=
        (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right) | (1 << ImGuiDir_Up) | (1 << ImGuiDir_Down);
    g.ActiveIdUsingNavInputMask |= (1 << ImGuiNavInput_Cancel);
  }
  return out;
}

}  // namespace

EditKeys capture_edit_keys() {
  const ImGuiIO& io = ImGui::GetIO();
  EditKeys keys;
  const bool command = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
  if (!command) {
    const bool enter = take_key(ImGui::GetKeyIndex(ImGuiKey_Enter)) |
                       take_key(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter));
    // Shift+Enter types a line break, as the keyboard shortcuts list says.
    if (enter && io.KeyShift) {
      keys.line_break = true;
    } else if (enter) {
      keys.finish = true;
    }
    // With a menu open (the format bar's font menu, say) Escape is the menu's to close.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) &&
        take_key(ImGui::GetKeyIndex(ImGuiKey_Escape)))
      keys.finish = true;
  } else {
    const char letters[] = {'B', 'I', 'U'};
    for (std::uint8_t i = 0; i < 3; ++i)
      if (take_key(letters[i])) {
        keys.style = i;
        break;
      }
  }
  return keys;
}

void delete_edited_mark(state::App& app, std::uint64_t mark) {
  state::push_undo(*app.document);
  std::erase_if(app.document->marks, [&](const pdfedit::Mark& m) { return m.id == mark; });
  app.per_document.editing_mark.reset();
  app.per_document.selected_mark.reset();
  app.per_document.typing_style.reset();
  app.per_document.text_edit_original.reset();
  app.per_document.text_box_session.reset();
  app.per_document.text_edit_session.reset();
}

void push_first_change(state::App& app, pdfedit::Mark& mark, const pdfedit::Mark& before,
                       bool& undo_pushed) {
  if (undo_pushed || mark == before) return;
  pdfedit::Mark changed = std::exchange(mark, before);
  state::push_undo(*app.document);
  mark = std::move(changed);
  undo_pushed = true;
}

state::FormatBarCall format_bar_call(state::App& app, std::uint64_t mark, const ImRect& r,
                                     float& size, pdfedit::FontChoice& family,
                                     bool& delete_requested, bool& done_requested) {
  state::FormatBarCall call;
  call.mark = mark;
  call.anchor_x = r.Min.x - 4;
  call.anchor_y = r.Min.y - 10;
  call.targets.fonts = &app.editing.system_fonts;
  call.targets.font_search = &app.per_document.font_search[mark];
  call.targets.font_size = &size;
  call.targets.family = &family;
  call.delete_requested = &delete_requested;
  call.done_requested = &done_requested;
  return call;
}

namespace {

// How far the saved page is turned, as the counter-clockwise angle in page space of the line
// that runs left to right on it: the file's own /Rotate and the user's turns, not the view's.
float page_turn_degrees(const state::Document& document, std::uint64_t page_key) {
  for (const pdfedit::PageEntry& entry : document.pages) {
    if (entry.page_key != page_key) continue;
    float degrees = 90.0f * static_cast<float>(entry.quarter_turns % 4);
    if (const auto* source = std::get_if<pdfedit::FilePage>(&entry.origin);
        source && source->index < document.source_pages.size()) {
      const auto& [a, b, c, d, e, f] = document.source_pages[source->index].transform;
      const double det = a * d - b * c;
      // The page-space direction the page shows running to the right.
      if (det != 0)
        degrees += static_cast<float>(
            std::round(std::atan2(-b / det, d / det) * 2 / std::numbers::pi) * 90);
    }
    degrees = std::fmod(degrees, 360.0f);
    return degrees < 0 ? degrees + 360.0f : degrees;
  }
  return 0;
}

}  // namespace

void text_box_click(state::App& app, std::uint64_t page_key, pdfedit::Point point) {
  if (!app.document) return;
  drop_unused_box_step(app);
  state::Document& document = *app.document;
  const std::uint64_t snapshot = state::push_undo(document);
  // On a turned page the box turns the other way, so that it reads as it was typed: across
  // the page as shown, with its first line below the click as shown.
  const float turn = page_turn_degrees(document, page_key);
  pdfedit::TextBox box{{},   kNewBoxSize, pdfedit::Helvetica{}, {0, 0, 0}, pdfedit::TextAlign::Left,
                       turn, false};
  const float radians = turn * std::numbers::pi_v<float> / 180;
  const std::optional<std::uint64_t> id =
      state::add_mark(document, page_key, point.x + kFirstBaselineDrop * std::sin(radians),
                      point.y - kFirstBaselineDrop * std::cos(radians), box);
  if (!id) {
    state::drop_undo_snapshot(document, snapshot);
    return;
  }
  app.per_document.selected_mark = id;
  app.per_document.editing_mark = id;
  app.per_document.text_box_session =
      state::TextBoxSession{*id, ImGui::GetFrameCount(), true, snapshot, make_text_box_field()};
}

bool over_text_box_field(const state::App& app, std::uint64_t page_key, ImVec2 point) {
  if (!app.document || !app.per_document.editing_mark || !app.per_document.text_box_session ||
      app.per_document.text_box_session->mark != *app.per_document.editing_mark)
    return false;
  const pdfedit::Mark* mark = nullptr;
  for (const pdfedit::Mark& m : app.document->marks)
    if (m.id == *app.per_document.editing_mark) mark = &m;
  if (!mark || mark->page != page_key) return false;
  if (last_field.mark != mark->id) return false;
  const pdfedit::Rect& r = last_field.rect;
  return point.x >= r.x && point.x <= r.right() && point.y >= r.y && point.y <= r.y + r.height;
}

void text_editing_frame(state::App& app, const PageTransform& transform, std::uint64_t page_key) {
  if (!app.document || !app.per_document.editing_mark) return;
  state::Document& document = *app.document;
  const std::uint64_t id = *app.per_document.editing_mark;
  pdfedit::Mark* mark = find_mark(document, id);
  if (!mark || mark->page != page_key) return;
  auto* box = std::get_if<pdfedit::TextBox>(&mark->kind);
  // A stamp's or a comment's words are edited in their own window, which needs Enter and
  // Escape: the keys are taken only for words edited on the page.
  if (!box && !std::holds_alternative<pdfedit::TextEdit>(mark->kind)) return;
  const EditKeys keys = capture_edit_keys();
  if (!box) {
    text_edit_frame(app, transform, *mark, keys);
    return;
  }
  state::TextBoxSession& session = session_for(app, id);
  const pdfedit::Mark before = *mark;

  // The box on screen, upright whatever its turn.
  const float zoom = transform.zoom;
  const float s = zoom * box->font_size;
  float lines_height = 0;
  for (const tb::RunLine& line : tb::split_runs_into_lines(box->runs, box->font_size))
    lines_height += kLineSpacing * line.max_size * zoom;
  const float height = std::max(lines_height, kLineSpacing * s);
  const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(*mark);
  const float width = std::max(zoom * (b.max_x - b.min_x) + 2 * s, 6 * s);
  const ImVec2 p = to_screen(transform, {mark->x, mark->y});
  const ImRect r{{p.x, p.y - kAscent * s}, {p.x + width, p.y - kAscent * s + height}};
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  const ImGuiIO& io = ImGui::GetIO();
  const bool over = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                    r.Contains(io.MousePos);
  const bool pressed = over && io.MouseClicked[0];
  const FieldKeyboard claim = claim_keyboard(id, r, pressed);
  if (over) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);

  LayouterInputs inputs{box->runs, s, box->font_size, box->family, IM_COL32_BLACK};
  FieldFrame frame;
  frame.origin = r.Min;
  // The box has no width of its own: its rows end only at line breaks, however much is typed
  // before the next frame.
  frame.width = FLT_MAX;
  frame.keyboard = claim.keyboard;
  frame.line_break = keys.line_break && claim.keyboard;
  frame.pressed = pressed;
  frame.double_click = over && io.MouseDoubleClicked[0];
  frame.mouse_down = io.MouseDown[0];
  frame.shift = io.KeyShift;
  frame.pointer = io.MousePos;
  const std::string joined = tb::joined_text(box->runs);
  const FieldAnswer answer = run_text_box_field(*session.field, joined, inputs, frame, painter);
  // The frame holds the words as they are now, typed this frame included: the box worked out
  // from the runs lags behind them until the next frame, which may be a while coming.
  const ImRect grown{
      r.Min,
      {std::max(r.Max.x, r.Min.x + answer.width + s), std::max(r.Max.y, r.Min.y + answer.height)}};
  last_field = {id, {grown.Min.x, grown.Min.y, grown.GetWidth(), grown.GetHeight()}};
  painter.AddRect({grown.Min.x - 3, grown.Min.y - 3}, {grown.Max.x + 3, grown.Max.y + 3}, kOutline,
                  2, 0, 1);

  if (answer.text != joined) {
    std::optional<tb::RunStyle> typing;
    if (app.per_document.typing_style) typing = run_style_of(*app.per_document.typing_style);
    box->runs = tb::runs_after_typing(box->runs, answer.text, typing);
    if (inserted_length(joined, answer.text) > 0) app.per_document.typing_style.reset();
  }
  const std::size_t lo = answer.lo;
  const std::size_t hi = answer.hi;
  const tb::Selection selection = lo < hi ? tb::Selection{tb::CharRange{lo, hi}} : std::nullopt;

  const tb::RunStyle shown = shown_style(app, box->runs, lo, hi);
  const float seed_size = shown.size.value_or(box->font_size);
  const pdfedit::FontChoice seed_family = shown.family.value_or(box->family);
  float size = seed_size;
  pdfedit::FontChoice family = seed_family;
  bool delete_requested = false;
  bool done_requested = keys.finish;
  std::uint8_t code = state::no_toggle;
  if (app.editing.format_bar) {
    state::FormatBarCall call =
        format_bar_call(app, id, r, size, family, delete_requested, done_requested);
    call.style =
        state::SelectionStyle{shown.size, shown.family, shown.bold, shown.italic, shown.underline};
    call.targets.color = &box->color;
    call.targets.align = &box->align;
    call.targets.rotation = &box->rotation;
    call.targets.flat = &box->flat;
    code = app.editing.format_bar(call);
  }

  if (size != seed_size) {
    if (!selection) box->font_size = size;
    box->runs = tb::restyle_run_range(box->runs, std::nullopt, size, selection);
  }
  if (!(family == seed_family)) {
    if (!selection) box->family = family;
    box->runs = tb::restyle_run_range(box->runs, family, std::nullopt, selection);
  }
  if (code == state::no_toggle) code = keys.style;
  if (code <= state::toggle_underline) {
    const std::size_t n = tb::runs_char_count(box->runs);
    if (!selection && n == 0) {
      tb::RunStyle next = shown;
      if (code == state::toggle_bold) next.bold = !next.bold;
      if (code == state::toggle_italic) next.italic = !next.italic;
      if (code == state::toggle_underline) next.underline = !next.underline;
      app.per_document.typing_style = typing_style_of(next);
    } else {
      const tb::CharRange range = selection ? *selection : tb::CharRange{0, n};
      const tb::StyleFlag flag = code == state::toggle_bold     ? tb::StyleFlag::bold
                                 : code == state::toggle_italic ? tb::StyleFlag::italic
                                                                : tb::StyleFlag::underline;
      box->runs = tb::toggle_run_flag(box->runs, range, flag);
      app.per_document.typing_style.reset();
    }
  }

  if (delete_requested) {
    delete_edited_mark(app, id);
    return;
  }
  push_first_change(app, *mark, before, session.undo_pushed);
  if (done_requested) {
    state::finish_text_edit(app);
    drop_unused_box_step(app);
  }
}

}  // namespace pdf::view
