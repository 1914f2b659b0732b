/*
 * Turns a pending placement into marks, both for the preview under the pointer and for the click
 * that puts it on the pages. Both paths build their mark with `placement_preview_mark`, so the
 * preview and the placed mark share one geometry. A stamp that carries a picture yields a second,
 * separate Image mark, fitted to a dotted line in the stamp's text. A click resolves its pages,
 * takes one undo snapshot, adds the marks and then updates the tool and the selection.
 */
#include "pdf/view/placement.hpp"

#include <algorithm>
#include <limits>

#include "base/utf8.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/mark_overlay.hpp"
#include "pdf/view/mark_painting.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/textbox/layout.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

constexpr pdfedit::Color kSignatureColour{0.06f, 0.09f, 0.16f};
constexpr float kSignatureStroke = 1.5f;
constexpr ImU32 kPreviewFrame = ui::hex_colour(ui::palette::indigo_600);

// The size travels beside the kind because centring needs it and the Ink built here is given none.
struct Sized {
  pdfedit::MarkKind kind;
  float width = 0;
  float height = 0;
};

// Uses the stamp's own size when it has one, else estimates a box from its text.
Sized stamp_kind(const state::placement::Stamp& stamp) {
  float width = 0, height = 0;
  if (stamp.size) {
    width = stamp.size->width;
    height = stamp.size->height;
  } else {
    const float f = stamp.font_size;
    std::size_t longest = 0;
    for (const std::string& line : stamp.lines)
      longest = std::max(longest, base::utf8_code_points(line).size());
    // Both sides together; the floor of 3 a side takes over at small sizes, so 5-point text gets
    // 6.
    const float border = stamp.border ? 2 * std::max(0.45f * f, 3.0f) : 0;
    // Estimates 0.62 of the font size per code point, so multi-byte characters do not widen the
    // box. Two lines, the longest of 10 characters, at 12 points with a border give 74.4 + 10.8 +
    // 4 = 89.2 wide and 28.8 + 10.8 = 39.6 high.
    width = static_cast<float>(longest) * f * 0.62f + border + 4;
    height = static_cast<float>(stamp.lines.size()) * f * 1.2f + border;
  }
  return {pdfedit::Stamp{width, height, stamp.lines, stamp.font_size, stamp.color, stamp.border,
                         stamp.align, stamp.bold_first, stamp.signature},
          width, height};
}

Sized placed_kind(const state::PendingPlacement& placement) {
  return std::visit(
      [](const auto& p) -> Sized {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, state::placement::Stamp>) {
          return stamp_kind(p);
        } else if constexpr (std::is_same_v<P, state::placement::Strokes>) {
          return {pdfedit::Ink{p.strokes, kSignatureColour, kSignatureStroke}, p.width, p.height};
        } else {
          // Takes whichever alternative is left, so one added to the variant compiles here only if
          // it has these three fields.
          return {pdfedit::Image{p.width, p.height, p.image}, p.width, p.height};
        }
      },
      placement);
}

// The pointer leads into `placement` and is valid only while that object lives unchanged.
const pdfedit::ImageData* stamp_picture(const state::PendingPlacement& placement) {
  const auto* stamp = std::get_if<state::placement::Stamp>(&placement);
  return stamp && stamp->picture ? &*stamp->picture : nullptr;
}

}  // namespace

// Centres the mark on the point: an 80 × 40 mark at (200, 300) gets its corner at (160, 280). The
// id stays 0 until `add_mark` gives a real one.
pdfedit::Mark placement_preview_mark(const state::PendingPlacement& placement,
                                     std::uint64_t page_key, pdfedit::Point point) {
  Sized sized = placed_kind(placement);
  return pdfedit::Mark{0, page_key, point.x - sized.width / 2, point.y - sized.height / 2,
                       std::move(sized.kind)};
}

// Lays the stamp's text out to find the slot on a dotted line; gives nothing for another kind of
// mark or when there is no slot. The picture keeps its proportions: 300 × 100 pixels in a slot 20
// high becomes 60 wide.
std::optional<pdfedit::Mark> signature_picture_mark(const pdfedit::Mark& mark,
                                                    const pdfedit::ImageData& picture) {
  const auto* stamp = std::get_if<pdfedit::Stamp>(&mark.kind);
  if (!stamp) return std::nullopt;
  const pdfedit::textbox::TextBoxLayout layout =
      pdfedit::textbox::layout_text_box(stamp->lines, stamp->font_size, stamp->width, stamp->height,
                                        stamp->border, stamp->bold_first);
  // A pixel height of zero counts as 1 to avoid dividing by zero.
  const float aspect = static_cast<float>(picture.pixel_width) /
                       static_cast<float>(picture.pixel_height == 0 ? 1 : picture.pixel_height);
  const auto slot = pdfedit::geometry::find_dotted_line_slot(layout, mark.x, mark.y, stamp->width,
                                                             stamp->height, aspect);
  if (!slot) return std::nullopt;
  return pdfedit::Mark{0, mark.page, slot->x, slot->y,
                       pdfedit::Image{aspect * slot->height, slot->height, picture}};
}

// Tells whether one click finishes the job. A stamp without a size of its own, placed with a tool
// other than Signature, stays pending for further clicks.
bool placement_ends(const state::PendingPlacement& placement, state::Tool tool) {
  if (tool == state::Tool::Signature) return true;
  if (const auto* stamp = std::get_if<state::placement::Stamp>(&placement))
    return stamp->size.has_value();
  return std::holds_alternative<state::placement::Picture>(placement);
}

