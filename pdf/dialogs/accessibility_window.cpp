/*
 * Draws an accessibility report as a summary line and one framed row per check, with buttons to
 * check again or close. Wording is kept apart from drawing: plain functions turn a check's kind,
 * status and pages into its name, advice, icon and colour, and the row functions lay these out
 * with ImGui. A click on a row's button travels back up through the `properties_requested`
 * reference, which is only ever set to true here, so the caller has to clear it. The failure count
 * comes from the caller and is not worked out from the report.
 */
#include "pdf/dialogs/accessibility_window.hpp"

#include <imgui.h>

#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::dialogs {
namespace {

using state::AccessibilityCheck;
using state::AccessibilityCheckKind;
using state::AccessibilityStatus;
using Kind = AccessibilityCheckKind;

constexpr float kIconSize = 18;
constexpr float kRowMargin = 8;
constexpr float kIconGap = 10;

// `sentence` must contain "{}", since replacing at a position that was not found throws. Pages 2
// and 5 turn "On pages {}, Tab" into "On pages 2 and 5, Tab".
std::string with_pages(std::string_view sentence, const std::vector<std::uint64_t>& pages) {
  std::string out(sentence);
  out.replace(out.find("{}"), 2, page_list_words(pages));
  return out;
}

unsigned status_colour(AccessibilityStatus status) {
  switch (status) {
    case AccessibilityStatus::Passed:
      return ui::palette::passed;
    case AccessibilityStatus::NotNeeded:
      return ui::palette::slate_400;
    // Failed leaves the switch for the return below, which gives the function a result on every
    // path without a default case.
    case AccessibilityStatus::Failed:
      break;
  }
  return ui::palette::destructive;
}

}  // namespace

std::string page_list_words(const std::vector<std::uint64_t>& pages) {
  std::string out;
  for (std::size_t k = 0; k < pages.size(); ++k) {
    // The separator goes before each number but the first. With three pages, the second gets ", "
    // and the last " and "; with two, the second is already the last and gets " and ".
    if (k > 0) out += k + 1 == pages.size() ? " and " : ", ";
    out += std::to_string(pages[k]);
  }
  return out;
}

std::string accessibility_summary(std::size_t failed) {
  if (failed == 0) return "Nothing to fix here.";
  if (failed == 1) return "1 thing to fix.";
  return std::to_string(failed) + " things to fix.";
}

std::string_view check_name(AccessibilityCheckKind kind) {
  switch (kind) {
    case Kind::Title:
      return "Title";
    case Kind::Language:
      return "Language";
    case Kind::Tags:
      return "Tags";
    case Kind::ReadableText:
      return "Readable text";
    case Kind::Bookmarks:
      return "Bookmarks";
    case Kind::TabOrder:
      return "Tab order";
  }
  return "";
}

// Only Bookmarks and TabOrder have words for NotNeeded. For the other kinds, any status but Passed
// gives the failure sentence.
std::string check_advice(const AccessibilityCheck& check) {
  const bool passed = check.status == AccessibilityStatus::Passed;
  const bool not_needed = check.status == AccessibilityStatus::NotNeeded;
  switch (check.kind) {
    case Kind::Title:
      return passed ? "It has a title, shown in the reader's window."
                    : "Give it a title in Document properties, so a reader names it by its title "
                      "and not its file name.";
    case Kind::Language:
      return passed ? "It names the language it is read in."
                    : "Set its language in Document properties, such as en-AU, so a screen "
                      "reader reads it in the right voice.";
    case Kind::Tags:
      return passed ? "It has tags, so it is read in its proper order."
                    : "It has no tags, so a screen reader reads it in the order the text was "
                      "drawn. Tags are made with the file: save it again from Word with tags "
                      "turned on.";
    case Kind::ReadableText:
      return passed ? "Every page has text a screen reader can read."
                    : with_pages(
                          "Pages {} are pictures with no text. Make searchable, in the "
                          "PDF editor on the web, gives them text.",
                          check.pages);
    case Kind::Bookmarks:
      // The limit is only worded here; the status decides which sentence shows. "Fewer than 21"
      // and "over 20" name the same boundary, so a change of limit must reach both.
      if (not_needed) return "Not needed: it has fewer than 21 pages.";
      return passed ? "It has bookmarks to move around it."
                    : "It has over 20 pages and no bookmarks. Add them in the side panel's "
                      "Bookmarks, or make them from its headings.";
    case Kind::TabOrder:
      if (not_needed) return "No page has links or fields.";
      return passed ? "Tab moves through links and fields in the order the tags give."
                    : with_pages(
                          "On pages {}, Tab moves through links and fields in the order "
                          "they were added. That order is set when the file is made with "
                          "tags.",
                          check.pages);
  }
  return "";
}

