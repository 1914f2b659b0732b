/*
 * Groups highlight pieces that touch or run on from line to line, clears white paper from
 * pictures, and floats a button for each under the selected marks. A click picks one highlight,
 * and the group grown from it goes into also_selected, which selection_buttons reads to place its
 * button. The picture path decodes the bytes, lowers alpha, encodes a PNG and swaps it into the
 * mark. That swap needs an undo step before it and a dropped texture after it, as textures are
 * kept by mark id.
 */
#include "pdf/view/highlight_groups.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/mark_overlay.hpp"
#include "pdf/view/select_tool.hpp"
#include "pdfedit/save/pictures.hpp"
#include "ui/buttons.hpp"

namespace pdf::view {
namespace {

// A pixel this transparent counts as paper whatever its colour.
constexpr std::uint8_t kSeenAlpha = 16;
// Paper below this level is left alone, so a mostly dark picture keeps its background.
constexpr int kDarkestPaper = 200;
// Pixels up to 24 levels below the paper turn fully clear; over the next 48 the alpha climbs back
// to full.
constexpr float kClearWithin = 24;
constexpr float kFadeOver = 48;

const ImVec2 kHighlightButtonArea{150, 30};
constexpr float kHighlightButtonDrop = 6;
const ImVec2 kPictureButtonArea{200, 30};
constexpr float kPictureButtonDrop = 8;

struct PieceBox {
  std::uint64_t id = 0;
  pdfedit::Rect box;
};

std::optional<pdfedit::Rect> highlight_box(const pdfedit::Mark& mark) {
  const auto* piece = std::get_if<pdfedit::Highlight>(&mark.kind);
  if (!piece) return std::nullopt;
  return pdfedit::Rect{mark.x, mark.y, piece->width, piece->height};
}

// True for boxes that share some width and sit on neighbouring lines. With heights of 10 the gap
// may run from just above -5, a slight overlap, to 6: boxes at y 100 and 114 leave 4 and join,
// while at 117 they leave 7 and do not.
bool next_line(const pdfedit::Rect& s, const pdfedit::Rect& r) {
  if (!(r.right() > s.x && r.x < s.right())) return false;
  const float h = std::min(s.height, r.height);
  const pdfedit::Rect& lower = s.y <= r.y ? s : r;
  const pdfedit::Rect& upper = s.y <= r.y ? r : s;
  const float gap = upper.y - lower.bottom();
  return gap > -0.5f * h && gap <= 0.6f * h;
}

// The smallest channel decides, so strong colour is not taken for paper: pure yellow (255, 255, 0)
// scores 0.
std::uint8_t whiteness(const std::uint8_t* px) {
  return px[3] >= kSeenAlpha ? std::min({px[0], px[1], px[2]}) : 255;
}

// Shows `draw` in a small borderless window at a screen point, over the pages.
template <typename Draw>
void floating_area(const char* id, ImVec2 at, ImVec2 size, Draw draw) {
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize(size);
  // Begin reads the padding and border, so both are pushed before it.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  if (ImGui::Begin(id, nullptr, flags)) {
    // Repeated each frame, because a click on the page's window could raise it over the button.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    draw();
  }
  // End must follow Begin even when Begin returns false.
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// Frees the texture before erasing the entry that holds its handle; without a shell only the entry
// goes.
void drop_picture_texture(state::App& app, std::uint64_t mark_id) {
  auto found = app.render.image_textures.find(mark_id);
  if (found == app.render.image_textures.end()) return;
  if (app.desktop.shell && found->second.texture)
    app.desktop.shell->free_texture(found->second.texture);
  app.render.image_textures.erase(found);
}

}  // namespace

// With heights 10 and 12 the boxes must share at least 5. The test across runs both ways, so the
// order of the boxes does not matter and overlapping ones count as touching.
bool same_line_and_touching(const pdfedit::Rect& a, const pdfedit::Rect& b) {
  const float h = std::min(a.height, b.height);
  const float shared = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
  return shared >= 0.5f * h && b.right() + 2 >= a.x && b.x <= a.right() + 2;
}

std::vector<std::uint64_t> connected_highlight_ids(std::uint64_t page_key,
                                                   std::optional<std::uint64_t> selected,
                                                   const std::vector<const pdfedit::Mark*>& marks) {
  if (!selected) return {};
  std::vector<PieceBox> pieces;
  for (const pdfedit::Mark* mark : marks)
    if (mark->page == page_key)
      if (auto box = highlight_box(*mark)) pieces.push_back({mark->id, *box});
  auto box_of = [&](std::uint64_t id) -> const pdfedit::Rect* {
    for (const PieceBox& piece : pieces)
      if (piece.id == id) return &piece.box;
    return nullptr;
  };
  if (!box_of(*selected)) return {};
  std::vector<std::uint64_t> group{*selected};
  // The group doubles as the queue: each id added is visited in its turn. An index stays valid
  // when push_back moves the storage, and skipping ids already in the group makes the loop end.
  for (std::size_t j = 0; j < group.size(); ++j) {
    const pdfedit::Rect s = *box_of(group[j]);
    for (const PieceBox& r : pieces) {
      if (std::find(group.begin(), group.end(), r.id) != group.end()) continue;
      if (same_line_and_touching(s, r.box) || next_line(s, r.box)) group.push_back(r.id);
    }
  }
  return group;
}

void highlight_click(state::App& app, const PageTransform& transform, std::uint64_t page_key,
                     const std::vector<const pdfedit::Mark*>& marks, ImVec2 pointer) {
  // Cleared first, so a click on bare page or on another kind of mark leaves nothing selected and
  // the group below comes out empty.
  app.per_document.selected_mark.reset();
  if (auto hit = hit_test_marks(transform, marks, pointer))
    for (const pdfedit::Mark* mark : marks)
      if (mark->id == *hit && std::holds_alternative<pdfedit::Highlight>(mark->kind))
        app.per_document.selected_mark = *hit;
  app.per_document.also_selected =
      connected_highlight_ids(page_key, app.per_document.selected_mark, marks);
}

bool clear_white_paper(pdfedit::RgbaImage& image) {
  const std::size_t n = image.pixels.size() / 4;
  if (n == 0) return false;
  // The paper's level is the whiteness at ⌊3n/4⌋ in sorted order, read off a count per level.
  std::array<std::uint64_t, 256> count{};
  for (std::size_t i = 0; i < n; ++i) ++count[whiteness(&image.pixels[4 * i])];
  // With 8 pixels the index is 6, the seventh in order. It is always below n, so the loop finds a
  // level.
  const std::uint64_t index = 3 * static_cast<std::uint64_t>(n) / 4;
  int paper = 255;
  std::uint64_t below = 0;
  for (int level = 0; level < 256; ++level) {
    below += count[static_cast<std::size_t>(level)];
    if (below > index) {
      paper = level;
      break;
    }
  }
  if (paper < kDarkestPaper) return false;
  // The work goes on in a copy, which replaces the picture only if a pixel changed.
  std::vector<std::uint8_t> cleared = image.pixels;
  bool changed = false;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* px = &cleared[4 * i];
    // Pixels that are not fully opaque keep the alpha they have.
    if (px[3] != 255) continue;
    const float m = std::min({px[0], px[1], px[2]});
    // With paper at 250, a whiteness of 226 or more gives 0, 202 gives 128, and 178 or less gives
    // 255, which leaves the pixel as it was.
    const float a =
        std::round(255 * std::clamp((paper - m - kClearWithin) / kFadeOver, 0.0f, 1.0f));
    const auto alpha = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
    if (alpha == 255) continue;
    px[3] = alpha;
    changed = true;
  }
  if (changed) image.pixels = std::move(cleared);
  return changed;
}

