/*
 * Reads the program's own items back out of a PDF's bytes and converts them into the editor's
 * items, links and page labels. Text boxes can report missing families, so the read may run twice:
 * once to learn the names, then again if the loader supplied at least one. The second result
 * replaces the first before anything is converted.
 */
#include "pdfedit/own_items/read_editable_items.hpp"

#include <algorithm>

namespace pdfedit {
namespace {

// Keeps each name once, in first-seen order, so the loader is not asked twice for a family several
// boxes lack.
std::vector<std::string> wanted_families(const own_items::ReopenedItems& items) {
  std::vector<std::string> names;
  for (const auto& text_box : items.text_boxes) {
    for (const std::string& name : text_box.box.missing_families)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

EditableLink editable_link(const own_items::ReopenedLink& link) {
  EditableLink out{link.page, link.x, link.y, link.width, link.height, {}, {}, {}};
  if (const auto* url = std::get_if<own_items::UrlTarget>(&link.target)) {
    out.url = url->url;
  } else {
    // The variant has two alternatives, so what is not a URL is a page target.
    const auto& page = std::get<own_items::PageTarget>(link.target);
    out.target_page_index = page.page;
    out.to_top = page.top;
  }
  return out;
}

}  // namespace

EditableItems read_editable_items(const base::SharedBytes& bytes, bool read_links,
                                  const FamilyLoader& load_family, const PageSurvey* survey,
                                  const mupdf::Document* shown) {
  own_items::ReopenedItems read = own_items::read_own_items(bytes, read_links, survey, shown);
  if (load_family) {
    bool loaded = false;
    // The call stands left of `||` so that one success does not short-circuit the rest: after A
    // loads, B is still tried.
    for (const std::string& name : wanted_families(read)) loaded = load_family(name) || loaded;
    if (loaded) read = own_items::read_own_items(bytes, read_links, survey, shown);
  }

  EditableItems out;
  for (auto& comment : read.comments) {
    out.items.push_back(
        {comment.page, comment.x, comment.y,
         Comment{std::move(comment.text), std::move(comment.author), std::move(comment.at),
                 std::move(comment.thread), comment.color, comment.popup,
                 std::move(comment.foreign), std::move(comment.name)}});
  }
  for (const auto& text_box : read.text_boxes) {
    out.items.push_back({text_box.page, text_box.box.x, text_box.box.y,
                         textbox::text_box_from_record(text_box.box)});
  }
  for (const auto& link : read.links) out.links.push_back(editable_link(link));
  if (read.bytes) out.stripped = base::share(std::move(*read.bytes));
  out.page_labels = std::move(read.page_labels);
  return out;
}

}  // namespace pdfedit
