/*
 * Draws Home's search box, its tabs and the file list behind the chosen tab, anew each frame from
 * HomeState. home_file_list draws the tabs first and then reads the choice, so a click changes the
 * list in the same frame. Recents and Favourites share recent_list, while shared_list follows the
 * state of the account and of the workspace list. Both narrow their files by the search text and
 * use the same header and row helpers. A click on a file is left in pending_action and nothing is
 * opened here. The recent files are cached in home.recents until a star is toggled.
 */
#include "pdf/home/file_lists.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <system_error>

#include "pdf/home/home_screen.hpp"
#include "pdf/home/list_text.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/search_text.hpp"
#include "platform/system_text.hpp"
#include "ui/buttons.hpp"
#include "ui/icons.hpp"
#include "ui/pixel_lines.hpp"
#include "ui/palette.hpp"
#include "ui/type_sizes.hpp"

namespace fs = std::filesystem;

namespace pdf::home {
namespace {

// recent_list also places its star by this height, so the star stays centred in the row that
// home_file_row draws.
constexpr float kRowHeight = 46;
constexpr ImU32 kInk = ui::hex_colour(ui::palette::slate_900);
constexpr ImU32 kMuted = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kErrorRed = ui::hex_colour(ui::palette::red_600);
constexpr ImU32 kAccent = ui::hex_colour(ui::palette::indigo_600);
constexpr ImU32 kWhite = ui::hex_colour(ui::palette::white);
constexpr ImU32 kBorder = ui::hex_colour(ui::palette::slate_200);

void muted_text(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
  ImGui::TextUnformatted(text.c_str());
  ImGui::PopStyleColor();
}

void small_error(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, kErrorRed);
  {
    // The inner block ends the smaller type size before the colour is popped, undoing the two in
    // reverse order.
    const ui::TypeSize small(ui::SMALL_TYPE_SIZE);
    ImGui::TextUnformatted(text.c_str());
  }
  ImGui::PopStyleColor();
}

// While a sign-in is under way the button is replaced by a hint, so a second one cannot be started
// from here. The account's notice, if there is one, shows in both cases.
void sign_in_invitation(cloud::CloudAccount& account, const HomeInputs& inputs) {
  muted_text("Sign in to Corvel to see the PDFs saved in your workspace.");
  ImGui::Dummy(ImVec2(0, 6));
  if (std::holds_alternative<cloud::SigningIn>(account.user)) {
    muted_text("Finish signing in in your browser.");
  } else if (ui::filled_button("Sign in").clicked) {
    start_sign_in(account, inputs);
  }
  if (account.notice) small_error(*account.notice);
}

// There is one slot for the action, so a newer click replaces one that has not been taken yet.
void ask_to_open(state::HomeState& home, state::HomeAction action, shell::Shell* shell) {
  home.pending_action = std::move(action);
  if (shell) shell->request_repaint();
}

// Quotes the search text with its outer spaces removed, not the query the names are compared with.
std::string nothing_matches(const state::HomeState& home) {
  return "Nothing matches " + state::trimmed(home.search) + ".";
}

// Checks the states in order: not signed in, failed, not loaded yet, loaded. The first three draw
// their message and return, so the code after them can count on a loaded list. It starts no
// loading itself.
void shared_list(state::HomeState& home, cloud::CloudAccount& account, const HomeInputs& inputs) {
  shell::Shell* shell = inputs.shell;
  if (!std::holds_alternative<cloud::SignedInUser>(account.user)) {
    sign_in_invitation(account, inputs);
    return;
  }
  if (auto* failed = std::get_if<cloud::SharedListFailed>(&home.shared_list)) {
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorRed);
    ImGui::TextUnformatted(failed->sentence.c_str());
    ImGui::PopStyleColor();
    ImGui::SameLine();
    if (ui::plain_button("Try again").clicked) {
      // Puts the list back to not loaded and forgets which generation was listed. The reading
      // message then shows until the state changes again.
      home.shared_list = cloud::SharedListNotLoaded{};
      home.listed_generation.reset();
    }
    return;
  }
  auto* loaded = std::get_if<cloud::SharedListLoaded>(&home.shared_list);
  if (!loaded) {
    ImGui::TextUnformatted("...");
    ImGui::SameLine();
    muted_text("Reading your workspace's PDFs...");
    return;
  }
  // The names are lower-cased before they are searched. An empty query is found at position 0 of
  // every name, so all PDFs pass.
  const std::string query = state::search_query(home.search);
  // Points into the loaded list rather than copying it, so that list must not be replaced before
  // the rows are drawn.
  std::vector<const cloud::SharedPdf*> shown;
  for (const cloud::SharedPdf& pdf : loaded->pdfs) {
    if (state::lower_cased(pdf.name).find(query) != std::string::npos) shown.push_back(&pdf);
  }
  if (shown.empty()) {
    // With no query nothing was filtered out, so an empty result means the workspace list itself
    // is empty.
    muted_text(query.empty() ? "No PDFs are saved in your workspace yet." : nothing_matches(home));
    return;
  }
  const std::tm now = local_now();
  const float width = ImGui::GetContentRegionAvail().x;
  home_list_header(width, "Last saved");
  for (const cloud::SharedPdf* pdf : shown) {
    // A time that cannot be parsed leaves the date column blank and the row is still shown.
    const std::optional<std::int64_t> at = parse_rfc3339(pdf->updated_at);
    // Two PDFs may have the same name, so the id pushed around the row is the PDF's own.
    ImGui::PushID(pdf->id.c_str());
    if (home_file_row(width, pdf->name, "Corvel", at ? format_list_date(*at, now) : "",
                      "Open from Corvel")
            .clicked) {
      ask_to_open(home, state::OpenShared{*pdf}, shell);
    }
    ImGui::PopID();
  }
}