std::optional<pdfedit::ImageData> without_white_background(const pdfedit::ImageData& picture) {
  if (!picture.bytes) return std::nullopt;
  // The decoder reads the pixel size first and refuses a picture of over 100 million pixels.
  auto decoded = pdfedit::save::decode_picture(*picture.bytes);
  if (!decoded || !clear_white_paper(*decoded)) return std::nullopt;
  auto png = pdfedit::save::encode_png(*decoded);
  if (!png) return std::nullopt;
  return pdfedit::ImageData{base::share(std::move(*png)), false,
                            static_cast<std::uint32_t>(decoded->width),
                            static_cast<std::uint32_t>(decoded->height)};
}

void remove_white_background(state::App& app, std::uint64_t mark_id) {
  if (!app.document) return;
  state::Document& document = *app.document;
  auto mark = std::find_if(document.marks.begin(), document.marks.end(),
                           [&](const pdfedit::Mark& m) { return m.id == mark_id; });
  const auto* picture =
      mark == document.marks.end() ? nullptr : std::get_if<pdfedit::Image>(&mark->kind);
  if (!picture) return;
  // Worked out before the undo step, so a refusal sets the notice without adding a step that
  // changes nothing.
  std::optional<pdfedit::ImageData> cleared = without_white_background(picture->image);
  if (!cleared) {
    app.frame.notice = kNoWhiteBackground;
    return;
  }
  state::push_undo(document);
  // The snapshot copied the list; find the mark again.
  for (pdfedit::Mark& m : document.marks)
    if (m.id == mark_id) std::get<pdfedit::Image>(m.kind).image = std::move(*cleared);
  // The texture kept under this id was made from the old pixels.
  drop_picture_texture(app, mark_id);
}

