/*
 * Draws the window that picks a matter, a storage kind and a folder, and then starts a save. The
 * section functions read one shared SaveToState and write the user's clicks into a SaveToRequests,
 * so apart from the search text they leave the choices in the state alone. Each section appears
 * once the answer before it is there: matters, then storage kinds, then folders. Once a frame
 * save_to_window takes the workers' replies, draws the contents, and applies the requests after
 * the window has ended.
 */
#include "pdf/dialogs/save_to_window.hpp"

#include <imgui.h>

#include <chrono>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/search_text.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::dialogs {
namespace {

constexpr ImU32 kHeading = ui::hex_colour(ui::palette::slate_700);
constexpr ImU32 kMuted = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kSavedGreen = ui::hex_colour(ui::palette::done_text);
constexpr ImU32 kFailedRed = ui::hex_colour(ui::palette::red_600);
constexpr ImU32 kTrailMark = ui::hex_colour(ui::palette::slate_400);
constexpr float kWidth = 460;

// Wraps at a fixed width from the cursor rather than at the window's edge, because the window
// sizes itself to its contents. The text goes through "%s", so a percent sign in a file or folder
// name is not read as a format.
void line(const std::string& text, ImU32 colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kWidth);
  ImGui::TextWrapped("%s", text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

constexpr ImU32 kTitle = ui::hex_colour(ui::palette::slate_900);
constexpr float kTitleSize = 18;
constexpr float kHeadingSize = 12.5f;
constexpr const char* kSignedOut = "Your Corvel sign in has ended. Sign in again from Home.";

// One line of text at its own size, recorded as a heading.
void sized_heading(const std::string& text, float size, ImU32 colour, ImFont* font) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 extent = ui::paint::text_size(text, size, font);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, text, size, colour, font);
  // Drawing on the draw list does not move the cursor; the Dummy takes up the space so that the
  // next item lands below the text.
  ImGui::Dummy(extent);
  ui::record_widget(
      {text, ui::WidgetRole::heading, true, false, {at.x, at.y, at.x + extent.x, at.y + extent.y}});
}

void heading(const char* text) { sized_heading(text, kHeadingSize, kHeading, nullptr); }

// The toolkit has no spinner: three dots that fill in turn. Nothing comes without a sign-in, so
// then the sentence that says so stands in the spinner's place.
void waiting(const state::SaveToState& state, const std::string& text, bool worker_out = false) {
  // With worker_out set the dots stay even after the sign-in has ended, since that work was
  // already handed over.
  const bool stopped = state.signed_out && !worker_out;
  if (stopped) {
    line(kSignedOut, kMuted);
  } else {
    // The count changes three times a second: at 0.0 s it is 1, at 0.4 s it is 2, at 0.7 s it is
    // 3, and at 1.0 s it is 1 again.
    const int dots = 1 + static_cast<int>(ImGui::GetTime() * 3) % 3;
    line(text + std::string(static_cast<std::size_t>(dots), '.'), kMuted);
  }
  // The rectangle is that of the text just drawn, so nothing may be submitted in between. The
  // recorded label leaves out the dots and so stays the same from frame to frame.
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ui::record_widget({stopped ? kSignedOut : text,
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {min.x, min.y, max.x, max.y}});
}

const char* kind_line(state::StorageKind kind) {
  switch (kind) {
    case state::StorageKind::S3:
      return "Saves into this matter's documents.";
    case state::StorageKind::OneDrive:
      return "Saves into this matter's OneDrive folder, or a folder inside it.";
    case state::StorageKind::GoogleDrive:
      return "Saves into this matter's Google Drive folder, or a folder inside it. Files over 4 MB "
             "are added in Google Drive itself.";
  }
  return "";
}

// Shows one of five things, tested in this order: still waiting, a matter already chosen, no
// matters at all, no match for the search, or the matching rows. The order keeps an empty account
// from being reported as a failed search.
void matter_section(state::SaveToState& state, state::SaveToRequests& asked) {
  if (!state.matters) {
    waiting(state, "Finding your matters");
    return;
  }
  if (state.matter) {
    ImGui::TextUnformatted(state.matter->label.c_str());
    ImGui::SameLine();
    if (ui::accent_pill_button("Choose another", "Pick a different matter"))
      asked.choose_matter = state::ChosenMatter{};
    return;
  }
  ui::labelled_text_field("", state.search, "Search matters");
  if (state.matters->empty()) {
    line("There are no matters to save to yet.", kMuted);
    return;
  }
  const std::vector<const state::Matter*> shown =
      state::matching_matters(*state.matters, state.search);
  if (shown.empty()) {
    line("Nothing matches " + state::trimmed(state.search), kMuted);
    return;
  }
  // The list grows with its rows up to 220 and then scrolls. With a line height of 17, 5 rows take
  // 93, while 20 rows would need 348 and are held at 220.
  const float height =
      std::min(220.0f, float(shown.size()) * ImGui::GetTextLineHeightWithSpacing() + 8);
  ImGui::BeginChild("matters", ImVec2(kWidth, height), false);
  for (const state::Matter* matter : shown) {
    // The matter's id keeps rows apart when two matters have the same label.
    ImGui::PushID(matter->id.c_str());
    if (ImGui::Selectable(matter->label.c_str()))
      asked.choose_matter = state::ChosenMatter{matter->id, matter->label};
    ImGui::PopID();
  }
  ImGui::EndChild();
}

