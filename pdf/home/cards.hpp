#pragma once

// Home's "You opened" cards with first-page pictures made on worker threads, one per file.

#include <ctime>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/shell/repainter.hpp"
#include "pdf/state/home_state.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::home {

inline constexpr float kCardWidth = 216;
inline constexpr float kCardHeight = 196;

// The top of the first page, its longer side 180 pixels; none when the bytes are not a PDF
// with a page that can be drawn.
std::optional<pdfedit::RgbaImage> first_page_picture(base::SharedBytes bytes);

// Thread body: sends the one picture (or none) of the file at `path`, then asks for a frame.
void thumbnail_worker(std::filesystem::path path, base::Sender<state::ThumbnailResult> results,
                      shell::Repainter repainter);

// Takes the pictures the workers have sent, making textures of them (released when replaced).
void take_thumbnails(state::HomeState& home, shell::Shell* shell);

// Draws one card per entry, in the order given; a click asks for the file to be opened.
void home_screen(const std::vector<shell::RecentEntry>& entries, state::HomeState& home,
                 shell::Shell* shell, const std::tm& now);

// Frees every thumbnail texture.
void release_thumbnails(state::HomeState& home, shell::Shell* shell);

}  // namespace pdf::home
