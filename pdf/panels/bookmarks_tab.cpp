#include "pdf/panels/bookmarks_tab.hpp"

// [SECTION] Rows of the tree
// [SECTION] One row: title, buttons and the rename field
// [SECTION] The list and what it asks for
// [SECTION] Titles and changes
// [SECTION] Bookmarks from headings
// [SECTION] bookmarks_tab

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "pdf/panels/field_text.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/page_label_rows.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/structure/headings.hpp"
#include "pdfedit/text/white_space.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/type_sizes.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::panels {

using pdfedit::Bookmark;

namespace {

constexpr float kTitleSize = 11;
// Two lines of title: a bundle's tabs all start alike ("Tab 2 - ..."), so one cut line would not
// tell them apart.
constexpr std::size_t kTitleLines = 2;
constexpr float kLineHeight = 13;
constexpr float kRowHeight = kLineHeight * kTitleLines + 4;
constexpr float kButtonsWidth = 110;
constexpr float kIndent = 10;

constexpr ImU32 kInView = ui::hex_colour(ui::palette::indigo_600);
constexpr ImU32 kOpensPage = ui::hex_colour(ui::palette::slate_700);
constexpr ImU32 kOpensNothing = ui::hex_colour(ui::palette::slate_300);
constexpr ImU32 kNotice = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kEmpty = ui::hex_colour(ui::palette::slate_400);

constexpr const char* kUntitled = "Untitled bookmark";
constexpr const char* kNoHeadings =
    "No headings found. A heading is a line set larger than the text around it.";
constexpr const char* kReading = "Reading bookmarks…";
constexpr const char* kReadingHeadings = "Reading the pages for their headings…";
constexpr const char* kNoBookmarks =
    "No bookmarks yet. Click Add bookmark to mark the page in view, or From headings to make "
    "them from the document's headings.";

// The list holding the bookmark at `path`, or null when the path names none.
template <class List>
// [SECTION] Rows of the tree

List* list_of(List& top, const BookmarkPath& path) {
  if (path.empty()) return nullptr;
  List* list = &top;
  for (std::size_t step = 0; step + 1 < path.size(); ++step) {
    if (path[step] >= list->size()) return nullptr;
    list = &(*list)[path[step]].children;
  }
  return path.back() < list->size() ? list : nullptr;
}

float on_grid(float units) { return std::round(units * 32) / 32; }

// One row of the flattened tree; the path is made only for the rows drawn.
struct Row {
  const Bookmark* bookmark = nullptr;
  std::size_t parent = 0;  // row index + 1; 0 for a top-level bookmark
  std::size_t index = 0;   // in its list
  std::size_t depth = 0;
};

void flatten(const std::vector<Bookmark>& list, std::size_t parent, std::size_t depth,
             std::vector<Row>& rows) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    rows.push_back({&list[i], parent, i, depth});
    flatten(list[i].children, rows.size(), depth + 1, rows);
  }
}

BookmarkPath path_of(const std::vector<Row>& rows, std::size_t row) {
  BookmarkPath path;
  for (std::size_t at = row + 1; at != 0; at = rows[at - 1].parent)
    path.push_back(rows[at - 1].index);
  std::reverse(path.begin(), path.end());
  return path;
}

struct Frame {
  state::App& app;
  const std::vector<Bookmark>& current;
  std::unordered_map<std::uint64_t, std::size_t> positions;  // page key -> position
  std::optional<std::vector<Bookmark>> pending;
  std::optional<std::size_t> go_to;
  std::optional<std::pair<BookmarkPath, BookmarkChange>> change;
  std::optional<BookmarkPath> rename_start;
  std::optional<std::string> renamed_to;  // Enter in the rename field
  bool rename_done = false;
  std::optional<std::vector<std::string>> labels;  // the pages' labels, when the file has them

  std::vector<Bookmark> working() const { return pending ? *pending : current; }
};

// [SECTION] One row: title, buttons and the rename field

