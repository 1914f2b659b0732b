#pragma once

// What the home screen keeps between frames while no document is open.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>

#include "base/channel.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/cloud/shared_list.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdfedit/model/rgba_image.hpp"
#include "platform/folders.hpp"

namespace pdf::state {

struct OpenPath {
  std::filesystem::path path;
  bool operator==(const OpenPath&) const = default;
};
struct ChooseFiles {
  bool operator==(const ChooseFiles&) const = default;
};
struct OpenShared {
  cloud::SharedPdf pdf;
  bool operator==(const OpenShared&) const = default;
};
// A request of the home screen to open something, carried out by the central panel.
using HomeAction = std::variant<OpenPath, ChooseFiles, OpenShared>;

enum class HomePage { Home, Recents };
enum class HomeTab { Recents, Favourites, SharedWithMe };

// A first-page picture as a thumbnail worker sends it; no image when none could be made.
struct ThumbnailResult {
  std::filesystem::path path;
  std::optional<pdfedit::RgbaImage> image;
};

// A taken picture: a texture, or null when the worker made none.
struct Thumbnail {
  ImTextureID texture = nullptr;
  int width = 0;
  int height = 0;
};

// Paths compared the way the recent files record compares them.
struct SamePathOrder {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const;
};

struct ThumbChannel {
  base::Sender<ThumbnailResult> tx;
  base::Receiver<ThumbnailResult> rx;
};

struct HomeState {
  cloud::SharedList shared_list;
  std::optional<ThumbChannel> thumb_channel;
  std::string search;
  std::optional<std::vector<shell::RecentEntry>> recents;  // none: read recent.json again
  std::optional<HomeAction> pending_action;
  std::optional<HomeAction> opening;
  std::optional<std::uint32_t> listed_generation;
  std::map<std::filesystem::path, Thumbnail, SamePathOrder> thumbnails;
  std::set<std::filesystem::path, SamePathOrder> thumbnails_asked;
  HomePage page = HomePage::Home;
  HomeTab tab = HomeTab::Recents;
};

}  // namespace pdf::state
