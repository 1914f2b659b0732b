/*
 * Draws a page's marks and lays the selection outlines, link labels and drag handles over them.
 * paint_page_marks walks the list from page_mark_list in document order and finishes each mark,
 * with its label, outline and handles, before it starts the next, so a later mark can cover an
 * earlier one's controls. Outlines and handles take their places from the same shape functions
 * that the header offers for hit-testing, so a change to those shapes moves both what is seen and
 * what can be grabbed.
 */
#include "pdf/view/mark_overlay.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/state/app.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/model/mark_kinds.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

constexpr float kGrow = 2.0f;
// On a square box a push of 2·√2 along the diagonal moves every side out by 2, the same as kGrow
// does for a rectangle. On a long box the push runs mostly lengthwise, so the ends move further
// than the long sides.
constexpr float kQuadPush = 2.0f * 1.4142135f;
constexpr float kLabelSize = 10.0f;
constexpr float kAngleSize = 11.0f;
constexpr ImU32 kLabelText = ui::hex_colour(ui::palette::link_label);
constexpr ScreenColour kLabelBack = fixed_colour(230, 230, 230, 230);
constexpr ImU32 kHandleFill = IM_COL32_WHITE;

ImVec2 midpoint(ImVec2 a, ImVec2 b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// The two web schemes match in any letter case, while "mailto:" and "tel:" match in lower case
// only and return before the trailing slashes are trimmed.
std::string strip_scheme(std::string url) {
  if (url.starts_with("mailto:")) return url.substr(7);
  if (url.starts_with("tel:")) return url.substr(4);
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  if (lower.starts_with("https://")) {
    url = url.substr(8);
  } else if (lower.starts_with("http://")) {
    url = url.substr(7);
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void paint_link_label(ImDrawList& painter, const PageTransform& transform,
                      const pdfedit::Mark& mark, const pdfedit::Link& link,
                      const std::vector<pdfedit::PageEntry>& pages) {
  const std::string text = link_label_text(link, pages);
  const ImVec2 corner = to_screen(transform, {mark.x, mark.y});
  const ImVec2 at{corner.x, corner.y + 3};
  const ImVec2 size = ui::paint::text_size(text, kLabelSize);
  // With no text the background still gets the height of one line, so a link without a target
  // shows an empty label.
  const float height = text.empty() ? ui::paint::text_size(" ", kLabelSize).y : size.y;
  painter.AddRectFilled({at.x - 3, at.y}, {at.x + size.x + 3, at.y + height},
                        toolkit_colour(kLabelBack), 3);
  if (!text.empty()) ui::paint::draw_text(painter, at, text, kLabelSize, kLabelText);
}

void paint_selection_outline(ImDrawList& painter, const PageTransform& transform,
                             const pdfedit::Mark& mark) {
  if (auto quad = mark_screen_quad(transform, mark)) {
    painter.AddPolyline(quad->data(), 4, kSelectionColour, ImDrawFlags_Closed, 1.5f);
    return;
  }
  ImRect r = text_box_screen_rect(transform, mark);
  // Half of the 1.5 stroke, which the toolkit centres on the edge.
  r.Expand(0.75f);  // the stroke lies outside the rectangle
  painter.AddRect(r.Min, r.Max, kSelectionColour, 2.0f, 0, 1.5f);
}

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A kind can have both handles. The turn handle is tested last, so its cursor wins where the two
// reaches overlap.
void paint_handles(ImDrawList& painter, const state::App& app, const PageTransform& transform,
                   const pdfedit::Mark& mark, std::optional<ImVec2> pointer) {
  if (app.editing.tool != state::Tool::Select) return;
  if (can_resize(mark.kind)) {
    const ImVec2 h = resize_handle_centre(transform, mark);
    painter.AddRectFilled({h.x - 4.5f, h.y - 4.5f}, {h.x + 4.5f, h.y + 4.5f}, kHandleFill, 1.0f);
    // The border's centre line is at 3.75 and half its width is 0.75, so its outer edge meets the
    // white square's edge at 4.5.
    painter.AddRect({h.x - 3.75f, h.y - 3.75f}, {h.x + 3.75f, h.y + 3.75f}, kSelectionColour, 1.0f,
                    0, 1.5f);
    if (pointer && distance(*pointer, h) <= kResizeHandleReach)
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
  }
  const auto quad = mark_screen_quad(transform, mark);
  if (!quad) return;
  const ImVec2 m1 = midpoint((*quad)[0], (*quad)[1]);
  const ImVec2 m2 = midpoint((*quad)[2], (*quad)[3]);
  const ImVec2 c = rotate_handle_centre(*quad);
  const float reach = distance(m1, m2);
  // A quad whose top and bottom middles coincide would divide by zero; the zero vector is kept
  // instead and the stem gets no length.
  const ImVec2 u = reach > 0 ? ImVec2{(m2.x - m1.x) / reach, (m2.y - m1.y) / reach}
                             : ImVec2{m2.x - m1.x, m2.y - m1.y};
  // The stem is 12 long and the circle's centre lies 18 out with radius 6, so the stem ends at the
  // rim.
  painter.AddLine(m2, {m2.x + 12 * u.x, m2.y + 12 * u.y}, kSelectionColour, 1.5f);
  painter.AddCircleFilled(c, 6.0f, kHandleFill);
  painter.AddCircle(c, 6.0f, kSelectionColour, 0, 1.5f);
  const bool turning = app.per_document.drag && app.per_document.drag->rotating &&
                       app.per_document.drag->rotating->id == mark.id;
  if (turning) {
    // std::get throws on another kind; the quad check above has already returned for marks that
    // are not text boxes.
    const auto& box = std::get<pdfedit::TextBox>(mark.kind);
    const std::string label = std::to_string(std::lround(box.rotation)) + "\u00B0";
    const ImVec2 size = ui::paint::text_size(label, kAngleSize);
    ui::paint::draw_text(painter, {c.x + 12, c.y - size.y * 0.5f}, label, kAngleSize,
                         kSelectionColour);
  }
  // The window system has no open and closed hands: the pointing hand, and the mover.
  if (pointer && distance(*pointer, c) <= kRotateHandleReach)
    ImGui::SetMouseCursor(turning ? ImGuiMouseCursor_ResizeAll : ImGuiMouseCursor_Hand);
}

}  // namespace

// The pointers lead into the document's own marks, so they hold only until that list changes.
// Without a document the result is empty.
std::vector<const pdfedit::Mark*> page_mark_list(const state::App& app, std::uint64_t page_key) {
  std::vector<const pdfedit::Mark*> marks;
  if (!app.document) return marks;
  const bool links = app.editing.tool == state::Tool::Link || app.view.show_links;
  for (const pdfedit::Mark& mark : app.document->marks) {
    if (mark.page != page_key) continue;
    if (!links && std::holds_alternative<pdfedit::Link>(mark.kind)) continue;
    marks.push_back(&mark);
  }
  return marks;
}

ImRect text_box_screen_rect(const PageTransform& transform, const pdfedit::Mark& mark) {
  const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
  ImRect r = page_rect_to_screen(transform, b.min_x, b.min_y, b.max_x, b.max_y);
  r.Expand(kGrow);
  return r;
}

std::optional<std::array<ImVec2, 4>> mark_screen_quad(const PageTransform& transform,
                                                      const pdfedit::Mark& mark) {
  const auto corners = pdfedit::geometry::text_box_quad(mark);
  if (!corners) return std::nullopt;
  // Callers index the corners: 0 and 1 are the top edge, 2 and 3 the bottom, so this order has to
  // be kept.
  std::array<ImVec2, 4> quad;
  ImVec2 centre{0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    quad[i] = to_screen(transform, (*corners)[i]);
    centre = {centre.x + quad[i].x * 0.25f, centre.y + quad[i].y * 0.25f};
  }
  for (ImVec2& q : quad) {
    const ImVec2 d{q.x - centre.x, q.y - centre.y};
    const float length = std::hypot(d.x, d.y);
    // A corner that lies on the centre has no direction to be pushed in and stays where it is.
    if (length > 0) q = {q.x + d.x / length * kQuadPush, q.y + d.y / length * kQuadPush};
  }
  return quad;
}

bool can_resize(const pdfedit::MarkKind& kind) { return pdfedit::traits(kind).resizable; }

ImVec2 resize_handle_centre(const PageTransform& transform, const pdfedit::Mark& mark) {
  if (auto quad = mark_screen_quad(transform, mark)) return (*quad)[2];
  return text_box_screen_rect(transform, mark).Max;
}

ImVec2 rotate_handle_centre(const std::array<ImVec2, 4>& quad) {
  const ImVec2 top = midpoint(quad[0], quad[1]);
  const ImVec2 bottom = midpoint(quad[2], quad[3]);
  // With the top middle at (50, 0) and the bottom middle at (50, 20) the direction is (0, 1) and
  // the handle sits at (50, 38). It turns with the box.
  ImVec2 u{bottom.x - top.x, bottom.y - top.y};
  const float length = std::hypot(u.x, u.y);
  if (length > 0) u = {u.x / length, u.y / length};
  return {bottom.x + 18 * u.x, bottom.y + 18 * u.y};
}

std::string link_label_text(const pdfedit::Link& link,
                            const std::vector<pdfedit::PageEntry>& pages) {
  // An address wins over a page target, and a link with neither gives an empty text. The page
  // number is the position in the list, not the key, so it follows when pages are moved.
  if (link.url) return strip_scheme(*link.url);
  if (!link.to_page) return {};
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].page_key == *link.to_page) return "Page " + std::to_string(i + 1);
  return "A page that was removed";
}

