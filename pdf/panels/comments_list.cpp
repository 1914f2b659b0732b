/*
 * Gathers a document's comments into a sorted, optionally narrowed list and draws it as clickable
 * rows. Each frame `comments_tab_list` asks `kept_list` for the list, which is rebuilt only when a
 * hash of its inputs changes; `lay_out_rows` then measures the rows before `draw_visible_rows`
 * calls `comment_row`. The menus write to the app's state, so a click there reaches the list
 * through that hash on the next frame. List items point into the document's mark vector, so a
 * clicked row is acted on only after drawing.
 */
#include "pdf/panels/comments_list.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <compare>
#include <cstdint>
#include <map>

#include "pdf/panels/comment_rows.hpp"
#include "pdf/panels/comment_window.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/search_text.hpp"
#include "pdfedit/comments/comment_annotations.hpp"
#include "pdfedit/text/white_space.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::panels {
namespace {

using pdfedit::ReviewState;

constexpr ImU32 kCaption = ui::hex_colour(ui::palette::slate_400);
constexpr ImU32 kSecondary = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kRowFill = ui::hex_colour(ui::palette::white);
constexpr ImU32 kRowOutline = ui::hex_colour(ui::palette::slate_200);
constexpr float kGap = 4;
constexpr float kRowMargin = 6;

struct ChipColours {
  ImU32 text;
  ImU32 fill;
};

ChipColours chip_colours(ReviewState state) {
  switch (state) {
    case ReviewState::Rejected:
      return {ui::hex_colour(ui::palette::rejected_text),
              ui::hex_colour(ui::palette::rejected_fill)};
    case ReviewState::Cancelled:
      return {ui::hex_colour(ui::palette::slate_600), ui::hex_colour(ui::palette::slate_100)};
    // Accepted and Completed share the done colours. The return after the switch also serves a
    // value that no case names.
    case ReviewState::Accepted:
    case ReviewState::Completed:
      break;
  }
  return {ui::hex_colour(ui::palette::done_text), ui::hex_colour(ui::palette::done_fill)};
}

// Higher on the page first, by the total order of floats so that odd positions still sort.
bool higher(float a, float b) { return std::strong_order(a, b) == std::strong_ordering::greater; }

// On one page, y 700 comes before y 100. Marks at the same page and height compare equal, and the
// stable sorts keep them in their earlier order.
bool page_order(const CommentListItem& a, const CommentListItem& b) {
  if (a.page != b.page) return a.page < b.page;
  return higher(a.y, b.y);
}

// An absent author sorts as the empty text, so nameless comments come first.
std::string sort_author(const std::optional<std::string>& author) {
  return author ? state::lower_cased(*author) : std::string();
}

void sort_items(std::vector<CommentListItem>& items, state::CommentSort sort) {
  switch (sort) {
    case state::CommentSort::Page:
      std::stable_sort(items.begin(), items.end(), page_order);
      return;
    case state::CommentSort::Newest:
      std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        // Dates are compared as text, the greater first. A missing date becomes the empty text,
        // which is less than any other, so undated comments end up last.
        const std::string_view at_a = a.at ? std::string_view(*a.at) : std::string_view();
        const std::string_view at_b = b.at ? std::string_view(*b.at) : std::string_view();
        if (at_a != at_b) return at_a > at_b;
        return page_order(a, b);
      });
      return;
    case state::CommentSort::Author: {
      // The lower-cased names are worked out once, not in every comparison.
      std::vector<std::pair<std::string, CommentListItem>> keyed;
      keyed.reserve(items.size());
      for (auto& item : items) keyed.emplace_back(sort_author(item.author), std::move(item));
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return page_order(a.second, b.second);
      });
      for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].second);
      return;
    }
  }
}

// A label's row item that wraps to the next line when it would run past the right edge.
void wrap_before(float width, bool first) {
  // Later items first join the row, then leave it if they do not fit: with the cursor at 300, a
  // width of 50 and a right edge of 340, 350 is past the edge and a new line starts.
  if (first) return;
  ImGui::SameLine(0, kGap);
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
}

float chip_width(std::string_view caption) { return ui::paint::text_size(caption, 11).x + 20; }

// Shared by `row_height` and `comment_row`, so that the text measured is the text drawn. Pages
// count from 0 inside: page 0 by Ann gives "Page 1 · Ann".
std::string row_header(const CommentListItem& item) {
  std::string header = "Page " + std::to_string(item.page + 1);
  if (item.author) header += " · " + *item.author;
  return header;
}