// The title's first line has the row's whole width; the buttons stand at the right of the
// second, and the title reacts to the pointer beside them.
void title_area(Frame& frame, const Bookmark& bookmark, const BookmarkPath& path) {
  const float whole = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  const float width = std::max(whole - kButtonsWidth, 40.0f);
  const auto r =
      ui::paint::reserve(ui::paint::widget_id("bookmark-title"), {width, kRowHeight}, true);
  std::optional<std::size_t> position;
  if (bookmark.target) {
    auto found = frame.positions.find(*bookmark.target);
    if (found != frame.positions.end()) position = found->second;
  }
  const bool in_view = position && *position == frame.app.per_document.current_page;
  const std::string_view title =
      bookmark.title.empty() ? std::string_view(kUntitled) : std::string_view(bookmark.title);
  if (r.visible) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    ImFont* font = in_view ? ui::strong_font() : nullptr;
    if (ImFont* other = shown_text(title, kTitleSize).font)
      font = other;  // a script the window's font lacks
    const std::vector<std::string> lines = title_lines(title, font, whole, width, kTitleLines);
    const bool right_to_left = has_right_to_left(title);
    painter.PushClipRect(r.min, {r.min.x + whole, r.max.y}, true);
    float y = r.min.y + 2;
    for (const std::string& typed : lines) {
      const std::string line = right_to_left ? utf8_of(reading_order(typed).shown) : typed;
      ui::paint::draw_text(painter, {r.min.x, y}, line, kTitleSize,
                           in_view    ? kInView
                           : position ? kOpensPage
                                      : kOpensNothing,
                           font);
      y += kLineHeight;
    }
    painter.PopClipRect();
  }
  // The whole title, whatever the row could show of it, over where it goes.
  ui::paint::tooltip(r.interaction,
                     std::string(title) + "\n" +
                         (position ? state::page_caption(frame.labels, *position)
                                   : "This bookmark does not open a page of this PDF"));
  ui::record_widget(
      {std::string(title), ui::WidgetRole::button, true, in_view, r.interaction.rect});
  if (r.interaction.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    frame.rename_start = path;
  } else if (r.interaction.clicked && position) {
    frame.go_to = position;
  }
}

void row_buttons(Frame& frame, const Row& row, const BookmarkPath& path, bool last) {
  struct Button {
    const char* icon;
    const char* hover;
    bool enabled;
    std::optional<BookmarkChange> change;
  };
  const bool first = row.index == 0;
  const ImVec2 title_min = ImGui::GetItemRectMin();
  ImGui::SetCursorScreenPos({ImGui::GetItemRectMax().x, title_min.y + kLineHeight + 2});
  bool first_button = true;
  const Button buttons[] = {
      {"PencilSimple", "Rename", true, std::nullopt},
      {"ArrowUp", "Move up", !first, BookmarkChange::MoveUp},
      {"ArrowDown", "Move down", !last, BookmarkChange::MoveDown},
      {"TextIndent", "Put it under the bookmark above", !first, BookmarkChange::Indent},
      {"TextOutdent", "Take it out from under its parent", row.depth > 0, BookmarkChange::Outdent},
      {"Trash", row.bookmark->children.empty() ? "Delete" : "Delete, with the bookmarks under it",
       true, BookmarkChange::Delete},
  };
  for (const Button& button : buttons) {
    if (!std::exchange(first_button, false)) ImGui::SameLine();
    if (!ui::icon_button(button.icon, button.hover, button.enabled).clicked || !button.enabled)
      continue;
    if (button.change) {
      frame.change = std::pair{path, *button.change};
    } else {
      frame.rename_start = path;
    }
  }
}

void rename_field(Frame& frame) {
  state::BookmarkRename& rename = *frame.app.per_document.bookmark_rename;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 6);
  // The field keeps the keyboard while it is shown.
  if (ImGui::GetActiveID() != ImGui::GetID("##bookmark-rename")) ImGui::SetKeyboardFocusHere();
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {4, 1.5f});
  bool entered = false;
  {
    const ui::TypeSize title_size(kTitleSize);
    entered = reading_order_field(
        "##bookmark-rename", "", rename.text,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  }
  ImGui::PopStyleVar();
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui::record_widget(
      {"Bookmark title", ui::WidgetRole::text_field, true, false, {min.x, min.y, max.x, max.y}});
  if (entered) {
    frame.renamed_to = rename.text;
    frame.rename_done = true;
  } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
    frame.rename_done = true;
  }
}