void paint_page_marks(ImDrawList& painter, state::App& app, shell::Shell& shell,
                      const PageTransform& transform, std::uint64_t page_key,
                      std::optional<ImVec2> pointer, bool from_preview) {
  if (!app.document) return;
  for (const pdfedit::Mark* mark : page_mark_list(app, page_key)) {
    if (pdfedit::traits(mark->kind).edited_in_field && app.per_document.editing_mark == mark->id)
      continue;  // the edit field draws it
    if (app.per_document.field_edit && app.per_document.field_edit->mark == mark->id)
      continue;  // so does the form field's editor, over the field's own drawing
    if (from_preview && std::holds_alternative<pdfedit::TextEdit>(mark->kind)) continue;
    // This is called for every kind, since image_mark_texture returns null for marks that are not
    // images. It writes to the render cache and not to the marks, so the pointers in the list stay
    // good.
    paint_mark(painter, transform, *mark, image_mark_texture(app, shell, *mark));
    if (const auto* link = std::get_if<pdfedit::Link>(&mark->kind))
      paint_link_label(painter, transform, *mark, *link, app.document->pages);
    // There is one main selected mark and a list of further ones. All of them get an outline, but
    // only the main one gets handles.
    const bool selected = app.per_document.selected_mark == mark->id;
    if (selected ||
        std::find(app.per_document.also_selected.begin(), app.per_document.also_selected.end(),
                  mark->id) != app.per_document.also_selected.end())
      paint_selection_outline(painter, transform, *mark);
    if (selected) paint_handles(painter, app, transform, *mark, pointer);
  }
}

}  // namespace pdf::view
