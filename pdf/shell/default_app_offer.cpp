/*
 * Decides whether to ask about the default PDF program and draws the row that asks. What the
 * decision needs is first gathered into plain inputs, so it can run on made-up ones too. The row
 * then works on the two fields of the offer: either answer clears the question, and an attempt to
 * set the default also leaves a result line, which takes the row over until it is closed. A marker
 * file carries "Not now" over to later starts; a confirmed success removes it.
 */
#include "pdf/shell/default_app_offer.hpp"

#include <imgui.h>

#include <cstdlib>
#include <system_error>

#include "base/text.hpp"
#include "platform/default_apps.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/system_text.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

constexpr std::string_view kSucceeded = "Corvel PDF now opens your PDFs.";
constexpr std::string_view kFailed =
    "The default did not change. Choose Corvel PDF for your PDFs in your computer's settings.";

// Compares text after folding "." and ".." parts, without following links. The added slash keeps
// "/src/app2" from counting as inside "/src/app"; an empty folder holds nothing.
bool inside(const fs::path& path, const fs::path& folder) {
  const std::string file = path.lexically_normal().string();
  std::string root = folder.lexically_normal().string();
  if (root.empty()) return false;
  if (root.back() != '/') root += '/';
  return file.starts_with(root);
}

// The folders desktop entries are installed in, most personal first.
std::vector<fs::path> application_folders() {
  std::vector<fs::path> folders;
  if (auto data = platform::local_app_data_dir()) folders.push_back(*data / "applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  // Unset and empty both mean the default list of the XDG rules.
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    const std::size_t colon = list.find(':');
    const std::string_view one = list.substr(0, colon);
    // Empty and relative parts are skipped: "/a::b:/c" adds "/a/applications" and
    // "/c/applications".
    if (!one.empty() && one.front() == '/') folders.push_back(fs::path(one) / "applications");
    if (colon == list.npos) break;
    list.remove_prefix(colon + 1);
  }
  return folders;
}

// The alignment call puts the text on the same baseline as the framed buttons that share its row.
void label(std::string_view text, std::uint32_t colour) {
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, ui::hex_colour(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace

std::optional<fs::path> default_app_marker_path() {
  const auto data = platform::app_data_dir();
  if (!data) return std::nullopt;
  return *data / "Corvel PDF" / "default-app-not-now";
}

// Looser than equality, so variants count too: kDesktopId cut at its dot gives the prefix
// "corvel-pdf", which "Corvel-PDF-beta.desktop" matches, and "org.CorvelPDF.desktop" passes by the
// second test.
bool counts_as_default(std::string_view desktop_id) {
  const std::string id = base::ascii_lower(desktop_id);
  return id.starts_with(base::ascii_lower(kDesktopId.substr(0, kDesktopId.find('.')))) ||
         id.find("corvelpdf") != std::string::npos;
}

// The order matters: forcing overrides all the other tests, and the query for the current default
// comes last, so it is not run when an earlier test has settled the matter.
bool decide_default_app_offer(const OfferInputs& inputs) {
  if (inputs.forced) return true;
  if (!inputs.program) return false;
  const std::string path = platform::valid_utf8(inputs.program->string());
  if (path.find("/target/debug/") != path.npos || path.find("/target/release/") != path.npos)
    return false;
  if (inputs.build_tree && inside(*inputs.program, *inputs.build_tree)) return false;
  std::error_code error;
  // `exists` follows links and would miss a dangling one, so a link at the marker's path counts by
  // itself.
  if (inputs.marker && (fs::exists(*inputs.marker, error) || fs::is_symlink(*inputs.marker, error)))
    return false;
  // Making the default point at an entry that is not there would leave PDFs with no program.
  if (!inputs.desktop_entry) return false;
  if (!inputs.query) return true;
  const auto current = inputs.query();
  // A failed query or an empty answer means no known default, so the question is shown.
  if (!current || current.value().empty()) return true;
  return !counts_as_default(current.value());
}

OfferInputs this_computer_offer_inputs(platform::ProcessSpawner& spawner) {
  OfferInputs inputs;
  inputs.forced = std::getenv("CORVEL_DEFAULT_APP_OFFER") != nullptr;
  inputs.program = platform::program_path();
#ifdef CORVEL_BUILD_TREE
  inputs.build_tree = fs::path(CORVEL_BUILD_TREE);
#endif
  inputs.marker = default_app_marker_path();
  std::error_code error;
  for (const fs::path& folder : application_folders()) {
    if (fs::is_regular_file(folder / kDesktopId, error)) inputs.desktop_entry = true;
  }
  // The query keeps a reference to the spawner, which must outlive the returned inputs.
  inputs.query = [&spawner] { return platform::query_default_pdf_app(spawner); };
  return inputs;
}

void default_app_offer_contents(DefaultAppOffer& offer, platform::ProcessSpawner& spawner,
                                const std::optional<fs::path>& marker) {
  if (offer.result) {
    label(*offer.result, ui::palette::slate_900);
    ImGui::SameLine();
    if (ui::plain_button("Close").clicked) offer.result.reset();
    return;
  }
  label("This computer opens PDFs in another app. Make Corvel PDF the default?",
        ui::palette::slate_900);
  ImGui::SameLine();
  if (ui::filled_button("Make default").clicked) {
    // Cleared before the attempt, so success and failure both end the question.
    offer.question = false;
    const bool set = platform::set_default_pdf_app(spawner, kDesktopId).ok();
    const auto now = platform::query_default_pdf_app(spawner);
    // A reported success is not enough: the default is read back and must be exactly kDesktopId,
    // which is stricter than `counts_as_default`.
    if (set && now && now.value() == kDesktopId) {
      std::error_code ignored;
      if (marker) fs::remove(*marker, ignored);
      offer.result = std::string(kSucceeded);
    } else {
      offer.result = std::string(kFailed);
    }
  }
  ImGui::SameLine();
  if (ui::plain_button("Not now").clicked) {
    offer.question = false;
    // Best effort: if the marker cannot be written, the question still goes away now, but a later
    // start may ask again.
    if (marker && !platform::make_private_folder(marker->parent_path()))
      (void)platform::write_file_atomically(*marker, std::string_view("Not now\n"),
                                            platform::NewFileAccess::owner_only);
  }
  ImGui::SameLine();
  label("You can change this later in your computer's settings.", ui::palette::slate_500);
}

}  // namespace pdf::shell
