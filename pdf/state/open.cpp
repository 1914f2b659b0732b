#include "pdf/state/open.hpp"

#include "pdf/cloud/conversions.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/pdf_tool_jobs.hpp"
#include "platform/files.hpp"

namespace pdf::state {
namespace {

std::string could_not_open(const std::string& name, const std::string& why) {
  return name + " could not be opened. " + why;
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
  auto loaded = load_document(std::move(bytes).value(), path, name);
  if (!loaded) {
    app.notice = could_not_open(name, loaded.error());
    return;
  }
  app.document.reset();
  app.document.emplace(std::move(loaded).value());
  reset_view_caches(app);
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

}  // namespace pdf::state