// Ten corners, alternately 8 and 3.2 from the centre, from the top point round.
std::array<ImVec2, 10> star_corners(ImVec2 centre) {
  // The steps are 36 degrees. Corner 0 lies at (0, -8) from the centre, which is the top because y
  // grows downwards; corner 1 has radius 3.2 and lies at about (1.9, -2.6).
  std::array<ImVec2, 10> corners;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const float radius = i % 2 == 0 ? 8.0f : 3.2f;
    const float angle = float(i) * float(std::numbers::pi) / 5;
    corners[i] = ImVec2(centre.x + radius * std::sin(angle), centre.y - radius * std::cos(angle));
  }
  return corners;
}

void paint_star(ImDrawList& painter, ImVec2 centre, bool favourite) {
  const auto corners = star_corners(centre);
  if (favourite) {
    // A star is not convex, so it is filled as ten triangles that meet at the centre. The
    // remainder joins corner 9 back to corner 0.
    for (std::size_t i = 0; i < corners.size(); ++i) {
      painter.AddTriangleFilled(centre, corners[i], corners[(i + 1) % corners.size()],
                                ui::hex_colour(ui::palette::favourite));
    }
  } else {
    painter.AddPolyline(corners.data(), int(corners.size()), kMuted, ImDrawFlags_Closed, 1.3f);
  }
}