std::vector<std::size_t> placement_pages(const state::PlacementScope& scope, std::size_t clicked,
                                         std::size_t page_count) {
  std::vector<std::size_t> pages;
  if (std::holds_alternative<state::ThisPage>(scope)) {
    if (clicked < page_count) pages.push_back(clicked);
  } else if (std::holds_alternative<state::EveryPage>(scope)) {
    for (std::size_t i = 0; i < page_count; ++i) pages.push_back(i);
  } else {
    const auto& range = std::get<state::PageRange>(scope);
    // The range is one-based, may be given in either order and is cut to the document: 8 to 3 in a
    // five-page document gives indexes 2, 3 and 4. A range wholly past the end gives no pages.
    const std::uint64_t lo = std::max<std::uint64_t>(std::min(range.first, range.last), 1);
    const std::uint64_t hi = std::min<std::uint64_t>(std::max(range.first, range.last), page_count);
    for (std::uint64_t n = lo; n <= hi; ++n) pages.push_back(static_cast<std::size_t>(n - 1));
  }
  return pages;
}

namespace {

// No mark of a document has this id: the preview's picture is kept under it.
constexpr std::uint64_t kPreviewPictureId = std::numeric_limits<std::uint64_t>::max();

// The texture of the picture an Image mark of the preview shows, made once per picture.
ImTextureID preview_texture(state::App& app, shell::Shell& shell, pdfedit::Mark image) {
  const auto* kind = std::get_if<pdfedit::Image>(&image.kind);
  if (!kind) return nullptr;
  // The textures are kept by mark id and the preview always uses the same one, so a changed
  // picture must evict the old entry or the old picture would still be shown.
  if (app.render.preview_picture != kind->image.bytes) {
    if (auto found = app.render.image_textures.find(kPreviewPictureId);
        found != app.render.image_textures.end()) {
      // The entry of a picture that did not decode holds no texture to free.
      if (found->second.texture) shell.free_texture(found->second.texture);
      app.render.image_textures.erase(found);
    }
    app.render.preview_picture = kind->image.bytes;
  }
  // Changes only this function's own copy of the mark.
  image.id = kPreviewPictureId;
  return image_mark_texture(app, shell, image);
}

}  // namespace

void paint_placement_preview(ImDrawList& painter, state::App& app, shell::Shell& shell,
                             const PageTransform& transform, std::uint64_t page_key,
                             ImVec2 pointer) {
  if (!app.per_document.pending_placement) return;
  const pdfedit::Mark mark = placement_preview_mark(*app.per_document.pending_placement, page_key,
                                                    to_page(transform, pointer));
  const ImRect frame = text_box_screen_rect(transform, mark);
  painter.AddRect(frame.Min, frame.Max, kPreviewFrame, 2.0f, 0, 1.0f);
  paint_mark(painter, transform, mark, preview_texture(app, shell, mark));
  // Painted last so that the picture lies over the stamp's text.
  if (const pdfedit::ImageData* picture = stamp_picture(*app.per_document.pending_placement))
    if (auto image = signature_picture_mark(mark, *picture))
      paint_mark(painter, transform, *image, preview_texture(app, shell, *image));
}

// Adds the placement at the same point on each chosen page. The placement scope counts only when
// this click ends the placement; otherwise just the clicked page is used.
void place_pending(state::App& app, std::size_t position, pdfedit::Point point) {
  if (!app.per_document.pending_placement || !app.document) return;
  state::Document& document = *app.document;
  if (position >= document.pages.size()) return;
  // A copy, so that `stamp_picture` points at something the calls below cannot change.
  const state::PendingPlacement placement = *app.per_document.pending_placement;
  const bool ends = placement_ends(placement, app.editing.tool);
  const std::vector<std::size_t> pages =
      ends ? placement_pages(app.editing.placement_scope, position, document.pages.size())
           : std::vector<std::size_t>{position};

  // Stays empty when the clicked page is outside the range or refuses the mark; the selection is
  // then cleared.
  std::optional<std::uint64_t> on_clicked;
  if (!pages.empty()) {
    // Taken once before the first mark, so a single undo removes the marks from every page.
    const std::uint64_t snapshot = state::push_undo(document);
    bool placed = false;
    for (std::size_t page : pages) {
      const std::uint64_t key = document.pages[page].page_key;
      pdfedit::Mark mark = placement_preview_mark(placement, key, point);
      const auto id = state::add_mark(document, key, mark.x, mark.y, mark.kind);
      // A page that refuses the stamp gets no picture either, but the remaining pages are still
      // tried.
      if (!id) continue;
      placed = true;
      if (page == position) on_clicked = id;
      const pdfedit::ImageData* picture = stamp_picture(placement);
      if (!picture) continue;
      mark.id = *id;
      if (auto image = signature_picture_mark(mark, *picture))
        state::add_mark(document, key, image->x, image->y, std::move(image->kind));
    }
    // A click that placed nothing leaves no undo step.
    if (!placed) state::drop_undo_snapshot(document, snapshot);
  }
  // Runs even if nothing was placed, so an ending click always returns to Select.
  if (ends) state::set_tool(app, state::Tool::Select);
  app.per_document.selected_mark = on_clicked;
  app.per_document.also_selected.clear();
}

}  // namespace pdf::view
