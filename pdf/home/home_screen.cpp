/*
 * Draws Home with Dear ImGui, one frame for each call of home_navigation: the shared list is
 * brought up to date first, then the rail and the body beside it are drawn from the same
 * HomeState. A click on an open button opens nothing here. It leaves a request in pending_action,
 * which the next frame moves to opening so that the status line can name it, and the frame after
 * that hands it to the caller. The account's generation is compared with the one last seen, and a
 * difference starts the shared list again.
 */
#include "pdf/home/home_screen.hpp"

#include <imgui.h>

#include <thread>

#include "pdf/cloud/browser_sign_in.hpp"
#include "pdf/cloud/session.hpp"
#include "pdf/home/cards.hpp"
#include "pdf/home/file_lists.hpp"
#include "pdf/home/list_text.hpp"
#include "pdf/shell/run_loop.hpp"
#include "platform/files.hpp"
#include "ui/buttons.hpp"
#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::home {
namespace {

constexpr ImU32 kInk = ui::hex_colour(ui::palette::slate_900);
constexpr ImU32 kMuted = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kErrorRed = ui::hex_colour(ui::palette::red_600);
constexpr ImU32 kAccent = ui::hex_colour(ui::palette::indigo_600);
constexpr ImU32 kWhite = ui::hex_colour(ui::palette::white);
constexpr ImU32 kRail = ui::hex_colour(ui::palette::home_rail);
constexpr ImU32 kHover = ui::hex_colour(ui::palette::home_rail_hover);
constexpr ImU32 kSelected = ui::hex_colour(ui::palette::indigo_100);
constexpr ImU32 kSignedOut = ui::hex_colour(ui::palette::signed_out);
// OpenPopup and BeginPopup must get this same id at the same level of ImGui's id stack, or the
// popup never shows.
constexpr const char* kAccountPopup = "home-account";

void centred_text(ImDrawList& painter, ImVec2 centre, const std::string& text, float size,
                  ImU32 colour) {
  // The text is placed by its top left corner, so half its measured size is taken off: text 40
  // wide centred at x 46 starts at 26.
  const ImVec2 extent = ui::paint::text_size(text, size);
  ui::paint::draw_text(painter, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), text,
                       size, colour);
}

// Returns the interaction and leaves it to the caller what a click changes. The caption goes into
// the widget id too, so buttons of one rail need different captions.
ui::Interaction home_nav_button(const char* icon, const char* caption, bool selected) {
  ui::paint::Reserved r =
      ui::paint::reserve(ui::paint::widget_id(caption, "home-nav"), ImVec2(72, 64), true);
  ui::record_widget({caption, ui::WidgetRole::button, true, selected, r.interaction.rect});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Selected is tested before hovered, so the current page keeps its colour under the pointer.
  if (selected) {
    ui::paint::fill(painter, r, kSelected, 8);
  } else if (r.interaction.hovered) {
    ui::paint::fill(painter, r, kHover, 8);
  }
  const ImU32 colour = selected ? kAccent : kInk;
  const float mid_x = (r.min.x + r.max.x) / 2, mid_y = (r.min.y + r.max.y) / 2;
  // In a button 64 high the middle is at 32: the icon's box runs from 11 to 35 and the caption is
  // centred at 47.
  ui::paint_icon(painter, ImVec2(mid_x - 12, mid_y - 9 - 12), ImVec2(mid_x + 12, mid_y - 9 + 12),
                 icon, colour, false);
  centred_text(painter, ImVec2(mid_x, mid_y + 15), caption, 12, colour);
  return r.interaction;
}