void recent_list(state::HomeState& home, bool favourites, shell::Shell* shell) {
  const std::string query = state::search_query(home.search);
  // These are copies, so dropping home.recents at the end does not disturb the entries being
  // drawn.
  const std::vector<shell::RecentEntry> chosen =
      filter_pdfs_by_query(load_recents_for_home(home), favourites, query);
  if (chosen.empty()) {
    if (!query.empty()) {
      muted_text(nothing_matches(home));
    } else {
      muted_text(favourites ? "Star a PDF in Recents to keep it here."
                            : "PDFs you open appear here.");
    }
    return;
  }
  const std::tm now = local_now();
  const float width = ImGui::GetContentRegionAvail().x;
  home_list_header(width, "Last opened by you");
  // The toggle waits until the loop is over, so every row of this frame is drawn from the same
  // list.
  std::optional<fs::path> starred;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  for (const shell::RecentEntry& entry : chosen) {
    const std::string path_text = platform::valid_utf8(entry.path.native());
    ImGui::PushID(path_text.c_str());
    // The star's square is taken out of the row before the row's click is read.
    const ImVec2 row_min = ImGui::GetCursorScreenPos();
    // In a row 800 wide the centre is at 784 and the square runs from 773 to 795, clear of the
    // date, which ends at 760.
    const ImVec2 centre(row_min.x + width - 16, row_min.y + kRowHeight / 2);
    const ImVec2 star_min(centre.x - 11, centre.y - 11), star_max(centre.x + 11, centre.y + 11);
    const bool over_star = ImGui::IsMouseHoveringRect(star_min, star_max);
    // The row is one click area and the star has none of its own. Over the star the path tooltip
    // is held back so that it does not compete with the star's.
    const ui::Interaction row = home_file_row(
        width, name_without_extension(entry.path), shell::folder_breadcrumb(entry.path),
        format_list_date(entry.at, now), over_star ? std::string() : path_text);
    const char* star_tip = entry.favourite ? "Remove from Favourites" : "Add to Favourites";
    // Recorded as a toggle in its own right, although its clicks arrive through the row.
    ui::record_widget({star_tip,
                       ui::WidgetRole::toggle,
                       true,
                       entry.favourite,
                       {star_min.x, star_min.y, star_max.x, star_max.y}});
    paint_star(painter, centre, entry.favourite);
    // The mouse test on the rectangle knows nothing of popups or windows lying over the list; the
    // row's own hover state is needed as well.
    if (over_star && row.hovered) ImGui::SetTooltip("%s", star_tip);
    if (row.clicked) {
      // The same click either changes the star or opens the file, depending on where the mouse was
      // when the row was drawn.
      if (over_star) {
        starred = entry.path;
      } else {
        ask_to_open(home, state::OpenPath{entry.path}, shell);
      }
    }
    ImGui::PopID();
  }
  if (starred) {
    shell::toggle_favourite(*starred);
    // Dropping the cache makes the next load read the stored list again, with the changed star.
    home.recents.reset();
  }
}

}  // namespace

// The box is a bordered child window that holds a painted icon and a text field with a matching
// background, so the two look like one control.
void home_search_box(std::string& search) {
  const float available = ImGui::GetContentRegionAvail().x;
  const float width = std::min(available, 360.0f);
  // With 800 available the box is 360 wide and moves 220 to the right; at 360 or less it fills the
  // width and stays put.
  if (available - width > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (available - width) / 2);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kWhite);
  ImGui::PushStyleColor(ImGuiCol_Border, kBorder);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 5));
  // The extra 10 is the padding of 5 above and below the field.
  const float height = ImGui::GetFrameHeight() + 10;
  ImGui::BeginChild("home-search", ImVec2(width, height), true,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float icon_top = at.y + (ImGui::GetFrameHeight() - 16) / 2;
  ui::paint_icon(*ImGui::GetWindowDrawList(), ImVec2(at.x, icon_top),
                 ImVec2(at.x + 16, icon_top + 16), "MagnifyingGlass", kMuted, false);
  // Painting the icon does not move the cursor, so this reserves its 16 pixels and the field
  // starts to the right of it.
  ImGui::Dummy(ImVec2(16, ImGui::GetFrameHeight()));
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_FrameBg, kWhite);
  ImGui::PushStyleColor(ImGuiCol_Text, kInk);
  // The 44 covers 16 of side padding, the 16 of the icon and 12 left for the gap between icon and
  // field.
  ImGui::SetNextItemWidth(width - 44);
  // ImGui edits a plain character buffer, so at most 511 bytes of the search are shown.
  // string::copy adds no end mark, which is why one is written after it. The search itself changes
  // when the field reports an edit.
  char buffer[512];
  const std::size_t length = std::min(search.size(), sizeof buffer - 1);
  search.copy(buffer, length);
  buffer[length] = '\0';
  if (ImGui::InputTextWithHint("##search", "Search your PDFs", buffer, sizeof buffer))
    search = buffer;
  // Must be read straight after the field, because the next item overwrites ImGui's last-item
  // data.
  const ImRect field = GImGui->LastItemData.Rect;
  ui::record_widget({"Search your PDFs",
                     ui::WidgetRole::text_field,
                     true,
                     false,
                     {field.Min.x, field.Min.y, field.Max.x, field.Max.y}});
  // The two inner colours were pushed inside the child and are popped before it ends; the styles
  // pushed before BeginChild are popped after EndChild.
  ImGui::PopStyleColor(2);
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
}

