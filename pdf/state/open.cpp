#include "pdf/state/open.hpp"

#include <imgui.h>

#include "pdf/cloud/conversions.hpp"
#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "platform/files.hpp"

namespace pdf::state {
namespace {

std::string could_not_open(const std::string& name, const std::string& why) {
  return name + " could not be opened. " + why;
}

// The new document's first picture, asked for while the rest of the file is read, at the scale
// the view will ask for it; the old document's pictures go first, as they would after the open.
// False without a window to show it in.
bool ask_for_first_page(App& app, const base::SharedBytes& bytes, std::uint64_t page_key,
                        const PageGeometry& page) {
  if (!app.shell) return false;
  drop_page_pictures(app);
  if (!app.render_queue) {
    shell::Repainter repainter = app.shell->repainter();
    app.render_queue = render::start_paint_worker([repainter] { repainter.request_repaint(); },
                                                  render::make_mupdf_renderer);
  }
  float pixels = ImGui::GetCurrentContext() ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
  if (!(pixels > 0)) pixels = 1;
  render::request_page_render(*app.render_queue, render::RenderOwner::Page, bytes, 0, page_key, 0,
                              picture_scale(app.view.zoom, pixels, page.width, page.height));
  return true;
}

// The per-document view state, back to its fresh values.
void reset_view_state(App& app) {
  app.scroll_request.reset();
  app.selected_mark.reset();
  app.also_selected.clear();
  app.editing_mark.reset();
  app.text_edit_original.reset();
  app.field_edit.reset();
  app.field_edit_focus = false;
  app.typing_style.reset();
  app.reply_draft.clear();
  app.pending_placement.reset();
  app.headings_note.reset();
  app.bookmark_rename.reset();
  app.thumbnail_followed_page.reset();
  app.edit_previews.clear();
  app.comment_author_filter.reset();
  app.current_page = 0;
  app.status_text.clear();
  app.find = FindState{};
  app.text_selection.reset();
}

}  // namespace

void open_file(App& app, const std::filesystem::path& path) {
  std::string name = platform::file_name_of(path);
  if (cloud::conversion_tool_for(name)) {
    open_by_conversion(app, path);
    return;
  }
  auto bytes = platform::read_file(path);
  if (!bytes) {
    app.notice = could_not_open(name, bytes.error());
    return;
  }
  bool asked = false;
  auto loaded = load_document(
      std::move(bytes).value(), path, name,
      [&](const base::SharedBytes& shown, std::uint64_t page_key, const PageGeometry& page) {
        asked = ask_for_first_page(app, shown, page_key, page);
      });
  if (!loaded) {
    if (asked) drop_page_pictures(app);  // the picture asked for belongs to no document
    app.notice = could_not_open(name, loaded.error());
    return;
  }
  app.document.reset();
  app.document.emplace(std::move(loaded).value());
  if (!asked) drop_page_pictures(app);
  reset_view_state(app);
  app.notice.reset();
  shell::record_recent(path);
  app.home.recents.reset();
}

void drop_page_pictures(App& app) {
  if (app.shell) {
    render::release_textures(app.page_textures, *app.shell);
    render::release_textures(app.thumbnail_textures, *app.shell);
    render::release_textures(app.image_textures, *app.shell);
  }
  app.page_textures.clear();
  app.thumbnail_textures.clear();
  app.image_textures.clear();
  if (app.render_queue) render::clear_render_queue(*app.render_queue);
}

void reset_view_caches(App& app) {
  drop_page_pictures(app);
  reset_view_state(app);
}

}  // namespace pdf::state
