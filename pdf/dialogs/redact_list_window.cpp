/*
 * Draws the window that takes a list of words to black out and reports how many matches they have.
 * The text is edited in place, but the phrases, match count and missing words are passed in by the
 * caller, so the status line and button describe the list as it stood before this frame's typing.
 * Zero matches leave the button disabled.
 */
#include "pdf/dialogs/redact_list_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {
namespace {

constexpr const char* kSampleLines = "Jane Citizen\n0412 345 678\nYour company";

// The toolkit's multi-line field shows no hint, so the sample lines are painted into it while
// it is empty.
void list_field(std::string& list) {
  const float rows = 6;
  // Six lines of text plus the padding above and below them; the negative width fills the window.
  const ImVec2 size{-FLT_MIN, ImGui::GetTextLineHeight() * rows +
                                  ImGui::GetStyle().FramePadding.y * 2};
  ImGui::InputTextMultiline("##redact-list", &list, size);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ui::record_widget({"Words and phrases", ui::WidgetRole::text_field, true, false,
                     {min.x, min.y, max.x, max.y}});
  // Tested after the input has run, so the sample vanishes in the same frame as the first typed
  // character.
  if (list.empty()) {
    // The same padding the field uses, so the sample starts where typed text would.
    const ImVec2 at{min.x + ImGui::GetStyle().FramePadding.x,
                    min.y + ImGui::GetStyle().FramePadding.y};
    ImGui::GetWindowDrawList()->AddText(at, ui::hex_colour(ui::palette::slate_400),
                                        kSampleLines);
  }
}

}  // namespace

// Two phrases with 3 matches and "Bob" missing give "3 matches for 2 words or phrases. Not found:
// “Bob”." When nothing matches, one sentence covers all the phrases and none is named.
std::string redact_list_status(std::size_t phrases, std::uint64_t matches, bool match_case,
                               bool whole_words, const std::vector<std::string>& missing) {
  std::string line;
  if (phrases == 0) {
    line = "Type one word or phrase a line.";
  } else if (matches > 0) {
    line = std::to_string(matches) + " matches for " + std::to_string(phrases) +
           " words or phrases.";
    // Named before the user redacts, so a misspelt name is not taken for one that was covered.
    if (!missing.empty()) {
      line += " Not found: ";
      for (std::size_t i = 0; i < missing.size(); ++i)
        line += (i > 0 ? ", \u201c" : "\u201c") + missing[i] + "\u201d";
      line += ".";
    }
  } else {
    line = "None of these is in the PDF.";
  }
  // Added in every case, even for an empty list, since these settings can explain a count lower
  // than expected.
  if (match_case || whole_words) line += " Uses Find's Match case and Whole words.";
  return line;
}

std::optional<std::size_t> redact_list_window(float width, std::string_view title,
                                              std::string& list,
                                              const std::vector<std::string>& phrases,
                                              std::uint64_t matches, bool match_case,
                                              bool whole_words,
                                              const std::vector<std::string>& missing) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note(
      "Every word or phrase, one a line, blacked out wherever it appears. They are taken out of "
      "the file when you save.");
  ui::add_space(8);
  list_field(list);
  ui::small_line(redact_list_status(phrases.size(), matches, match_case, whole_words, missing),
                 ui::palette::slate_500);
  // The count appears on the button only when there is something to redact.
  const std::string redact = matches > 0 ? "Redact " + std::to_string(matches) : "Redact";
  return ui::dialog_buttons({redact, matches > 0}, {"Cancel"});
}

}  // namespace pdf::dialogs