// The old hash is shifted into each step, so the order of the values matters too: swapping two
// pages changes the result, barring a collision.
void mix(std::uint64_t& hash, std::uint64_t value) {
  hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
}

// What the list's order and membership are built from, in integers: read every frame, so that
// the sorting, the author keys and the measuring run only when one of them changed. A comment's
// words count only as blank or not; a row whose words changed is measured again when it shows.
std::uint64_t list_inputs(const state::Document& document, state::CommentSort sort,
                          const std::optional<std::string>& filter) {
  std::uint64_t hash = 0;
  // List items hold pointers into this vector, so a new buffer must force a rebuild even when the
  // comments in it are the same.
  mix(hash, reinterpret_cast<std::uintptr_t>(document.marks.data()));
  mix(hash, document.marks.size());
  for (const pdfedit::Mark& mark : document.marks) {
    const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
    if (!comment) continue;
    mix(hash, mark.id);
    mix(hash, mark.page);
    mix(hash, std::bit_cast<std::uint32_t>(mark.y));
    // The added 1 keeps an empty author (1) apart from an absent one (0); the date below works the
    // same way.
    mix(hash, comment->author ? comment->author->size() + 1 : 0);
    mix(hash, comment->at ? comment->at->size() + 1 : 0);
    mix(hash, pdfedit::text::is_blank(comment->text));
  }
  // Moving a page changes the list's order and page numbers without touching a mark, so the keys
  // are hashed in page order.
  for (const pdfedit::PageEntry& page : document.pages) mix(hash, page.page_key);
  mix(hash, static_cast<std::uint64_t>(sort));
  mix(hash, filter ? std::hash<std::string>{}(*filter) : 0);
  return hash;
}

// The list as last built and its rows' layout. The tab shows one document at a time.
struct KeptList {
  const state::Document* document = nullptr;
  std::uint64_t inputs = 0;
  // Widths passed to the layout are at least 1, so -1 matches none of them and forces the rows to
  // be measured.
  float width = -1;
  CommentList list;
  RowStack rows;
  WrappedHeights texts;
};

// Predicts what `comment_row` and the gap after it take up. With one-line texts 14 high and a
// spacing of 4, 14 + 4 + 14 gives 32; the margins (12), the spacing after the row (4) and the gap
// (4) bring it to 52.
float row_height(WrappedHeights& texts, const CommentListItem& item, float width) {
  const auto& comment = std::get<pdfedit::Comment>(item.mark->kind);
  const float inner = std::max(1.0f, width - 2 * kRowMargin);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float font = ImGui::GetFontSize();
  float height = texts.height(row_header(item), font, inner) + spacing +
                 texts.height(comment.text, font, inner);
  if (!comment.thread.replies.empty() || comment.thread.status)
    height += spacing + ui::paint::text_size("1", 10).y + 2;
  return height + 2 * kRowMargin + spacing + kGap;
}

// The list is static, so the reference outlives the call, but a later call with other inputs
// replaces its contents. Reuse needs both the same document address and the same hash.
KeptList& kept_list(const state::App& app) {
  static KeptList kept;
  const state::Document& document = *app.document;
  const std::uint64_t inputs =
      list_inputs(document, app.panels.comment_sort, app.per_document.comment_author_filter);
  if (kept.document == &document && kept.inputs == inputs) return kept;
  kept.list = build_comment_list(document.marks, document.pages, app.panels.comment_sort,
                                 app.per_document.comment_author_filter);
  kept.document = &document;
  kept.inputs = inputs;
  kept.width = -1;
  return kept;
}

// Measures every row, on screen or not, so it runs only after a rebuild or a change of width.
void lay_out_rows(KeptList& kept, float width) {
  if (kept.width == width) return;
  std::vector<float> heights;
  heights.reserve(kept.list.items.size());
  for (const CommentListItem& item : kept.list.items)
    heights.push_back(row_height(kept.texts, item, width));
  kept.rows.assign(std::move(heights));
  kept.width = width;
}

}  // namespace

// Chips carry this key and a click stores it as the filter, so both sides of the comparison in
// `build_comment_list` must come from here.
std::string author_key(const std::optional<std::string>& author) {
  return author ? state::search_query(*author) : std::string();
}

std::string reply_count_text(std::size_t replies) {
  if (replies == 1) return "1 reply";
  return std::to_string(replies) + " replies";
}