// [SECTION] The list and what it asks for

void bookmark_rows(Frame& frame, const std::vector<Bookmark>& shown) {
  std::vector<Row> rows;
  flatten(shown, 0, 0, rows);
  // The list may hold 100,000 bookmarks: only the rows in view are drawn.
  ImGui::BeginChild("bookmark-rows", {0, 0}, false);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, ImGui::GetStyle().ItemSpacing.y});
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(rows.size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step()) {
    for (int n = clipper.DisplayStart; n < clipper.DisplayEnd; ++n) {
      const Row& row = rows[static_cast<std::size_t>(n)];
      const BookmarkPath path = path_of(rows, static_cast<std::size_t>(n));
      ImGui::PushID(n);
      const ImVec2 start = ImGui::GetCursorScreenPos();
      ImGui::SetCursorScreenPos(
          {start.x + on_grid(kIndent * static_cast<float>(row.depth)), start.y});
      const auto& rename = frame.app.per_document.bookmark_rename;
      if (rename && rename->path == path) {
        rename_field(frame);
      } else {
        title_area(frame, *row.bookmark, path);
        const std::vector<Bookmark>* list = list_of(shown, path);
        row_buttons(frame, row, path, list && row.index + 1 == list->size());
      }
      ImGui::SetCursorScreenPos(start);
      ImGui::Dummy({1, kRowHeight});
      ImGui::PopID();
    }
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

void add_for_page_in_view(Frame& frame, const std::vector<pdfedit::PageEntry>& pages) {
  const std::size_t p = frame.app.per_document.current_page;
  std::vector<Bookmark> copy = frame.working();
  const std::string title = "Page " + std::to_string(p + 1);
  BookmarkPath path = add_bookmark_for_page(copy, pages[p].page_key, title, pages);
  frame.app.per_document.bookmark_rename = state::BookmarkRename{std::move(path), title, copy};
  frame.pending = std::move(copy);
}

void wrapped_sentence(const char* text, ImU32 colour) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = ui::paint::text_size(text, kTitleSize, nullptr, width);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, text, kTitleSize, colour, nullptr, width);
  ImGui::Dummy({width, extent.y});
}

}  // namespace

// [SECTION] Titles and changes

// The title as far as it fits the width, ending in "…" where it was cut, so a cut title does
// not read as a whole one.
std::string fitted_title(std::string_view title, ImFont* font, float width) {
  if (ui::paint::text_size(title, kTitleSize, font).x <= width) return std::string(title);
  constexpr std::string_view kEllipsis = "\u2026";
  std::size_t keep = title.size();
  while (keep > 0) {
    do --keep;  // back to the start of a character
    while (keep > 0 && (static_cast<unsigned char>(title[keep]) & 0xC0) == 0x80);
    std::string shown = std::string(title.substr(0, keep));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    shown += kEllipsis;
    if (ui::paint::text_size(shown, kTitleSize, font).x <= width) return shown;
  }
  return std::string(kEllipsis);
}

std::vector<std::string> title_lines(std::string_view title, ImFont* font, float first_width,
                                     float width, std::size_t max_lines) {
  std::vector<std::string> lines;
  auto fits = [&](std::string_view text) {
    return ui::paint::text_size(text, kTitleSize, font).x <= (lines.empty() ? first_width : width);
  };
  std::string_view rest = title;
  while (!rest.empty() && lines.size() + 1 < max_lines && !fits(rest)) {
    // The longest run of whole words that fits; a word wider than the row breaks where a
    // character starts.
    std::size_t cut = 0;
    for (std::size_t i = 1; i <= rest.size(); ++i) {
      if (i < rest.size() && rest[i] != ' ') continue;
      if (!fits(rest.substr(0, i))) break;
      cut = i;
    }
    if (cut == 0) {
      for (std::size_t i = 1; i < rest.size(); ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) continue;
        if (!fits(rest.substr(0, i))) break;
        cut = i;
      }
      if (cut == 0) break;
    }
    lines.emplace_back(rest.substr(0, cut));
    rest = rest.substr(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  if (!rest.empty() || lines.empty())
    lines.push_back(fitted_title(rest, font, lines.empty() ? first_width : width));
  return lines;
}

BookmarkPath add_bookmark_for_page(std::vector<Bookmark>& list, std::uint64_t key,
                                   std::string title,
                                   const std::vector<pdfedit::PageEntry>& pages) {
  std::unordered_map<std::uint64_t, std::size_t> positions;
  for (std::size_t i = 0; i < pages.size(); ++i) positions.emplace(pages[i].page_key, i);
  std::size_t at = list.size();
  if (auto mine = positions.find(key); mine != positions.end()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list[i].target) continue;
      auto found = positions.find(*list[i].target);
      if (found != positions.end() && found->second > mine->second) {
        at = i;
        break;
      }
    }
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
              Bookmark{key, std::move(title), {}, std::nullopt});
  return {at};
}