void avatar(cloud::CloudAccount& account, const HomeInputs& inputs) {
  const std::string& name = inputs.name;
  ui::paint::Reserved r = ui::paint::reserve(
      ui::paint::widget_id("Your Corvel account", "home-nav"), ImVec2(72, 62), true);
  ui::record_widget(
      {"Your Corvel account", ui::WidgetRole::button, true, false, r.interaction.rect});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (r.interaction.hovered) ui::paint::fill(painter, r, kHover, 8);
  const bool signed_in = std::holds_alternative<cloud::SignedInUser>(account.user);
  // The item is 62 high, so the centre lies at 21, the circle of radius 20 runs from 1 to 41 and
  // the name is centred at 53.
  const ImVec2 centre((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2 - 10);
  painter.AddCircleFilled(centre, 20, signed_in ? kAccent : kSignedOut, 32);
  centred_text(painter, centre, initials(name), 15, kWhite);
  centred_text(painter, ImVec2(centre.x, centre.y + 32), first_word(name), 12, kInk);
  ui::paint::tooltip(r.interaction, signed_in ? "Your Corvel account" : "Sign in to Corvel");
  if (r.interaction.clicked) ImGui::OpenPopup(kAccountPopup);
  // The click opens the popup once, while this runs in each frame and is true as long as the popup
  // is open. EndPopup may be called only when it was true.
  if (ImGui::BeginPopup(kAccountPopup)) {
    sign_in_box(account, inputs);
    ImGui::EndPopup();
  }
}

void rail(state::HomeState& home, cloud::CloudAccount& account, const HomeInputs& inputs,
          float height) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, kRail);
  // BeginChild reads the colour, padding and rounding, so they are pushed before it. The padding
  // of 10 on both sides and the 72 of a button make the rail's width of 92.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 14));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
  ImGui::BeginChild("home-rail", ImVec2(92, height), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_AlwaysUseWindowPadding);
  // Without item spacing the gaps between the buttons are exactly the heights of the Dummy items.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  avatar(account, inputs);
  ImGui::Dummy(ImVec2(0, 12));
  if (home_nav_button("House", "Home", home.page == state::HomePage::Home).clicked)
    home.page = state::HomePage::Home;
  ImGui::Dummy(ImVec2(0, 4));
  if (home_nav_button("ClockCounterClockwise", "Recents", home.page == state::HomePage::Recents)
          .clicked)
    home.page = state::HomePage::Recents;
  ImGui::Dummy(ImVec2(0, 4));
  // Open has no page of its own, so it shows as selected while a file choice is the request in
  // opening.
  const bool choosing = home.opening && std::holds_alternative<state::ChooseFiles>(*home.opening);
  if (home_nav_button("FolderOpen", "Open", choosing).clicked) {
    home.pending_action = state::ChooseFiles{};
    // The request is picked up by the next home_navigation call. Without a repaint it would wait
    // for whatever next causes a frame.
    if (inputs.shell) inputs.shell->request_repaint();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
}

std::string status_line(const state::HomeState& home, const HomeInputs& inputs) {
  // A request in opening goes before the caller's own status.
  if (!home.opening) return inputs.status.value_or("");
  if (auto* open = std::get_if<state::OpenPath>(&*home.opening))
    return "Opening " + platform::file_name_of(open->path) + "...";
  if (std::holds_alternative<state::ChooseFiles>(*home.opening)) return "Opening your files...";
  // std::get throws when the variant holds another type, so a new kind of HomeAction needs its own
  // branch above.
  return "Opening " + std::get<state::OpenShared>(*home.opening).pdf.name + " from Corvel...";
}

void home_empty_state(state::HomeState& home, shell::Shell* shell) {
  ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
  ImGui::TextUnformatted("PDFs you open appear here.");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  if (ui::filled_button("Open a PDF").clicked) {
    home.pending_action = state::ChooseFiles{};
    if (shell) shell->request_repaint();
  }
}

void home_body(state::HomeState& home, cloud::CloudAccount& account, const HomeInputs& inputs) {
  home_search_box(home.search);
  ImGui::Dummy(ImVec2(0, 8));
  if (const std::string status = status_line(home, inputs); !status.empty()) {
    ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(status.c_str());
    ImGui::PopStyleColor();
    // While opening is set, the line names a request the caller has not been handed yet, so there
    // is no cancel button for it.
    if (inputs.cancel && !home.opening) {
      ImGui::SameLine(0, 12);
      if (ui::plain_button("Cancel").clicked) inputs.cancel();
    }
  }
  if (home.page == state::HomePage::Home) {
    const std::vector<shell::RecentEntry>& recents = load_recents_for_home(home);
    // At most four entries, and min keeps the end inside the list: two recents give two cards,
    // nine give four. They are copies, so they stay valid whatever home_screen does to home.
    const std::vector<shell::RecentEntry> first(
        recents.begin(),
        recents.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, recents.size())));
    ImGui::Dummy(ImVec2(0, 0));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, "Recommended", 18, kMuted);
    // Drawing into the draw list does not move ImGui's cursor. This item takes up the heading's
    // height and a gap of 6, or the cards would cover it.
    ImGui::Dummy(ImVec2(0, ui::paint::text_size("Recommended", 18).y + 6));
    if (!first.empty()) {
      home_screen(first, home, inputs.shell, local_now());
    } else {
      home_empty_state(home, inputs.shell);
    }
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::Separator();
  }
  home_file_list(home, account, inputs);
}

}  // namespace