// Joins marks to page positions, sorts, collects the chips and only then narrows. The order
// matters: labels are taken from the sorted items, and the chips must cover authors whom the
// filter hides.
CommentList build_comment_list(const std::vector<pdfedit::Mark>& marks,
                               const std::vector<pdfedit::PageEntry>& pages,
                               state::CommentSort sort, const std::optional<std::string>& filter) {
  std::map<std::uint64_t, std::size_t> position;
  for (std::size_t i = 0; i < pages.size(); ++i) position.emplace(pages[i].page_key, i);

  CommentList list;
  for (const pdfedit::Mark& mark : marks) {
    const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
    if (!comment || pdfedit::text::is_blank(comment->text)) continue;
    auto page = position.find(mark.page);
    if (page == position.end()) continue;
    list.items.push_back({comment->author, comment->at, page->second, mark.y, &mark});
  }
  sort_items(list.items, sort);

  // One chip per key, as first met: looked up by key, so many authors are not many scans.
  std::vector<std::string> keys;
  // `keys[i]` belongs to `list.items[i]`, so nothing may reorder the items between here and the
  // filter below.
  keys.reserve(list.items.size());
  std::map<std::string, std::string, std::less<>> labels;
  for (const CommentListItem& item : list.items) {
    keys.push_back(author_key(item.author));
    if (labels.contains(keys.back())) continue;
    const std::string_view trimmed =
        item.author ? pdfedit::text::trim_white_space(*item.author) : std::string_view();
    labels.emplace(keys.back(), std::string(trimmed));
  }
  // The map yields the empty key first; it is skipped here and added after the loop, which puts
  // the nameless chip last.
  for (auto& [key, label] : labels)
    if (!key.empty()) list.chips.push_back({key, std::move(label)});
  if (auto nameless = labels.find(std::string()); nameless != labels.end())
    list.chips.push_back({std::string(), std::move(nameless->second)});

  // `labels` has a key only if some item has it, so a filter that takes effect leaves at least one
  // item.
  if (filter && labels.contains(*filter)) {
    list.filter = filter;
    std::vector<CommentListItem> kept;
    for (std::size_t i = 0; i < list.items.size(); ++i)
      if (keys[i] == *filter) kept.push_back(list.items[i]);
    list.items = std::move(kept);
  }
  return list;
}

void comments_sort_menu(state::CommentSort& sort) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, ImGui::GetStyle().ItemSpacing.y});
  comment_label("Sort", 10, kCaption);
  constexpr std::pair<const char*, state::CommentSort> chips[] = {
      {"Page", state::CommentSort::Page},
      {"Newest", state::CommentSort::Newest},
      {"Author", state::CommentSort::Author}};
  for (const auto& [caption, value] : chips) {
    ImGui::SameLine();
    if (ui::toggle_chip(caption, caption, sort == value).clicked) sort = value;
  }
  ImGui::PopStyleVar();
}

void comments_filter_menu(const CommentList& list, std::optional<std::string>& filter) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kGap, ImGui::GetStyle().ItemSpacing.y});
  comment_label("Show", 10, kCaption);
  wrap_before(chip_width("Everyone"), false);
  // The highlight follows the filter in effect, not the stored one, so "Everyone" is lit while the
  // stored author has no listed comment.
  if (ui::toggle_chip("Everyone", "Every comment", !list.filter).clicked) filter.reset();
  for (std::size_t i = 0; i < list.chips.size(); ++i) {
    const AuthorChip& chip = list.chips[i];
    const std::string caption = chip.label.empty() ? "No name" : chip.label;
    wrap_before(chip_width(caption), false);
    // Captions can coincide, as when an author is called "Everyone"; the index keeps the chips'
    // ids apart.
    ImGui::PushID(static_cast<int>(i));
    if (ui::toggle_chip(caption, caption, list.filter == chip.key).clicked) filter = chip.key;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void review_state_chip(ReviewState state) {
  const std::string_view name = pdfedit::comments::review_state_name(state);
  const ChipColours colours = chip_colours(state);
  const ImVec2 text = ui::paint::text_size(name, 10);
  const ImVec2 size{text.x + 12, text.y + 2};
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  // Space is reserved before the visibility test, so a clipped chip still takes its place in the
  // layout. A name 40 by 10 gives a chip of 52 by 12, with the text set in by 6 and 1.
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd({at, {at.x + size.x, at.y + size.y}}, 0)) return;
  window->DrawList->AddRectFilled(at, {at.x + size.x, at.y + size.y}, colours.fill, 8);
  ui::paint::draw_text(*window->DrawList, {at.x + 6, at.y + 1}, name, 10, colours.text);
}

