#pragma once

// The offer to make Corvel PDF the program that opens PDFs: decided once on a window's first
// frame, then a bar across the top until the user answers. "Not now" leaves a marker so later
// starts do not ask again.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace pdf::shell {

inline constexpr std::string_view kDesktopId = "corvel-pdf.desktop";

// The decided offer: the line that replaced the question, and whether the question still shows.
struct DefaultAppOffer {
  std::optional<std::string> result;
  bool question = false;
  bool operator==(const DefaultAppOffer&) const = default;
};

// What the decision looks at, gathered from this computer or given by a test.
struct OfferInputs {
  bool forced = false;  // CORVEL_DEFAULT_APP_OFFER is set, to anything
  std::optional<std::filesystem::path> program;
  std::optional<std::filesystem::path> build_tree;  // where this program was built
  std::optional<std::filesystem::path> marker;
  bool desktop_entry = false;  // our desktop entry is installed, so PDFs can point at it
  std::function<base::Result<std::string>()> query;  // the current default's desktop id
};

// The application-data folder, "Corvel PDF", "default-app-not-now", whatever
// CORVEL_PDF_CONFIG says.
std::optional<std::filesystem::path> default_app_marker_path();

// Whether a desktop id names this program.
bool counts_as_default(std::string_view desktop_id);

// Whether the question is to be shown.
bool decide_default_app_offer(const OfferInputs& inputs);

OfferInputs this_computer_offer_inputs(platform::ProcessSpawner& spawner);

// One row: the question with "Make default" and "Not now", or the result with "Close".
void default_app_offer_contents(DefaultAppOffer& offer, platform::ProcessSpawner& spawner,
                                const std::optional<std::filesystem::path>& marker);

}  // namespace pdf::shell
