#pragma once

// The application object: one per window. This holds the open document and the state that
// follows it; other areas add their own fields.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pdf/home/recent_files.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/state/document.hpp"
#include "pdf/state/pending_placement.hpp"
#include "pdf/view/render_queue.hpp"
#include "pdfedit/model/edit_model.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::state {

// The words of a page line as they stood when an edit of that line began, and the undo snapshot
// that the start of the edit pushed.
struct TextEditOriginal {
  std::uint64_t mark = 0;
  std::string text;
  std::uint64_t snapshot = 0;  // what push_undo returned; 0 names none
  bool operator==(const TextEditOriginal&) const = default;
};

// The place to type being filled in: the mark's kind when typing began, whether the mark was
// made for this edit, and the undo snapshot the edit pushed.
struct FieldEdit {
  pdfedit::MarkKind kind;
  std::uint64_t mark = 0;
  bool created = false;
  std::uint64_t snapshot = 0;
  bool operator==(const FieldEdit&) const = default;
};

// The style picked for the next text typed into the text box being edited.
struct TypingStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::optional<pdfedit::FontChoice> family;
  std::optional<float> size;
  bool operator==(const TypingStyle&) const = default;
};

// A page position of the page order to bring into view, optionally a rectangle on it.
struct ScrollRequest {
  std::size_t position = 0;
  std::optional<std::array<float, 4>> rect;  // x, y, width, height in page space
  bool operator==(const ScrollRequest&) const = default;
};

struct QuestionAnswer {
  bool confirmed = false;
  bool do_not_ask_again = false;
  bool operator==(const QuestionAnswer&) const = default;
};

// Asks the user a question with a confirming button, "Do not ask again" and "Cancel".
using QuestionHook = std::function<QuestionAnswer(const std::string& title, const std::string& text,
                                                  const std::string& confirm)>;

struct App {
  std::optional<Document> document;
  std::optional<std::string> notice;
  std::string status_text;
  std::optional<std::vector<home::RecentEntry>> home_recents;  // none: read recent.json again

  std::optional<std::uint64_t> selected_mark;
  std::vector<std::uint64_t> also_selected;
  std::optional<std::uint64_t> editing_mark;
  std::optional<TextEditOriginal> text_edit_original;
  std::optional<FieldEdit> field_edit;
  bool field_edit_focus = false;
  std::optional<TypingStyle> typing_style;
  std::string reply_draft;
  std::optional<PendingPlacement> pending_placement;

  // Document view and side panel state that follows the open document.
  std::optional<ScrollRequest> scroll_request;
  std::optional<view::RenderQueue> render_queue;
  view::PageTextures page_textures;
  view::TurnedTextures thumbnail_textures;
  view::PageTextures image_textures;  // pictures of Image marks, by mark id
  std::optional<std::string> headings_note;
  std::optional<std::string> comment_author_filter;
  std::size_t current_page = 0;

  shell::Settings settings;
  QuestionHook ask;  // set at start-up; without one every question counts as declined

  // Frees textures; absent in tests without a window.
  shell::Shell* shell = nullptr;
};

}  // namespace pdf::state
