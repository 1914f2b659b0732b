/*
 * Combines the file's form fields with the page's text layer into one list of fields. Everything
 * is cached under the source page index, not the position, so reordering pages leaves the entries
 * valid.
 */
#include "pdf/state/page_fields.hpp"

#include "pdfedit/forms/field_detection.hpp"

namespace pdf::state {

std::vector<pdfedit::Field> detect_page_fields(Document& document, std::size_t position) {
  if (position >= document.pages.size()) return {};
  const auto* source = std::get_if<pdfedit::FilePage>(&document.pages[position].origin);
  if (!source) return {};
  const std::uint64_t index = source->index;
  if (auto found = document.page_fields.find(index); found != document.page_fields.end())
    return found->second;

  // An empty list is stored too, so a file without fields is not read again for each page.
  if (!document.acro_fields) {
    document.acro_fields = document.bytes ? pdfedit::forms::read_acro_fields(document.bytes)
                                          : std::vector<pdfedit::forms::PageField>{};
  }
  std::vector<pdfedit::Field> real;
  for (const auto& [page, field] : *document.acro_fields)
    if (page == index) real.push_back(field);

  pdfedit::text::PageTextLayer layer;
  if (document.pdf) layer = pdfedit::text::extract_page_text(document.pdf->document, index);
  // The layer is at hand anyway, so it also fills the text cache; lines already there stay.
  if (!document.page_texts.contains(index))
    document.page_texts.emplace(index, pdfedit::text::group_spans_into_lines(layer.spans));

  std::vector<pdfedit::Field> fields = pdfedit::forms::find_page_fields(real, layer, index);
  document.page_fields[index] = fields;
  return fields;
}

}  // namespace pdf::state