// Reads the stored list once and keeps it until home.recents is reset, so typing a search does not
// check the files on disk again. The reference it returns is good until that reset.
const std::vector<shell::RecentEntry>& load_recents_for_home(state::HomeState& home) {
  if (!home.recents) {
    std::vector<shell::RecentEntry> kept;
    for (shell::RecentEntry& entry : shell::load_recents()) {
      std::error_code ec;
      (void)fs::status(entry.path, ec);
      // An entry whose file status gives an error is left out of this view; the stored list is not
      // changed here.
      if (!ec) kept.push_back(std::move(entry));
    }
    home.recents = std::move(kept);
  }
  return *home.recents;
}

// Keeps the order of the input. The query must already be in lower case, since the path alone is
// lowered here. The whole path is searched, so "invoices" also finds a.pdf in a folder named
// Invoices. An empty query lets everything through.
std::vector<shell::RecentEntry> filter_pdfs_by_query(const std::vector<shell::RecentEntry>& recents,
                                                     bool favourites_only, std::string_view query) {
  std::vector<shell::RecentEntry> passed;
  for (const shell::RecentEntry& entry : recents) {
    if (favourites_only && !entry.favourite) continue;
    if (!query.empty() &&
        state::lower_cased(platform::valid_utf8(entry.path.native())).find(query) ==
            std::string::npos)
      continue;
    passed.push_back(entry);
  }
  return passed;
}

// How many characters of the folder line fit, at 6.5 pixels each after 360 are set aside. A width
// of 800 gives 440 / 6.5, rounded down to 67. At 490 and below the answer stays 20, and testing
// before the cast keeps a negative value from being turned into an unsigned one.
std::size_t second_line_length(float width) {
  const double fitting = std::floor((double(width) - 360) / 6.5);
  return fitting < 20 ? 20 : static_cast<std::size_t>(fitting);
}

void home_tabs(state::HomeTab& tab) {
  static constexpr std::pair<state::HomeTab, const char*> TABS[] = {
      {state::HomeTab::Recents, "Recents"},
      {state::HomeTab::Favourites, "Favourites"},
      {state::HomeTab::SharedWithMe, "Shared with me"}};
  ImFont* font = ImGui::GetFont();
  for (const auto& [which, caption] : TABS) {
    const bool selected = tab == which;
    // Measured at 15, the size the caption is drawn in below, so the 12 pixels on either side and
    // the vertical centring come out right.
    const ImVec2 text = font->CalcTextSizeA(15, FLT_MAX, 0, caption);
    const ImVec2 size(text.x + 24, std::max(30.0f, text.y + 12));
    ui::paint::Reserved r =
        ui::paint::reserve(ui::paint::widget_id(caption, "home-tab"), size, true);
    ui::record_widget({caption, ui::WidgetRole::toggle, true, selected, r.interaction.rect});
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    if (selected) ui::paint::fill(painter, r, kAccent, 8);
    ui::paint::draw_text(painter, ImVec2(r.min.x + 12, r.min.y + (size.y - text.y) / 2), caption,
                         15, selected ? kWhite : kMuted);
    if (r.interaction.clicked) tab = which;
    ImGui::SameLine();
  }
  // Closes the line that the last tab's SameLine left open, so what follows starts below the tabs.
  ImGui::NewLine();
}

