/*
 * Draws the cards of recently opened files and keeps a small picture of their first pages in the
 * home state. A card first looks for its path in thumbnails, then in thumbnails_asked, and a
 * worker thread is started when the path is in neither. The worker gets no access to HomeState: it
 * reads the file, renders page one and sends the result through the channel. take_thumbnails then
 * makes the texture while the screen is being drawn. A failed picture is stored too, as an entry
 * without a texture, so the file is not tried again until release_thumbnails empties the map.
 */
#include "pdf/home/cards.hpp"

#include <imgui.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "base/background.hpp"
#include "pdf/home/list_text.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "platform/files.hpp"
#include "platform/system_text.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace fs = std::filesystem;

namespace pdf::home {
namespace {

// Stands in for the longer side of a page with no usable size, giving a scale of 180 / 841.89,
// about 0.21.
constexpr float kA4Height = 841.8898f;
constexpr float kPictureSide = 180;

// The channel must exist before this is called. The path is marked as asked before the thread
// starts, so that the next frames do not start a second one for it.
void start_worker(state::HomeState& home, const fs::path& path, shell::Shell* shell) {
  home.thumbnails_asked.insert(path);
  shell::Repainter repainter = shell ? shell->repainter() : shell::Repainter();
  try {
    base::run_in_background(thumbnail_worker, path, home.thumb_channel->tx, std::move(repainter));
  } catch (const std::system_error&) {
    // No thread: the card keeps its blank page.
    home.thumbnails_asked.erase(path);
    // The empty entry counts as an answer; without it each following frame would try to start a
    // thread again.
    home.thumbnails[path] = state::Thumbnail{};
  }
}

// Clearing the pointer makes a second release of the same entry do nothing.
void release(state::Thumbnail& thumbnail, shell::Shell* shell) {
  if (thumbnail.texture && shell) shell->free_texture(thumbnail.texture);
  thumbnail.texture = nullptr;
}

}  // namespace

// Makes its own MuPDF context for the call, because one context must not be used by two threads at
// once and several workers may be running.
std::optional<pdfedit::RgbaImage> first_page_picture(base::SharedBytes bytes) {
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return std::nullopt;
  auto document = pdfedit::mupdf::Document::open(*context, std::move(bytes));
  if (!document || document->page_count() < 1) return std::nullopt;
  auto bounds = document->page_bounds(0);
  if (!bounds) return std::nullopt;
  const float width = std::max(0.0f, bounds->width());
  const float height = std::max(0.0f, bounds->height());
  constexpr float kTiny = 1.0f / 4096;
  // A 612 by 792 page has a longest side of 792, so the scale is 180 / 792, about 0.227, and the
  // picture is about 139 by 180. The floor of 1 keeps the scale from growing past 180 on a tiny
  // page.
  const float longest =
      width <= kTiny || height <= kTiny ? kA4Height : std::max({width, height, 1.0f});
  pdfedit::mupdf::RenderOptions options;
  options.scale = kPictureSide / longest;
  options.draw_field_values = true;
  auto drawn = document->render_page(0, options);
  if (!drawn) return std::nullopt;
  pdfedit::RgbaImage& image = drawn->image;
  // The pixels must be exactly four bytes for each point of the stated size, since the texture is
  // made from these three values together. The cast makes the product a size_t rather than an int.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
    return std::nullopt;
  // image is a reference into drawn, so without the move the pixels would be copied.
  return std::move(image);
}

// A file that cannot be read or drawn still sends a result without a picture, which lets
// take_thumbnails clear the path from thumbnails_asked.
void thumbnail_worker(fs::path path, base::Sender<state::ThumbnailResult> results,
                      shell::Repainter repainter) {
  std::optional<pdfedit::RgbaImage> picture;
  if (auto bytes = platform::read_file(path))
    picture = first_page_picture(base::share(std::move(bytes).value()));
  results.send({std::move(path), std::move(picture)});
  // Asked for after the send, so that the frame it brings can find the result in the channel.
  repainter.request_repaint();
}

// Empties the channel without waiting. home_screen calls it for every card, so a result that
// arrives midway can still be used by the cards after it.
void take_thumbnails(state::HomeState& home, shell::Shell* shell) {
  if (!home.thumb_channel) return;
  while (auto result = home.thumb_channel->rx.try_recv()) {
    state::Thumbnail thumbnail;
    if (result->image && shell) {
      thumbnail.texture =
          shell->create_texture(result->image->width, result->image->height, result->image->pixels);
      if (thumbnail.texture) {
        thumbnail.width = result->image->width;
        thumbnail.height = result->image->height;
      }
    }
    home.thumbnails_asked.erase(result->path);
    // try_emplace leaves an existing entry as it was, so its old texture can be freed before the
    // new one takes its place.
    auto [place, added] = home.thumbnails.try_emplace(result->path, thumbnail);
    if (!added) {
      release(place->second, shell);
      place->second = thumbnail;
    }
  }
}

// Paths still in thumbnails_asked stay there: their workers are running and their pictures are
// taken in later. The others are asked for afresh when their cards are next drawn.
void release_thumbnails(state::HomeState& home, shell::Shell* shell) {
  for (auto& [path, thumbnail] : home.thumbnails) release(thumbnail, shell);
  home.thumbnails.clear();
}

void home_screen(const std::vector<shell::RecentEntry>& entries, state::HomeState& home,
                 shell::Shell* shell, const std::tm& now) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(16, 16));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  bool first = true;
  for (const shell::RecentEntry& entry : entries) {
    // The SameLine after the previous card left the cursor where this one would start; if its
    // right edge would pass the content edge, a new row begins. The first card is exempt, so a
    // narrow window gets no blank row on top.
    if (!first && ImGui::GetCursorPosX() + kCardWidth > ImGui::GetWindowContentRegionMax().x)
      ImGui::NewLine();
    first = false;
    if (!home.thumb_channel) {
      auto [tx, rx] = base::channel<state::ThumbnailResult>();
      home.thumb_channel.emplace(state::ThumbChannel{std::move(tx), std::move(rx)});
    }
    take_thumbnails(home, shell);
    // Stays null while the worker is out. It points into the map, which gains no entries while the
    // pointer is in use.
    const state::Thumbnail* thumbnail = nullptr;
    if (auto found = home.thumbnails.find(entry.path); found != home.thumbnails.end()) {
      thumbnail = &found->second;
    } else if (!home.thumbnails_asked.contains(entry.path)) {
      start_worker(home, entry.path, shell);
    }

    const std::string path_text = platform::valid_utf8(entry.path.native());
    const std::string name = platform::file_name_of(entry.path);
    // The id comes from the whole path, so two files of the same name in different folders stay
    // separate cards.
    ui::paint::Reserved card = ui::paint::reserve(ui::paint::widget_id(path_text, "home-card"),
                                                  ImVec2(kCardWidth, kCardHeight), true);
    ui::record_widget({name, ui::WidgetRole::button, true, false, card.interaction.rect});
    const ImVec2 o = card.min;
    ui::paint::fill(painter, card, ui::hex_colour(ui::palette::white), 8);
    ui::paint::inner_border(painter, card,
                            ui::hex_colour(card.interaction.hovered ? ui::palette::open_outline
                                                                    : ui::palette::slate_200),
                            8);
    ui::paint::draw_text(painter, ImVec2(o.x + 14, o.y + 14), "You opened", 12,
                         ui::hex_colour(ui::palette::slate_900));
    ui::paint::draw_text(painter, ImVec2(o.x + 14, o.y + 30), format_list_date(entry.at, now), 11,
                         ui::hex_colour(ui::palette::slate_500));
    painter.AddRectFilled(ImVec2(o.x, o.y + 50), ImVec2(o.x + kCardWidth, o.y + 144),
                          ui::hex_colour(ui::palette::card_picture));
    if (thumbnail && thumbnail->texture && thumbnail->width > 0) {
      // The picture fills the width and is cut at the bottom. A 139 by 180 picture shown 156 wide
      // would be about 202 high; 88 of that fits, so the texture is sampled down to 88 / 202,
      // about 0.44.
      const float shown_width = kCardWidth - 60;
      const float full_height = shown_width * float(thumbnail->height) / float(thumbnail->width);
      const float shown_height = std::min(full_height, 144.0f - 56.0f);
      painter.AddImage(thumbnail->texture, ImVec2(o.x + 30, o.y + 56),
                       ImVec2(o.x + 30 + shown_width, o.y + 56 + shown_height), ImVec2(0, 0),
                       ImVec2(1, shown_height / full_height));
    } else {
      // The blank page covers the same 156 by 88 area that a full picture would.
      painter.AddRectFilled(ImVec2(o.x + 30, o.y + 56), ImVec2(o.x + 186, o.y + 144),
                            ui::hex_colour(ui::palette::white));
    }
    ui::paint::draw_text(painter, ImVec2(o.x + 14, o.y + 154), shorten_name(name, 30), 13,
                         ui::hex_colour(ui::palette::slate_900));
    ui::paint::draw_text(painter, ImVec2(o.x + 14, o.y + 174),
                         shorten_name(shell::folder_breadcrumb(entry.path), 36), 11,
                         ui::hex_colour(ui::palette::slate_500));
    ui::paint::tooltip(card.interaction, path_text);
    if (card.interaction.clicked) {
      // The click is just noted here, and the extra frame is asked for so that it need not wait
      // for other input.
      home.pending_action = state::OpenPath{entry.path};
      if (shell) shell->request_repaint();
    }
    ImGui::SameLine();
  }
  // Ends the row that the last card's SameLine left open.
  ImGui::NewLine();
  ImGui::PopStyleVar();
}

}  // namespace pdf::home