void comment_row_footer(const pdfedit::Thread& thread) {
  if (thread.replies.empty() && !thread.status) return;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, ImGui::GetStyle().ItemSpacing.y});
  if (thread.status) review_state_chip(*thread.status);
  if (!thread.replies.empty()) {
    if (thread.status) ImGui::SameLine();
    comment_label(reply_count_text(thread.replies.size()), 10, kSecondary);
  }
  ImGui::PopStyleVar();
}

bool comment_row(const CommentListItem& item) {
  const auto& comment = std::get<pdfedit::Comment>(item.mark->kind);
  const std::string header = row_header(item);

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList& painter = *window->DrawList;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float inner = std::max(1.0f, width - 2 * kRowMargin);

  // The frame goes under the text, but its height is known only once the text is laid out.
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({start.x + kRowMargin, start.y + kRowMargin});
  ImGui::BeginGroup();
  comment_label(header, 0, kSecondary, inner);
  comment_label(comment.text, 0, ImGui::GetColorU32(ImGuiCol_Text), inner);
  comment_row_footer(comment.thread);
  ImGui::EndGroup();
  const ImVec2 end{start.x + width, ImGui::GetItemRectMax().y + kRowMargin};
  painter.ChannelsSetCurrent(0);
  painter.AddRectFilled(start, end, kRowFill, 8);
  painter.AddRect(start, end, kRowOutline, 8, 0, 1);
  painter.ChannelsMerge();

  // Back to the corner, so that the item reserved next covers the whole frame and a click on the
  // text counts as well.
  ImGui::SetCursorScreenPos(start);
  // Every row uses the same "comment-row" name; the mark's address tells their ids apart.
  ImGui::PushID(item.mark);
  const ui::paint::Reserved row =
      ui::paint::reserve(ImGui::GetID("comment-row"), {width, end.y - start.y}, true);
  ImGui::PopID();
  // Named as a screen reader would read the row.
  std::string name = header + "\n" + comment.text;
  if (comment.thread.status)
    name += std::string("\n") + pdfedit::comments::review_state_name(*comment.thread.status);
  if (!comment.thread.replies.empty())
    name += "\n" + reply_count_text(comment.thread.replies.size());
  ui::record_widget({name, ui::WidgetRole::button, true, false, row.interaction.rect});
  return row.interaction.clicked;
}

void comments_tab_list(state::App& app) {
  if (!app.document) return;
  KeptList& kept = kept_list(app);
  const CommentList& list = kept.list;
  // The menus are drawn outside the child window, so they stay put while the rows scroll.
  if (!list.items.empty()) comments_sort_menu(app.panels.comment_sort);
  // Chips are gathered before narrowing, so this menu stays, and with it the way back to everyone,
  // while only one author's comments show.
  if (list.chips.size() >= 2) comments_filter_menu(list, app.per_document.comment_author_filter);
  // A filter in effect matches at least one item, so an empty list means there is no comment to
  // list for any author.
  if (list.items.empty()) {
    comment_label("No comments yet. Choose Comment in the toolbar, then click the page.", 0,
                  kSecondary, std::max(1.0f, ImGui::GetContentRegionAvail().x));
    return;
  }

  // Clicks are only noted while drawing: acting at once could change the marks that the remaining
  // rows point to.
  std::optional<CommentListItem> clicked;
  ImGui::BeginChild("comments-list", {0, 0}, false);
  // Measured inside the child, where the available width is the one `comment_row` will read.
  lay_out_rows(kept, std::max(1.0f, ImGui::GetContentRegionAvail().x));
  draw_visible_rows(kept.rows, [&](std::size_t i) {
    if (comment_row(list.items[i])) clicked = list.items[i];
    ImGui::GetCurrentWindow()->DC.CursorPos.y += kGap;
  });
  ImGui::EndChild();
  if (!clicked) return;
  // Read before `finish_text_edit`, which may remove a blank comment and leave the item's pointer
  // stale.
  const std::uint64_t id = clicked->mark->id;
  const std::size_t page = clicked->page;
  // The comment open before ends as "Done" would end it (a blank one goes).
  if (app.per_document.editing_mark && *app.per_document.editing_mark != id)
    state::finish_text_edit(app);
  app.per_document.scroll_request = state::ScrollRequest{page, std::nullopt};
  app.per_document.selected_mark = id;
  app.per_document.also_selected.clear();
  app.per_document.editing_mark = id;
}

}  // namespace pdf::panels