std::string_view status_icon(AccessibilityStatus status) {
  switch (status) {
    case AccessibilityStatus::Passed:
      return "CheckCircle";
    case AccessibilityStatus::NotNeeded:
      return "MinusCircle";
    case AccessibilityStatus::Failed:
      break;
  }
  return "XCircle";
}

// These are the two checks whose failure advice sends the user to Document properties, so the
// button follows the advice.
bool offers_properties(const AccessibilityCheck& check) {
  return check.status == AccessibilityStatus::Failed &&
         (check.kind == Kind::Title || check.kind == Kind::Language);
}

void accessibility_row_text(float width, const AccessibilityCheck& check,
                            bool& properties_requested) {
  // The group makes the lines and the button count as one item, so the whole block stays to the
  // right of the icon.
  ImGui::BeginGroup();
  ui::styled_line(check_name(check.kind), 12, ui::palette::text, true, width);
  ui::styled_line(check_advice(check), 11, ui::palette::slate_500, false, width);
  if (offers_properties(check)) {
    ui::add_space(4);
    // At the size of the row's own words, not the toolkit's larger one.
    if (ui::plain_button("Document properties", 12).clicked) properties_requested = true;
  }
  ImGui::EndGroup();
}

void accessibility_row(float width, const AccessibilityCheck& check, bool& properties_requested) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The cursor is moved in by the margin before the group opens, so the icon and the text both
  // start inside the frame.
  ImGui::SetCursorScreenPos({top.x + kRowMargin, top.y + kRowMargin});
  ImGui::BeginGroup();
  const ImVec2 icon_at = ImGui::GetCursorScreenPos();
  // The dummy takes up the icon's space in the layout, and the icon is then painted at the
  // position read just before it.
  ImGui::Dummy({kIconSize, kIconSize});
  const std::string_view icon = status_icon(check.status);
  ui::paint_icon(painter, icon_at, {icon_at.x + kIconSize, icon_at.y + kIconSize}, icon,
                 ui::hex_colour(status_colour(check.status)), false);
  // The recorded name joins icon and check, such as "XCircle Title", so the status can be read
  // from the name alone.
  ui::record_widget({std::string(icon) + " " + std::string(check_name(check.kind)),
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {icon_at.x, icon_at.y, icon_at.x + kIconSize, icon_at.y + kIconSize}});
  ImGui::SameLine(0, kIconGap);
  // The text gets what the margins, icon and gap leave: a row 400 wide gives 400 - 16 - 18 - 10 =
  // 356.
  accessibility_row_text(width - 2 * kRowMargin - kIconSize - kIconGap, check,
                         properties_requested);
  ImGui::EndGroup();
  // The row's height depends on how its advice wraps, so it is known only once the group has
  // ended. That is why the outline is drawn last, around what is already there.
  const float bottom = ImGui::GetItemRectMax().y + kRowMargin;
  painter.AddRect(top, {top.x + width, bottom}, ui::hex_colour(ui::palette::quiet_outline), 8, 0,
                  1);
  // Returns to the row's left edge below the bottom margin. The empty item makes ImGui count the
  // full row in the layout, which moving the cursor alone does not do.
  ImGui::SetCursorScreenPos({top.x, bottom});
  ImGui::Dummy({width, 0});
}

void accessibility_rows(float width, const state::AccessibilityReport& report,
                        bool& properties_requested) {
  for (const AccessibilityCheck& check : report.checks) {
    // The buttons in different rows share one caption, so the kind keeps their ImGui IDs apart.
    // This relies on a report holding each kind at most once.
    ImGui::PushID(static_cast<int>(check.kind));
    accessibility_row(width, check, properties_requested);
    ImGui::PopID();
    ui::add_space(4);
  }
}

std::optional<std::size_t> accessibility_window(float width, std::string_view title,
                                                std::size_t failed,
                                                const state::AccessibilityReport& report,
                                                bool& properties_requested) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note("What a screen reader needs from this PDF, as it is now, your changes included.");
  ui::add_space(8);
  ui::styled_line(accessibility_summary(failed), 13, ui::palette::text, true);
  ui::add_space(6);
  // The rows take the width that is really free inside the dialog, so the `width` argument has no
  // effect on them.
  accessibility_rows(ImGui::GetContentRegionAvail().x, report, properties_requested);
  return ui::dialog_buttons({"Check again"}, {"Close"});
}

}  // namespace pdf::dialogs