void folder_section(const state::SaveToState& state, state::SaveToRequests& asked) {
  ImGui::Dummy(ImVec2(0, 8));
  heading("Folder");
  if (std::holds_alternative<state::ListingWaiting>(state.listing)) {
    waiting(state, "Listing the folders");
    return;
  }
  const auto* listed = std::get_if<state::ListingListed>(&state.listing);
  // Neither waiting nor listed: there is nothing to browse, so the line says where the file will
  // go, and saving is still possible.
  if (!listed) {
    line(state.kind == state::StorageKind::GoogleDrive
             ? "This matter has no Google Drive folder yet. Saving makes it."
             : "It saves into this matter's own folder.",
         kMuted);
    return;
  }
  const auto& trail = listed->listing.trail;
  for (std::size_t i = 0; i < trail.size(); ++i) {
    if (i > 0) {
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, kTrailMark);
      ImGui::TextUnformatted("\u203a");
      ImGui::PopStyleColor();
      ImGui::SameLine();
    }
    // The position serves as the id because a folder and one inside it can share a name.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::SmallButton(trail[i].name.c_str())) {
      // The first crumb is the top of the trail and is asked for without an id; the later ones
      // pass their own.
      asked.open_folder = i == 0 ? std::optional<std::string>() : trail[i].id;
    }
    ImGui::PopID();
  }
  if (listed->listing.folders.empty()) {
    line("No folders in here. It saves into this one.", kMuted);
    return;
  }
  for (const state::FolderItem& folder : listed->listing.folders) {
    ImGui::PushID(folder.id.c_str());
    if (ImGui::Selectable((folder.name + "  \u203a").c_str())) asked.open_folder = folder.id;
    ImGui::PopID();
  }
}

// Lists the three kinds in a fixed order whether or not they are connected, so that a missing one
// can say how it gets connected. An unconnected kind cannot be picked, and none can be changed
// while a save is running.
void where_section(state::SaveToState& state, state::SaveToRequests& asked) {
  ImGui::Dummy(ImVec2(0, 8));
  heading("Where to save it");
  if (!state.sources) {
    waiting(state, "Finding where this matter keeps its files");
    return;
  }
  for (state::StorageKind kind :
       {state::StorageKind::S3, state::StorageKind::OneDrive, state::StorageKind::GoogleDrive}) {
    const auto& kinds = state.sources->kinds;
    const bool connected = std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    ImGui::BeginDisabled(!connected || state.saving);
    // A radio button also reports a click when it is already selected; the second test keeps that
    // from asking for the same kind again.
    if (ImGui::RadioButton(state::storage_name(kind), state.kind == kind) && state.kind != kind)
      asked.choose_kind = kind;
    ImGui::EndDisabled();
    line(
        connected ? kind_line(kind) : "Not connected. An admin connects it in Admin, then Storage.",
        kMuted);
  }
  if (state.kind == state::StorageKind::OneDrive || state.kind == state::StorageKind::GoogleDrive)
    folder_section(state, asked);
}

}  // namespace

state::SaveToRequests save_to_dialog_contents(state::SaveToState& state) {
  state::SaveToRequests asked;
  sized_heading("Save " + state.file_name + " to files", kTitleSize, kTitle, ui::strong_font());
  // Also holds the window open to at least kWidth, however short the lines below are.
  ImGui::Dummy(ImVec2(kWidth, 12));
  heading("Matter");
  matter_section(state, asked);
  if (state.matter) where_section(state, asked);
  if (state.saving) {
    ImGui::Dummy(ImVec2(0, 8));
    waiting(state, "Saving " + state.file_name, true);
  }
  if (state.saved) {
    ImGui::Dummy(ImVec2(0, 8));
    line(*state.saved, kSavedGreen);
  }
  if (state.error) {
    ImGui::Dummy(ImVec2(0, 6));
    line(*state.error, kFailedRed);
  }
  ImGui::Dummy(ImVec2(0, 8));
  const std::string save_caption =
      state.kind ? std::string("Save to ") + state::storage_name(*state.kind) : "Save";
  // Once a save has succeeded the button stays disabled, so the same result is not saved twice,
  // and the other button turns from Cancel to Done.
  const bool can_save = state.kind && state.matter && !state.saving && !state.saved;
  const auto pressed =
      ui::dialog_buttons({save_caption, can_save}, {state.saved ? "Done" : "Cancel"});
  if (pressed == 0) asked.save = true;
  if (pressed == 1) asked.close = true;
  return asked;
}

void save_to_window(state::App& app, shell::Shell& shell) {
  if (!app.dialogs.save_to) return;
  // While this returns true another frame is asked for in 150 ms, so replies are picked up and the
  // dots move even when the user does nothing.
  if (state::take_save_to_replies(app)) shell.request_repaint_after(std::chrono::milliseconds(150));
  // Checked a second time because taking the replies works on the whole app and may have closed
  // the dialog; the lines below dereference it.
  if (!app.dialogs.save_to) return;
  app.dialogs.save_to->signed_out = !cloud::signed_in(app.account);
  const std::string title =
      ui::dialog_window_name("Save " + app.dialogs.save_to->file_name + " to files", "save-to");
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Centred only when the window appears, so the user can drag it elsewhere afterwards.
  ImGui::SetNextWindowPos({display.x / 2, display.y / 2}, ImGuiCond_Appearing, {0.5f, 0.5f});
  bool open = true;
  ImGui::Begin(title.c_str(), &open,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoCollapse);
  state::SaveToRequests asked = save_to_dialog_contents(*app.dialogs.save_to);
  ImGui::End();
  // The title bar's close button counts as the Cancel button does.
  if (!open) asked.close = true;
  // Applied after End, so the state does not change under a window that is still being drawn.
  state::apply_save_to_requests(app, asked);
}

}  // namespace pdf::dialogs