void keep_shared_list(state::HomeState& home, cloud::CloudAccount& account,
                      const state::WorkspaceCalls* workspace, shell::Shell* shell) {
  if (home.listed_generation != account.generation) {
    // Noted before the fetch starts, so one generation starts one fetch at most. A failed list
    // therefore stays failed until the generation changes again.
    home.listed_generation = account.generation;
    const auto* user = std::get_if<cloud::SignedInUser>(&account.user);
    if (user && workspace && workspace->start_shared_list) {
      auto [tx, rx] = base::channel<cloud::CloudReply<std::vector<cloud::SharedPdf>>>();
      workspace->start_shared_list(std::move(tx), user->session);
      // The sender went to the fetch and the receiver stays here. Assigning drops the receiver of
      // an earlier fetch, so its late reply cannot be taken for this one.
      home.shared_list = cloud::SharedListLoading{std::move(rx)};
    } else {
      home.shared_list = cloud::SharedListNotLoaded{};
    }
  }
  auto* loading = std::get_if<cloud::SharedListLoading>(&home.shared_list);
  if (!loading) return;
  auto reply = loading->rx.try_recv();
  if (!reply) {
    if (loading->rx.disconnected()) {
      home.shared_list = cloud::SharedListFailed{"The list of your workspace's PDFs did not come."};
    } else if (shell) {
      // The reply is polled, so with no other cause for a frame this asks for one about five times
      // a second.
      shell->request_repaint_after(std::chrono::milliseconds(200));
    }
    return;
  }
  if (auto* done = std::get_if<cloud::Done<std::vector<cloud::SharedPdf>>>(&*reply)) {
    if (done->new_session) cloud::keep_session(account, *done->new_session);
    // Read after keep_session, which is given the account to change: a generation moved on by it
    // must not look like a new account in the next frame and fetch the list again.
    home.listed_generation = account.generation;
    home.shared_list = cloud::SharedListLoaded{std::move(done->value)};
  } else if (std::holds_alternative<cloud::SignedOut>(*reply)) {
    cloud::end_session(account);
    home.listed_generation = account.generation;
    home.shared_list = cloud::SharedListNotLoaded{};
  } else {
    home.shared_list = cloud::SharedListFailed{std::get<cloud::Failed>(*reply).message};
  }
}

void start_sign_in(cloud::CloudAccount& account, const HomeInputs& inputs) {
  if (!inputs.spawner) {
    account.notice = "Corvel PDF could not open your browser to sign in.";
    return;
  }
  cloud::start_browser_sign_in(account, inputs.client, *inputs.spawner);
}

void sign_in_box(cloud::CloudAccount& account, const HomeInputs& inputs) {
  // Gives the popup the same least width in its three states, matching the wrap width of 260
  // below.
  ImGui::Dummy(ImVec2(260, 0));
  if (std::holds_alternative<cloud::SigningIn>(account.user)) {
    ImGui::TextUnformatted("Finish signing in in your browser.");
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::plain_button("Cancel").clicked) {
      cloud::cancel_sign_in(account);
      ImGui::CloseCurrentPopup();
    }
  } else if (auto* user = std::get_if<cloud::SignedInUser>(&account.user)) {
    ImGui::PushFont(ui::strong_font() ? ui::strong_font() : ImGui::GetFont());
    ImGui::TextUnformatted(cloud::display_name(user->email, user->name).c_str());
    ImGui::PopFont();
    if (!user->email.empty()) {
      ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
      ImGui::TextUnformatted(user->email.c_str());
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::plain_button("Sign out").clicked) {
      // user points into account.user, so it must not be used after this call.
      cloud::sign_out_user(account, inputs.client);
      ImGui::CloseCurrentPopup();
    }
  } else {
    ImGui::PushFont(ui::strong_font() ? ui::strong_font() : ImGui::GetFont());
    ImGui::TextUnformatted("Sign in to Corvel");
    ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, kMuted);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 260);
    ImGui::TextWrapped(
        "Your browser opens to sign in, and comes back here. Signed in, you see your "
        "workspace's PDFs under Shared with me.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 6));
    if (ui::filled_button("Sign in").clicked) start_sign_in(account, inputs);
  }
  // Tested after the branches, so a notice set by start_sign_in above shows in this same frame.
  if (account.notice) {
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PushStyleColor(ImGuiCol_Text, kErrorRed);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 260);
    // TextWrapped takes a format string, so the notice is passed as an argument and a percent sign
    // in it prints as it is.
    ImGui::TextWrapped("%s", account.notice->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
  }
}

std::optional<state::HomeAction> home_navigation(state::HomeState& home,
                                                 cloud::CloudAccount& account,
                                                 const HomeInputs& inputs) {
  // The old request is taken out before the new one moves in. Clicked in frame 1, a request is
  // shown in frame 2 and returned by frame 3; in the other order it would be returned before its
  // status was drawn.
  std::optional<state::HomeAction> handed = std::exchange(home.opening, std::nullopt);
  if (home.pending_action) {
    home.opening = std::exchange(home.pending_action, std::nullopt);
    if (inputs.shell) inputs.shell->request_repaint();
  }
  // Runs before the drawing, so a reply that has come is in the list drawn this frame.
  keep_shared_list(home, account, inputs.workspace, inputs.shell);

  const ImVec2 area = ImGui::GetContentRegionAvail();
  // SameLine reads the horizontal spacing when it is called, so the zero stays until after it and
  // the body touches the rail.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, ImGui::GetStyle().ItemSpacing.y));
  rail(home, account, inputs, area.y);
  ImGui::SameLine();
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28, 16));
  ImGui::PushStyleColor(ImGuiCol_Text, kInk);
  // A width of 0 takes what the rail left. EndChild must follow whatever BeginChild returns.
  ImGui::BeginChild("home-body", ImVec2(0, area.y), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
  home_body(home, account, inputs);
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  return handed;
}

}  // namespace pdf::home