bool bookmark_change_offered(const std::vector<Bookmark>& list, const BookmarkPath& path,
                             BookmarkChange change) {
  const std::vector<Bookmark>* holder = list_of(list, path);
  if (!holder) return false;
  switch (change) {
    case BookmarkChange::MoveUp:
    case BookmarkChange::Indent:
      return path.back() > 0;
    case BookmarkChange::MoveDown:
      return path.back() + 1 < holder->size();
    case BookmarkChange::Outdent:
      return path.size() > 1;
    case BookmarkChange::Delete:
      return true;
  }
  return false;
}

void change_bookmark(std::vector<Bookmark>& list, const BookmarkPath& path, BookmarkChange change) {
  if (!bookmark_change_offered(list, path, change)) return;
  std::vector<Bookmark>& holder = *list_of(list, path);
  const std::size_t i = path.back();
  const auto at = holder.begin() + static_cast<std::ptrdiff_t>(i);
  switch (change) {
    case BookmarkChange::MoveUp:
      std::swap(holder[i - 1], holder[i]);
      break;
    case BookmarkChange::MoveDown:
      std::swap(holder[i], holder[i + 1]);
      break;
    case BookmarkChange::Indent: {
      Bookmark moved = std::move(*at);
      holder.erase(at);
      holder[i - 1].children.push_back(std::move(moved));
      break;
    }
    case BookmarkChange::Outdent: {
      const BookmarkPath parent_path(path.begin(), path.end() - 1);
      Bookmark moved = std::move(*at);
      holder.erase(at);
      std::vector<Bookmark>& grand = *list_of(list, parent_path);
      grand.insert(grand.begin() + static_cast<std::ptrdiff_t>(parent_path.back() + 1),
                   std::move(moved));
      break;
    }
    case BookmarkChange::Delete:
      holder.erase(at);
      break;
  }
}

void rename_bookmark(std::vector<Bookmark>& list, const BookmarkPath& path,
                     const std::string& text) {
  if (std::vector<Bookmark>* holder = list_of(list, path))
    (*holder)[path.back()].title = std::string(pdfedit::text::trim_white_space(text));
}

// [SECTION] Bookmarks from headings

// Whether every page's words are in, or no worker reads the rest: a file the worker cannot read
// has its pages read here, as they were before there was a worker.
bool headings_can_be_read(const state::App& app) {
  if (!state::reading_words(app)) return true;
  for (const pdfedit::PageEntry& entry : app.document->pages) {
    const auto* file = std::get_if<pdfedit::FilePage>(&entry.origin);
    if (file && !state::words_ready(*app.document, file->index)) return false;
  }
  return true;
}

std::vector<Bookmark> bookmarks_from_document_headings(state::Document& document) {
  std::vector<pdfedit::HeadingPage> pages;
  pages.reserve(document.pages.size());
  for (const pdfedit::PageEntry& entry : document.pages) {
    pdfedit::HeadingPage page{entry.page_key, nullptr};
    if (const auto* file = std::get_if<pdfedit::FilePage>(&entry.origin))
      page.lines = &state::page_text(document, file->index);
    pages.push_back(page);
  }
  return pdfedit::bookmarks_from_headings(pages);
}

// [SECTION] bookmarks_tab