bool remove_highlight_item() {
  return ui::icon_text_button("Trash", "Remove highlight", false).clicked;
}

bool remove_white_background_item() {
  const ui::Interaction button =
      ui::icon_text_button(std::nullopt, "Remove white background", false);
  if (button.hovered)
    ImGui::SetTooltip("Makes the white behind the picture clear, so the words under it show");
  return button.clicked;
}

void selection_buttons(state::App& app, const PageTransform& transform, std::uint64_t page_key) {
  if (!app.document) return;
  const std::vector<const pdfedit::Mark*> marks = page_mark_list(app, page_key);
  std::optional<ImRect> lowest;
  for (const pdfedit::Mark* mark : marks) {
    if (std::find(app.per_document.also_selected.begin(), app.per_document.also_selected.end(),
                  mark->id) == app.per_document.also_selected.end())
      continue;
    const ImRect r = text_box_screen_rect(transform, *mark);
    // Screen y grows downwards, so the largest Max.y is the lowest piece; on a tie the later mark
    // wins.
    if (!lowest || r.Max.y >= lowest->Max.y) lowest = r;
  }
  if (lowest) {
    bool clicked = false;
    floating_area("##remove-highlight", {lowest->Min.x, lowest->Max.y + kHighlightButtonDrop},
                  kHighlightButtonArea, [&] { clicked = remove_highlight_item(); });
    // Acted on after the floating window has ended, so the marks do not change while it is drawn.
    if (clicked) state::delete_selected_marks(app);
  }
  if (app.editing.tool != state::Tool::Select || !app.per_document.selected_mark) return;
  for (const pdfedit::Mark* mark : marks) {
    if (mark->id != *app.per_document.selected_mark ||
        !std::holds_alternative<pdfedit::Image>(mark->kind))
      continue;
    const ImRect r = text_box_screen_rect(transform, *mark);
    const std::uint64_t id = mark->id;
    bool clicked = false;
    floating_area("##remove-white-background", {r.Min.x, r.Max.y + kPictureButtonDrop},
                  kPictureButtonArea, [&] { clicked = remove_white_background_item(); });
    if (clicked) remove_white_background(app, id);
    return;
  }
}

}  // namespace pdf::view