void home_file_list(state::HomeState& home, cloud::CloudAccount& account,
                    const HomeInputs& inputs) {
  shell::Shell* shell = inputs.shell;
  home_tabs(home.tab);
  ImGui::Dummy(ImVec2(0, 6));
  switch (home.tab) {
    case state::HomeTab::SharedWithMe:
      shared_list(home, account, inputs);
      break;
    case state::HomeTab::Recents:
    case state::HomeTab::Favourites:
      recent_list(home, home.tab == state::HomeTab::Favourites, shell);
      break;
  }
}

// The 40 at the start matches the indent of the names in home_file_row. The date caption follows
// "Name" after a gap of width - 300, for example 500 in a list 800 wide; a list of 300 or less
// gets no gap.
void home_list_header(float width, std::string_view date_caption) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
  ImGui::Dummy(ImVec2(40, 0));
  ImGui::SameLine(0, 0);
  ImGui::TextUnformatted("Name");
  ImGui::SameLine(0, 0);
  if (width - 300 > 0) {
    ImGui::Dummy(ImVec2(width - 300, 0));
    ImGui::SameLine(0, 0);
  }
  ImGui::TextUnformatted(date_caption.data(), date_caption.data() + date_caption.size());
  ImGui::PopStyleColor();
}

// Reserves the row's area first, then paints inside it, and hands the interaction back so that the
// caller decides what a click means.
ui::Interaction home_file_row(float width, const std::string& name, const std::string& second_line,
                              const std::string& date, const std::string& tooltip) {
  ui::paint::Reserved r =
      ui::paint::reserve(ui::paint::widget_id(name, "home-row"), ImVec2(width, kRowHeight), true);
  ui::record_widget({name, ui::WidgetRole::button, true, false, r.interaction.rect});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (r.interaction.hovered) ui::paint::fill(painter, r, ui::hex_colour(ui::palette::slate_100), 0);
  // Drawn one pixel above the lower edge, which keeps the rule inside its own row.
  ui::paint::horizontal_rule(painter, r.min.x, r.max.x, r.max.y - 1, kBorder);
  const float middle = (r.min.y + r.max.y) / 2;
  ui::paint_icon(painter, ImVec2(r.min.x + 7, middle - 11), ImVec2(r.min.x + 29, middle + 11),
                 "FilePdf", ui::hex_colour(ui::palette::pdf_file), true);
  auto centred = [&](const std::string& text, float size, float x, float centre_y, ImU32 colour) {
    const ImVec2 extent = ui::paint::text_size(text, size);
    ui::paint::draw_text(painter, ImVec2(x, centre_y - extent.y / 2), text, size, colour);
    return extent;
  };
  // The two lines are centred 9 above and 9 below the middle, at 14 and 32 in a row 46 high.
  centred(name, 14, r.min.x + 40, middle - 9, kInk);
  centred(shorten_name(second_line, second_line_length(width)), 11.5f, r.min.x + 40, middle + 9,
          kMuted);
  // The date is right-aligned, so its width is needed first, measured at the size it is drawn in.
  // The 40 pixels after it leave room for the star that recent_list paints there.
  const ImVec2 date_size = ui::paint::text_size(date, 12.5f);
  centred(date, 12.5f, r.max.x - 40 - date_size.x, middle, kInk);
  // An empty tooltip means none; recent_list passes one while the mouse is over the star.
  if (!tooltip.empty()) ui::paint::tooltip(r.interaction, tooltip);
  return r.interaction;
}

}  // namespace pdf::home