void bookmarks_tab(state::App& app) {
  state::Document& document = *app.document;
  state::start_outline_read(app);
  const std::optional<std::vector<Bookmark>> known = state::known_bookmarks(document);
  if (!known) {
    // Nothing to edit yet: an edit made now would stand in for the whole outline. A bookmark
    // asked for with the keys is added once the outline is in.
    wrapped_sentence(kReading, kNotice);
    return;
  }
  const std::vector<Bookmark>& current = *known;
  const std::vector<pdfedit::PageEntry> pages = document.pages;
  // A path taken in other bookmarks (before an undo, a redo or another edit) may now name a
  // different bookmark: the rename ends rather than retitle that one.
  if (app.per_document.bookmark_rename && app.per_document.bookmark_rename->taken_in != current)
    app.per_document.bookmark_rename.reset();

  Frame frame{app,          current,      {},           std::nullopt, std::nullopt,
              std::nullopt, std::nullopt, std::nullopt, false};
  for (std::size_t i = 0; i < pages.size(); ++i) frame.positions.emplace(pages[i].page_key, i);
  frame.labels = state::page_label_texts(document);
  const bool page_in_view = app.per_document.current_page < pages.size();

  bool added = false;
  if (ui::toggle_chip("+ Add bookmark", "Mark the page in view, then name it (Cmd or Ctrl+B)",
                      false)
          .clicked &&
      page_in_view) {
    add_for_page_in_view(frame, pages);
    added = true;
  }
  if (std::exchange(app.panels.add_bookmark_request, false) && page_in_view && !added)
    add_for_page_in_view(frame, pages);
  const bool empty = current.empty() && !frame.pending;
  // Headings asked of other bytes, or of an outline that has bookmarks now, are no longer wanted.
  if (app.per_document.headings_asked &&
      (!empty || app.per_document.headings_asked != document.bytes)) {
    app.per_document.headings_asked.reset();
    if (app.per_document.headings_note && *app.per_document.headings_note == kReadingHeadings)
      app.per_document.headings_note.reset();
  }
  if (empty) {
    ImGui::SameLine();
    if (ui::toggle_chip("From headings",
                        "Make a bookmark for every heading, larger headings above smaller ones",
                        false)
            .clicked) {
      // Every page's words are read on a worker first: on a long document the window would
      // stop for as long.
      state::start_reading_words(app);
      app.per_document.headings_asked = document.bytes;
      app.per_document.headings_note = kReadingHeadings;
    }
  }
  if (app.per_document.headings_asked && headings_can_be_read(app)) {
    app.per_document.headings_asked.reset();
    std::vector<Bookmark> made = bookmarks_from_document_headings(document);
    if (made.empty()) {
      app.per_document.headings_note = kNoHeadings;
    } else {
      app.per_document.headings_note.reset();
      frame.pending = std::move(made);
    }
  }
  ImGui::Dummy({0, 4});
  if (empty) {
    if (app.per_document.headings_note) {
      wrapped_sentence(app.per_document.headings_note->c_str(), kNotice);
    } else {
      wrapped_sentence(kNoBookmarks, kEmpty);
    }
  }

  bookmark_rows(frame, frame.pending ? *frame.pending : current);

  if (frame.renamed_to && app.per_document.bookmark_rename) {
    std::vector<Bookmark> copy = frame.working();
    rename_bookmark(copy, app.per_document.bookmark_rename->path, *frame.renamed_to);
    frame.pending = std::move(copy);
  }
  if (frame.rename_done) app.per_document.bookmark_rename.reset();
  if (frame.change) {
    app.per_document.bookmark_rename.reset();
    std::vector<Bookmark> copy = frame.working();
    change_bookmark(copy, frame.change->first, frame.change->second);
    frame.pending = std::move(copy);
  } else if (frame.rename_start) {
    const std::vector<Bookmark>& shown = frame.pending ? *frame.pending : current;
    if (const std::vector<Bookmark>* holder = list_of(shown, *frame.rename_start))
      app.per_document.bookmark_rename = state::BookmarkRename{
          *frame.rename_start, (*holder)[frame.rename_start->back()].title, shown};
  }
  if (frame.pending && *frame.pending != current) {
    state::push_undo(document);
    document.edits.bookmarks = std::move(*frame.pending);
  }
  if (frame.go_to)
    app.per_document.scroll_request = state::ScrollRequest{*frame.go_to, std::nullopt};
}

}  // namespace pdf::panels
